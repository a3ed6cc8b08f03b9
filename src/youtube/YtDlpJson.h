#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw {

// One format the site serves for a video, as yt-dlp describes it.
struct SiteFormat {
    std::string Id;                    // yt-dlp's format_id: "18", "137", "251"
    std::string Url;                   // http or https only
    std::vector<std::string> Headers;  // "Name: value", sent with the request
    std::string Extension;             // with its dot, from "ext"
    std::string VideoCodec;            // "avc1.640028"; empty when unnamed
    std::string AudioCodec;            // "mp4a.40.2"; empty when unnamed
    bool HasVideo = true;              // false where the answer says "none"
    bool HasAudio = true;
    int Width = 0;
    int Height = 0;
    double Bitrate = 0;     // kbit/s ("tbr"), 0 when unknown
    std::int64_t Size = 0;  // bytes ("filesize" or "filesize_approx"), 0 when unknown
};

// A video of a playlist.
struct PlaylistEntry {
    std::string Id;
    std::string Title;
};

// What a resolver made of a link: a video with its formats (from the worst to the best,
// as yt-dlp lists them), or a playlist with its videos.
struct Resolution {
    std::string Id;
    std::string Title;
    std::vector<SiteFormat> Formats;
    bool Playlist = false;
    std::vector<PlaylistEntry> Entries;
};

// The extension yt-dlp names, when it is plain letters and digits; empty otherwise.
std::string SanitizeExtension(std::string_view ext);

// The answer of "yt-dlp --dump-single-json" as untrusted text: media addresses that are not
// http or https, header lines that could carry a line of their own and control characters
// of titles are left out. None when the text is no such answer, with the reason in problem.
std::optional<Resolution> ParseYtDlpJson(std::string_view text, std::string& problem);

}  // namespace mw
