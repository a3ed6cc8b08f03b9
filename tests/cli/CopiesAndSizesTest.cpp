#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"

namespace mw {
namespace {

// A 1080p picture at a low frame rate: a bit rate is per second, so the sizes come out as
// for a phone clip of that length while the encoder has few pictures to work through.
std::string MakeClip(test::TempDir& dir, const std::string& name, int seconds,
                     const std::string& rate) {
    const std::string clip = dir.File(name);
    const std::string length = std::to_string(seconds);
    const test::ProcessResult made =
        test::RunProcess({"ffmpeg",
                          "-v",
                          "error",
                          "-f",
                          "lavfi",
                          "-i",
                          "testsrc2=size=1920x1080:rate=" + rate + ":duration=" + length,
                          "-f",
                          "lavfi",
                          "-i",
                          "sine=f=440:duration=" + length,
                          "-c:v",
                          "libx264",
                          "-preset",
                          "ultrafast",
                          "-pix_fmt",
                          "yuv420p",
                          "-c:a",
                          "aac",
                          "-ac",
                          "2",
                          clip});
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    return clip;
}

std::vector<std::string> Convert(const std::string& clip, const std::string& out,
                                 std::vector<std::string> extra) {
    std::vector<std::string> args = {MW_CLI, "convert", "--format", "ANDROID", "--out", out};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(clip);
    return args;
}

// A clip that already suits the row is copied and says so; asked to, the run encodes it.
TEST(CopiesAndSizes, TheSummarySaysWhatWasCopied) {
    test::TempDir dir;
    const std::string clip = MakeClip(dir, "phone.mp4", 2, "30");
    const test::ProcessResult copied = test::RunProcess(Convert(clip, dir.File("copy"), {}));
    EXPECT_EQ(copied.ExitCode, 0) << copied.Err;
    EXPECT_NE(copied.Out.find("phone.mp4: Finish: copied (already fits)."), std::string::npos)
        << copied.Out;
    const test::ProcessResult encoded =
        test::RunProcess(Convert(clip, dir.File("encode"), {"--always-encode"}));
    EXPECT_EQ(encoded.ExitCode, 0) << encoded.Err;
    EXPECT_NE(encoded.Out.find("phone.mp4: Finish.\n"), std::string::npos) << encoded.Out;
    EXPECT_TRUE(test::DecodesCleanly(dir.File("encode/phone.mp4")));
}

// A file aimed at a size lands at it or below, within 7.5 %; a size too small for the length
// is refused before anything is written, with the least size that works.
TEST(CopiesAndSizes, ATargetSizeIsMetOrRefusedUpFront) {
    test::TempDir dir;
    struct Case {
        const char* Name;
        int Seconds;
        const char* Rate;
        int Megabytes;
    };
    for (const Case& c :
         {Case{"half-minute.mp4", 30, "5", 4}, Case{"five-minutes.mp4", 300, "2", 25}}) {
        SCOPED_TRACE(c.Name);
        const std::string clip = MakeClip(dir, c.Name, c.Seconds, c.Rate);
        const std::string out = dir.File("sized");
        const test::ProcessResult run =
            test::RunProcess(Convert(clip, out, {"--target-size", std::to_string(c.Megabytes)}));
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        const std::string written = out + "/" + c.Name;
        const auto bytes = static_cast<double>(std::filesystem::file_size(written));
        const double target = c.Megabytes * 1e6;
        EXPECT_LE(bytes, target);
        EXPECT_GE(bytes, target * 0.925);
        EXPECT_TRUE(test::DecodesCleanly(written));
    }
    const test::ProcessResult refused = test::RunProcess(
        Convert(dir.File("half-minute.mp4"), dir.File("small"), {"--target-size", "1"}));
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_NE(refused.Err.find("a target of 1.0 MB is too small for 30 s; the least that works "
                               "is "),
              std::string::npos)
        << refused.Err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("small")));
    // A join aims its one file at the size over the length of all its inputs.
    const test::ProcessResult join = test::RunProcess(
        {MW_CLI, "convert", "--format", "MP4", "--join", "--target-size", "1", "--out",
         dir.File("joined"), dir.File("half-minute.mp4"), dir.File("half-minute.mp4")});
    EXPECT_EQ(join.ExitCode, 1);
    EXPECT_NE(join.Out.find("a target of 1.0 MB is too small for 60 s"), std::string::npos)
        << join.Out;
}

}  // namespace
}  // namespace mw
