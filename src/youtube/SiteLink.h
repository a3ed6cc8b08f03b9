#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mw {

// What a link of the video site points at.
struct SiteLink {
    enum class Kind { Video, Playlist };
    Kind What = Kind::Video;
    std::string Scheme;  // "http" or "https", lower case
    std::string Id;      // the video's id, or the playlist's for a playlist
};

// Reads a link of the site: http or https to youtube.com, www., m. or music.youtube.com or
// youtu.be, in any letter case, with spaces around it. Videos are /watch?v=ID (with any
// other parameters), /shorts/ID, /embed/ID, /live/ID and youtu.be/ID; /playlist?list=ID, and
// /watch?list=ID without a video, are playlists. None for anything else, among them hosts
// that merely begin or end with the site's name.
std::optional<SiteLink> ParseSiteLink(std::string_view text);

// The watch page of a video: "SCHEME://www.youtube.com/watch?v=ID".
std::string WatchLink(const SiteLink& link);

}  // namespace mw
