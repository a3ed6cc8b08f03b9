/*
 * A local HTTP server for the test program stands in for the video site. It answers absolute-form
 * proxy requests for the site's watch pages and media from the videos and pages the tests
 * register, and serves a plain page and its media to direct requests. One VideoSite is registered
 * as a gtest environment: SetUp starts the server and points the proxy variables at it, and
 * TearDown stops it. Add, AddPage, Release and the Media* readers all dereference the server, so
 * they may only run between the two. One mutex guards the registered content, the request logs and
 * the release flag.
 */
#include "VideoSite.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "support/LocalHttpServer.h"
#include "support/MediaFixture.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace mw::test {

namespace {

constexpr std::string_view kSite = "http://www.youtube.com";
// Sized generated bodies are written 256 KiB at a time at most.
constexpr std::int64_t kPiece = 256 * 1024;
// A slow answer writes this many bytes per 20 ms pause, about 100 KB/s.
constexpr std::int64_t kSlowPiece = 2048;

// The query of an absolute-form target as ordered pairs; empty pieces ("&&") are skipped.
std::map<std::string, std::string> QueryOf(const std::string& target) {
    // Values are kept as they are, with no decoding, and the map keeps the first value of a
    // repeated name. For example, "?a=1&&b&a=2" gives {a: "1", b: ""}. A target ending in '?'
    // yields an empty map.
    std::map<std::string, std::string> query;
    const std::size_t at = target.find('?');
    if (at == std::string::npos) {
        return query;
    }
    std::size_t begin = at + 1;
    // The condition uses <= rather than < so that a final piece ending at the string's end is
    // still read; begin then becomes size + 1 and the loop stops.
    while (begin <= target.size()) {
        std::size_t end = target.find('&', begin);
        if (end == std::string::npos) {
            end = target.size();
        }
        const std::string piece = target.substr(begin, end - begin);
        if (!piece.empty()) {
            const std::size_t equals = piece.find('=');
            query.emplace(piece.substr(0, equals),
                          equals == std::string::npos ? "" : piece.substr(equals + 1));
        }
        begin = end + 1;
    }
    return query;
}

// The watch page holds the token that Media checks. The page for ID abc carries "t=tokabcX" next
// to "video_id=abc".
std::string WatchPage(const SiteVideo& video) {
    return "<html><head><title>YouTube - video</title>\n"
           "<meta name=\"title\" content=\"" +
           video.TitleHtml +
           "\">\n"
           "<meta name=\"description\" content=\"a video\">\n</head><body>\n"
           "<script>var swfArgs = \"video_id=" +
           video.Id + "&l=2&t=" + VideoSite::Token(video.Id) +
           "&hl=en\";</script>\n</body></html>\n";
}

}  // namespace

// Each request runs its handler on the server's threads while tests add content from their own
// thread, so everything except Stopping is read and written under Lock.
struct VideoSite::Server {
    httplib::Server Http;
    std::thread Thread;
    mutable std::mutex Lock;
    std::map<std::string, SiteVideo> Videos;
    std::map<std::string, std::string> Pages;
    std::vector<std::string> MediaRequests;
    std::vector<std::string> MediaAgents;
    std::vector<std::vector<std::string>> MediaHeaders;
    // Stopping is atomic because the content providers read it after the lock is released.
    std::atomic<bool> Stopping{false};
    // Released stays true until an Add brings a held answer again, so one Release frees every
    // request already waiting and any later one.
    bool Released = false;
    std::condition_variable ReleasedChanged;

    void Watch(const std::map<std::string, std::string>& query, httplib::Response& res);
    void Media(const std::map<std::string, std::string>& query, const httplib::Request& req,
               httplib::Response& res);
    void Direct(const std::string& target, httplib::Response& res);
};

