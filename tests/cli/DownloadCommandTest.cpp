#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "support/MediaFixture.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/TodaysSite.h"
#include "support/VideoSite.h"

namespace mw {
namespace {

using test::MediaAnswer;
using test::VideoSite;

// The site is the proxy of this process, and so of the command it starts.
[[maybe_unused]] const VideoSite& g_site = VideoSite::Instance();

// Puts the binary and the subcommand in front, so each call lists only options and links.
test::ProcessResult Download(std::vector<std::string> args) {
    args.insert(args.begin(), {MW_CLI, "download"});
    return test::RunProcess(args);
}

// Each test gets a fresh temporary folder in m_dir, while Site() hands back the one process-wide
// instance that g_site already created.
class DownloadCommandTest : public ::testing::Test {
protected:
    // Flv is the path of the site's sample clip; FlvAnswer serves that file's bytes as a media
    // answer.
    static std::string Flv() { return test::SiteClip(); }
    static MediaAnswer FlvAnswer() { return MediaAnswer::OfFile(test::SiteClip()); }

    VideoSite& Site() { return VideoSite::Instance(); }
    test::TempDir m_dir;
};

TEST_F(DownloadCommandTest, QualitiesAreTriedInTheChosenOrder) {
    // Quality 18 answers 404, while 35 and the empty code (the default) serve the clip, so "18,35"
    // falls through to 35 and "default" goes straight to the empty-code answer.
    Site().Add({"cli18",
                "Eighteen fails",
                {{"18", MediaAnswer::Of(MediaAnswer::Kind::NotFound)},
                 {"35", FlvAnswer()},
                 {"", FlvAnswer()}}});
    // Quality 22 is cut after 100000 bytes and 18 serves the clip; any other quality gets a 404,
    // as the no-choice case below expects for HQ37.
    Site().Add({"cli22",
                "Hd",
                {{"22", MediaAnswer::Of(MediaAnswer::Kind::Cut, 100000)}, {"18", FlvAnswer()}}});
    struct Case {
        std::string Id;
        std::vector<std::string> Quality;
        std::string Saved;
        std::vector<std::string> Says;
    };
    // Each case gives a link id, the quality options, the single file that must be saved and
    // fragments that must each appear in the output. The extension follows the quality that
    // worked: .flv for 35 and the default, .mp4 for 18.
    const Case cases[] = {
        {"cli18",
         {"--quality", "18,35"},
         "Eighteen fails.flv",
         {"Quality: [HQ18] - Format: MP4; Video: 480x360; Audio: Stereo\n"
          "Attempt failed: HTTP status 404\n"
          "Quality: [HQ18] failed, try next: [HQ35]\n"
          "Status: Finish.\n"}},
        {"cli18",
         {"--quality", "default"},
         "Eighteen fails.flv",
         {"Quality: [Default Quality - HQ5]\nStatus: Finish.\n"}},
        {"cli22",
         {"--quality", "22,18"},
         "Hd.mp4",
         {"Quality: [HQ22] - Format: MP4; Video: 1280x720; Audio: Stereo\nAttempt failed: ",
          "Quality: [HQ22] failed, try next: [HQ18]\nStatus: Finish.\n"}},
        // Without a choice the best-available order is tried, as a new user's is.
        {"cli22",
         {},
         "Hd.mp4",
         {"Quality: [HQ37]\nAttempt failed: HTTP status 404\n"
          "Quality: [HQ37] failed, try next: [HQ22]\n",
          "Quality: [HQ35] failed, try next: [HQ18]\nStatus: Finish.\n"}},
    };
    // For the cut HQ22 the failure reason is matched only up to "Attempt failed: ", so the cut's
    // wording stays free.
    for (const Case& c : cases) {
        // A fresh folder for each case, so FolderNames sees only this run's file.
        test::TempDir dir;
        std::vector<std::string> args = c.Quality;
        args.insert(args.end(), {"--out", dir.Path(), VideoSite::Link(c.Id)});
        const test::ProcessResult result = Download(args);
        EXPECT_EQ(result.ExitCode, 0) << c.Id << result.Err;
        EXPECT_EQ(test::FolderNames(dir.Path()), std::vector<std::string>{c.Saved}) << c.Id;
        test::ExpectTheSiteClip(dir.File(c.Saved));
        // rfind with position 0 equals 0 only when the output starts with the Link line.
        EXPECT_EQ(result.Out.rfind("Link: " + VideoSite::Link(c.Id) + "\n", 0), 0U) << result.Out;
        EXPECT_NE(result.Out.find("Resolver: Resolved from the watch page\nTitle: "),
                  std::string::npos)
            << result.Out;
        for (const std::string& part : c.Says) {
            EXPECT_NE(result.Out.find(part), std::string::npos) << c.Id << ": " << result.Out;
        }
        // The output must end with the saved path followed by the tally.
        EXPECT_TRUE(result.Out.ends_with("Saved: " + dir.File(c.Saved) +
                                         "\nTotal files: 1\nSucceeded: 1\nFailed: 0\n"))
            << result.Out;
    }
}

TEST_F(DownloadCommandTest, AnyLinkNotSavedFailsTheCommand) {
    Site().Add({"cligood", "Good", {{"", FlvAnswer()}}});
    // With no answers at all, every quality of this video gets a 404.
    Site().Add({"clinone", "None", {}});
    // The example.com link and the repeated cligood link are refused on standard error and are not
    // counted, so the tally is 2. The nested output folder does not exist yet and must be created.
    const test::ProcessResult result = Download(
        {"--quality", "default", "--out", m_dir.File("made/here"), "http://example.com/v",
         VideoSite::Link("clinone"), VideoSite::Link("cligood"), VideoSite::Link("cligood")});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Err, "http://example.com/v: This is not a YouTube video link.\n" +
                              VideoSite::Link("cligood") +
                              ": This video is already in the download list.\n");
    EXPECT_NE(result.Out.find("Title: None\nQuality: [Default Quality - HQ5]\n"
                              "Attempt failed: HTTP status 404\nStatus: Failed.\n"),
              std::string::npos)
        << result.Out;
    EXPECT_TRUE(result.Out.ends_with("Total files: 2\nSucceeded: 1\nFailed: 1\n")) << result.Out;
    EXPECT_EQ(test::FolderNames(m_dir.File("made/here")), std::vector<std::string>{"Good.flv"});

