/*
 * Reads the edition file's SYSTEM section into an EditionConfig, filling in defaults for missing
 * keys. Format flags keep their newer keys off for one-format editions. Default indexes are cut to
 * bytes. Paths to the edition file and its image folder are built from the program directory.
 */
#include "EditionConfig.h"

#include "Ini.h"
#include "UtilFuncs.h"

namespace mw {

namespace {

// A key the file leaves out is off, but for the formats added after the first editions: an
// edition offering several formats of the class offers them too unless it says 0, while a
// one-format edition stays one.
template <std::size_t N>
void ReadFlags(const Ini& ini, const std::array<std::string_view, N>& keys, std::size_t first,
               std::array<bool, N>& flags) {
    // Counts how many of the first-era keys are on, to choose the default for the keys added
    // later.
    std::size_t offered = 0;
    for (std::size_t i = 0; i < first; ++i) {
        flags[i] = ini.ReadBool(kEditionSection, keys[i], false);
        offered += flags[i] ? 1 : 0;
    }
    for (std::size_t i = first; i < N; ++i) {
        // With AVI and MP4 on, MKV and WEBM default to on; with only AVI on they default to off.
        // An explicit value always wins.
        flags[i] = ini.ReadBool(kEditionSection, keys[i], offered > 1);
    }
}

std::uint8_t LowByte(int value) {
    // Keeps the low eight bits: 300 becomes 44, and -1 becomes 255.
    return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

int EditionConfig::SkinNumber() const {
    const std::optional<int> number = ParseIniInteger(Skin);
    if (!number) {
        // The message carries the text as written.
        throw ConvertError("'" + Skin + "' is not a valid integer value");
    }
    return *number;
}

EditionConfig LoadEditionConfig(const std::string& path) {
    const Ini ini(path);
    const std::string_view s = kEditionSection;
    EditionConfig config;
    config.Name = ini.ReadString(s, "Name", "");
    config.Version = ini.ReadString(s, "Version", "");
    config.Copyright = ini.ReadString(s, "Copyright", "");
    config.Download = ini.ReadBool(s, "Download", true);
    config.Res = ini.ReadString(s, "Res", "");
    ReadFlags(ini, kVideoFormatKeys, kFirstVideoFormats, config.VideoFormats);
    ReadFlags(ini, kDeviceFormatKeys, kFirstDeviceFormats, config.DeviceFormats);
    ReadFlags(ini, kAudioFormatKeys, kFirstAudioFormats, config.AudioFormats);
    const int defaultClass = ini.ReadInteger(s, "DefaultClass", 0);
    // A class outside 0 to 2 falls back to 0.
    config.DefaultClass = (defaultClass >= 0 && defaultClass <= 2) ? LowByte(defaultClass) : 0;
    config.DefaultVideo = LowByte(ini.ReadInteger(s, "DefaultVideo", 0));
    config.DefaultDevice = LowByte(ini.ReadInteger(s, "DefaultDevice", 0));
    config.DefaultAudio = LowByte(ini.ReadInteger(s, "DefaultAudio", 0));
    config.Skin = ini.ReadString(s, "Skin", "0");
    config.DVD = ini.ReadBool(s, "DVD", true);
    config.Merge = ini.ReadBool(s, "Merge", false);
    return config;
}

std::string EditionFilePath() {
    return ProgramDir() + std::string(kEditionFileName);
}

std::string ImageFolder(const EditionConfig& edition) {
    // Res "2" gives ProgramDir() + "sounds/res2/"; an empty Res gives "sounds/res/".
    return ProgramDir() + "sounds/res" + edition.Res + "/";
}

}  // namespace mw
