/*
 * Nine constant tables give the audio output formats their preset rows: WAV, MP3, WMA, OGG, AAC,
 * M4A, FLAC, MP2 and Opus, in the order the catalogue lists the audio class. Each table holds two
 * leading setting lists and then its rows. A row is a label, a width and a height, a list of
 * setting name and value pairs, and, in WMA's lossless row and every Opus row, trailing fields.
 * Width and height are 0 in every audio row here. All values are strings, and bit rates are given
 * in bits per second, so 128 kbps is "128000". Each table's row count equals the Rows value of its
 * catalogue entry, for example 5 for WAV.
 */
#include "PresetCatalog.h"

namespace mw::presets {

// The audio formats' presets. The labels are shown exactly as they stand;
// the values are what the presets do.

// clang-format off
const FormatPresets kWAVPresets = {
    {},
    {},
    {
        {"For Mobiles - PCM: 11025 Hz, Mono, 16 bits", 0, 0,
         {{"AudioCodec", "pcm_s16le"}, {"AudioChannels", "1"}, {"AudioSampleRate", "11025"}}},
        {"AM Radio Quality - PCM: 22050 Hz, Mono, 16 bits", 0, 0,
         {{"AudioCodec", "pcm_s16le"}, {"AudioChannels", "1"}, {"AudioSampleRate", "22050"}}},
        {"FM Radio Quality - PCM: 22050 Hz, Stereo, 24 bits", 0, 0,
         {{"AudioCodec", "pcm_s24le"}, {"AudioChannels", "2"}, {"AudioSampleRate", "22050"}}},
        {"HiFi Quality - PCM: 48000Hz, Stereo, 32 bits", 0, 0,
         {{"AudioCodec", "pcm_s32le"}, {"AudioChannels", "2"}, {"AudioSampleRate", "48000"}}},
        {"Uncompressed (CD Audio Quality)", 0, 0,
         {{"AudioCodec", "pcm_s16le"}, {"AudioChannels", "2"}, {"AudioSampleRate", "44000"}}},
    }};

// MP3 names its encoder once, in the first leading list, where WAV instead repeats AudioCodec in
// every row. The four rows are all stereo and differ only in sample rate and bit rate.
const FormatPresets kMP3Presets = {
    {{"AudioCodec", "libmp3lame"}},
    {},
    {
        {"For Mobile - MP3: 44100 Hz, Stereo, 112 kbps", 0, 0,
         {{"AudioChannels", "2"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "112000"}}},
        {"For Media Player - MP3: 48000 Hz, Stereo, 128 kbps", 0, 0,
         {{"AudioChannels", "2"}, {"AudioSampleRate", "48000"}, {"AudioBitRate", "128000"}}},
        {"Normal Quality - MP3: 48000 Hz, Stereo, 256 kbps", 0, 0,
         {{"AudioChannels", "2"}, {"AudioSampleRate", "48000"}, {"AudioBitRate", "256000"}}},
        {"Best Quality - MP3: 48000 Hz, Stereo, 320 kbps", 0, 0,
         {{"AudioChannels", "2"}, {"AudioSampleRate", "48000"}, {"AudioBitRate", "320000"}}},
    }};

// The last row sets no AudioBitRate and is the only row in these tables with a trailing true. The
// two middle rows carry identical settings under different labels.
const FormatPresets kWMAPresets = {
    {{"AudioCodec", "wmav2"}},
    {},
    {
        {"For Media Player Best Quality", 0, 0,
         {{"AudioChannels", "2"}, {"AudioSampleRate", "48000"}, {"AudioBitRate", "192000"}}},
        {"For Media Player Economy Quality", 0, 0,
         {{"AudioChannels", "2"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "96000"}}},
        {"For Pocket PCs/PDAs Normal Quality", 0, 0,
         {{"AudioChannels", "2"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        {"For PC Normal Quality", 0, 0,
         {{"AudioChannels", "2"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "128000"}}},
        {"WMA Losslesss Audio", 0, 0,
         {{"AudioChannels", "2"}, {"AudioSampleRate", "48000"}}, true},
    }};

// Quality goes in as an aq= string in ExtOptions rather than as a bit rate: 4.97 in the first four
// rows and 8.05 in the last. No row here sets AudioChannels or AudioBitRate.
const FormatPresets kOGGPresets = {
    {{"AudioCodec", "libvorbis"}},
    {},
    {
        {"Telephone Quality - Ogg Vorbis: Quality - 4.97; 11025 Hz, Mono", 0, 0,
         {{"AudioSampleRate", "11025"}, {"ExtOptions", "aq=4.97"}}},
        {"AM Radio Quality - Ogg Vorbis: Quality - 4.97; 22050 Hz, Mono", 0, 0,
         {{"AudioSampleRate", "22050"}, {"ExtOptions", "aq=4.97"}}},
        {"FM Radio Quality - Ogg Vorbis: Quality - 4.97; 22050 Hz, Stereo", 0, 0,
         {{"AudioSampleRate", "22050"}, {"ExtOptions", "aq=4.97"}}},
        {"CD Quality - Ogg Vorbis: Quality - 4.97; 44100 Hz, Stereo", 0, 0,
         {{"AudioSampleRate", "44100"}, {"ExtOptions", "aq=4.97"}}},
        {"HiFi Quality - Ogg Vorbis: Quality - 8.05; 48000 Hz, Stereo", 0, 0,
         {{"AudioSampleRate", "48000"}, {"ExtOptions", "aq=8.05"}}},
    }};

// Bit rate rises down the rows from 96000 to 256000. The first two rows are mono (AudioChannels
// 1), and the last two share a bit rate and differ only in sample rate.
const FormatPresets kAACPresets = {
    {{"AudioCodec", "libfaac"}},
    {},
    {
        {"For Mobiles - MPEG2/4 LC: 16000 Hz, Mono, 96 kbps", 0, 0,
         {{"AudioChannels", "1"}, {"AudioSampleRate", "16000"}, {"AudioBitRate", "96000"}}},
        {"AM Quality - MPEG2/4 LC: 22500 Hz, Mono, 112 kbps", 0, 0,
         {{"AudioChannels", "1"}, {"AudioSampleRate", "22500"}, {"AudioBitRate", "112000"}}},
        {"FM Quality - MPEG2/4 LC: 22500 Hz, Stereo, 224 kbps", 0, 0,
         {{"AudioChannels", "2"}, {"AudioSampleRate", "22500"}, {"AudioBitRate", "224000"}}},
        {"CD Quality - MPEG2/4 LC: 44100 Hz, Stereo, 256 kbps", 0, 0,
         {{"AudioChannels", "2"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "256000"}}},
        {"HiFi Quality - MPEG2/4 LC: 48000 Hz, Stereo, 256 kbps", 0, 0,
         {{"AudioChannels", "2"}, {"AudioSampleRate", "48000"}, {"AudioBitRate", "256000"}}},
    }};

// Both leading lists are empty, and the rows differ in kind. The first two set channels, rate and
// bit rate without naming a codec. The ALAC row sets only AudioCodec and leaves rate and channels
// unset.
const FormatPresets kM4APresets = {
    {},
    {},
    {
        {"Normal Quality - MPEG2/4 LC: 44100 Hz, Stereo, 96 kbps", 0, 0,
         {{"AudioChannels", "2"}, {"AudioSampleRate", "44100"}, {"AudioBitRate", "96000"}}},
        {"Best Quality - MPEG2/4 LC: 48000 Hz, Stereo, 256 kbps", 0, 0,
         {{"AudioChannels", "2"}, {"AudioSampleRate", "44800"}, {"AudioBitRate", "256000"}}},
        {"Apple Lossless (ALAC): the source's sample rate and channels", 0, 0,
         {{"AudioCodec", "alac"}}},
    }};

// The nine rows pass compression_level 0 through 8 in ExtOptions and set nothing else, so they
// differ only in compression level. The catalogue's FLAC entry gives Rows 9 to match.
const FormatPresets kFLACPresets = {
    {{"AudioCodec", "flac"}},
    {},
    {
        {"Compression Level 0", 0, 0,
         {{"ExtOptions", "compression_level=0"}}},
        {"Compression Level 1", 0, 0,
         {{"ExtOptions", "compression_level=1"}}},
        {"Compression Level 2", 0, 0,
         {{"ExtOptions", "compression_level=2"}}},
        {"Compression Level 3", 0, 0,
         {{"ExtOptions", "compression_level=3"}}},
        {"Compression Level 4", 0, 0,
         {{"ExtOptions", "compression_level=4"}}},
        {"Compression Level 5 (Default)", 0, 0,
         {{"ExtOptions", "compression_level=5"}}},
        {"Compression Level 6", 0, 0,
         {{"ExtOptions", "compression_level=6"}}},
        {"Compression Level 7", 0, 0,
         {{"ExtOptions", "compression_level=7"}}},
        {"Compression Level 8", 0, 0,
         {{"ExtOptions", "compression_level=8"}}},
    }};

// Neither leading list nor any row names a codec. All three rows use 22050 Hz, stepping from mono
// at 96000 to stereo at 128000.
const FormatPresets kMP2Presets = {
    {},
    {},
    {
        {"For Mobiles - MPEG layer-2: 22050 Hz, Mono, 96 kbps", 0, 0,
         {{"AudioChannels", "1"}, {"AudioSampleRate", "22050"}, {"AudioBitRate", "96000"}}},
        {"AM Quality - MPEG layer-2: 22050 Hz, Mono, 112 kbps", 0, 0,
         {{"AudioChannels", "1"}, {"AudioSampleRate", "22050"}, {"AudioBitRate", "112000"}}},
        {"FM Quality - MPEG layer-2: 22050 Hz, Stereo, 128 kbps", 0, 0,
         {{"AudioChannels", "2"}, {"AudioSampleRate", "22050"}, {"AudioBitRate", "128000"}}},
    }};

// Each row sets only a bit rate. In the trailing group the fourth value is 2 in the three stereo
// rows and 6 in the surround row, matching the labels' channel counts, and the bool before it is
// false in each.
const FormatPresets kOPUSPresets = {
    {{"AudioCodec", "libopus"}},
    {},
    {
        {"Speech and podcasts - Opus: 64 kbps, Stereo", 0, 0,
         {{"AudioBitRate", "64000"}}, false, {0, 0, 0, 2}},
        {"Music - Opus: 128 kbps, Stereo (transparent for most listeners)", 0, 0,
         {{"AudioBitRate", "128000"}}, false, {0, 0, 0, 2}},
        {"Music, archive - Opus: 192 kbps, Stereo", 0, 0,
         {{"AudioBitRate", "192000"}}, false, {0, 0, 0, 2}},
        {"Surround - Opus: 256 kbps, up to 5.1", 0, 0,
         {{"AudioBitRate", "256000"}}, false, {0, 0, 0, 6}},
    }};
// clang-format on

}  // namespace mw::presets
