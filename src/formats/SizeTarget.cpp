#include "SizeTarget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/options/ExtOptions.h"

namespace mw {

namespace {

// The share of the file the container's own structures take, and a little more, so that the
// file lands below its target rather than above it.
constexpr double kPayloadShare = 0.98;
constexpr std::int64_t kContainerBytes = 32 * 1024;
// Below this a picture is no longer worth watching.
constexpr std::int64_t kLeastPictureBitRate = 200'000;
// The sound's bit rate when the record names none.
constexpr std::int64_t kUsualSoundBitRate = 128'000;

// The record's option lines without those that choose a quality instead of a bit rate.
std::string WithoutQualityLines(const std::string& text) {
    std::string kept;
    for (const OptionLine& line : ParseExtOptions(text)) {
        if (line.Name == "crf" || line.Name == "b" || line.Name == "qscale") {
            continue;
        }
        kept += line.Name + "=" + line.Value + "\n";
    }
    return kept;
}

std::string Megabytes(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", std::ceil(static_cast<double>(bytes) / 1e5) / 10);
    return text;
}

}  // namespace

std::string AimAtSize(TOutputOptions& options, std::int64_t targetBytes, const SizedInput& input) {
    if (options.VideoCodec == "copy" || options.DisableVideo) {
        return {};
    }
    if (input.DurationUs <= 0) {
        return "its duration is unknown, so no bit rate can be worked out for a size";
    }
    const double seconds = static_cast<double>(input.DurationUs) / 1e6;
    const std::int64_t soundRate =
        options.DisableAudio ? 0
        : options.AudioCodec == "copy"
            ? std::max<std::int64_t>(input.SoundBitRate, 0)
            : (options.AudioBitRate > 0 ? options.AudioBitRate : kUsualSoundBitRate);
    const std::int64_t sound = soundRate * std::max(input.SoundTracks, 1);
    const auto bitRate = static_cast<std::int64_t>(
        (static_cast<double>(targetBytes - kContainerBytes) * kPayloadShare * 8) / seconds);
    const std::int64_t picture = bitRate - sound;
    if (picture < kLeastPictureBitRate) {
        const auto least = static_cast<std::int64_t>(
            (kLeastPictureBitRate + sound) * seconds / 8 / kPayloadShare + kContainerBytes);
        return "a target of " + Megabytes(targetBytes) + " is too small for " +
               std::to_string(std::lround(seconds)) + " s; the least that works is " +
               Megabytes(least);
    }
    options.VideoBitRate = static_cast<std::int32_t>(std::min<std::int64_t>(picture, INT32_MAX));
    options.ExtOptions = WithoutQualityLines(options.ExtOptions);
    if (options.MaxRate > 0 && options.MaxRate < options.VideoBitRate) {
        options.VideoBitRate = options.MaxRate;
    }
    return {};
}

}  // namespace mw
