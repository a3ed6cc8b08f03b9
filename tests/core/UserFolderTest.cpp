#include "core/UserFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/TempDir.h"

namespace mw {
namespace {

// What a user types as the output folder: the home folder's spellings expand, a relative
// folder is no folder the user can know.
TEST(UserFolder, HomeSpellingsExpandAndRelativeFoldersAreRefused) {
    const test::ScopedEnv home("HOME", "/home/ann");
    struct Case {
        const char* Typed;
        std::optional<std::string> Full;
    };
    const Case cases[] = {
        {"~", "/home/ann"},
        {"~/Videos", "/home/ann/Videos"},
        {"  ~/Videos/  ", "/home/ann/Videos/"},
        {"$HOME/Music", "/home/ann/Music"},
        {"${HOME}", "/home/ann"},
        {"/srv/media", "/srv/media"},
        {"~bob/Videos", std::nullopt},
        {"Videos", std::nullopt},
        {"./out", std::nullopt},
        {"", std::nullopt},
        {"/tmp/~/x", "/tmp/~/x"},
        {"$HOMEWORK", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FullUserFolder(c.Typed), c.Full) << c.Typed;
    }
    EXPECT_EQ(ExpandHomeFolder("out"), "out");
}

}  // namespace
}  // namespace mw
