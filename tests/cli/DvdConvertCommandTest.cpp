/*
 * Runs convert on the DVD fixture with title, chapter, audio, subtitle and deinterlace choices,
 * then probes the output with ffprobe for its length, stream kinds, display aspect and chapter
 * marks. The last test checks that a title, chapter range or stream the disc lacks exits with 1,
 * names what the disc does have, and creates no output folder. Cli puts the binary in front of the
 * arguments.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/DvdFixture.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace mw {
namespace {

test::ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), MW_CLI);
    return test::RunProcess(args);
}

TEST(DvdConvertCommand, ConvertsTheChosenChaptersAndTrack) {
    test::TempDir dir;
    const std::string out = dir.File("out");
    const test::ProcessResult run =
        Cli({"convert", "--format", "MP4", "--out", out, "--dvd", test::DvdFixtureRoot(), "--title",
             "1", "--chapters", "2-3", "--audio", "0xC1", "--deinterlace"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("Succeeded: 1"), std::string::npos) << run.Out;
    const std::string output = out + "/Title1.mp4";
    ASSERT_TRUE(std::filesystem::exists(output));
    EXPECT_TRUE(test::DecodesCleanly(output));
    auto probe = test::FFprobe(output, {"-show_chapters"});
    EXPECT_NEAR(std::stod(probe["format.duration"]), 4.2, 0.1);
    EXPECT_EQ(probe["streams.stream.0.codec_type"], "video");
    EXPECT_EQ(probe["streams.stream.1.codec_type"], "audio");
    // The chosen chapters are the output's, from its start.
    EXPECT_EQ(probe["chapters.chapter.0.tags.title"], "Chapter 2");
    EXPECT_EQ(probe["chapters.chapter.1.tags.title"], "Chapter 3");
    EXPECT_EQ(probe.count("chapters.chapter.2.start_time"), 0u);
    // The first kept chapter starts at zero and the second starts where the first ends, so the
    // marks are shifted to the output's start.
    EXPECT_NEAR(std::stod(probe["chapters.chapter.0.start_time"]), 0.0, 0.05);
    EXPECT_NEAR(std::stod(probe["chapters.chapter.1.start_time"]),
                std::stod(probe["chapters.chapter.0.end_time"]), 0.001);
    EXPECT_NEAR(std::stod(probe["chapters.chapter.1.end_time"]), 4.2, 0.3);
}

// A whole wide-screen title keeps its shape and its chapters.
TEST(DvdConvertCommand, AWholeTitleKeepsItsShapeAndChapters) {
    test::TempDir dir;
    const std::string out = dir.File("out");
    const test::ProcessResult run = Cli({"convert", "--format", "MOV", "--out", out, "--dvd",
                                         test::DvdFixtureRoot(), "--title", "1"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    const std::string output = out + "/Title1.mov";
    EXPECT_TRUE(test::DecodesCleanly(output));
    auto probe = test::FFprobe(output, {"-show_chapters"});
    // The wide title keeps a 16:9 display aspect and exactly three chapters.
    EXPECT_EQ(probe["streams.stream.0.display_aspect_ratio"], "16:9");
    EXPECT_EQ(probe["chapters.chapter.2.tags.title"], "Chapter 3");
    EXPECT_EQ(probe.count("chapters.chapter.3.start_time"), 0u);
}

TEST(DvdConvertCommand, TitlesChaptersAndStreamsTheDiscLacksFailTheCommand) {
    struct Case {
        std::vector<std::string> Args;
        std::string Says;
    };
    test::TempDir dir;
    const std::string& root = test::DvdFixtureRoot();
    // "none/" does not exist, and title 4 or chapter 4 lies past the fixture's three. The subtitle
    // 32, given in decimal, is reported as 0x20.
    const std::vector<Case> cases = {
        {{"--dvd", dir.File("none/"), "--title", "1"}, "No DVD title(s) found."},
        {{"--dvd", root, "--title", "4"}, "has titles 1 to 3"},
        {{"--dvd", root, "--title", "1", "--chapters", "2-4"}, "title 1 has chapters 1 to 3"},
        {{"--dvd", root, "--title", "1", "--audio", "0x80"}, "title 1 has no audio stream 0x80"},
        {{"--dvd", root, "--title", "3", "--subtitle", "32"},
         "title 3 has no subtitle stream 0x20"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"convert", "--format", "MP4", "--out", dir.File("out")};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const test::ProcessResult run = Cli(args);
        EXPECT_EQ(run.ExitCode, 1) << c.Says;
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
        // A refused run must not even create the output folder.
        EXPECT_FALSE(std::filesystem::exists(dir.File("out"))) << c.Says;
    }
}

}  // namespace
}  // namespace mw
