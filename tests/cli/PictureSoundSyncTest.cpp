#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"

namespace mw {
namespace {

// A phone clip whose frame rate changes mid-way (30 then 15 pictures a second) with a white
// flash and a beep together at 4 s.
std::string MakeClip(test::TempDir& dir) {
    const std::string clip = dir.File("phone.mp4");
    const test::ProcessResult made = test::RunProcess(
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
         "color=black:s=160x120:r=30:d=3.5,setpts='if(lt(N,60),N/30,2+(N-60)/15)/TB',"
         "drawbox=c=white:t=fill:enable='between(t,4,4.2)'",
         "-f", "lavfi", "-i", "aevalsrc='if(between(t,4,4.2),sin(2*PI*1000*t),0)':d=5:s=44100",
         "-fps_mode", "passthrough", "-c:v", "libx264", "-c:a", "aac", clip});
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    return clip;
}

// The times of every flash: the pictures that turn bright after dark ones.
std::vector<double> Flashes(const std::string& path) {
    const test::ProcessResult stats = test::RunProcess(
        {"ffmpeg", "-v", "info", "-nostats", "-i", path, "-an", "-vf",
         "signalstats,metadata=print:key=lavfi.signalstats.YAVG", "-f", "null", "-"});
    std::vector<double> flashes;
    const std::regex line("pts_time:([0-9.]+)[^\\n]*\\n[^\\n]*YAVG=([0-9.]+)");
    bool bright = false;
    for (auto it = std::sregex_iterator(stats.Err.begin(), stats.Err.end(), line);
         it != std::sregex_iterator(); ++it) {
        const bool now = std::stod((*it)[2]) > 100;
        if (now && !bright) {
            flashes.push_back(std::stod((*it)[1]));
        }
        bright = now;
    }
    return flashes;
}

// The times every beep starts: the ends of silence that more silence follows (the last
// silence ends only with the file).
std::vector<double> Beeps(const std::string& path) {
    const test::ProcessResult stats =
        test::RunProcess({"ffmpeg", "-v", "info", "-nostats", "-i", path, "-vn", "-af",
                          "silencedetect=n=-30dB:d=0.05", "-f", "null", "-"});
    std::vector<double> beeps;
    const std::regex mark("silence_(start|end): ([0-9.]+)");
    double pending = -1.0;
    for (auto it = std::sregex_iterator(stats.Err.begin(), stats.Err.end(), mark);
         it != std::sregex_iterator(); ++it) {
        if ((*it)[1] == "end") {
            pending = std::stod((*it)[2]);
        } else if (pending >= 0.0) {
            beeps.push_back(pending);
            pending = -1.0;
        }
    }
    return beeps;
}

double FrameRate(const std::string& path) {
    const std::string rate = test::FFprobe(path)["streams.stream.0.r_frame_rate"];
    const std::size_t slash = rate.find('/');
    return std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
}

// Picture and sound of a clip whose frame rate changes stay within a picture of each other
// in every video format, and in a join, whose second flash comes one clip later.
TEST(PictureSoundSync, AClipWhoseFrameRateChangesStaysInStep) {
    test::TempDir dir;
    const std::string clip = MakeClip(dir);
    struct Case {
        const char* Format;
        bool Join;
        std::size_t Flashes;
    };
    const Case cases[] = {{"MP4", false, 1}, {"AVI", false, 1}, {"FLV", false, 1},
                          {"WMV", false, 1}, {"MOV", false, 1}, {"MP4", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Format) + (c.Join ? " joined" : ""));
        const std::string out = dir.File(std::string("out-") + c.Format + (c.Join ? "-j" : ""));
        std::vector<std::string> args = {MW_CLI, "convert", "--format", c.Format, "--out", out};
        if (c.Join) {
            args.insert(args.end(), {"--join", clip});
        }
        args.push_back(clip);
        const test::ProcessResult converted = test::RunProcess(args);
        ASSERT_EQ(converted.ExitCode, 0) << converted.Out << converted.Err;
        const std::string written = test::RunProcess({"sh", "-c", "ls " + out + "/*"}).Out;
        const std::string path = written.substr(0, written.find('\n'));
        const std::vector<double> flashes = Flashes(path);
        const std::vector<double> beeps = Beeps(path);
        ASSERT_EQ(flashes.size(), c.Flashes);
        ASSERT_EQ(beeps.size(), c.Flashes);
        const double frame = 1.0 / FrameRate(path);
        for (std::size_t i = 0; i < flashes.size(); ++i) {
            EXPECT_LE(std::fabs(flashes[i] - beeps[i]), frame + 0.002)
                << "flash " << flashes[i] << " beep " << beeps[i];
            EXPECT_NEAR(beeps[i], 4.0 + 5.0 * static_cast<double>(i), 0.05);
        }
        EXPECT_TRUE(test::DecodesCleanly(path));
    }
}

}  // namespace
}  // namespace mw