// /page/ID: an HTML page whose video element plays /media/ID.flv, the video's default
// encoding.
void VideoSite::Server::Direct(const std::string& rawTarget, httplib::Response& res) {
    // The query and fragment are dropped, so "/media/abc.flv?x=1" is looked up as
    // "/media/abc.flv".
    const std::string target = rawTarget.substr(0, rawTarget.find_first_of("?#"));
    std::lock_guard guard(Lock);
    if (target.starts_with("/page/")) {
        const std::string id = target.substr(6);
        if (Videos.count(id) == 0) {
            res.status = 404;
            return;
        }
        res.set_content("<!DOCTYPE html>\n<html><head><title>" + Videos.at(id).TitleHtml +
                            "</title></head>\n<body><video controls>"
                            "<source src=\"/media/" +
                            id + ".flv\" type=\"video/x-flv\"></video></body></html>\n",
                        "text/html");
        return;
    }
    // Only "/page/" and "/media/" targets reach Direct, so the first 7 characters here are
    // "/media/". For example, "/media/abc.flv" gives id "abc".
    std::string id = target.substr(7);
    if (id.ends_with(".flv")) {
        id.resize(id.size() - 4);
    }
    const auto video = Videos.find(id);
    // The media under the empty code is the answer to a request without fmt. Without it, or with
    // no file behind it, the page's media is a 404.
    if (video == Videos.end() || video->second.Media.count("") == 0 ||
        video->second.Media.at("").File.empty()) {
        res.status = 404;
        return;
    }
    res.set_content(ReadTextFile(video->second.Media.at("").File), "video/x-flv");
}

void VideoSite::Server::Watch(const std::map<std::string, std::string>& query,
                              httplib::Response& res) {
    const auto v = query.find("v");
    std::lock_guard guard(Lock);
    // Registered pages are checked before videos, so AddPage can replace the generated watch page
    // of an added video.
    if (v != query.end() && Pages.count(v->second) != 0) {
        res.set_content(Pages.at(v->second), "text/html");
    } else if (v != query.end() && Videos.count(v->second) != 0) {
        res.set_content(WatchPage(Videos.at(v->second)), "text/html");
    } else {
        res.status = 404;
        res.set_content("<html>no such video</html>", "text/html");
    }
}

void VideoSite::Server::Media(const std::map<std::string, std::string>& query,
                              const httplib::Request& req, httplib::Response& res) {
    const std::string agent = req.get_header_value("User-Agent");
    const auto id = query.find("video_id");
    const auto token = query.find("t");
    const auto fmt = query.find("fmt");
    MediaAnswer answer = MediaAnswer::Of(MediaAnswer::Kind::NotFound);
    {
        std::unique_lock guard(Lock);
        MediaAgents.push_back(agent);
        std::vector<std::string> lines;
        for (const auto& [name, value] : req.headers) {
            lines.push_back(name + ": " + value);
        }
        MediaHeaders.push_back(std::move(lines));
        // Every media request is logged before its token is checked, rejected ones included.
        // "video_id=abc&fmt=18" is logged as "abc 18", a missing ID as "?" and a missing fmt as
        // "-".
        MediaRequests.push_back((id == query.end() ? "?" : id->second) + " " +
                                (fmt == query.end() ? "-" : fmt->second));
        // An answer other than NotFound needs the video's own token, a known video and a
        // registered code. A missing fmt selects the empty code.
        if (id != query.end() && token != query.end() && token->second == Token(id->second) &&
            Videos.count(id->second) != 0) {
            const auto& media = Videos.at(id->second).Media;
            const auto found = media.find(fmt == query.end() ? "" : fmt->second);
            if (found != media.end()) {
                answer = found->second;
            }
        }
        // Held requests block here until Release or TearDown. The wait gives up the lock while it
        // blocks, so other requests and tests keep running.
        if (answer.Held) {
            ReleasedChanged.wait(guard, [this] { return Released || Stopping; });
        }
    }
    // The answer was copied out above, so building the response needs no lock.
    switch (answer.What) {
        case MediaAnswer::Kind::NotFound:
            res.status = 404;
            res.set_content("<html>not found</html>", "text/html");
            return;
        case MediaAnswer::Kind::Bytes:
            if (!answer.File.empty()) {
                res.set_content(ReadTextFile(answer.File), "video/x-flv");
                return;
            }
            // With no file, the body is generated from the offset. The server asks again at the
            // next offset until the declared Size is sent, at most kPiece per call.
            res.set_content_provider(
                static_cast<std::size_t>(answer.Size), "video/x-flv",
                [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    const std::int64_t n =
                        std::min<std::int64_t>(kPiece, static_cast<std::int64_t>(length));
                    const std::string piece = BodyBytes(static_cast<std::int64_t>(offset), n);
                    return sink.write(piece.data(), piece.size());
                });
            return;
        case MediaAnswer::Kind::Cut:
            // The full Size is declared, but only the first half is written. Returning false ends
            // the connection early, so the client sees a short body.
            res.set_content_provider(
                static_cast<std::size_t>(answer.Size), "video/x-flv",
                [size = answer.Size](std::size_t, std::size_t, httplib::DataSink& sink) {
                    const std::string half = BodyBytes(0, size / 2);
                    sink.write(half.data(), half.size());
                    return false;
                });
            return;
        case MediaAnswer::Kind::Slow:
            res.set_content_provider(
                static_cast<std::size_t>(answer.Size), "video/x-flv",
                [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    const std::string piece =
                        BodyBytes(static_cast<std::int64_t>(offset), kSlowPiece);
                    // Once TearDown sets Stopping, the provider returns false and the transfer
                    // ends, so stopping the server does not wait on a slow download.
                    return !Stopping && sink.write(piece.data(), piece.size());
                });
            return;
        case MediaAnswer::Kind::Page:
            res.set_content(
                "<!DOCTYPE html>\n<html><body>Sign in to confirm your age"
                "</body></html>\n",
                "text/html");
            return;
        case MediaAnswer::Kind::Empty:
            res.set_content("", "video/mp4");
            return;
        // A content provider without a size sends no Content-Length. Half the bytes are sent, then
        // the body ends, so the client cannot tell from the length that the body was cut.
        case MediaAnswer::Kind::Unsized: {
            const std::string whole =
                answer.File.empty() ? BodyBytes(0, answer.Size) : ReadTextFile(answer.File);
            res.set_content_provider("video/mp4", [half = whole.substr(0, whole.size() / 2)](
                                                      std::size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write(half.data(), half.size());
                }
                return false;
            });
            return;
        }
        // The full length of the file is declared and half of it is sent at once. The next call
        // then stays silent and finally breaks the connection.
        case MediaAnswer::Kind::Stalled: {
            const std::string whole = ReadTextFile(answer.File);
            res.set_content_provider(
                whole.size(), "video/mp4",
                [this, half = whole.substr(0, whole.size() / 2)](std::size_t offset, std::size_t,
                                                                 httplib::DataSink& sink) {
                    if (offset == 0) {
                        return sink.write(half.data(), half.size());
                    }
                    // Silent for at most 10 s, far longer than the tests' stall limit.
                    for (int i = 0; i < 500 && !Stopping; ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                    return false;
                });
            return;
        }
    }
}

