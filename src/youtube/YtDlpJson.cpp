/*
 * Turns yt-dlp's JSON answer into a Resolution: either a playlist of entry ids and titles, or a
 * video with its downloadable formats. The field readers return empty text or zero for missing or
 * wrongly typed fields, so a sparse answer never throws while it is read. Ids, titles and codecs
 * pass through WithoutControls. Formats without a url are skipped, and formats whose url is not
 * http or https are refused. Header pairs that could break a header line are dropped. Every empty
 * result sets problem to a reason.
 */
#include "YtDlpJson.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "UntrustedText.h"

namespace mw {

namespace {

using nlohmann::json;

std::string StringField(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double NumberField(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

int IntField(const json& object, const char* key) {
    const double value = NumberField(object, key);
    // Non-numbers, values of zero or less and values of 1e6 or more become 0, so the cast cannot
    // overflow. Fractions are cut, so 719.9 gives 719.
    return value > 0 && value < 1e6 ? static_cast<int>(value) : 0;
}

bool IsWebAddress(const std::string& url) {
    const auto starts = [&url](std::string_view scheme) {
        return url.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
                   return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
               });
    };
    // Addresses containing a line break, a NUL or a space are also refused.
    return (starts("http://") || starts("https://")) && !HasLineBreak(url) &&
           url.find(' ') == std::string::npos;
}

// A codec the answer names as "none" is missing; a missing or null one counts as present,
// as the generic extractor leaves them out.
void ReadCodec(const json& format, const char* key, std::string& codec, bool& present) {
    const auto it = format.find(key);
    // "none" marks the stream as missing with an empty codec. "avc1.640028" is present. An absent
    // or null key is present with an empty codec.
    present = it == format.end() || !it->is_string() || it->get<std::string>() != "none";
    codec = present ? WithoutControls(StringField(format, key)) : std::string();
}

SiteFormat FormatOf(const json& format) {
    SiteFormat media;
    media.Id = WithoutControls(StringField(format, "format_id"));
    media.Url = StringField(format, "url");
    // Only 1 to 8 letters and digits are accepted: "mp4" gives ".mp4", while "../x" leaves
    // Extension unset.
    const std::string ext = SanitizeExtension(StringField(format, "ext"));
    if (!ext.empty()) {
        media.Extension = "." + ext;
    }
    ReadCodec(format, "vcodec", media.VideoCodec, media.HasVideo);
    ReadCodec(format, "acodec", media.AudioCodec, media.HasAudio);
    media.Width = IntField(format, "width");
    media.Height = IntField(format, "height");
    media.Bitrate = NumberField(format, "tbr");
    // Uses filesize when it is above zero, otherwise filesize_approx. Results of zero or less, or
    // of 1e15 or more, are stored as 0.
    const double size = NumberField(format, "filesize") > 0
                            ? NumberField(format, "filesize")
                            : NumberField(format, "filesize_approx");
    media.Size = size > 0 && size < 1e15 ? static_cast<std::int64_t>(size) : 0;
    const auto headers = format.find("http_headers");
    if (headers != format.end() && headers->is_object()) {
        for (const auto& [name, value] : headers->items()) {
            // A header is kept only when its value is a string, its name is non-empty without ':',
            // and neither part has a line break. It is stored as "Name: value".
            if (value.is_string() && !HasLineBreak(name) &&
                !HasLineBreak(value.get<std::string>()) && name.find(':') == std::string::npos &&
                !name.empty()) {
                media.Headers.push_back(name + ": " + value.get<std::string>());
            }
        }
    }
    return media;
}

std::optional<Resolution> PlaylistOf(const json& answer, std::string& problem) {
    Resolution playlist;
    playlist.Playlist = true;
    playlist.Id = WithoutControls(StringField(answer, "id"));
    playlist.Title = WithoutControls(StringField(answer, "title"));
    const auto entries = answer.find("entries");
    if (entries != answer.end() && entries->is_array()) {
        for (const json& entry : *entries) {
            if (!entry.is_object()) {
                continue;
            }
            PlaylistEntry video;
            video.Id = WithoutControls(StringField(entry, "id"));
            video.Title = WithoutControls(StringField(entry, "title"));
            // Entries without an id are dropped; entries without a title are kept.
            if (!video.Id.empty()) {
                playlist.Entries.push_back(std::move(video));
            }
        }
    }
    // A playlist with no usable entries fails instead of returning an empty list.
    if (playlist.Entries.empty()) {
        problem = "the playlist lists no videos";
        return std::nullopt;
    }
    return playlist;
}

}  // namespace

std::string SanitizeExtension(std::string_view ext) {
    // Accepts 1 to 8 letters or digits and nothing else, so dots and path separators are rejected.
    const bool plain =
        !ext.empty() && ext.size() <= 8 &&
        std::all_of(ext.begin(), ext.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    return plain ? std::string(ext) : std::string();
}

std::optional<Resolution> ParseYtDlpJson(std::string_view text, std::string& problem) {
    // Parses with exceptions turned off: malformed text gives a discarded value instead of
    // throwing.
    const json answer = json::parse(text, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
        problem = "yt-dlp printed no JSON object";
        return std::nullopt;
    }
    // The playlist test comes before the formats test, so a playlist answer needs no formats.
    if (StringField(answer, "_type") == "playlist") {
        return PlaylistOf(answer, problem);
    }
    const auto formats = answer.find("formats");
    if (formats == answer.end() || !formats->is_array()) {
        problem = "yt-dlp's answer lists no formats";
        return std::nullopt;
    }
    Resolution resolution;
    resolution.Id = WithoutControls(StringField(answer, "id"));
    resolution.Title = WithoutControls(StringField(answer, "title"));
    bool refused = false;
    for (const json& format : *formats) {
        // Formats without a url are skipped silently. Only a url that fails IsWebAddress sets
        // refused, which decides which message is reported.
        if (!format.is_object() || StringField(format, "url").empty()) {
            continue;
        }
        SiteFormat media = FormatOf(format);
        if (!IsWebAddress(media.Url)) {
            refused = true;
            continue;
        }
        resolution.Formats.push_back(std::move(media));
    }
    if (resolution.Formats.empty()) {
        problem = refused ? "yt-dlp's answer gives no http or https address"
                          : "yt-dlp's answer has no format with an address";
        return std::nullopt;
    }
    return resolution;
}

}  // namespace mw