    // "nopage" is never added, so its watch page is a 404. Only the watch-page part of the reason
    // is matched, because the yt-dlp part depends on the machine.
    const test::ProcessResult missingPage =
        Download({"--out", m_dir.Path(), VideoSite::Link("nopage")});
    EXPECT_EQ(missingPage.ExitCode, 1);
    // The link's line says why: yt-dlp's own last error line (of the yt-dlp on this machine),
    // then the watch page's failure.
    EXPECT_NE(missingPage.Out.find("Resolver: The watch page could not be read either (HTTP "
                                   "status 404)\nStatus: Failed.\nFailed: "),
              std::string::npos)
        << missingPage.Out;
    EXPECT_TRUE(
        missingPage.Out.ends_with("the watch page could not be read either: HTTP status "
                                  "404\nTotal files: 1\nSucceeded: 0\nFailed: 1\n"))
        << missingPage.Out;

    // A regular file where a folder has to go makes creating the folder fail, and the check at the
    // end shows that the file is left as it was.
    test::WriteTextFile(m_dir.File("file"), "in the way");
    const test::ProcessResult noFolder =
        Download({"--out", m_dir.File("file/sub"), VideoSite::Link("cligood")});
    EXPECT_EQ(noFolder.ExitCode, 1);
    EXPECT_EQ(noFolder.Err,
              "Fail to create directory! Please check if output folder have the right format!\n");
    EXPECT_EQ(test::ReadTextFile(m_dir.File("file")), "in the way");
}

TEST_F(DownloadCommandTest, ConvertHandsTheSavedFilesToAConversion) {
    // Only quality 18 serves, so the saved file is Song.mp4, which is then converted.
    Site().Add({"climp3", "Song", {{"18", FlvAnswer()}}});
    const test::ProcessResult result =
        Download({"--convert", "MP3", "--out", m_dir.Path(), VideoSite::Link("climp3")});
    EXPECT_EQ(result.ExitCode, 0) << result.Err << result.Out;
    // The downloaded file stays beside the converted one.
    EXPECT_EQ(test::FolderNames(m_dir.Path()), (std::vector<std::string>{"Song.mp3", "Song.mp4"}));
    // The fmt 18 attempt names the file .mp4 whatever the site sends.
    EXPECT_TRUE(test::ReadTextFile(m_dir.File("Song.mp4")) == test::ReadTextFile(Flv()));
    EXPECT_NE(result.Out.find("Song.mp4: Finish."), std::string::npos) << result.Out;
    EXPECT_TRUE(result.Out.ends_with("Total files: 1\nSucceeded: 1\nFailed: 0\n")) << result.Out;
    const std::string mp3 = m_dir.File("Song.mp3");
    // One mp3 stream and no second stream, more than 30 packets and about one second long, so the
    // sound came through the conversion.
    const auto probe = test::FFprobe(mp3, {"-count_packets"});
    EXPECT_EQ(probe.at("streams.stream.0.codec_name"), "mp3");
    EXPECT_EQ(probe.count("streams.stream.1.codec_name"), 0U);
    EXPECT_GT(std::stoi(probe.at("streams.stream.0.nb_read_packets")), 30);
    EXPECT_NEAR(std::stod(probe.at("format.duration")), 1.0, 0.15);
    EXPECT_TRUE(test::DecodesCleanly(mp3));

    // Quality 37 answers 404, so nothing is downloaded, no conversion runs, and the folder still
    // holds only the two earlier files.
    const test::ProcessResult nothing = Download(
        {"--quality", "37", "--convert", "MP3", "--out", m_dir.Path(), VideoSite::Link("climp3")});
    EXPECT_EQ(nothing.ExitCode, 1);
    EXPECT_EQ(nothing.Err, "No file downloaded! Please try again.\n");
    EXPECT_EQ(test::FolderNames(m_dir.Path()).size(), 2U);
}

TEST_F(DownloadCommandTest, InterruptDuringTheSecondOfThreeEndsTheRunWithoutAPart) {
    Site().Add({"clifirst", "First", {{"", FlvAnswer()}}});
    // The slow answer is 50 MiB (52428800 bytes), so the second download is still running when the
    // signal arrives.
    Site().Add({"clislow", "Slow", {{"", MediaAnswer::Of(MediaAnswer::Kind::Slow, 50 << 20)}}});
    Site().Add({"clithird", "Third", {{"", FlvAnswer()}}});
    const std::string folder = m_dir.File("out");
    std::filesystem::create_directory(folder);
    const std::string outPath = m_dir.File("out.txt");
    // fork and exec instead of RunProcess, so the test holds the pid and can send SIGINT mid-run;
    // the child's standard output goes to out.txt.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        execl(MW_CLI, MW_CLI, "download", "--quality", "default", "--out", folder.c_str(),
              VideoSite::Link("clifirst").c_str(), VideoSite::Link("clislow").c_str(),
              VideoSite::Link("clithird").c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without running the parent's exit handlers
        // inside the child.
        _exit(127);
    }
    // The first file saved and the second one's partial file beside it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits for two names, First.flv and the slow download's partial file, with a 30 s bound.
    while (test::FolderNames(folder).size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string out = test::ReadTextFile(outPath);
    // The third link is never started, yet it counts as failed (3 total, 2 failed) and its id is
    // never printed.
    EXPECT_TRUE(out.ends_with("Total files: 3\nSucceeded: 1\nFailed: 2\n")) << out;
    EXPECT_EQ(out.find("clithird"), std::string::npos) << out;
    // Only the finished file remains; the partial file is gone.
    EXPECT_EQ(test::FolderNames(folder), std::vector<std::string>{"First.flv"});
    test::ExpectTheSiteClip(folder + "/First.flv");
}

TEST_F(DownloadCommandTest, YtDlpResolvesALinkWhenItIsOnThePath) {
    // Each link says what it obtained or why it failed; nothing the site says reaches the
    // terminal as a control sequence.
    {
        test::StandInYtDlp ytdlp;
        for (const auto& [id, title] :
             {std::pair<std::string, std::string>{"clitoday", "Today"},
              {"cliescape", "\x1b]0;title\x07\x1b[31mRed\x1b[0m\nline"}}) {
            Site().Add({id, title, test::TodaysMedia()});
            ytdlp.Video(id, title, test::TodaysFormats(id));
        }
        ytdlp.Error("cligone", "ERROR: [youtube] cligone: Video unavailable\x1b[2J");
        // The links come in three forms: youtu.be, shorts and the site's own link.
        const test::ProcessResult result =
            Download({"--quality", "37,18", "--out", m_dir.Path(), "https://youtu.be/clitoday",
                      "https://www.youtube.com/shorts/cliescape", VideoSite::Link("cligone")});
        EXPECT_EQ(result.ExitCode, 1) << result.Err << result.Out;
        EXPECT_NE(result.Out.find("Link: https://youtu.be/clitoday\nResolver: Resolved by yt-dlp\n"
                                  "Title: Today\n"),
                  std::string::npos)
            << result.Out;
        EXPECT_NE(result.Out.find("Status: Finish.\nObtained: [HQ37] 640x360 H.264 + AAC, merged\n"
                                  "Saved: " +
                                  m_dir.File("Today.mp4") + "\n"),
                  std::string::npos)
            << result.Out;
        EXPECT_NE(result.Out.find("Title: ]0;title[31mRed[0mline\n"), std::string::npos)
            << result.Out;
        EXPECT_EQ(result.Out.find('\x1b'), std::string::npos) << result.Out;
        EXPECT_NE(result.Out.find("Status: Failed.\nFailed: ERROR: [youtube] cligone: Video "
                                  "unavailable[2J; the watch page could not be read either: "
                                  "HTTP status 404\n"),
                  std::string::npos)
            << result.Out;
        EXPECT_TRUE(result.Out.ends_with("Total files: 3\nSucceeded: 2\nFailed: 1\n"))
            << result.Out;
        EXPECT_EQ(test::FolderNames(m_dir.Path()),
                  (std::vector<std::string>{"Today.mp4", "]0;title[31mRed[0mline.mp4"}));

        // Straight to a sound format only the sound is fetched.
        test::TempDir sound;
        // Requests are counted first, so only this run's media requests are compared: a single
        // request, for format 140.
        const std::size_t before = Site().MediaRequests().size();
        const test::ProcessResult mp3 = Download(
            {"--convert", "MP3", "--out", sound.Path(), "https://m.youtube.com/watch?v=clitoday"});
        EXPECT_EQ(mp3.ExitCode, 0) << mp3.Err << mp3.Out;
        const std::vector<std::string> all = Site().MediaRequests();
        EXPECT_EQ(
            std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            std::vector<std::string>{"clitoday 140"});
        EXPECT_NE(mp3.Out.find("Obtained: [Sound only] AAC\n"), std::string::npos) << mp3.Out;
        // The fetched .m4a stays beside the .mp3 made from it.
        EXPECT_EQ(test::FolderNames(sound.Path()),
                  (std::vector<std::string>{"Today.m4a", "Today.mp3"}));
        EXPECT_TRUE(test::DecodesCleanly(sound.File("Today.mp3")));
    }

    // Without yt-dlp the watch page is read, and a page that has none fails.
    test::TempDir other;
    Site().Add({"clinoytdlp", "No helper", {{"", FlvAnswer()}}});
    test::ProcessResult withoutIt;
    {
        // For this scope PATH is only an empty temporary folder, so no yt-dlp can be found. The
        // result is declared outside so it outlives the scope.
        const test::ScopedEnv path("PATH", other.Path());
        withoutIt = Download(
            {"--quality", "default", "--out", other.Path(), VideoSite::Link("clinoytdlp")});
    }
    EXPECT_EQ(withoutIt.ExitCode, 0) << withoutIt.Err;
    EXPECT_NE(withoutIt.Out.find("Link: " + VideoSite::Link("clinoytdlp") +
                                 "\nResolver: Resolved from the watch page\nTitle: No helper\n"),
              std::string::npos)
        << withoutIt.Out;
    test::ExpectTheSiteClip(other.File("No helper.flv"));
}

}  // namespace
}  // namespace mw
