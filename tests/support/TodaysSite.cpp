/*
 * Creates small media files once per test program with ffmpeg in a temporary folder, then
 * describes them as the format list and media answers for a video site, keyed by format code.
 * SiteFormat builds one JSON entry, whose URL carries the video id, VideoSite::Token(id) and the
 * code, and whose size is read from the file. StandInYtDlp copies a script named yt-dlp into its
 * own bin folder, puts that folder first in the PATH value it sets, and rewrites site.json after
 * each change to videos, playlists, errors or raw entries. Calls reads calls.txt back as one JSON
 * array of arguments per line.
 */
#include "TodaysSite.h"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "support/Process.h"

namespace mw::test {

namespace {

void Make(const std::vector<std::string>& args) {
    // -y lets ffmpeg overwrite existing outputs, and -v error keeps stderr down to errors, so the
    // exception text holds only the complaint.
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult made = RunProcess(argv);
    if (made.ExitCode != 0) {
        throw std::runtime_error("ffmpeg could not make a stream: " + made.Err);
    }
}

std::string Picture(const std::string& s) {
    // One second of ffmpeg's testsrc2 pattern at 25 frames per second in the given size.
    return "testsrc2=s=" + s + ":r=25:d=1";
}

}  // namespace

const SiteStreams& SiteStreams::Instance() {
    // Both are function-local statics, made once on first call. The folder is declared first, so
    // it exists before the streams are written and outlives them.
    static const TempDir folder;
    static const SiteStreams streams = [] {
        SiteStreams s;
        // The site's MP4 streams have their index first.
        const std::vector<std::string> x264 = {"-c:v",      "libx264",   "-preset",
                                               "ultrafast", "-pix_fmt",  "yuv420p",
                                               "-an",       "-movflags", "+faststart"};
        // Encodes a test picture of the given size with the shared x264 options and returns the
        // path of the file it made.
        const auto h264 = [&](const std::string& size, const std::string& name) {
            std::vector<std::string> args = {"-f", "lavfi", "-i", Picture(size)};
            args.insert(args.end(), x264.begin(), x264.end());
            args.push_back(folder.File(name));
            Make(args);
            return folder.File(name);
        };
        s.H264At144 = h264("256x144", "160.mp4");
        s.H264At240 = h264("426x240", "133.mp4");
        s.H264At360 = h264("640x360", "134.mp4");
        s.Vp9At480 = folder.File("244.webm");
        Make({"-f", "lavfi", "-i", Picture("854x480"), "-c:v", "libvpx-vp9", "-deadline",
              "realtime", "-cpu-used", "8", "-an", s.Vp9At480});
        s.Aac = folder.File("140.m4a");
        Make({"-f", "lavfi", "-i", "sine=f=440:d=1", "-c:a", "aac", "-vn", "-movflags",
              "+faststart", s.Aac});
        s.Opus = folder.File("251.webm");
        Make({"-f", "lavfi", "-i", "sine=f=660:d=1", "-c:a", "libopus", "-vn", s.Opus});
        s.Both360 = folder.File("18.mp4");
        Make({"-f",        "lavfi",     "-i",         Picture("640x360"),
              "-f",        "lavfi",     "-i",         "sine=d=1",
              "-c:v",      "libx264",   "-preset",    "ultrafast",
              "-pix_fmt",  "yuv420p",   "-c:a",       "aac",
              "-shortest", "-movflags", "+faststart", s.Both360});
        return s;
    }();
    return streams;
}

nlohmann::json SiteFormat(const std::string& id, const std::string& code, const std::string& ext,
                          const std::string& vcodec, const std::string& acodec, int width,
                          int height, double tbr, const std::string& file) {
    nlohmann::json format = {
        {"format_id", code},
        {"url", "http://www.youtube.com/get_video?video_id=" + id + "&t=" + VideoSite::Token(id) +
                    "&fmt=" + code},
        {"ext", ext},
        {"vcodec", vcodec},
        {"acodec", acodec},
        {"tbr", tbr},
    };
    // Audio-only formats pass a height of 0 and so get no width or height keys.
    if (height > 0) {
        format["width"] = width;
        format["height"] = height;
    }
    if (!file.empty()) {
        // std::filesystem::file_size throws if the file is missing.
        format["filesize"] = std::filesystem::file_size(file);
    }
    return format;
}

nlohmann::json TodaysFormats(const std::string& id) {
    const SiteStreams& s = SiteStreams::Instance();
    return nlohmann::json::array({
        SiteFormat(id, "140", "m4a", "none", "mp4a.40.2", 0, 0, 129.5, s.Aac),
        SiteFormat(id, "251", "webm", "none", "opus", 0, 0, 135.1, s.Opus),
        SiteFormat(id, "160", "mp4", "avc1.4d400c", "none", 256, 144, 60.3, s.H264At144),
        SiteFormat(id, "133", "mp4", "avc1.4d4015", "none", 426, 240, 130.2, s.H264At240),
        SiteFormat(id, "134", "mp4", "avc1.4d401e", "none", 640, 360, 270.7, s.H264At360),
        SiteFormat(id, "18", "mp4", "avc1.42001E", "mp4a.40.2", 640, 360, 400.1, s.Both360),
        SiteFormat(id, "244", "webm", "vp9", "none", 854, 480, 500.4, s.Vp9At480),
    });
}

std::map<std::string, MediaAnswer> TodaysMedia() {
    const SiteStreams& s = SiteStreams::Instance();
    return {{"140", MediaAnswer::OfFile(s.Aac)},       {"251", MediaAnswer::OfFile(s.Opus)},
            {"160", MediaAnswer::OfFile(s.H264At144)}, {"133", MediaAnswer::OfFile(s.H264At240)},
            {"134", MediaAnswer::OfFile(s.H264At360)}, {"18", MediaAnswer::OfFile(s.Both360)},
            {"244", MediaAnswer::OfFile(s.Vp9At480)}};
}

// The four empty sections make site.json carry every key from the first Write on.
StandInYtDlp::StandInYtDlp()
    : m_path("PATH", m_bin.Path() + ":/usr/bin:/bin"),
      m_site({{"videos", nlohmann::json::object()},
              {"playlists", nlohmann::json::object()},
              {"errors", nlohmann::json::object()},
              {"raw", nlohmann::json::object()}}) {
    const std::string program = m_bin.File("yt-dlp");
    // copy_file with default options throws if the target already exists.
    std::filesystem::copy_file(MW_SOURCE_DIR "/tests/support/yt-dlp-standin.py", program);
    ::chmod(program.c_str(), 0755);
    Write();
}

void StandInYtDlp::Video(const std::string& id, const std::string& title,
                         const nlohmann::json& formats) {
    m_site["videos"][id] = {{"title", title}, {"formats", formats}};
    Write();
}

void StandInYtDlp::Playlist(const std::string& id, const std::string& title,
                            const std::vector<std::string>& videos) {
    m_site["playlists"][id] = {{"title", title}, {"entries", videos}};
    Write();
}

void StandInYtDlp::Error(const std::string& id, const std::string& line) {
    m_site["errors"][id] = line;
    Write();
}

void StandInYtDlp::Raw(const std::string& id, const std::string& file) {
    m_site["raw"][id] = file;
    Write();
}

std::vector<std::string> StandInYtDlp::Calls() const {
    std::vector<std::string> calls;
    std::istringstream lines(ReadTextFile(m_bin.File("calls.txt")));
    std::string line;
    while (std::getline(lines, line)) {
        std::string joined;
        for (const auto& arg : nlohmann::json::parse(line)) {
            // Arguments are joined with single spaces, so one argument containing a space reads
            // the same as two arguments.
            joined += (joined.empty() ? "" : " ") + arg.get<std::string>();
        }
        calls.push_back(joined);
    }
    return calls;
}

void StandInYtDlp::Write() const {
    WriteTextFile(m_bin.File("site.json"), m_site.dump());
}

}  // namespace mw::test
