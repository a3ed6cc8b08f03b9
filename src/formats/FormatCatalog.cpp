/*
 * Holds a fixed list of 30 output formats: video first (11), then device (10), then audio (9),
 * with each entry's Index equal to its position within its class. The lookup functions slice that
 * list by class, pick an entry by index or search it by edition key. The user settings keep the
 * chosen class as a byte, one format index per class, and a preset index per format reached
 * through the entry's SettingsKey. SelectOutputFormat writes those fields and SelectedFormat reads
 * them back. KeepEnabledFormats rewrites them so they point at formats that the edition's
 * per-class flag arrays switch on.
 */
#include "FormatCatalog.h"

#include <algorithm>
#include <array>

#include "core/EditionConfig.h"
#include "core/UserSettings.h"
#include "core/UtilFuncs.h"

namespace mw {

namespace {

using enum FormatClass;

// clang-format off
constexpr std::array<OutputFormat, 30> kFormats = {{
    {Video, 0, "AVI", "AVI", "ButtonFormatAVI", "ImageComboBoxAVIPresets", "OutputAVIPreset", ".avi", 29, 3},
    {Video, 1, "MP4", "MP4", "ButtonFormatMP4", "ImageComboBoxMP4Presets", "OutputMP4Preset", ".mp4", 27, 19},
    {Video, 2, "FLV", "FLV", "ButtonFormatFLV", "ImageComboBoxFLVPresets", "OutputFLVPreset", ".flv", 5, 1},
    {Video, 3, "SWF", "SWF", "ButtonFormatSWF", "ImageComboBoxSWFPresets", "OutputSWFPreset", ".swf", 5, 1},
    {Video, 4, "MPEG", "MPEG", "ButtonFormatMPEG", "ImageComboBoxMPEGPresets", "OutputMPEGPreset", ".mpg", 14, 5},
    {Video, 5, "RM", "RM", "ButtonFormatRM", "ImageComboBoxRMPresets", "OutputRMPreset", ".rm", 5, 1},
    {Video, 6, "WMV", "WMV", "ButtonFormatWMV", "ImageComboBoxWMVPresets", "OutputWMVPreset", ".wmv", 18, 16},
    {Video, 7, "MOV", "MOV", "ButtonFormatMOV", "ImageComboBoxMOVPresets", "OutputMOVPreset", ".mov", 17, 7},
    {Video, 8, "3GP", "3GP", "ButtonFormat3GP", "ImageComboBox3GPPresets", "Output3GPPreset", ".3gp", 5, 2},
    {Video, 9, "MKV", "MKV", "ButtonFormatMKV", "ImageComboBoxMKVPresets", "OutputMKVPreset", ".mkv", 7, 0},
    {Video, 10, "WEBM", "WebM", "ButtonFormatWEBM", "ImageComboBoxWEBMPresets", "OutputWEBMPreset", ".webm", 5, 0},
    {Device, 0, "IPOD", "iPod", "ButtonFormatiPod", "ImageComboBoxiPodPresets", "OutputiPodPreset", ".mp4", 10, 5},
    {Device, 1, "IPHONE", "iPhone", "ButtonFormatiPhone", "ImageComboBoxiPhonePresets", "OutputiPhonePreset", ".mp4", 9, 1},
    {Device, 2, "APPLETV", "Apple TV", "ButtonFormatAppleTV", "ImageComboBoxAppleTVPresets", "OutputAppleTVPreset", ".mp4", 11, 1},
    {Device, 3, "PSP", "PSP", "ButtonFormatPSP", "ImageComboBoxPSPPresets", "OutputPSPPreset", ".mp4", 3, 1},
    {Device, 4, "BLACKBERRY", "BlackBerry", "ButtonFormatBlackBerry", "ImageComboBoxBlackBerryPresets", "OutputBlackBerryPreset", ".mp4", 3, 1},
    {Device, 5, "MOBILEPHONE", "mobile phone", "ButtonFormatMobilePhone", "ImageComboBoxMobilePhonePresets", "OutputMobilePhonePreset", ".mp4", 4, 1},
    {Device, 6, "IPAD", "iPad", "ButtonFormatiPad", "ImageComboBoxiPadPresets", "OutputiPadPreset", ".mp4", 9, 0},
    {Device, 7, "ANDROID", "Android", "ButtonFormatAndroid", "ImageComboBoxAndroidPresets", "OutputAndroidPreset", ".mp4", 5, 0},
    {Device, 8, "TV", "TV", "ButtonFormatTV", "ImageComboBoxTVPresets", "OutputTVPreset", ".mp4", 4, 0},
    {Device, 9, "CONSOLE", "Console", "ButtonFormatConsole", "ImageComboBoxConsolePresets", "OutputConsolePreset", ".mp4", 5, 0},
    {Audio, 0, "WAV", "WAV", "ButtonFormatWAV", "ImageComboBoxWAVPresets", "OutputWAVPreset", ".wav", 5, 3},
    {Audio, 1, "MP3", "MP3", "ButtonFormatMP3", "ImageComboBoxMP3Presets", "OutputMP3Preset", ".mp3", 4, 2},
    {Audio, 2, "WMA", "WMA", "ButtonFormatWMA", "ImageComboBoxWMAPresets", "OutputWMAPreset", ".wma", 5, 1},
    {Audio, 3, "OGG", "OGG", "ButtonFormatOGG", "ImageComboBoxOGGPresets", "OutputOGGPreset", ".ogg", 5, 3},
    {Audio, 4, "AAC", "AAC", "ButtonFormatAAC", "ImageComboBoxAACPresets", "OutputAACPreset", ".aac", 5, 3},
    {Audio, 5, "M4A", "M4A", "ButtonFormatM4A", "ImageComboBoxM4APresets", "OutputM4APreset", ".m4a", 3, 0},
    {Audio, 6, "FLAC", "FLAC", "ButtonFormatFLAC", "ImageComboBoxFLACPresets", "OutputFLACPreset", ".flac", 9, 5},
    {Audio, 7, "MP2", "MP2", "ButtonFormatMP2", "ImageComboBoxMP2Presets", "OutputMP2Preset", ".mp2", 3, 0},
    {Audio, 8, "OPUS", "Opus", "ButtonFormatOPUS", "ImageComboBoxOPUSPresets", "OutputOPUSPreset", ".opus", 4, 1},
}};
// clang-format on

}  // namespace

std::span<const OutputFormat> OutputFormats() {
    return kFormats;
}

// The offsets are fixed: video is entries 0 to 10, device 11 to 20 and audio 21 to 29. Adding or
// moving a format in kFormats needs these numbers and the array size changed with it, or a class
// slice would take in a neighbour's entries.
std::span<const OutputFormat> OutputFormatsOf(FormatClass formatClass) {
    switch (formatClass) {
        case Video:
            return std::span(kFormats).subspan(0, 11);
        case Device:
            return std::span(kFormats).subspan(11, 10);
        case Audio:
            return std::span(kFormats).subspan(21, 9);
    }
    // Reached only for a FormatClass value outside the three enumerators, and gives an empty span.
    return {};
}

// Each class slice is in Index order, so the returned entry's Index equals the argument. An index
// past the slice, such as 9 for Audio, or a negative one gives null.
const OutputFormat* FindOutputFormat(FormatClass formatClass, int index) {
    const std::span<const OutputFormat> formats = OutputFormatsOf(formatClass);
    if (index < 0 || index >= static_cast<int>(formats.size())) {
        return nullptr;
    }
    return &formats[static_cast<std::size_t>(index)];
}

// Scans all 30 entries in order. The edition keys in the table are distinct, so at most one can
// match.
const OutputFormat* FindOutputFormat(std::string_view editionKey) {
    for (const OutputFormat& format : kFormats) {
        if (SameText(format.EditionKey, editionKey)) {
            return &format;
        }
    }
    return nullptr;
}

std::string_view ClassName(FormatClass formatClass) {
    switch (formatClass) {
        case Video:
            return "Video";
        case Device:
            return "Device";
        case Audio:
            return "Audio";
    }
    return "";
}

// OutputFormatClass values 0, 1 and 2 match the FormatClass values. Any other byte gives null, and
// so does a stored index past its class, such as OutputVideoFormat 11.
const OutputFormat* SelectedFormat(const UserSettings& settings) {
    switch (settings.OutputFormatClass) {
        case 0:
            return FindOutputFormat(Video, settings.OutputVideoFormat);
        case 1:
            return FindOutputFormat(Device, settings.OutputDeviceFormat);
        case 2:
            return FindOutputFormat(Audio, settings.OutputAudioFormat);
        default:
            return nullptr;
    }
}

void SelectOutputFormat(UserSettings& settings, const OutputFormat& format, int presetIndex) {
    settings.OutputFormatClass = static_cast<std::uint8_t>(format.Class);
    // The reference picks which per-class index field to overwrite. The other two classes keep
    // their stored indices, so switching back to a class finds its last format.
    std::uint8_t& index = format.Class == Video    ? settings.OutputVideoFormat
                          : format.Class == Device ? settings.OutputDeviceFormat
                                                   : settings.OutputAudioFormat;
    index = static_cast<std::uint8_t>(format.Index);
    // When PresetIndex has no slot for the key, the class and format still change but no preset is
    // stored. presetIndex is stored as given, with no comparison against the format's Rows.
    if (std::int32_t* preset = settings.PresetIndex(format.SettingsKey)) {
        *preset = presetIndex;
    }
}

bool FormatEnabled(const EditionConfig& edition, const OutputFormat& format) {
    // The format's Index is its slot in the class's flag array, and a slot at or past the array's
    // end counts as off. For example, with eight audio flags, Opus (Index 8) is not offered.
    const auto slot = static_cast<std::size_t>(format.Index);
    switch (format.Class) {
        case Video:
            return slot < edition.VideoFormats.size() && edition.VideoFormats[slot];
        case Device:
            return slot < edition.DeviceFormats.size() && edition.DeviceFormats[slot];
        case Audio:
            return slot < edition.AudioFormats.size() && edition.AudioFormats[slot];
    }
    return false;
}

bool ClassOffered(const EditionConfig& edition, FormatClass formatClass) {
    const std::span<const OutputFormat> formats = OutputFormatsOf(formatClass);
    // An empty slice, as from an unknown class, gives false.
    return std::any_of(formats.begin(), formats.end(), [&edition](const OutputFormat& format) {
        return FormatEnabled(edition, format);
    });
}

void KeepEnabledFormats(UserSettings& settings, const EditionConfig& edition) {
    bool chosenClassOffered = false;
    const OutputFormat* firstOffered = nullptr;
    // Classes are visited in the order video, device, audio. A class with no enabled format is
    // skipped, and its stored index is left as it was.
    for (FormatClass formatClass : {Video, Device, Audio}) {
        std::uint8_t& index = formatClass == Video    ? settings.OutputVideoFormat
                              : formatClass == Device ? settings.OutputDeviceFormat
                                                      : settings.OutputAudioFormat;
        const OutputFormat* stored = FindOutputFormat(formatClass, index);
        const OutputFormat* offered = nullptr;
        for (const OutputFormat& format : OutputFormatsOf(formatClass)) {
            if (FormatEnabled(edition, format)) {
                offered = &format;
                break;
            }
        }
        if (!offered) {
            continue;
        }
        // A stored index that is out of range or names a disabled format is replaced by the
        // class's first enabled one. For example, if AVI (video 0) is off and MP4 is on, the video
        // index becomes 1.
        if (!stored || !FormatEnabled(edition, *stored)) {
            index = static_cast<std::uint8_t>(offered->Index);
        }
        // Keeps the first class that offers anything, so video takes precedence over device, and
        // device over audio.
        firstOffered = firstOffered ? firstOffered : offered;
        chosenClassOffered = chosenClassOffered ||
                             settings.OutputFormatClass == static_cast<std::uint8_t>(formatClass);
    }
    // Runs when the chosen class offers nothing or the class byte is not 0 to 2. If no class
    // offers any format, the class byte is left alone.
    if (!chosenClassOffered && firstOffered) {
        settings.OutputFormatClass = static_cast<std::uint8_t>(firstOffered->Class);
    }
}

std::string OutputExtension(const UserSettings& settings) {
    const OutputFormat* format = SelectedFormat(settings);
    // Empty whenever SelectedFormat finds no format.
    return format ? std::string(format->Extension) : std::string();
}

}  // namespace mw
