/*
 * Tests ParseYtDlpJson, which turns yt-dlp's JSON answer into a Resolution, and runs of
 * DownloadRun against a shell script named yt-dlp placed first on PATH. The parsing test checks
 * what of the answer is kept and the exact problem text for each refused answer. The YtDlpRunTest
 * fixture writes the script and runs links through RunHarness. It compares the media requests made
 * to VideoSite after a count taken before the run. The cases cover falling through qualities,
 * per-format headers, falling back to the watch page, and cancelling a running resolution. The
 * last test resolves a local page with the installed program.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>

#include "RunHarness.h"
#include "support/MediaFixture.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "youtube/QualityPreference.h"
#include "youtube/YtDlpJson.h"
#include "youtube/YtDlpResolver.h"

namespace mw {
namespace {

using test::MediaAnswer;
using test::VideoSite;

// The shape of yt-dlp's answer for a watch link: formats from the worst to the best, each
// with its code, address, codecs, size and headers; 37 is missing.
std::string WatchAnswer(const std::string& id) {
    // Every address differs only in its trailing format code.
    const std::string base =
        "http://www.youtube.com/get_video?video_id=" + id + "&t=" + VideoSite::Token(id) + "&fmt=";
    // The raw string is split around each url so base can be joined in. 140 is sound only, 18 and
    // 22 hold both, and 137 is picture only with no headers.
    return R"({"id": ")" + id + R"(", "title": "Tom & Jerry", "formats": [
        {"format_id": "140", "url": ")" +
           base + R"(140", "ext": "m4a", "acodec": "mp4a.40.2",
         "vcodec": "none", "tbr": 129.5, "http_headers": {"User-Agent": "agent/1"}},
        {"format_id": "18", "url": ")" +
           base + R"(18", "ext": "mp4", "acodec": "mp4a.40.2", "width": 640, "height": 360,
         "vcodec": "avc1.42001E", "http_headers": {"User-Agent": "agent/18", "Accept": "*/*"}},
        {"format_id": "22", "url": ")" +
           base + R"(22", "ext": "mp4", "acodec": "mp4a.40.2", "width": 1280, "height": 720,
         "vcodec": "avc1.64001F", "filesize": 123456, "http_headers": {"User-Agent": "agent/22"}},
        {"format_id": "137", "url": ")" +
           base + R"(137", "ext": "mp4", "acodec": "none", "width": 1920, "height": 1080,
         "vcodec": "avc1.640028"}
    ]})";
}

