#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "RunHarness.h"
#include "support/MediaFixture.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/TodaysSite.h"
#include "youtube/QualityPlan.h"
#include "youtube/QualityPreference.h"
#include "youtube/UntrustedText.h"

namespace mw {
namespace {

using test::MediaAnswer;
using test::SiteStreams;
using test::VideoSite;

// The hash of one stream's packets, as the stock tool copies them.
std::string StreamHash(const std::string& file, const char* stream) {
    const test::ProcessResult hash =
        test::RunProcess({"ffmpeg", "-v", "error", "-i", file, "-map", stream, "-c", "copy", "-f",
                          "streamhash", "-hash", "sha256", "-"});
    EXPECT_EQ(hash.ExitCode, 0) << hash.Err;
    // "0,v,SHA256=..." of the one stream mapped.
    return hash.Out.substr(hash.Out.find('=') + 1);
}

std::vector<std::string> Tail(const std::vector<std::string>& all, std::size_t from) {
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}

class TodaysSiteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::LoadEngineLibraries();
        SiteStreams::Instance();
    }

    // A video of today's site under id, served whole unless answers say otherwise.
    void AddVideo(const std::string& id, const std::string& title,
                  const std::map<std::string, MediaAnswer>& answers = {}) {
        std::map<std::string, MediaAnswer> media = test::TodaysMedia();
        for (const auto& [code, answer] : answers) {
            media[code] = answer;
        }
        VideoSite::Instance().Add({id, title, media});
        m_ytdlp.Video(id, title, test::TodaysFormats(id));
    }
    // Runs the links with the order of types and returns the media requests it made.
    std::vector<std::string> Run(const std::vector<std::string>& links, std::vector<int> order,
                                 test::RunHarness& run, const std::string& folder) {
        const std::size_t before = VideoSite::Instance().MediaRequests().size();
        run.RunToEnd(links, folder, true, std::move(order));
        return Tail(VideoSite::Instance().MediaRequests(), before);
    }

    test::StandInYtDlp m_ytdlp;
    test::TempDir m_dir;
};

