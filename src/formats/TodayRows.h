#pragma once

#include <string_view>

#include "PresetCatalog.h"

namespace mw::presets {

// The picture of a row for today's players: an encoder at constant quality and its options.
struct VideoChoice {
    std::string_view Encoder;
    std::string_view Options;  // extension option lines
    bool TenBit = false;
    std::string_view Tag = {};  // the sample entry players of the MP4 family look for
    bool Ceiling = true;        // the encoder takes a most bits a second beside its quality
};

inline constexpr VideoChoice kH264 = {"libx264", "crf=23\npreset=fast\nprofile=high"};
inline constexpr VideoChoice kH265 = {"libx265", "crf=26\npreset=fast\npix_fmt=yuv420p", false,
                                      "hvc1"};
inline constexpr VideoChoice kH265TenBit = {"libx265", "crf=26\npreset=fast\npix_fmt=yuv420p10le",
                                            true, "hvc1"};
inline constexpr VideoChoice kAV1 = {"libsvtav1", "crf=32\npreset=8\npix_fmt=yuv420p"};
inline constexpr VideoChoice kAV1TenBit = {"libsvtav1", "crf=32\npreset=8\npix_fmt=yuv420p10le",
                                           true};
// libvpx keeps to a bit rate unless told that there is none, and refuses a ceiling without
// one.
inline constexpr VideoChoice kVP9 = {
    "libvpx-vp9",
    "crf=32\nb=0\ndeadline=good\ncpu-used=4\nrow-mt=1\npix_fmt=yuv420p",
    false,
    {},
    false};

// The sound of a row: an encoder, its bit rate, and the most channels it keeps.
struct SoundChoice {
    std::string_view Encoder;
    std::string_view BitRate;
    int Channels;
};

inline constexpr SoundChoice kAacStereo = {"aac", "160000", 2};
inline constexpr SoundChoice kAacSurround = {"aac", "384000", 6};
inline constexpr SoundChoice kOpusStereo = {"libopus", "128000", 2};
inline constexpr SoundChoice kOpusSurround = {"libopus", "256000", 6};

// The largest frame of a row, either way round, its highest frame rate and, for players that
// read at a limited pace, the most bits a second (as text; empty: no limit).
struct FrameLimit {
    int LongSide;
    int ShortSide;
    int FrameRate;
    std::string_view MaxRate = {};
};

// The sized rows keep within the rates of the H.264 levels their frames call for (4.0 for
// 1080p), as the hardware decoders of players expect.
inline constexpr FrameLimit kSourceSize = {4096, 2304, 60};
inline constexpr FrameLimit k720p = {1280, 720, 60, "14000000"};
inline constexpr FrameLimit k1080p = {1920, 1080, 60, "20000000"};
inline constexpr FrameLimit k2160p = {3840, 2160, 60, "60000000"};
inline constexpr FrameLimit kPlayer720p = {1280, 720, 60, "10000000"};
inline constexpr FrameLimit kPlayer1080p = {1920, 1080, 60, "20000000"};
inline constexpr FrameLimit kPlayer2160p = {3840, 2160, 60, "50000000"};
inline constexpr FrameLimit kHandheld720p = {1280, 720, 30, "8000000"};
inline constexpr FrameLimit kHandheld1080p = {1920, 1080, 30, "15000000"};

// A row that fits the picture within its frame at constant quality.
PresetRow TodayRow(std::string_view label, const VideoChoice& video, const FrameLimit& frame,
                   const SoundChoice& sound);

}  // namespace mw::presets
