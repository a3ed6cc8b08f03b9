/*
 * Starts the program on inputs that block or run long, sends SIGINT or SIGTERM after a fixed
 * delay, and checks that each run ends within five seconds of the signal with a nonzero code and
 * an empty output folder. All inputs are built first in one temporary folder: a clip served
 * through the local HTTP server, a DVD folder whose first title file is a FIFO, and long sound and
 * film files. Every case runs once per signal, each time into a freshly emptied output folder.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/DvdFixture.h"
#include "support/LocalHttpServer.h"
#include "support/MediaFixture.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::LocalHttpServer;

// Calls Instance() once as the test program starts, before any test; the reference itself is never
// read.
[[maybe_unused]] const LocalHttpServer& g_servers = LocalHttpServer::Instance();

// Names every entry under folder, at any depth, by file name only, so a hidden part file in a
// subfolder counts too; an empty folder gives an empty list.
std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Every command answers Ctrl+C and SIGTERM within seconds, whatever its input is doing: a
// server that stops sending, a FIFO where a disc's video should be, a join of unlike inputs.
// Nothing of an unfinished output is left.
TEST(StopRequests, EveryCommandEndsSoonAndLeavesNoPartialFile) {
    test::TempDir dir;
    test::FixturePlan recording;
    recording.Format = "flv";
    recording.VideoCodec = "flv";
    recording.AudioCodec = "libmp3lame";
    recording.Seconds = 8;
    const std::string clip = dir.File("clip.flv");
    test::WriteFixture(clip, recording);
    // The two addresses differ only in the sent value passed to the local server; both serve the
    // same clip.
    const std::string stalled =
        LocalHttpServer::Instance().Url("/stalledfile?ms=20000&sent=3000&path=" + clip);
    const std::string early =
        LocalHttpServer::Instance().Url("/stalledfile?ms=20000&sent=120000&path=" + clip);

    const std::string disc = dir.File("disc/");
    fs::create_directory(disc);
    const std::string videoTs = test::CopyDvdFixture(disc);
    // The title's first VOB becomes a FIFO that nothing ever writes, so a command that opens it
    // for reading blocks there.
    fs::remove(videoTs + "VTS_01_1.VOB");
    ASSERT_EQ(mkfifo((videoTs + "VTS_01_1.VOB").c_str(), 0600), 0);

    test::FixturePlan song;
    song.AudioCodec = "libmp3lame";
    // Long enough that the join, which writes only sound, is still at work when stopped.
    song.Seconds = 300;
    const std::string mp3 = dir.File("song.mp3");
    test::WriteFixture(mp3, song);
    test::FixturePlan film;
    film.Format = "vob";
    film.VideoCodec = "mpeg2video";
    film.AudioCodec = "mp2";
    film.Width = 720;
    film.Height = 576;
    film.Seconds = 30;
    const std::string mpg = dir.File("film.mpg");
    test::WriteFixture(mpg, film);

    // An H.265 encoder holds many 1080p pictures, which a stopped run must not wait for.
    film.Width = 1920;
    film.Height = 1080;
    // film keeps the vob format and codecs set above; only the picture size and length change.
    film.Seconds = 10;
    const std::string hd = dir.File("hd.mpg");
    test::WriteFixture(hd, film);

    const std::string out = dir.File("out");
    struct Case {
        const char* Label;
        std::vector<std::string> Args;
    };
    const Case cases[] = {
        {"probe, stalled", {"probe", stalled}},
        {"thumbnail, stalled", {"thumbnail", stalled, out + "/t.png"}},
        {"convert, stalled", {"convert", "--format", "MP4", "--out", out, stalled}},
        {"transcode, stalled", {"transcode", "-o", out + "/x.mp4", early}},
        {"dvd, FIFO", {"dvd", disc}},
        {"convert, DVD with a FIFO", {"convert", "--dvd", disc, "--title", "1", "--out", out}},
        {"join of unlike inputs", {"transcode", "--join", "-o", out + "/j.mp4", mp3, mpg}},
        {"convert into H.265", {"convert", "--format", "MKV", "--preset", "2", "--out", out, hd}},
    };
    for (const Case& c : cases) {
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(c.Label) + ", signal " + std::to_string(signal));
            fs::remove_all(out);
            fs::create_directory(out);
            std::vector<std::string> args = c.Args;
            args.insert(args.begin(), MW_CLI);
            test::ChildProcess run(args);
            // The wait lets the command get under way before the signal; the time limit below
            // counts from the signal only.
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            const auto asked = std::chrono::steady_clock::now();
            run.Signal(signal);
            const int code = run.Wait();
            EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
            // Any nonzero code passes, whether the command exits by itself or dies of the signal.
            EXPECT_NE(code, 0);
            EXPECT_EQ(Files(out), std::vector<std::string>{});
        }
    }
}

}  // namespace
}  // namespace mw