// Each type of the table is met by the file with both where the site has one of its size
// in its container, else by the picture-only stream it carries up to its height merged with
// the sound-only stream; the merged file holds the served streams' packets unchanged.
TEST_F(TodaysSiteTest, EachQualityIsAWholeFileOrAMergeOfTheServedStreams) {
    AddVideo("today", "Today's video");
    const SiteStreams& s = SiteStreams::Instance();
    struct Case {
        int Type;
        std::vector<std::string> Requests;
        const char* Saved;
        const char* Obtained;
        std::string Picture;  // the served streams the saved file holds
        std::string Sound;
        const char* Format;  // ffprobe's format_name
    };
    const Case cases[] = {
        {7,
         {"today 134", "today 140"},
         "Today's video.mp4",
         "[HQ37] 640x360 H.264 + AAC, merged",
         s.H264At360,
         s.Aac,
         "mov,mp4,m4a,3gp,3g2,mj2"},
        {1,
         {"today 18"},
         "Today's video.mp4",
         "[HQ18] 640x360 H.264 + AAC",
         s.Both360,
         s.Both360,
         "mov,mp4,m4a,3gp,3g2,mj2"},
        {2,
         {"today 134", "today 140"},
         "Today's video.flv",
         "[HQ35] 640x360 H.264 + AAC, merged",
         s.H264At360,
         s.Aac,
         "flv"},
        {6,
         {"today 133", "today 140"},
         "Today's video.flv",
         "[HQ34] 426x240 H.264 + AAC, merged",
         s.H264At240,
         s.Aac,
         "flv"},
        {4,
         {"today 160", "today 140"},
         "Today's video.3gp",
         "[HQ13] 256x144 H.264 + AAC, merged",
         s.H264At144,
         s.Aac,
         "mov,mp4,m4a,3gp,3g2,mj2"},
        {kBestQualityType,
         {"today 244", "today 251"},
         "Today's video.webm",
         "[Best] 854x480 VP9 + Opus, merged",
         s.Vp9At480,
         s.Opus,
         "matroska,webm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Obtained);
        test::TempDir dir;
        test::RunHarness run;
        EXPECT_EQ(Run({VideoSite::Link("today")}, {c.Type}, run, dir.Path()), c.Requests);
        ASSERT_EQ(test::FolderNames(dir.Path()), std::vector<std::string>{c.Saved});
        const std::string saved = dir.File(c.Saved);
        EXPECT_EQ(run.Run.Rows().at(0).Obtained, c.Obtained);
        EXPECT_EQ(run.Run.DownloadedFiles(), std::vector<std::string>{saved});
        const auto probe = test::FFprobe(saved);
        EXPECT_EQ(probe.at("format.format_name"), c.Format);
        EXPECT_EQ(probe.at("format.nb_streams"), "2");
        EXPECT_EQ(StreamHash(saved, "0:v"), StreamHash(c.Picture, "0:v"));
        EXPECT_EQ(StreamHash(saved, "0:a"), StreamHash(c.Sound, "0:a"));
        EXPECT_NEAR(std::stod(probe.at("format.duration")), 1.0, 0.1);
        EXPECT_TRUE(test::DecodesCleanly(saved));
    }
}

// A quality whose transfer fails, or brings something that is no whole media file, fails;
// nothing of it is kept and the next quality of the order is tried.
TEST_F(TodaysSiteTest, AFailedTransferOrSomethingOtherThanMediaTriesTheNextQuality) {
    const std::string picture = SiteStreams::Instance().H264At360;
    const struct {
        const char* Id;
        MediaAnswer Answer;
        const char* Reason;
    } cases[] = {
        {"gone", MediaAnswer::Of(MediaAnswer::Kind::NotFound), "HTTP status 404"},
        {"stall", MediaAnswer::OfFile(picture, MediaAnswer::Kind::Stalled),
         "The connection stalled."},
        {"page", MediaAnswer::Of(MediaAnswer::Kind::Page), "the site sent a web page, not media"},
        {"empty", MediaAnswer::Of(MediaAnswer::Kind::Empty), "nothing was received (0 bytes)"},
        {"cut", MediaAnswer::OfFile(picture, MediaAnswer::Kind::Unsized),
         "the transfer was cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        AddVideo(c.Id, "Falls back", {{"134", c.Answer}});
        test::TempDir dir;
        test::RunHarness run;
        run.Run.SetStallLimit(std::chrono::seconds(1));
        std::vector<std::string> reasons;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(
            Run({VideoSite::Link(c.Id)}, {7, 1}, run, dir.Path()),
            (std::vector<std::string>{std::string(c.Id) + " 134", std::string(c.Id) + " 18"}));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
        EXPECT_EQ(run.Failures, std::vector<std::string>{c.Reason});
        EXPECT_NE(std::find(run.QualityLabels.begin(), run.QualityLabels.end(),
                            "[HQ37] failed, try next: [HQ18]"),
                  run.QualityLabels.end());
        EXPECT_EQ(test::FolderNames(dir.Path()), std::vector<std::string>{"Falls back.mp4"});
        EXPECT_EQ(run.Run.Rows().at(0).Obtained, "[HQ18] 640x360 H.264 + AAC");
        EXPECT_EQ(run.Run.Succeeded(), 1);
    }

    // When every quality fails the row and the summary say why.
    AddVideo("nothing", "Nothing works",
             {{"134", MediaAnswer::Of(MediaAnswer::Kind::Page)},
              {"18", MediaAnswer::Of(MediaAnswer::Kind::Empty)}});
    test::RunHarness run;
    Run({VideoSite::Link("nothing")}, {7, 1, 3}, run, m_dir.Path());
    EXPECT_TRUE(test::FolderNames(m_dir.Path()).empty());
    const DownloadItem& row = run.Run.Rows().at(0);
    EXPECT_EQ(row.Status, "Failed.");
    // 22 is 720p: its best H.264 picture up to that height is 134, the page again.
    EXPECT_EQ(row.Reason, "every quality failed (the last: the site sent a web page, not media)");
    EXPECT_EQ(run.Run.Failed(), 1);
}

// Every kind of link of a video reaches yt-dlp as the video's watch link; a playlist is
// listed with --flat-playlist and its videos become rows saved in a folder named after it.
TEST_F(TodaysSiteTest, ShortMobileMusicAndPlaylistLinks) {
    AddVideo("kind1", "One");
    AddVideo("kind2", "Two");
    AddVideo("kind3", "Three");
    m_ytdlp.Playlist("PLmix", "Mix: old/new", {"kind2", "kind3"});
    const std::vector<std::string> links = {
        "https://youtu.be/kind1?si=abc",
        "https://www.youtube.com/shorts/kind2",
        "https://m.youtube.com/watch?v=kind3&feature=share",
        "https://music.youtube.com/watch?v=kind1&list=RDAMVM&t=42s",
        "https://www.youtube.com/playlist?list=PLmix",
    };
    test::RunHarness run;
    Run(links, {1}, run, m_dir.Path());
    EXPECT_EQ(m_ytdlp.Calls(), (std::vector<std::string>{
                                   "--dump-single-json --no-playlist --no-warnings "
                                   "--skip-download -- https://www.youtube.com/watch?v=kind1",
                                   "--dump-single-json --no-playlist --no-warnings "
                                   "--skip-download -- https://www.youtube.com/watch?v=kind2",
                                   "--dump-single-json --no-playlist --no-warnings "
                                   "--skip-download -- https://www.youtube.com/watch?v=kind3",
                                   "--dump-single-json --no-playlist --no-warnings "
                                   "--skip-download -- https://www.youtube.com/watch?v=kind1",
                                   "--dump-single-json --flat-playlist --no-warnings "
                                   "--skip-download -- https://www.youtube.com/playlist?list=PLmix",
                                   "--dump-single-json --no-playlist --no-warnings "
                                   "--skip-download -- https://www.youtube.com/watch?v=kind2",
                                   "--dump-single-json --no-playlist --no-warnings "
                                   "--skip-download -- https://www.youtube.com/watch?v=kind3",
                               }));
    EXPECT_EQ(run.Run.Total(), 6);
    EXPECT_EQ(run.Run.Succeeded(), 6);
    EXPECT_EQ(test::FolderNames(m_dir.Path()),
              (std::vector<std::string>{"Mix_ old_new", "One(1).mp4", "One.mp4", "Three.mp4",
                                        "Two.mp4"}));
    EXPECT_EQ(test::FolderNames(m_dir.File("Mix_ old_new")),
              (std::vector<std::string>{"Three.mp4", "Two.mp4"}));
    EXPECT_EQ(run.Run.Rows().at(4).Name, "Two");
    EXPECT_EQ(run.Run.Rows().at(4).Link, "https://www.youtube.com/watch?v=kind2");
}

// Titles from the site become names that the file system takes and that show as the title:
// one "&", no control characters, at most 255 bytes cut between characters, the video id
// for an empty title.
TEST_F(TodaysSiteTest, TitlesBecomeSafeNames) {
    std::string longTitle = "Tom & Jerry ";
    while (longTitle.size() < 400) {
        longTitle += "\xC3\xA9t\xC3\xA9 ";  // "été "
    }
    const struct {
        const char* Id;
        std::string Title;
        std::string Shown;
        std::string Saved;
    } cases[] = {
        {"amp", "Tom & Jerry", "Tom & Jerry", "Tom & Jerry.mp4"},
        {"esc",
         "\x1b]0;owned\x07"
         "Clip\x1b[2J\nnext\r\tline\xC2\x9B",
         "]0;ownedClip[2Jnextline", "]0;ownedClip[2Jnextline.mp4"},
        {"empty", "", "", "empty.mp4"},
        {"long", longTitle, longTitle, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        AddVideo(c.Id, c.Title);
        test::TempDir dir;
        test::RunHarness run;
        Run({VideoSite::Link(c.Id)}, {1}, run, dir.Path());
        EXPECT_EQ(run.Run.Rows().at(0).Name, c.Shown);
        const std::vector<std::string> names = test::FolderNames(dir.Path());
        ASSERT_EQ(names.size(), 1U);
        if (!c.Saved.empty()) {
            EXPECT_EQ(names[0], c.Saved);
            continue;
        }
        const std::string& name = names[0];
        EXPECT_LE(name.size(), 255U - 8);
        EXPECT_GT(name.size(), 200U);
        EXPECT_TRUE(name.starts_with("Tom & Jerry "));
        EXPECT_TRUE(name.ends_with(".mp4"));
        // Cut between characters: what stands before the extension is whole UTF-8.
        const std::string stem = name.substr(0, name.size() - 4);
        EXPECT_TRUE(longTitle.starts_with(stem));
        EXPECT_NE(static_cast<unsigned char>(longTitle[stem.size()]) & 0xC0, 0x80);
    }
    // A playlist folder or a file named by dots alone would lead out of the output folder.
    EXPECT_EQ(SavedFileName("..", "..", ""), "_");
    EXPECT_EQ(SavedFileName(" . ", "", ".mp4"), ".mp4");
    EXPECT_EQ(SavedFileName("a/../b", "", ""), "a_.._b");
}

// yt-dlp's answer is untrusted: an address that is not http or https is never fetched or
// copied, and a header value cannot add a header line of its own.
TEST_F(TodaysSiteTest, AnswersCannotReachLocalFilesOrAddHeaders) {
    nlohmann::json local = test::TodaysFormats("local");
    for (auto& format : local) {
        format["url"] = "file:///etc/passwd";
    }
    m_ytdlp.Video("local", "File One", local);
    test::RunHarness run;
    const std::vector<std::string> requests =
        Run({VideoSite::Link("local")}, {1}, run, m_dir.Path());
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(test::FolderNames(m_dir.Path()).empty());
    EXPECT_EQ(run.Run.Rows().at(0).Reason,
              "yt-dlp's answer gives no http or https address; the watch page could not be "
              "read either: HTTP status 404");

    nlohmann::json formats = test::TodaysFormats("crlf");
    for (auto& format : formats) {
        format["http_headers"] = {{"User-Agent", "agent/today"},
                                  {"X-Split", "a\r\nX-Injected: yes"},
                                  {"X-Name\r\nX-Injected", "b"}};
    }
    VideoSite::Instance().Add({"crlf", "Headers", test::TodaysMedia()});
    m_ytdlp.Video("crlf", "Headers", formats);
    test::TempDir dir;
    test::RunHarness headers;
    const std::size_t before = VideoSite::Instance().MediaHeaders().size();
    Run({VideoSite::Link("crlf")}, {1}, headers, dir.Path());
    const auto sent = VideoSite::Instance().MediaHeaders();
    ASSERT_EQ(sent.size(), before + 1);
    for (const std::string& line : sent.back()) {
        EXPECT_EQ(line.find("X-Injected"), std::string::npos) << line;
        EXPECT_EQ(line.find("X-Split"), std::string::npos) << line;
    }
    EXPECT_EQ(VideoSite::Instance().MediaAgents().back(), "agent/today");
    EXPECT_EQ(test::FolderNames(dir.Path()), std::vector<std::string>{"Headers.mp4"});
}

// An answer or a page past 8 MB is refused rather than read to its end.
TEST_F(TodaysSiteTest, AnswersAndPagesHaveALimit) {
    const std::string huge = m_dir.File("huge.json");
    {
        std::string text = "{\"title\": \"";
        text.append(9u << 20, 'x');
        test::WriteTextFile(huge, text + "\"}");
    }
    m_ytdlp.Raw("big", huge);
    std::string page = "<html>";
    page.append(9u << 20, ' ');
    VideoSite::Instance().AddPage("big", page);
    test::TempDir dir;
    test::RunHarness run;
    Run({VideoSite::Link("big")}, {1}, run, dir.Path());
    EXPECT_EQ(run.Reports.front(),
              "yt-dlp did not resolve the link (yt-dlp's answer is larger than 8 MB); reading "
              "the watch page");
    EXPECT_EQ(run.Run.Rows().at(0).Reason,
              "yt-dlp's answer is larger than 8 MB; the watch page could not be read either: "
              "the watch page is larger than 8 MB");
    EXPECT_TRUE(test::FolderNames(dir.Path()).empty());
}

// Going straight to a sound format needs only the sound: no picture is requested.
TEST_F(TodaysSiteTest, ASoundOnlyRunFetchesNoPicture) {
    AddVideo("song", "A song");
    test::RunHarness run;
    run.Run.SetSoundOnly(true);
    EXPECT_EQ(
        Run({VideoSite::Link("song")}, AttemptOrder(kBestAvailableQualityOrder), run, m_dir.Path()),
        std::vector<std::string>{"song 140"});
    EXPECT_EQ(test::FolderNames(m_dir.Path()), std::vector<std::string>{"A song.m4a"});
    EXPECT_EQ(run.Run.Rows().at(0).Obtained, "[Sound only] AAC");
    EXPECT_EQ(StreamHash(m_dir.File("A song.m4a"), "0:a"),
              StreamHash(SiteStreams::Instance().Aac, "0:a"));
}

}  // namespace
}  // namespace mw
