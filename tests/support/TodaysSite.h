#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/VideoSite.h"

namespace mw::test {

// The streams today's site serves for a video, made once per test program with the stock
// ffmpeg: 1 s picture-only H.264 MP4 streams at 256x144, 426x240 and 640x360, a VP9 WebM
// at 854x480, sound-only AAC (M4A) and Opus (WebM) streams, and the one file with both
// (640x360 H.264 + AAC MP4, the site's format 18).
struct SiteStreams {
    std::string H264At144, H264At240, H264At360, Vp9At480, Aac, Opus, Both360;
    static const SiteStreams& Instance();
};

// yt-dlp's description of one format the site serves at address fmt of the video (a
// request of the video site for ID with &fmt=CODE). height 0: sound only; an empty
// audio codec: picture only.
nlohmann::json SiteFormat(const std::string& id, const std::string& code, const std::string& ext,
                          const std::string& vcodec, const std::string& acodec, int width,
                          int height, double tbr, const std::string& file);

// The formats of a video as today's site lists them for id (worst to best): 139-like sound,
// 140 AAC, 251 Opus, 160/133/134 H.264 pictures, 244 VP9 picture, 18 with both.
nlohmann::json TodaysFormats(const std::string& id);

// The media answers of the video site for TodaysFormats(id), each stream served whole.
std::map<std::string, MediaAnswer> TodaysMedia();

// A yt-dlp of the test's own first on the PATH for the object's life, answering from the
// site it is told about (see tests/support/yt-dlp-standin.py).
class StandInYtDlp {
public:
    StandInYtDlp();

    void Video(const std::string& id, const std::string& title, const nlohmann::json& formats);
    void Playlist(const std::string& id, const std::string& title,
                  const std::vector<std::string>& videos);
    void Error(const std::string& id, const std::string& line);
    // The answer is this file's bytes as they are.
    void Raw(const std::string& id, const std::string& file);
    // The arguments of each call, joined by spaces.
    std::vector<std::string> Calls() const;
    std::string File(const std::string& name) const { return m_bin.File(name); }

private:
    void Write() const;

    TempDir m_bin;
    ScopedEnv m_path;
    nlohmann::json m_site;
};

}  // namespace mw::test