// What the answer gives is taken as untrusted: only http and https addresses, no header
// that could carry a line of its own, no control characters in texts.
TEST(YtDlpJson, FormatsHeadersAndWhatIsLeftOut) {
    // ParseYtDlpJson fills problem on refusal; the same string is reused by every call below.
    std::string problem;
    const std::optional<Resolution> watch = ParseYtDlpJson(WatchAnswer("v"), problem);
    ASSERT_TRUE(watch) << problem;
    EXPECT_EQ(watch->Title, "Tom & Jerry");
    EXPECT_EQ(watch->Id, "v");
    ASSERT_EQ(watch->Formats.size(), 4U);
    // Formats keep the answer's order, and 140's vcodec "none" makes it sound only.
    const SiteFormat& sound = watch->Formats[0];
    EXPECT_FALSE(sound.HasVideo);
    EXPECT_TRUE(sound.HasAudio);
    // The ext gains a leading dot: "m4a" becomes ".m4a".
    EXPECT_EQ(sound.Extension, ".m4a");
    const SiteFormat& both = watch->Formats[1];
    EXPECT_TRUE(both.Url.ends_with("&fmt=18"));
    // Headers become "Name: value" lines in name order, so Accept comes before User-Agent.
    EXPECT_EQ(both.Headers, (std::vector<std::string>{"Accept: */*", "User-Agent: agent/18"}));
    EXPECT_EQ(both.Height, 360);
    // Only 22 has a filesize; it becomes Size.
    EXPECT_EQ(watch->Formats[2].Size, 123456);
    // 137's acodec "none" leaves HasAudio false.
    EXPECT_FALSE(watch->Formats[3].HasAudio);

    // The generic extractor names no codecs: its one format holds both.
    const std::optional<Resolution> generic = ParseYtDlpJson(
        R"({"title": "Page", "formats": [{"format_id": "0", "url": "http://h/m.mp4",
            "ext": "mp4", "acodec": null}]})",
        problem);
    ASSERT_TRUE(generic) << problem;
    ASSERT_EQ(generic->Formats.size(), 1U);
    // A null acodec with no vcodec counts as both sound and picture.
    EXPECT_TRUE(generic->Formats[0].HasAudio && generic->Formats[0].HasVideo);

    const std::optional<Resolution> hostile = ParseYtDlpJson(
        "{\"title\": \"a\\u001b[2Jb\\nc\\u009bd\", \"formats\": ["
        "{\"url\": \"file:///etc/passwd\", \"ext\": \"mp4\"},"
        "{\"url\": \"FTP://h/x\"},"
        "{\"url\": \"HTTPS://h/ok\", \"ext\": \"../x\", \"http_headers\": {"
        "\"A\": \"1\\r\\nB: 2\", \"C\\nD\": \"3\", \"E\": \"4\"}}]}",
        problem);
    ASSERT_TRUE(hostile) << problem;
    // Control characters are dropped, not replaced: escape, newline and the 0x9B byte go, leaving
    // "a[2Jbcd".
    EXPECT_EQ(hostile->Title, "a[2Jbcd");
    ASSERT_EQ(hostile->Formats.size(), 1U);
    // The scheme check ignores case, but the address keeps its case; the file and FTP formats are
    // dropped.
    EXPECT_EQ(hostile->Formats[0].Url, "HTTPS://h/ok");
    // An ext holding a path gives no extension rather than a cleaned one.
    EXPECT_EQ(hostile->Formats[0].Extension, "");
    // A's value and the name "C\nD" each hold a line break, so both headers are dropped whole;
    // only E stays.
    EXPECT_EQ(hostile->Formats[0].Headers, std::vector<std::string>{"E: 4"});

    // A list holding a format without url and the number 7 gives "no format with an address". A
    // list whose only url is a file address gives the http or https problem instead.
    const struct {
        const char* Text;
        const char* Problem;
    } refused[] = {
        {"not json at all", "yt-dlp printed no JSON object"},
        {"[1, 2]", "yt-dlp printed no JSON object"},
        {R"({"title": "x"})", "yt-dlp's answer lists no formats"},
        {R"({"formats": [{"format_id": "18"}, 7]})",
         "yt-dlp's answer has no format with an address"},
        {R"({"formats": [{"url": "file:///etc/passwd"}]})",
         "yt-dlp's answer gives no http or https address"},
        {R"({"_type": "playlist", "title": "p", "entries": []})", "the playlist lists no videos"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(ParseYtDlpJson(c.Text, problem)) << c.Text;
        EXPECT_EQ(problem, c.Problem) << c.Text;
    }
}

