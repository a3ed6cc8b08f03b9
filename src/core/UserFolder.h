#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mw {

// A folder as the user typed it, with "~", "~/..." and "$HOME" (or "${HOME}") at its start
// standing for the home folder. Surrounding blanks are dropped.
std::string ExpandHomeFolder(std::string_view typed);

// The full path of a typed output folder, or nothing when it is empty or relative: a
// program started from a menu has no working folder the user knows of.
std::optional<std::string> FullUserFolder(std::string_view typed);

}  // namespace mw
