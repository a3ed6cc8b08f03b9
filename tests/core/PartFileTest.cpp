#include "core/PartFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>

#include <string>

#include "support/TempDir.h"

namespace mw {
namespace {

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

void MakeOld(const std::string& path) {
    timeval times[2] = {};
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 2 * 3600;
    times[1] = times[0];
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// A left-over is a part file nobody holds that is over an hour old; a live writer's file is
// kept however old it looks (its clock may differ, its process may be out of sight).
TEST(PartFile, OnlyUnheldOldPartFilesAreSwept) {
    test::TempDir dir;
    struct Case {
        const char* Label;
        bool Held;
        bool Old;
        bool Swept;
    };
    const Case cases[] = {{"held, fresh", true, false, false},
                          {"held, old", true, true, false},
                          {"left, fresh", false, false, false},
                          {"left, old", false, true, true}};
    std::vector<PartFile> held;
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        PartFile part = PartFile::CreateIn(dir.Path());
        paths.push_back(part.Path());
        if (c.Held) {
            held.push_back(std::move(part));
        } else {
            // What a killed writer leaves: the file, without anyone holding it.
            const std::string copy = part.Path() + ".keep";
            ASSERT_EQ(link(part.Path().c_str(), copy.c_str()), 0);
            part.Discard();
            ASSERT_EQ(rename(copy.c_str(), paths.back().c_str()), 0);
        }
        if (c.Old) {
            MakeOld(paths.back());
        }
    }
    const std::string other = dir.File(".mw-notours.txt");
    test::WriteTextFile(other, "x");
    MakeOld(other);
    const PartFile next = PartFile::CreateIn(dir.Path());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Exists(paths[i]), !cases[i].Swept) << cases[i].Label;
    }
    EXPECT_TRUE(Exists(other));
}

// While written a part file is its owner's alone; the finished file gets what a new file of
// the user gets, never replaces another, and any name that fits the file system can be had.
TEST(PartFile, ClaimedFilesGetTheUsersModeAndAFreeName) {
    test::TempDir dir;
    const std::string longName = std::string(251, 'n') + ".mp4";
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const mode_t previous = umask(mask);
        PartFile part = PartFile::CreateIn(dir.Path());
        EXPECT_EQ(ModeOf(part.Path()), 0600u);
        EXPECT_EQ(part.Path().size() - dir.Path().size(), 17u);
        const std::string claimed = part.Claim(dir.File(longName));
        umask(previous);
        EXPECT_EQ(ModeOf(claimed), 0666u & ~mask);
        EXPECT_TRUE(part.Empty());
    }
    std::vector<std::string> names = test::FolderNames(dir.Path());
    EXPECT_EQ(names, (std::vector<std::string>{std::string(248, 'n') + "(1).mp4",
                                               std::string(248, 'n') + "(2).mp4", longName}));
    {
        const PartFile dropped = PartFile::CreateIn(dir.Path());
        EXPECT_EQ(test::FolderNames(dir.Path()).size(), 4u);
    }
    EXPECT_EQ(test::FolderNames(dir.Path()).size(), 3u);
}

}  // namespace
}  // namespace mw