// A yt-dlp of the test's own on the PATH: a shell script standing in for the program.
class YtDlpRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::LoadEngineLibraries(); }
    static MediaAnswer FlvAnswer() { return MediaAnswer::OfFile(test::SiteClip()); }
    static std::string Flv() { return test::SiteClip(); }

    // Writes the body under a /bin/sh line into m_bin and marks it executable. Calling it again
    // replaces the script, as each case of a loop does.
    void Script(const std::string& body) {
        const std::string path = m_bin.File("yt-dlp");
        test::WriteTextFile(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
    }
    // VideoSite's request log is shared across tests, so only entries after before belong to this
    // run.
    std::vector<std::string> RequestsSince(std::size_t before) {
        const std::vector<std::string> all = VideoSite::Instance().MediaRequests();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
    test::TempDir m_bin;
    // Declared after m_bin, since members are built in declaration order and m_bin.Path() must
    // exist first.
    test::ScopedEnv m_path{"PATH", m_bin.Path() + ":/usr/bin:/bin"};
    test::TempDir m_dir;
    test::RunHarness m_run;
};

// 18 answers 404 and 22 serves the clip. So the run must reach 22 and name the file by the
// answer's title, not the page's.
TEST_F(YtDlpRunTest, TheAnswerGivesTheAddressOfEachQuality) {
    VideoSite::Instance().Add(
        {"yt1",
         "from the page",
         {{"18", MediaAnswer::Of(MediaAnswer::Kind::NotFound)}, {"22", FlvAnswer()}}});
    test::WriteTextFile(m_bin.File("answer.json"), WatchAnswer("yt1"));
    Script("cat '" + m_bin.File("answer.json") + "'");
    const std::size_t before = VideoSite::Instance().MediaRequests().size();
    m_run.RunToEnd({VideoSite::Link("yt1")}, m_dir.Path(), true,
                   AttemptOrder(kDefaultQualityOrder));

    // 35 (FLV) has neither a file nor an H.264 picture up to 360 lines and fails without a
    // request.
    EXPECT_EQ(RequestsSince(before), (std::vector<std::string>{"yt1 18", "yt1 22"}));
    // Each request carries the headers the answer gives for its format.
    const std::vector<std::string> agents = VideoSite::Instance().MediaAgents();
    // MediaAgents logs each request's User-Agent; the last two are this run's two requests.
    EXPECT_EQ(std::vector<std::string>(agents.end() - 2, agents.end()),
              (std::vector<std::string>{"agent/18", "agent/22"}));
    EXPECT_EQ(m_run.Reports, std::vector<std::string>{"Resolved by yt-dlp"});
    EXPECT_EQ(test::FolderNames(m_dir.Path()), std::vector<std::string>{"Tom & Jerry.mp4"});
    test::ExpectTheSiteClip(m_dir.File("Tom & Jerry.mp4"));
    const DownloadItem& row = m_run.Run.Rows().at(0);
    EXPECT_EQ(row.URL, VideoSite::Link("yt1"));
    EXPECT_EQ(row.Status, "Finish.");
    // Built from 22's size and codecs: avc1 and mp4a show as H.264 + AAC.
    EXPECT_EQ(row.Obtained, "[HQ22] 1280x720 H.264 + AAC");
    EXPECT_NE(std::find(m_run.QualityLabels.begin(), m_run.QualityLabels.end(),
                        "[HQ35] failed, try next: [HQ22]"),
              m_run.QualityLabels.end());
}

// 137 is larger but has no sound, and 18 is smaller, so only 22 is fetched.
TEST_F(YtDlpRunTest, TheDefaultQualityIsTheBestWithSoundAndPicture) {
    VideoSite::Instance().Add({"yt2", "x", {{"22", FlvAnswer()}}});
    test::WriteTextFile(m_bin.File("answer.json"), WatchAnswer("yt2"));
    Script("cat '" + m_bin.File("answer.json") + "'");
    const std::size_t before = VideoSite::Instance().MediaRequests().size();
    m_run.RunToEnd({VideoSite::Link("yt2")}, m_dir.Path(), false,
                   AttemptOrder(kDefaultQualityOrder));
    EXPECT_EQ(RequestsSince(before), std::vector<std::string>{"yt2 22"});
    // The extension of the default quality is the answer's.
    EXPECT_EQ(test::FolderNames(m_dir.Path()), std::vector<std::string>{"Tom & Jerry.mp4"});
}

// The scripts fail by exit status with error text, by printing no JSON, or by hanging. Says is the
// reason quoted in the first report; the ERROR line is chosen over the WARNING line.
TEST_F(YtDlpRunTest, AYtDlpThatFailsGivesWayToTheWatchPage) {
    const struct {
        const char* Id;
        std::string Body;
        std::string Says;
    } cases[] = {
        {"ytfail",
         "echo 'WARNING: a warning' >&2; echo 'ERROR: [generic] Unsupported URL' >&2; exit 1",
         "ERROR: [generic] Unsupported URL"},
        {"ytgarbage", "echo 'Traceback (most recent call last):'", "yt-dlp printed no JSON object"},
        {"ythang", "exec sleep 30", "yt-dlp gave no answer within 1 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        // The "" key serves the page resolver's media; the file takes the site's title, here the
        // id.
        VideoSite::Instance().Add({c.Id, c.Id, {{"", FlvAnswer()}}});
        Script(c.Body);
        test::TempDir dir;
        test::RunHarness run;
        // One second cuts the hanging script's 30 s sleep short and sets the "within 1 s" text.
        run.Run.YtDlp().SetTimeLimit(std::chrono::seconds(1));
        run.RunToEnd({VideoSite::Link(c.Id)}, dir.Path(), false,
                     AttemptOrder(kDefaultQualityOrder));
        ASSERT_EQ(run.Reports.size(), 2U);
        EXPECT_EQ(run.Reports[0],
                  "yt-dlp did not resolve the link (" + c.Says + "); reading the watch page");
        EXPECT_EQ(run.Reports[1], "Resolved from the watch page");
        // The watch page path sends the run's own agent, not one from an answer.
        EXPECT_EQ(VideoSite::Instance().MediaAgents().back(), "[MediaWizard]");
        EXPECT_EQ(test::FolderNames(dir.Path()),
                  std::vector<std::string>{std::string(c.Id) + ".flv"});
        test::ExpectTheSiteClip(dir.File(std::string(c.Id) + ".flv"));
    }
}

TEST_F(YtDlpRunTest, CancelDuringAResolutionKillsTheProgram) {
    const std::string pidFile = m_bin.File("pid");
    // exec keeps the shell's pid for sleep, so the written pid is the process that Cancel must
    // kill.
    Script("echo $$ > '" + pidFile + "'; exec sleep 30");
    m_run.Run.Start({VideoSite::Link("ytcancel"), VideoSite::Link("ytcancel2")}, m_dir.Path(),
                    false, AttemptOrder(kDefaultQualityOrder));
    // A non-empty pid file shows the script is running.
    m_run.RunUntil([&] { return !test::ReadTextFile(pidFile).empty(); });
    const std::string pid =
        test::ReadTextFile(pidFile).substr(0, test::ReadTextFile(pidFile).find('\n'));
    ASSERT_FALSE(pid.empty());
    const auto started = std::chrono::steady_clock::now();
    // Both queued links end as failed, and RunEnded fires once.
    m_run.Run.Cancel();
    // The condition never holds, so this returns only when the run has ended.
    m_run.RunUntil([] { return false; });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(m_run.Ends, 1);
    EXPECT_EQ(m_run.Run.Failed(), 2);
    // Neither running nor left as a zombie: ps knows no such process.
    const test::ProcessResult ps = test::RunProcess({"ps", "-o", "pid=,stat=", "-p", pid});
    // With empty column headers ps prints nothing for an unknown pid. A zombie would still be
    // listed, so the process was also reaped.
    EXPECT_EQ(ps.Out, "") << ps.Out;
    EXPECT_TRUE(test::FolderNames(m_dir.Path()).empty());
}

// The yt-dlp that ./x setup installs, through its generic extractor: a page with a video
// element on this machine.
TEST(YtDlpProgram, ResolvesAPlainPageWithAVideo) {
    // An empty result fails the test rather than skipping it.
    const std::string program = FindYtDlp();
    ASSERT_FALSE(program.empty()) << "./x setup installs yt-dlp";
    test::TempDir media;
    // A one-second FLV with MP3 sound, served whole as the page's media.
    test::FixturePlan flv;
    flv.VideoCodec = "flv";
    flv.AudioCodec = "libmp3lame";
    flv.Seconds = 1.0;
    test::WriteFixture(media.File("clip.flv"), flv);
    VideoSite::Instance().Add(
        {"plainpage", "A page of its own", {{"", MediaAnswer::OfFile(media.File("clip.flv"))}}});

    // The resolver delivers its callback on the main thread, which ProcessUntil pumps until done
    // is set.
    HeadlessMainThread main;
    YtDlpResolver resolver;
    std::optional<Resolution> answer;
    std::string problem = "no answer";
    bool done = false;
    resolver.Start(program, VideoSite::Instance().PageUrl("plainpage"),
                   [&](const std::optional<Resolution>& got, const std::string& why) {
                       answer = got;
                       problem = why;
                       done = true;
                   });
    main.ProcessUntil([&] { return done; });
    ASSERT_TRUE(answer) << problem;
    // This yt-dlp numbers the video elements of a page in their titles.
    EXPECT_EQ(answer->Title, "A page of its own (1)");
    ASSERT_EQ(answer->Formats.size(), 1U);
    EXPECT_EQ(answer->Formats[0].Url,
              "http://127.0.0.1:" + std::to_string(VideoSite::Instance().Port()) +
                  "/media/plainpage.flv");
    EXPECT_EQ(answer->Formats[0].Extension, ".flv");
    // Busy is false once the callback has run.
    EXPECT_FALSE(resolver.Busy());
}

}  // namespace
}  // namespace mw
