#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"

namespace mw {
namespace {

std::string Make(test::TempDir& dir, const std::string& name,
                 const std::vector<std::string>& encoding) {
    std::vector<std::string> args = {
        "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=320x180:d=1:r=25"};
    args.insert(args.end(), encoding.begin(), encoding.end());
    args.push_back(dir.File(name));
    const test::ProcessResult made = test::RunProcess(args);
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    return dir.File(name);
}

// The first picture of a clip as an image file, taken through the filters given.
std::string FirstPicture(const std::string& clip, const std::string& filters,
                         const std::string& image) {
    const test::ProcessResult taken =
        test::RunProcess({"ffmpeg", "-v", "error", "-y", "-i", clip, "-vf",
                          filters + ",format=yuv420p", "-frames:v", "1", image});
    EXPECT_EQ(taken.ExitCode, 0) << taken.Err;
    return image;
}

// How alike two images are: SSIM of all planes, 1 for the same.
double Likeness(const std::string& image, const std::string& reference) {
    const test::ProcessResult compared = test::RunProcess(
        {"ffmpeg", "-v", "info", "-nostats", "-i", image, "-i", reference, "-lavfi",
         "[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]ssim", "-f", "null", "-"});
    std::smatch match;
    const std::regex all("All:([0-9.]+)");
    EXPECT_TRUE(std::regex_search(compared.Err, match, all)) << compared.Err;
    return match.empty() ? 0.0 : std::stod(match[1]);
}

// Every output is standard range in 8 bits: an HDR clip is tone-mapped to BT.709 rather than
// washed out, H.264 is written in a profile players decode in hardware, and the colour tags
// of a standard clip go along.
TEST(StandardRange, HdrIsToneMappedAndColourTagsAreKept) {
    test::TempDir dir;
    const std::string hdr =
        Make(dir, "hdr.mp4",
             {"-vf", "format=yuv420p10le", "-c:v", "libx265", "-x265-params",
              "log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc",
              "-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc"});
    const std::string deep = Make(dir, "deep.mkv", {"-pix_fmt", "yuv420p10le", "-c:v", "libx264"});
    const std::string tagged =
        Make(dir, "tagged.mp4",
             {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-color_primaries", "smpte170m",
              "-color_trc", "smpte170m", "-colorspace", "smpte170m"});
    struct Case {
        std::string Input;
        const char* Preset;  // of MP4
        const char* Primaries;
        const char* Transfer;
    };
    // Row 15 keeps the picture's size, row 3 (the default) is H.264.
    const Case cases[] = {{hdr, "15", "bt709", "bt709"},
                          {hdr, "3", "bt709", "bt709"},
                          {deep, "3", "", ""},
                          {tagged, "3", "smpte170m", "smpte170m"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Input + " to MP4 row " + c.Preset);
        const std::string out = dir.File(std::string("out-") + c.Preset);
        test::RunProcess({"rm", "-rf", out});
        const test::ProcessResult converted = test::RunProcess(
            {MW_CLI, "convert", "--format", "MP4", "--preset", c.Preset, "--out", out, c.Input});
        ASSERT_EQ(converted.ExitCode, 0) << converted.Out << converted.Err;
        const std::string name = c.Input.substr(c.Input.rfind('/') + 1);
        const std::string written = out + "/" + name.substr(0, name.rfind('.')) + ".mp4";
        std::map<std::string, std::string> info = test::FFprobe(written);
        EXPECT_EQ(info["streams.stream.0.pix_fmt"], "yuv420p");
        EXPECT_EQ(info["streams.stream.0.profile"].find("10"), std::string::npos);
        if (*c.Primaries) {
            EXPECT_EQ(info["streams.stream.0.color_primaries"], c.Primaries);
            EXPECT_EQ(info["streams.stream.0.color_transfer"], c.Transfer);
        }
        EXPECT_TRUE(test::DecodesCleanly(written));
        if (c.Input == hdr && std::string(c.Preset) == "15") {
            // As near the stock tool's tone-mapped picture as the encoding allows, and far from
            // the washed-out picture of a plain conversion.
            const std::string ours = FirstPicture(written, "null", dir.File("ours.png"));
            const double toneMapped = Likeness(
                ours, FirstPicture(hdr,
                                   "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
                                   "tonemap=tonemap=hable:desat=0,zscale=t=bt709:m=bt709:r=tv",
                                   dir.File("tone-mapped.png")));
            const double washedOut =
                Likeness(ours, FirstPicture(hdr, "null", dir.File("washed-out.png")));
            EXPECT_GT(toneMapped, 0.9);
            EXPECT_GT(toneMapped, washedOut + 0.05);
        }
    }
}

}  // namespace
}  // namespace mw
