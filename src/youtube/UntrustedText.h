#pragma once

#include <string>
#include <string_view>

namespace mw {

// Text from outside (a helper's answer, a page) with its control characters removed: the
// bytes below 32, DEL and the C1 controls written in UTF-8, so that it cannot move a
// terminal's cursor, start an escape sequence or break a line in a name or a label.
std::string WithoutControls(std::string_view text);

// Whether a header line's name or value could carry a line of its own.
bool HasLineBreak(std::string_view text);

// The longest a file name may be, in bytes, on the file systems the program writes to.
inline constexpr std::size_t kFileNameLimit = 255;

// A saved file's name: the title (the video id when the title is empty) made a valid file
// name and cut on a character boundary so that, with room for a "(N)" of a name taken
// already, it and the extension fit kFileNameLimit. A name of dots and spaces alone becomes
// "_", so that no name, with or without an extension, leads out of its folder.
std::string SavedFileName(std::string_view title, std::string_view id, std::string_view extension);

}  // namespace mw
