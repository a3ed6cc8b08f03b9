/*
 * Seven constant tables give device output formats their preset rows: iPod, iPhone, Apple TV, PSP,
 * BlackBerry, mobile phone and iPad. Each table has two leading setting lists and then rows of
 * label, output width and height in pixels, and string settings. Rates are in bits or frames per
 * second, so 2500 kbps is "2500000". Explicit rows spell out frame rate, video bit rate, audio
 * sample rate and audio bit rate. Rows made with TodayRow instead pass a label and three named
 * constants. The row count of each table equals the Rows value of its catalogue entry, for example
 * 10 for iPod.
 */
#include "PresetCatalog.h"
#include "TodayRows.h"

namespace mw::presets {

// The playback devices' presets; every one writes MP4. The labels are shown exactly as they stand;
// the values are what the presets do.

// clang-format off
const FormatPresets kiPodPresets = {
    {{"VideoCodec", "libx264"}, {"ExtOptions", kX264Options1}, {"AudioCodec", "libfaac"}},
    {{"AudioChannels", "2"}},
    {
        {"iPod Highest Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)", 640, 480,
         {{"FrameRate", "30"}, {"VideoBitRate", "2500000"}, {"AudioSampleRate", "48000"}, {"AudioBitRate", "160000"}}},
        {"iPod Touch High Quality (H264, 30 fps, 480x320, 2500 kbps; AAC - 160 kbps) ", 480, 320,
         {{"FrameRate", "30"}, {"VideoBitRate", "2500000"}, {"AudioSampleRate", "48000"}, {"AudioBitRate", "160000"}}},
        {"iPod Touch Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)", 480, 320,
         {{"FrameRate", "24"}, {"VideoBitRate", "1300000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        {"iPod Touch Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps) ", 320, 240,
         {{"FrameRate", "15"}, {"VideoBitRate", "500000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        {"iPod Classic High Quality (H264, 30 fps, 320x240, 2500 kbps; AAC - 160 kbps)", 320, 240,
         {{"FrameRate", "30"}, {"VideoBitRate", "2500000"}, {"AudioSampleRate", "48000"}, {"AudioBitRate", "160000"}}},
        {"iPod Classic Standard Quality (H264, 24 fps, 320x240, 1000 kbps; AAC - 128 kbps)", 320, 240,
         {{"FrameRate", "24"}, {"VideoBitRate", "1000000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        {"iPod Classic Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)", 320, 240,
         {{"FrameRate", "15"}, {"VideoBitRate", "500000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        {"iPod Nano High Quality (H264, 30 fps, 320x240, 2500 kbps; AAC - 160 kbps)", 320, 240,
         {{"FrameRate", "30"}, {"VideoBitRate", "2500000"}, {"AudioSampleRate", "48000"}, {"AudioBitRate", "160000"}}},
        {"iPod Nano Standard Quality (H264, 24 fps, 320x240, 1000 kbps; AAC - 128 kbps)", 320, 240,
         {{"FrameRate", "24"}, {"VideoBitRate", "1000000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        {"iPod Nano Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)", 320, 240,
         {{"FrameRate", "15"}, {"VideoBitRate", "500000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
    }};

// Three explicit rows come first, then six TodayRow rows that pair kH264, kH265 or kH265TenBit
// with kPlayer720p, kPlayer1080p or kPlayer2160p, each with kAacStereo, for the nine rows the
// catalogue gives iPhone. The leading lists are the same as iPod's: libx264 with kX264Options1 and
// libfaac, then two audio channels.
const FormatPresets kiPhonePresets = {
    {{"VideoCodec", "libx264"}, {"ExtOptions", kX264Options1}, {"AudioCodec", "libfaac"}},
    {{"AudioChannels", "2"}},
    {
        {"iPhone High Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)", 640, 480,
         {{"FrameRate", "30"}, {"VideoBitRate", "2500000"}, {"AudioSampleRate", "48000"}, {"AudioBitRate", "160000"}}},
        {"iPhone Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)", 480, 320,
         {{"FrameRate", "30"}, {"VideoBitRate", "1300000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        {"iPhone Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)", 320, 240,
         {{"FrameRate", "15"}, {"VideoBitRate", "500000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        TodayRow("iPhone 720p: H.264, constant quality, about 20 MB/min at 720p; AAC 160 kbps", kH264, kPlayer720p, kAacStereo),
        TodayRow("iPhone 1080p: H.264, constant quality, about 40 MB/min at 1080p; AAC 160 kbps", kH264, kPlayer1080p, kAacStereo),
        TodayRow("iPhone 2160p (4K): H.264, constant quality, about 40 MB/min at 1080p; AAC 160 kbps", kH264, kPlayer2160p, kAacStereo),
        TodayRow("iPhone 720p: H.265 (HEVC), constant quality, about 10 MB/min at 720p; AAC 160 kbps", kH265, kPlayer720p, kAacStereo),
        TodayRow("iPhone 1080p: H.265 (HEVC), constant quality, about 20 MB/min at 1080p; AAC 160 kbps", kH265, kPlayer1080p, kAacStereo),
        TodayRow("iPhone 2160p (4K): H.265 (HEVC) 10-bit, constant quality, about 20 MB/min at 1080p; AAC 160 kbps", kH265TenBit, kPlayer2160p, kAacStereo),
    }};

// Eleven rows in all. Three are explicit, and six TodayRow rows follow iPhone's pattern. Two more
// use kAacSurround in place of kAacStereo: kH264 at kPlayer1080p, and kH265TenBit at kPlayer2160p.
// The catalogue's Apple TV entry gives Rows 11 to match, so adding a row here needs that count
// changed too.
const FormatPresets kAppleTVPresets = {
    {{"VideoCodec", "libx264"}, {"ExtOptions", kX264Options1}, {"AudioCodec", "libfaac"}},
    {{"AudioChannels", "2"}},
    {
        {"AppleTV High Quality (H264, 24 fps, 1280x720, 5000 kbps; AAC - 160 kbps)", 640, 480,
         {{"FrameRate", "24"}, {"VideoBitRate", "5000000"}, {"AudioSampleRate", "48000"}, {"AudioBitRate", "160000"}}},
        {"AppleTV Standard Quality (H264, 24 fps, 720x540, 2000 kbps; AAC - 128 kbps)", 720, 540,
         {{"FrameRate", "24"}, {"VideoBitRate", "2000000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        {"AppleTV Economy Quality (H264, 24 fps, 480x360, 1000 kbps; AAC - 128 kbps)", 480, 360,
         {{"FrameRate", "24"}, {"VideoBitRate", "1000000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        TodayRow("Apple TV 720p: H.264, constant quality, about 20 MB/min at 720p; AAC 160 kbps", kH264, kPlayer720p, kAacStereo),
        TodayRow("Apple TV 1080p: H.264, constant quality, about 40 MB/min at 1080p; AAC 160 kbps", kH264, kPlayer1080p, kAacStereo),
        TodayRow("Apple TV 2160p (4K): H.264, constant quality, about 40 MB/min at 1080p; AAC 160 kbps", kH264, kPlayer2160p, kAacStereo),
        TodayRow("Apple TV 720p: H.265 (HEVC), constant quality, about 10 MB/min at 720p; AAC 160 kbps", kH265, kPlayer720p, kAacStereo),
        TodayRow("Apple TV 1080p: H.265 (HEVC), constant quality, about 20 MB/min at 1080p; AAC 160 kbps", kH265, kPlayer1080p, kAacStereo),
        TodayRow("Apple TV 2160p (4K): H.265 (HEVC) 10-bit, constant quality, about 20 MB/min at 1080p; AAC 160 kbps", kH265TenBit, kPlayer2160p, kAacStereo),
        TodayRow("Apple TV 1080p surround: H.264, constant quality, about 40 MB/min at 1080p; AAC up to 5.1, 384 kbps", kH264, kPlayer1080p, kAacSurround),
        TodayRow("Apple TV 4K surround: H.265 (HEVC) 10-bit, constant quality, about 20 MB/min at 1080p; AAC up to 5.1, 384 kbps", kH265TenBit, kPlayer2160p, kAacSurround),
    }};

// This is the only device table whose first leading list sets FileFormat (psp), and the only one
// that uses kX264Options2. Its output sizes are 480x272 and 368x208, and video bit rate falls from
// 1500000 to 500000 across the three rows.
const FormatPresets kPSPPresets = {
    {{"VideoCodec", "libx264"}, {"FileFormat", "psp"}, {"ExtOptions", kX264Options2}, {"AudioCodec", "libfaac"}},
    {{"AudioChannels", "2"}},
    {
        {"PSP Highest Quality (H264, 30 fps, 480x272, 1500 kbps; AAC - 160 kbps)", 480, 272,
         {{"FrameRate", "30"}, {"VideoBitRate", "1500000"}, {"AudioSampleRate", "48000"}, {"AudioBitRate", "160000"}}},
        {"PSP Optimal Quality (H264, 24 fps, 368x208, 1000 kbps; AAC - 128 kbps)", 368, 208,
         {{"FrameRate", "24"}, {"VideoBitRate", "1000000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        {"PSP Economy Quality (H264, 15 fps, 368x208, 500 kbps; AAC - 128 kbps)", 368, 208,
         {{"FrameRate", "15"}, {"VideoBitRate", "500000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
    }};

// The first leading list is empty. The codecs, a VideoPreset of libx264-default and the channel
// count all sit in the second list, and no ExtOptions is set. The three rows repeat the sizes and
// rates of the first three iPhone rows.
const FormatPresets kBlackBerryPresets = {
    {},
    {{"VideoCodec", "libx264"}, {"VideoPreset", "libx264-default"}, {"AudioCodec", "libfaac"}, {"AudioChannels", "2"}},
    {
        {"BlackBerry High Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)", 640, 480,
         {{"FrameRate", "30"}, {"VideoBitRate", "2500000"}, {"AudioSampleRate", "48000"}, {"AudioBitRate", "160000"}}},
        {"BlackBerry Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)", 480, 320,
         {{"FrameRate", "30"}, {"VideoBitRate", "1300000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        {"BlackBerry Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)", 320, 240,
         {{"FrameRate", "15"}, {"VideoBitRate", "500000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
    }};

// This is the only table here that uses the mpeg4 video codec rather than libx264, set in the
// second leading list with libfaac and two channels. The four rows shrink together: video from
// 320x240, 15 fps and 600000 down to 128x96, 10 fps and 119000, and audio from 48000 Hz at 192000
// to 22050 Hz at 64000.
const FormatPresets kMobilePhonePresets = {
    {},
    {{"VideoCodec", "mpeg4"}, {"AudioCodec", "libfaac"}, {"AudioChannels", "2"}},
    {
        {"Mobile MP4 High Quality (MPEG4, 15 fps, 320x240, 600 kbps; AAC - 192 kbps)", 320, 240,
         {{"FrameRate", "15"}, {"VideoBitRate", "600000"}, {"AudioSampleRate", "48000"}, {"AudioBitRate", "192000"}}},
        {"Mobile MP4 Standard Quality (MPEG4, 15 fps, 176x144, 256 kbps; AAC - 128 kbps)", 176, 144,
         {{"FrameRate", "15"}, {"VideoBitRate", "256000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        {"Mobile MP4 Balanced Quality (MPEG4, 12 fps, 176x144, 146 kbps; AAC - 96 kbps)", 176, 144,
         {{"FrameRate", "12"}, {"VideoBitRate", "146000"}, {"AudioSampleRate", "32000"}, {"AudioBitRate", "96000"}}},
        {"Mobile MP4 Economy Quality (MPEG4, 10 fps, 128x96, 119 kbps; AAC - 64 kbps)", 128, 96,
         {{"FrameRate", "10"}, {"VideoBitRate", "119000"}, {"AudioSampleRate", "22050"}, {"AudioBitRate", "64000"}}},
    }};

// Built like the iPhone table: the same leading lists, three explicit rows with the same sizes and
// rates, and six TodayRow rows in the same codec and size pattern. That makes the nine rows the
// catalogue's iPad entry gives.
const FormatPresets kiPadPresets = {
    {{"VideoCodec", "libx264"}, {"ExtOptions", kX264Options1}, {"AudioCodec", "libfaac"}},
    {{"AudioChannels", "2"}},
    {
        {"iPad High Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)", 640, 480,
         {{"FrameRate", "30"}, {"VideoBitRate", "2500000"}, {"AudioSampleRate", "48000"}, {"AudioBitRate", "160000"}}},
        {"iPad Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)", 480, 320,
         {{"FrameRate", "30"}, {"VideoBitRate", "1300000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        {"iPad Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)", 320, 240,
         {{"FrameRate", "15"}, {"VideoBitRate", "500000"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        TodayRow("iPad 720p: H.264, constant quality, about 20 MB/min at 720p; AAC 160 kbps", kH264, kPlayer720p, kAacStereo),
        TodayRow("iPad 1080p: H.264, constant quality, about 40 MB/min at 1080p; AAC 160 kbps", kH264, kPlayer1080p, kAacStereo),
        TodayRow("iPad 2160p (4K): H.264, constant quality, about 40 MB/min at 1080p; AAC 160 kbps", kH264, kPlayer2160p, kAacStereo),
        TodayRow("iPad 720p: H.265 (HEVC), constant quality, about 10 MB/min at 720p; AAC 160 kbps", kH265, kPlayer720p, kAacStereo),
        TodayRow("iPad 1080p: H.265 (HEVC), constant quality, about 20 MB/min at 1080p; AAC 160 kbps", kH265, kPlayer1080p, kAacStereo),
        TodayRow("iPad 2160p (4K): H.265 (HEVC) 10-bit, constant quality, about 20 MB/min at 1080p; AAC 160 kbps", kH265TenBit, kPlayer2160p, kAacStereo),
    }};
// clang-format on

}  // namespace mw::presets
