#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"

namespace mw {
namespace {

// Runs the stock tool; the test fails when it does.
void Stock(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-v", "error", "-y"});
    const test::ProcessResult made = test::RunProcess(args);
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
}

// Which corner of the first picture is red ("top left", ...), as a player shows it: the
// stock tool turns pictures by their display matrix when it decodes them.
std::string RedCorner(const std::string& path) {
    const test::ProcessResult decoded =
        test::RunProcess({"ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-vf",
                          "scale=16:16", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (decoded.Out.size() != 16 * 16 * 3) {
        return "no picture: " + decoded.Err;
    }
    const auto red = [&](int x, int y) {
        const unsigned char* p =
            reinterpret_cast<const unsigned char*>(decoded.Out.data()) + 3 * (16 * y + x);
        return p[0] > 180 && p[1] < 80 && p[2] < 80;
    };
    std::string corners;
    for (const auto& [x, y, name] :
         {std::tuple{1, 1, "top left"}, std::tuple{14, 1, "top right"},
          std::tuple{1, 14, "bottom left"}, std::tuple{14, 14, "bottom right"}}) {
        corners += red(x, y) ? std::string(corners.empty() ? "" : ", ") + name : "";
    }
    return corners;
}

std::string Size(const std::string& path) {
    auto info = test::FFprobe(path, {"-select_streams", "v"});
    return info["streams.stream.0.width"] + "x" + info["streams.stream.0.height"];
}

// A clip stored lying down with a display matrix that turns it, as phones write them, is
// converted, probed and pictured upright, where the stock tool shows it; a copy keeps the
// matrix for the player.
TEST(UprightPictures, TurnedClipsComeOutAsTheyAreShown) {
    test::TempDir dir;
    const std::string flat = dir.File("flat.mp4");
    Stock({"-f", "lavfi", "-i",
           "testsrc2=s=640x360:d=1,drawbox=x=0:y=0:w=120:h=120:color=red:t=fill", "-c:v", "libx264",
           "-pix_fmt", "yuv420p", flat});
    // The muxer's "rotate" tag counts the other way round from the turn that shows the
    // picture upright, which the probe reports.
    struct Case {
        const char* Rotate;
        const char* Shown;
        const char* Turn;
    };
    for (const Case& c : {Case{"90", "360x640", "270"}, Case{"180", "640x360", "180"},
                          Case{"270", "360x640", "90"}}) {
        SCOPED_TRACE(std::string("rotate ") + c.Rotate);
        const std::string phone = dir.File(std::string("phone") + c.Rotate + ".mp4");
        Stock({"-i", flat, "-c", "copy", "-metadata:s:v:0", std::string("rotate=") + c.Rotate,
               phone});
        const std::string shown = RedCorner(phone);
        ASSERT_NE(shown, "top left");

        const std::string out = dir.File(std::string("out") + c.Rotate);
        const test::ProcessResult converted =
            test::RunProcess({MW_CLI, "convert", "--format", "AVI", "--out", out, phone});
        ASSERT_EQ(converted.ExitCode, 0) << converted.Err;
        const std::string avi = out + "/phone" + c.Rotate + ".avi";
        EXPECT_EQ(Size(avi), c.Shown);
        EXPECT_EQ(RedCorner(avi), shown);
        EXPECT_TRUE(test::DecodesCleanly(avi));

        const test::ProcessResult json = test::RunProcess({MW_CLI, "probe", "--json", phone});
        EXPECT_NE(json.Out.find(std::string("\"Rotation\":") + c.Turn), std::string::npos)
            << json.Out;
        const test::ProcessResult probed = test::RunProcess({MW_CLI, "probe", phone});
        EXPECT_NE(probed.Out.find(std::string(", ") + c.Shown + ", "), std::string::npos)
            << probed.Out;

        const std::string png = dir.File(std::string("thumb") + c.Rotate + ".png");
        const test::ProcessResult pictured =
            test::RunProcess({MW_CLI, "thumbnail", phone, png, "--size", "160x160"});
        ASSERT_EQ(pictured.ExitCode, 0) << pictured.Err;
        EXPECT_EQ(RedCorner(png), shown);

        const std::string copy = dir.File(std::string("copy") + c.Rotate + ".mp4");
        const test::ProcessResult copied =
            test::RunProcess({MW_CLI, "transcode", "--opt", "vcodec=copy", "-o", copy, phone});
        ASSERT_EQ(copied.ExitCode, 0) << copied.Err;
        EXPECT_EQ(Size(copy), "640x360");
        EXPECT_EQ(RedCorner(copy), shown);
    }
}

}  // namespace
}  // namespace mw
