/*
 * Loads and saves UserSettings as key-value pairs of one Ini section. A table of member pointers
 * ties each preset key to its field, so reading, writing and PresetIndex share one list. Defaults
 * come from the struct's initializers plus AssignDefaultSettings. LoadSettings reads each key with
 * the current value as its fallback, and SaveSettings writes every key in a fixed order.
 * Byte-sized fields are read as integers and cut to their low byte.
 */
#include "UserSettings.h"

#include <algorithm>
#include <array>
#include <vector>

#include "EditionConfig.h"
#include "Ini.h"
#include "UtilFuncs.h"

namespace mw {

namespace {

using PresetMember = std::int32_t UserSettings::*;

// Pairs a key with a pointer to the int32 member it stores, so one loop can read, write or look up
// any preset.
struct PresetKey {
    std::string_view Key;
    PresetMember Member;
};

// This order is the order SaveSettings writes the presets and PresetIndexKeys reports them; the
// size must equal the entry count, since a shorter list would leave entries with empty keys and
// null member pointers.
constexpr std::array<PresetKey, 30> kPresetKeys = {{
    {"OutputWAVPreset", &UserSettings::OutputWAVPreset},
    {"OutputMP3Preset", &UserSettings::OutputMP3Preset},
    {"OutputWMAPreset", &UserSettings::OutputWMAPreset},
    {"OutputOGGPreset", &UserSettings::OutputOGGPreset},
    {"OutputM4APreset", &UserSettings::OutputM4APreset},
    {"OutputAACPreset", &UserSettings::OutputAACPreset},
    {"OutputFLACPreset", &UserSettings::OutputFLACPreset},
    {"OutputMP2Preset", &UserSettings::OutputMP2Preset},
    {"OutputAVIPreset", &UserSettings::OutputAVIPreset},
    {"OutputMP4Preset", &UserSettings::OutputMP4Preset},
    {"OutputFLVPreset", &UserSettings::OutputFLVPreset},
    {"OutputSWFPreset", &UserSettings::OutputSWFPreset},
    {"OutputMPEGPreset", &UserSettings::OutputMPEGPreset},
    {"OutputRMPreset", &UserSettings::OutputRMPreset},
    {"OutputWMVPreset", &UserSettings::OutputWMVPreset},
    {"OutputMOVPreset", &UserSettings::OutputMOVPreset},
    {"Output3GPPreset", &UserSettings::Output3GPPreset},
    {"OutputiPodPreset", &UserSettings::OutputiPodPreset},
    {"OutputiPhonePreset", &UserSettings::OutputiPhonePreset},
    {"OutputAppleTVPreset", &UserSettings::OutputAppleTVPreset},
    {"OutputPSPPreset", &UserSettings::OutputPSPPreset},
    {"OutputBlackBerryPreset", &UserSettings::OutputBlackBerryPreset},
    {"OutputMobilePhonePreset", &UserSettings::OutputMobilePhonePreset},
    {"OutputiPadPreset", &UserSettings::OutputiPadPreset},
    {"OutputMKVPreset", &UserSettings::OutputMKVPreset},
    {"OutputWEBMPreset", &UserSettings::OutputWEBMPreset},
    {"OutputAndroidPreset", &UserSettings::OutputAndroidPreset},
    {"OutputTVPreset", &UserSettings::OutputTVPreset},
    {"OutputConsolePreset", &UserSettings::OutputConsolePreset},
    {"OutputOPUSPreset", &UserSettings::OutputOPUSPreset},
}};

// Built at compile time from kPresetKeys, so the name list always follows the table's order.
constexpr std::array<std::string_view, 30> kPresetKeyNames = [] {
    std::array<std::string_view, 30> names{};
    for (std::size_t i = 0; i < kPresetKeys.size(); ++i) {
        names[i] = kPresetKeys[i].Key;
    }
    return names;
}();

// Index i of PreferYouTube is stored under key i; the eighth key is "PreferYouTube18", so
// PreferYouTube[7] is read and written under that name.
constexpr std::array<std::string_view, 8> kPreferYouTubeKeys = {
    "PreferYouTube1", "PreferYouTube2", "PreferYouTube3", "PreferYouTube4",
    "PreferYouTube5", "PreferYouTube6", "PreferYouTube7", "PreferYouTube18"};

// Keeps the low 8 bits: 257 gives 1 and -1 gives 255, so out-of-range file values wrap rather than
// fail.
std::uint8_t LowByte(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

// A linear search without regard to ASCII case, so "outputmp3preset" finds OutputMP3Preset; the
// pointer addresses this object's member and lives as long as the object.
std::int32_t* UserSettings::PresetIndex(std::string_view key) {
    for (const PresetKey& entry : kPresetKeys) {
        if (SameText(entry.Key, key)) {
            return &(this->*entry.Member);
        }
    }
    return nullptr;
}

const std::int32_t* UserSettings::PresetIndex(std::string_view key) const {
    // Casting away const only reuses the search; the result goes back as a pointer to const.
    return const_cast<UserSettings*>(this)->PresetIndex(key);
}

std::span<const std::string_view> PresetIndexKeys() {
    return kPresetKeyNames;
}

std::span<const std::string_view> PreferYouTubeKeys() {
    return kPreferYouTubeKeys;
}

void AssignDefaultSettings(UserSettings& settings, const EditionConfig& edition,
                           std::string_view personalFolder) {
    // Assigning a fresh value-initialized record first gives every field its member default,
    // including the preset indices and the PreferYouTube order, before the folders and formats are
    // set.
    settings = UserSettings{};
    settings.LastOpenDir = std::string(personalFolder);
    settings.OutputFileDir = std::string(personalFolder);
    settings.OutputURLDir = std::string(personalFolder);
    settings.OutputFormatClass = edition.DefaultClass;
    settings.OutputAudioFormat = edition.DefaultAudio;
    settings.OutputVideoFormat = edition.DefaultVideo;
    settings.OutputDeviceFormat = edition.DefaultDevice;
}

bool LoadSettings(UserSettings& settings, const std::string& path) {
    // A missing file is written from the values already in the record, so a first run leaves a
    // file holding the defaults.
    if (!PathExists(path)) {
        SaveSettings(settings, path);
        return false;
    }
    const Ini ini(path);
    const std::string_view s = kSettingsSection;
    // Each read passes the current value as fallback, so absent keys keep what the caller assigned
    // beforehand.
    settings.LastOpenDir = ini.ReadString(s, "LastOpenDir", settings.LastOpenDir);
    settings.OutputFileDir = ini.ReadString(s, "OutputFileDir", settings.OutputFileDir);
    settings.OutputURLDir = ini.ReadString(s, "OutputURLDir", settings.OutputURLDir);
    settings.OutputFormatClass =
        LowByte(ini.ReadInteger(s, "OutputFormatClass", settings.OutputFormatClass));
    settings.OutputAudioFormat =
        LowByte(ini.ReadInteger(s, "OutputAudioFormat", settings.OutputAudioFormat));
    settings.OutputVideoFormat =
        LowByte(ini.ReadInteger(s, "OutputVideoFormat", settings.OutputVideoFormat));
    settings.OutputDeviceFormat =
        LowByte(ini.ReadInteger(s, "OutputDeviceFormat", settings.OutputDeviceFormat));
    // Preset indices are taken as read, with no byte masking and no range check.
    for (const PresetKey& entry : kPresetKeys) {
        std::int32_t& index = settings.*entry.Member;
        index = ini.ReadInteger(s, entry.Key, index);
    }
    settings.AlwaysEncode = ini.ReadBool(s, "AlwaysEncode", settings.AlwaysEncode);
    // Negative sizes become 0, which means no target size: -5 gives 0.
    settings.TargetSizeMB = std::max(ini.ReadInteger(s, "TargetSizeMB", settings.TargetSizeMB), 0);
    settings.PlayASoundWhenFinished =
        ini.ReadBool(s, "PlayASoundWhenFinished", settings.PlayASoundWhenFinished);
    settings.ShutDownWhenFinished =
        ini.ReadBool(s, "ShutDownWhenFinished", settings.ShutDownWhenFinished);
    settings.OpenOutputFolderWhenFinished =
        ini.ReadBool(s, "OpenOutputFolderWhenFinished", settings.OpenOutputFolderWhenFinished);
    settings.PreferYouTubeQuality =
        ini.ReadBool(s, "PreferYouTubeQuality", settings.PreferYouTubeQuality);
    for (std::size_t i = 0; i < kPreferYouTubeKeys.size(); ++i) {
        settings.PreferYouTube[i] =
            LowByte(ini.ReadInteger(s, kPreferYouTubeKeys[i], settings.PreferYouTube[i]));
    }
    // LastMode keeps whatever low byte the file gives.
    settings.LastMode = LowByte(ini.ReadInteger(s, "LastMode", settings.LastMode));
    return true;
}

void SaveSettings(const UserSettings& settings, const std::string& path) {
    // The uint8_t fields go through std::to_string as promoted ints, so they are written as digits
    // such as "7", not as characters.
    std::vector<IniEntry> entries = {
        {"LastOpenDir", settings.LastOpenDir},
        {"OutputFileDir", settings.OutputFileDir},
        {"OutputURLDir", settings.OutputURLDir},
        {"OutputFormatClass", std::to_string(settings.OutputFormatClass)},
        {"OutputAudioFormat", std::to_string(settings.OutputAudioFormat)},
        {"OutputVideoFormat", std::to_string(settings.OutputVideoFormat)},
        {"OutputDeviceFormat", std::to_string(settings.OutputDeviceFormat)},
    };
    for (const PresetKey& entry : kPresetKeys) {
        entries.push_back({entry.Key, std::to_string(settings.*entry.Member)});
    }
    entries.push_back({"AlwaysEncode", IniBoolText(settings.AlwaysEncode)});
    entries.push_back({"TargetSizeMB", std::to_string(settings.TargetSizeMB)});
    entries.push_back({"PlayASoundWhenFinished", IniBoolText(settings.PlayASoundWhenFinished)});
    entries.push_back({"ShutDownWhenFinished", IniBoolText(settings.ShutDownWhenFinished)});
    entries.push_back(
        {"OpenOutputFolderWhenFinished", IniBoolText(settings.OpenOutputFolderWhenFinished)});
    entries.push_back({"PreferYouTubeQuality", IniBoolText(settings.PreferYouTubeQuality)});
    for (std::size_t i = 0; i < kPreferYouTubeKeys.size(); ++i) {
        entries.push_back({kPreferYouTubeKeys[i], std::to_string(settings.PreferYouTube[i])});
    }
    entries.push_back({"LastMode", std::to_string(settings.LastMode)});
    // All keys are written in one call, in the order built here: folders, format bytes, the
    // presets, flags and size, the quality order, then LastMode.
    Ini(path).WriteStrings(kSettingsSection, entries);
}

}  // namespace mw