VideoSite::VideoSite() = default;
VideoSite::~VideoSite() = default;

VideoSite& VideoSite::Instance() {
    // gtest takes ownership of the object, and the function-local static registers it only on the
    // first call.
    static auto* instance =
        static_cast<VideoSite*>(::testing::AddGlobalTestEnvironment(new VideoSite));
    return *instance;
}

void VideoSite::SetUp() {
    m_server = std::make_unique<Server>();
    Server& s = *m_server;
    // Every GET request goes through this one handler. Direct requests come in origin form
    // ("/page/…"), and requests sent through the proxy carry the full address.
    s.Http.Get(".*", [&s](const httplib::Request& req, httplib::Response& res) {
        const std::string& target = req.target;
        // Requests made to this server itself: the plain pages of other sites.
        if (target.starts_with("/page/") || target.starts_with("/media/")) {
            s.Direct(target, res);
            return;
        }
        if (!target.starts_with(kSite) || target.size() == kSite.size() ||
            target[kSite.size()] != '/') {
            res.status = 502;
            res.set_content("this proxy only knows the video site", "text/plain");
            return;
        }
        const std::string path = target.substr(kSite.size(), target.find('?') - kSite.size());
        if (path == "/watch") {
            s.Watch(QueryOf(target), res);
        } else if (path == "/get_video") {
            s.Media(QueryOf(target), req, res);
        } else {
            res.status = 404;
        }
    });
    // The port is taken from the free ones, so several test programs can run at once. A failed
    // bind ends SetUp through the ASSERT before any thread is started.
    m_port = s.Http.bind_to_any_port("127.0.0.1");
    ASSERT_GT(m_port, 0);
    s.Thread = std::thread([&s] { s.Http.listen_after_bind(); });
    // Without this wait, a test could send a request before the server accepts connections.
    while (!s.Http.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The machine's proxy setting, as libcurl reads it; this machine's own servers are
    // reached directly, as they are on a user's machine, so that other local servers of the
    // same test program keep answering themselves.
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(m_port)).c_str(), 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    // Secure requests go to it too, so that a helper such as yt-dlp never leaves the machine.
    ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(m_port)).c_str(), 1);
    ::unsetenv("NO_PROXY");
}

