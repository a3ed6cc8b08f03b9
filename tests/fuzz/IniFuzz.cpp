// The program's INI files as a damaged or hostile disk gives them: the reader itself, the
// edition file and the user's settings file.
#include <array>
#include <string>
#include <string_view>

#include "FuzzFiles.h"
#include "core/EditionConfig.h"
#include "core/Ini.h"
#include "core/UserSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mw;
    const std::string_view text = fuzz::Bytes(data, size);
    ParseIniInteger(text);
    const std::string path = fuzz::ScratchFile("settings.ini");
    fuzz::WriteFile(path, text);

    const Ini ini(path);
    constexpr std::array<std::string_view, 3> kSections = {"SYSTEM", "System", ""};
    for (const std::string_view section : kSections) {
        ini.SectionExists(section);
        ini.ReadString(section, "Name", "default");
        ini.ReadInteger(section, "Skin", -1);
        ini.ReadBool(section, "DVD", true);
    }

    const EditionConfig edition = LoadEditionConfig(path);
    try {
        edition.SkinNumber();
    } catch (const ConvertError&) {
        // A skin that is no number is refused; that is the expected answer.
    }
    UserSettings settings;
    AssignDefaultSettings(settings, edition, "/home/user");
    LoadSettings(settings, path);
    return 0;
}
