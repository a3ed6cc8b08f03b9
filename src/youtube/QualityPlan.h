#pragma once

#include <optional>
#include <string>

#include "QualityPreference.h"
#include "YtDlpJson.h"

namespace mw {

// The attempt of the best the site has, at any size and in any codec; the best-available
// order starts with it.
inline constexpr int kBestQualityType = kBestAttempt;

// What a quality takes of the formats yt-dlp listed: one file with sound and picture, or a
// picture-only and a sound-only stream that are merged by stream copy; or only the sound.
struct QualityPlan {
    const SiteFormat* Whole = nullptr;
    const SiteFormat* Picture = nullptr;
    const SiteFormat* Sound = nullptr;
    std::string Extension;  // of the saved file, with its dot
    std::string Muxer;      // the container a merge writes: "mp4", "flv", "3gp", "webm", ...

    bool Merged() const { return Picture != nullptr && Sound != nullptr; }
    // "1920x1080 H.264 + AAC, merged", "640x360 H.264 + AAC", "AAC" (sound only).
    std::string Describe() const;
};

// The plan of a quality type (0..7 or kBestQualityType): the file of the type's size that
// holds both where the site has one in the type's container, else the best picture-only
// stream up to the type's height in the codec the container carries beside the best
// sound-only stream it carries. None when the site has neither.
std::optional<QualityPlan> PlanQuality(const Resolution& video, int type);

// The site's default encoding: the best listed format with sound and picture.
std::optional<QualityPlan> PlanDefault(const Resolution& video);

// Only the sound: the best sound-only stream (AAC first), or none.
std::optional<QualityPlan> PlanSoundOnly(const Resolution& video);

// "H.264", "VP9", "AV1", "AAC", "Opus" of a codec string such as "avc1.640028"; the string
// itself for others.
std::string CodecName(const std::string& codec);

}  // namespace mw
