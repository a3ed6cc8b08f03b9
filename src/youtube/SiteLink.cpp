/*
 * Reads a pasted address into a scheme, a kind and an id. The text is trimmed of blanks, must use
 * http or https, and loses its fragment. It is then split into host, path and query. Host and path
 * are lower-cased for matching, but ids are cut from the original text so their case is kept. A
 * link is returned only when the chosen id passes IsId. WatchLink rebuilds a watch address on the
 * www host.
 */
#include "SiteLink.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace mw {

namespace {

constexpr std::array<std::string_view, 4> kSiteHosts = {"youtube.com", "www.youtube.com",
                                                        "m.youtube.com", "music.youtube.com"};
constexpr std::string_view kShortHost = "youtu.be";
constexpr std::array<std::string_view, 4> kVideoPaths = {"/shorts/", "/embed/", "/live/", "/v/"};

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Ids are letters, digits, "-" and "_".
bool IsId(std::string_view id) {
    // An empty id is rejected; that is how unknown hosts and paths end up as none. Ids longer than
    // 64 characters are rejected too.
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '-' || c == '_';
    });
}

// The value of key in a query "a=1&b=2" (the key in any letter case); empty when absent.
std::string QueryValue(std::string_view query, std::string_view key) {
    std::size_t begin = 0;
    // The test is <= so that an empty last piece after a trailing '&' is still visited. For
    // "V=abc&list=x" with key "v" the result is "abc", and the first match wins. The key argument
    // must already be lower case.
    while (begin <= query.size()) {
        std::size_t end = query.find('&', begin);
        if (end == std::string_view::npos) {
            end = query.size();
        }
        const std::string_view piece = query.substr(begin, end - begin);
        const std::size_t equals = piece.find('=');
        if (equals != std::string_view::npos && Lower(piece.substr(0, equals)) == key) {
            return std::string(piece.substr(equals + 1));
        }
        begin = end + 1;
    }
    return {};
}

// The first segment of a path ("ID" of "ID/more").
std::string_view FirstSegment(std::string_view path) {
    return path.substr(0, path.find('/'));
}

}  // namespace

std::optional<SiteLink> ParseSiteLink(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    // Only spaces and tabs are trimmed, at both ends.
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::nullopt;
    }
    SiteLink link;
    link.Scheme = Lower(text.substr(0, schemeEnd));
    if (link.Scheme != "http" && link.Scheme != "https") {
        return std::nullopt;
    }
    std::string_view rest = text.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find('#'));
    const std::size_t hostEnd = rest.find_first_of("/?");
    // The host keeps any port or user part, so "youtube.com:443" matches no listed host.
    const std::string host = Lower(rest.substr(0, hostEnd));
    const std::string_view target =
        hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd);
    const std::size_t queryAt = target.find('?');
    const std::string_view path = target.substr(0, queryAt);
    const std::string_view query =
        queryAt == std::string_view::npos ? std::string_view() : target.substr(queryAt + 1);
    const std::string lowerPath = Lower(path);

    if (host == kShortHost) {
        // Skips the leading '/' when there is one: "/abc/def" gives "abc". An empty path gives an
        // empty id and therefore none.
        link.Id = std::string(FirstSegment(path.substr(std::min<std::size_t>(1, path.size()))));
    } else if (std::find(kSiteHosts.begin(), kSiteHosts.end(), host) != kSiteHosts.end()) {
        if (lowerPath == "/watch" || lowerPath == "/watch/") {
            // A v value wins over list; the link becomes a playlist only when v is missing or
            // empty.
            link.Id = QueryValue(query, "v");
            if (link.Id.empty()) {
                link.What = SiteLink::Kind::Playlist;
                link.Id = QueryValue(query, "list");
            }
        } else if (lowerPath == "/playlist" || lowerPath == "/playlist/") {
            link.What = SiteLink::Kind::Playlist;
            link.Id = QueryValue(query, "list");
        } else {
            for (std::string_view prefix : kVideoPaths) {
                // The prefix is matched on the lower-cased path, but the id is cut from the
                // original path so its case is kept.
                if (lowerPath.starts_with(prefix)) {
                    link.Id = std::string(FirstSegment(path.substr(prefix.size())));
                }
            }
        }
    }
    if (!IsId(link.Id)) {
        return std::nullopt;
    }
    return link;
}

std::string WatchLink(const SiteLink& link) {
    // The host is always www, whatever host the link had; the scheme is the parsed one.
    return link.Scheme + "://www.youtube.com/watch?v=" + link.Id;
}

}  // namespace mw