void VideoSite::TearDown() {
    if (!m_server) {
        return;
    }
    {
        // Stopping is set under the lock so that a held request cannot check its condition between
        // this store and the notify and then sleep forever.
        std::lock_guard guard(m_server->Lock);
        m_server->Stopping = true;
    }
    m_server->ReleasedChanged.notify_all();
    // Held requests must already be woken before stop and join; otherwise their handler threads
    // would still be waiting.
    m_server->Http.stop();
    m_server->Thread.join();
    m_server.reset();
}

void VideoSite::Add(const SiteVideo& video) {
    std::lock_guard guard(m_server->Lock);
    // A video with the same ID replaces the earlier one.
    m_server->Videos[video.Id] = video;
    for (const auto& [code, answer] : video.Media) {
        // A new held answer stays held even if an earlier test already called Release.
        if (answer.Held) {
            m_server->Released = false;
        }
    }
}

void VideoSite::Release() {
    {
        std::lock_guard guard(m_server->Lock);
        m_server->Released = true;
    }
    m_server->ReleasedChanged.notify_all();
}

void VideoSite::AddPage(const std::string& id, const std::string& html) {
    std::lock_guard guard(m_server->Lock);
    m_server->Pages[id] = html;
}

// This address goes through the proxy, because kSite is never in no_proxy.
std::string VideoSite::Link(const std::string& id) {
    return std::string(kSite) + "/watch?v=" + id;
}

// This is a loopback address, so no_proxy sends it straight to this server, where Direct answers
// it.
std::string VideoSite::PageUrl(const std::string& id) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/page/" + id;
}

// For example, Token("abc") is "tokabcX". The watch page hands out this value, and Media accepts
// only this value.
std::string VideoSite::Token(const std::string& id) {
    return "tok" + id + "X";
}

// This and the two readers below return copies taken under the lock, so they are safe to call
// while requests are still being answered.
std::vector<std::string> VideoSite::MediaAgents() const {
    std::lock_guard guard(m_server->Lock);
    return m_server->MediaAgents;
}

std::vector<std::vector<std::string>> VideoSite::MediaHeaders() const {
    std::lock_guard guard(m_server->Lock);
    return m_server->MediaHeaders;
}

std::vector<std::string> VideoSite::MediaRequests() const {
    std::lock_guard guard(m_server->Lock);
    return m_server->MediaRequests;
}

const std::string& SiteClip() {
    // The folder lives as long as the program, so the clip made once stays on disk for every test.
    static const TempDir folder;
    static const std::string clip = [] {
        FixturePlan flv;
        flv.VideoCodec = "flv";
        flv.AudioCodec = "libmp3lame";
        flv.Seconds = 1.0;
        const std::string path = folder.File("clip.flv");
        WriteFixture(path, flv);
        return path;
    }();
    return clip;
}

// The file must be byte for byte the site's clip, and ffprobe must also find MP3 sound and a FLV1
// picture lasting about a second that decodes without errors.
void ExpectTheSiteClip(const std::string& path) {
    EXPECT_TRUE(ReadTextFile(path) == ReadTextFile(SiteClip())) << path;
    const auto probe = FFprobe(path, {"-count_packets"});
    EXPECT_EQ(probe.at("streams.stream.0.codec_name"), "mp3") << path;
    EXPECT_EQ(probe.at("streams.stream.1.codec_name"), "flv1") << path;
    EXPECT_EQ(probe.at("streams.stream.1.nb_read_packets"), "25") << path;
    // FLV stores no aspect: the frame shows as it is.
    EXPECT_EQ(probe.at("streams.stream.1.width"), "320") << path;
    EXPECT_EQ(probe.at("streams.stream.1.height"), "240") << path;
    EXPECT_NEAR(std::stod(probe.at("format.duration")), 1.0, 0.1) << path;
    EXPECT_TRUE(DecodesCleanly(path)) << path;
}

}  // namespace mw::test
