/*
 * Turns a folder the user typed into a path: a leading home shorthand becomes the home folder
 * (HOME, else the password entry, else "/"), and FullUserFolder accepts only absolute results.
 */
#include "core/UserFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/UtilFuncs.h"

namespace mw {

namespace {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
        return user->pw_dir;
    }
    return "/";
}

}  // namespace

std::string ExpandHomeFolder(std::string_view typed) {
    const std::string text(Trim(typed));
    // Each form matches alone or followed by "/": with HOME=/home/a, " ~/Videos " gives
    // "/home/a/Videos", while "~user" or "$HOMEx" stay as typed.
    for (const std::string_view home : {"~", "$HOME", "${HOME}"}) {
        if (text == home) {
            return HomeFolder();
        }
        if (text.starts_with(std::string(home) + "/")) {
            return HomeFolder() + text.substr(home.size());
        }
    }
    return text;
}

std::optional<std::string> FullUserFolder(std::string_view typed) {
    std::string folder = ExpandHomeFolder(typed);
    if (folder.empty() || folder.front() != '/') {
        return std::nullopt;
    }
    return folder;
}

}  // namespace mw
