/*
 * Defines the preset tables for the MKV, WEBM, Android, TV and console formats. Each table leaves
 * its first two members empty and lists its rows in the third. Every row is built by TodayRow from
 * a picture choice, a frame limit and a sound choice declared in TodayRows.h, so the encoder
 * options, rate ceilings and fit values come from those constants and the label is plain text
 * beside them. Changing one of those constants changes every row that names it, across all the
 * tables.
 */
#include "PresetCatalog.h"
#include "TodayRows.h"

namespace mw::presets {

// The formats of today's players: every row fits the picture at constant quality.

// clang-format off
const FormatPresets kMKVPresets = {
    {},
    {},
    {
        TodayRow("Same size as the source: H.264, constant quality, about 40 MB/min at 1080p; AAC 160 kbps", kH264, kSourceSize, kAacStereo),
        TodayRow("720p: H.264, constant quality, about 20 MB/min at 720p; AAC 160 kbps", kH264, k720p, kAacStereo),
        TodayRow("1080p: H.265 (HEVC), constant quality, about 20 MB/min at 1080p; AAC 160 kbps", kH265, k1080p, kAacStereo),
        TodayRow("2160p (4K): H.265 (HEVC) 10-bit, constant quality, about 20 MB/min at 1080p; AAC up to 5.1, 384 kbps", kH265TenBit, k2160p, kAacSurround),
        TodayRow("1080p: AV1, constant quality, about 15 MB/min at 1080p; Opus 128 kbps", kAV1, k1080p, kOpusStereo),
        TodayRow("2160p (4K): AV1 10-bit, constant quality, about 15 MB/min at 1080p; Opus up to 5.1, 256 kbps", kAV1TenBit, k2160p, kOpusSurround),
        TodayRow("1080p: VP9, constant quality, about 20 MB/min at 1080p; Opus 128 kbps", kVP9, k1080p, kOpusStereo),
    }};

// The WEBM table keeps to VP9 and AV1 pictures with Opus sound; the same-size row uses
// kSourceSize, which has no MaxRate, so it alone in this table gets no rate ceiling.
const FormatPresets kWEBMPresets = {
    {},
    {},
    {
        TodayRow("1080p: VP9, constant quality, about 20 MB/min at 1080p; Opus 128 kbps", kVP9, k1080p, kOpusStereo),
        TodayRow("720p: VP9, constant quality, about 10 MB/min at 720p; Opus 128 kbps", kVP9, k720p, kOpusStereo),
        TodayRow("Same size as the source: VP9, constant quality, about 20 MB/min at 1080p; Opus 128 kbps", kVP9, kSourceSize, kOpusStereo),
        TodayRow("1080p: AV1, constant quality, about 15 MB/min at 1080p; Opus 128 kbps", kAV1, k1080p, kOpusStereo),
        TodayRow("2160p (4K): AV1 10-bit, constant quality, about 15 MB/min at 1080p; Opus up to 5.1, 256 kbps", kAV1TenBit, k2160p, kOpusSurround),
    }};

// Android rows use the kPlayer frame limits, whose ceilings at 720p and 2160p (10000000 and
// 50000000) are lower than the plain ones (14000000 and 60000000), and stereo AAC throughout.
const FormatPresets kAndroidPresets = {
    {},
    {},
    {
        TodayRow("Android 1080p: H.264, constant quality, about 40 MB/min at 1080p; AAC 160 kbps", kH264, kPlayer1080p, kAacStereo),
        TodayRow("Android 720p: H.264, constant quality, about 20 MB/min at 720p; AAC 160 kbps", kH264, kPlayer720p, kAacStereo),
        TodayRow("Android 4K: H.264, constant quality, about 40 MB/min at 1080p; AAC 160 kbps", kH264, kPlayer2160p, kAacStereo),
        TodayRow("Android 1080p: H.265 (HEVC), constant quality, about 20 MB/min at 1080p; AAC 160 kbps", kH265, kPlayer1080p, kAacStereo),
        TodayRow("Android 4K: H.265 (HEVC) 10-bit, constant quality, about 20 MB/min at 1080p; AAC 160 kbps", kH265TenBit, kPlayer2160p, kAacStereo),
    }};

// The TV rows all use the kPlayer limits; the surround rows take kAacSurround, which keeps up to 6
// channels at 384000 bits a second, and the others take kAacStereo with 2.
const FormatPresets kTVPresets = {
    {},
    {},
    {
        TodayRow("Smart TV, Chromecast, Fire TV, Roku 1080p: H.264, constant quality, about 40 MB/min at 1080p; AAC 160 kbps", kH264, kPlayer1080p, kAacStereo),
        TodayRow("Smart TV, Chromecast, Fire TV, Roku 1080p surround: H.264, constant quality, about 40 MB/min at 1080p; AAC up to 5.1, 384 kbps", kH264, kPlayer1080p, kAacSurround),
        TodayRow("Smart TV, Chromecast, Fire TV, Roku 4K: H.265 (HEVC) 10-bit, constant quality, about 20 MB/min at 1080p; AAC up to 5.1, 384 kbps", kH265TenBit, kPlayer2160p, kAacSurround),
        TodayRow("Smart TV, Chromecast, Fire TV, Roku 4K: H.264, constant quality, about 40 MB/min at 1080p; AAC 160 kbps", kH264, kPlayer2160p, kAacStereo),
    }};

// The console table mixes kPlayer limits with the kHandheld ones, which cap the frame rate at 30
// and set lower ceilings (8000000 at 720p, 15000000 at 1080p) than any other limit of the same
// frame size.
const FormatPresets kConsolePresets = {
    {},
    {},
    {
        TodayRow("PlayStation, Xbox 1080p: H.264, constant quality, about 40 MB/min at 1080p; AAC 160 kbps", kH264, kPlayer1080p, kAacStereo),
        TodayRow("PlayStation, Xbox 1080p surround: H.264, constant quality, about 40 MB/min at 1080p; AAC up to 5.1, 384 kbps", kH264, kPlayer1080p, kAacSurround),
        TodayRow("PlayStation, Xbox 4K: H.265 (HEVC) 10-bit, constant quality, about 20 MB/min at 1080p; AAC up to 5.1, 384 kbps", kH265TenBit, kPlayer2160p, kAacSurround),
        TodayRow("Nintendo Switch 720p: H.264, constant quality, about 15 MB/min at 720p; AAC 160 kbps", kH264, kHandheld720p, kAacStereo),
        TodayRow("Nintendo Switch 1080p: H.264, constant quality, about 35 MB/min at 1080p; AAC 160 kbps", kH264, kHandheld1080p, kAacStereo),
    }};
// clang-format on

}  // namespace mw::presets
