#pragma once

#include <string>
#include <vector>

namespace mw {

// The files found under a folder, each list sorted by path.
struct FolderFiles {
    std::vector<std::string> Media;   // names with a media extension
    std::vector<std::string> Others;  // every other file
};

// Walks a folder at every depth. Hidden files and folders (names starting with a dot) are
// left out; a folder reached again through a symbolic link is walked only once, so link
// loops end; folders that cannot be read are passed over.
FolderFiles FindFolderFiles(const std::string& folder);

// The line the failed-files report shows for a file that is no media file.
std::string NotMediaText(const std::string& name);

}  // namespace mw
