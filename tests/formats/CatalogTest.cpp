/*
 * Checks the output-format catalogue against the tables it must agree with. Each format's edition
 * key must be unique, and looking the format up by class and index must return the same entry. Its
 * preset table must have as many rows as it declares, and default UserSettings must hold a preset
 * index equal to its default row. Further tests pass every preset value through SetOutputField and
 * map the stored class and per-class indices to an extension. They also make KeepEnabledFormats
 * move a choice onto formats an EditionConfig switches on, and pin labels and the x264 option
 * texts character for character.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/EditionConfig.h"
#include "core/UserSettings.h"
#include "engine/options/OutputFields.h"
#include "formats/FormatCatalog.h"
#include "formats/PresetCatalog.h"

namespace mw {
namespace {

// Walks OutputFormats() once so every per-format check runs on each entry. Afterwards the count
// per class is compared with the key arrays, and the device keys also in order.
TEST(Catalog, FormatsMatchTheEditionKeysSettingsAndPresetTables) {
    const UserSettings defaults;
    std::set<std::string_view> keys;
    int total = 0;
    for (const OutputFormat& format : OutputFormats()) {
        // set::insert sets .second to false when the key is already present, so a duplicated
        // edition key fails here and prints the key.
        EXPECT_TRUE(keys.insert(format.EditionKey).second) << format.EditionKey;
        // Addresses are compared, not contents: the lookup must return the catalogue's own entry,
        // so Class and Index together pick out exactly that format.
        EXPECT_EQ(FindOutputFormat(format.Class, format.Index), &format);
        EXPECT_EQ(PresetsOf(format).Rows.size(), static_cast<std::size_t>(format.Rows))
            << format.Name;
        // ASSERT stops the test on a missing settings key, because the next line dereferences the
        // pointer PresetIndex returns.
        ASSERT_NE(defaults.PresetIndex(format.SettingsKey), nullptr) << format.SettingsKey;
        EXPECT_EQ(*defaults.PresetIndex(format.SettingsKey), format.DefaultRow) << format.Name;
        if (format.Class == FormatClass::Device) {
            // This agrees with the selection test below, where device indices 3 and 7 both give
            // .mp4.
            EXPECT_EQ(format.Extension, ".mp4");
        }
        total += format.Rows;
    }
    EXPECT_EQ(total, 243);  // the 177 rows of the first catalogue and 66 for today's players
    EXPECT_EQ(OutputFormatsOf(FormatClass::Video).size(), kVideoFormatKeys.size());
    EXPECT_EQ(OutputFormatsOf(FormatClass::Device).size(), kDeviceFormatKeys.size());
    EXPECT_EQ(OutputFormatsOf(FormatClass::Audio).size(), kAudioFormatKeys.size());
    for (std::size_t i = 0; i < kDeviceFormatKeys.size(); ++i) {
        EXPECT_EQ(OutputFormatsOf(FormatClass::Device)[i].EditionKey, kDeviceFormatKeys[i]);
    }
    // Both "ipod" here and "IPOD" in the label test find a format, so, for these keys, lookup by
    // key ignores case. An unknown key gives nullptr instead of failing.
    EXPECT_EQ(FindOutputFormat("ipod")->Name, "iPod");
    EXPECT_EQ(FindOutputFormat("3gp")->Extension, ".3gp");
    EXPECT_EQ(FindOutputFormat("nothing"), nullptr);
    EXPECT_EQ(FindOutputFormat("webm")->Extension, ".webm");
    // Audio index 8 is the last audio format: index 9 is past the end and yields nullptr, not an
    // out-of-range entry.
    EXPECT_EQ(FindOutputFormat(FormatClass::Audio, 8)->EditionKey, "OPUS");
    EXPECT_EQ(FindOutputFormat(FormatClass::Audio, 9), nullptr);
}

// The names of the fields are checked as the tables compile; their values are checked here,
// since a value the record cannot take would be dropped where a preset is applied.
TEST(Catalog, EveryPresetValueFitsItsField) {
    // Gathers the three places a preset value can sit: values for the whole format, values added
    // to every row, and each row's own values, so no table escapes the check.
    for (const OutputFormat& format : OutputFormats()) {
        const FormatPresets& presets = PresetsOf(format);
        std::vector<PresetValue> values = presets.FormatWide;
        values.insert(values.end(), presets.EveryRow.begin(), presets.EveryRow.end());
        for (const PresetRow& row : presets.Rows) {
            values.insert(values.end(), row.Values.begin(), row.Values.end());
        }
        for (const PresetValue& value : values) {
            // A fresh TOutputOptions for each value keeps one value's effect from hiding another's
            // failure; the message names the format, field, value and error.
            TOutputOptions options;
            std::string error;
            EXPECT_TRUE(SetOutputField(options, value.Field.Name, value.Value, error))
                << format.Name << " " << value.Field.Name << "=" << value.Value << ": " << error;
        }
    }
}

// Each case sets the class and all three per-class indices, but only the index of the selected
// class counts: {1, 0, 3, 0} picks device index 3 and gives .mp4.
TEST(Catalog, OutputExtensionOfTheSelection) {
    UserSettings settings;
    struct Case {
        int Class, Video, Device, Audio;
        const char* Extension;
    };
    // The last three cases fall outside the tables: video index 11, device index 10, and class 3,
    // which has no formats. Each gives an empty extension instead of failing.
    const Case cases[] = {
        {0, 4, 0, 0, ".mpg"},   {1, 0, 3, 0, ".mp4"}, {2, 0, 0, 6, ".flac"}, {0, 9, 0, 0, ".mkv"},
        {0, 10, 0, 0, ".webm"}, {1, 0, 7, 0, ".mp4"}, {2, 0, 0, 8, ".opus"}, {0, 11, 0, 0, ""},
        {1, 0, 10, 0, ""},      {3, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        settings.OutputFormatClass = static_cast<std::uint8_t>(c.Class);
        settings.OutputVideoFormat = static_cast<std::uint8_t>(c.Video);
        settings.OutputDeviceFormat = static_cast<std::uint8_t>(c.Device);
        settings.OutputAudioFormat = static_cast<std::uint8_t>(c.Audio);
        EXPECT_EQ(OutputExtension(settings), c.Extension) << c.Class << " " << c.Video;
    }
}

// A stored choice the edition switched off never reaches a conversion: the class's first
// offered format takes its place, and a class the edition offers nothing of gives way.
TEST(Catalog, TheChoiceKeepsToFormatsTheEditionOffers) {
    struct Case {
        const char* Offered;  // edition keys switched on
        int Class, Video, Device, Audio;
        int WantClass, WantVideo, WantDevice, WantAudio;
    };
    // Trace of the third case: with only WMV and OGG on, video moves to WMV's index 6 and audio to
    // OGG's index 3. The class stays video because video is offered, and the device index 2 stays
    // because no device format is on.
    const Case cases[] = {
        {"AVI MP4 MP3", 0, 1, 0, 1, 0, 1, 0, 1},  // offered: kept
        {"MP4 FLV MP3", 0, 0, 0, 1, 0, 1, 0, 1},  // AVI off: MP4
        {"WMV OGG", 0, 0, 2, 0, 0, 6, 2, 3},      // no device offered: index kept
        {"IPOD PSP", 0, 0, 4, 0, 1, 0, 0, 0},     // no video: the device class
        {"MP3 FLAC", 1, 3, 3, 0, 2, 3, 3, 1},     // only audio
        {"", 2, 0, 0, 5, 2, 0, 0, 5},             // nothing offered: nothing changes
    };
    for (const Case& c : cases) {
        EditionConfig edition;
        // All flags are cleared first, whatever EditionConfig starts with, so only the keys named
        // in Offered count.
        edition.VideoFormats.fill(false);
        edition.DeviceFormats.fill(false);
        edition.AudioFormats.fill(false);
        std::string offered = c.Offered;
        // Splits Offered on single spaces. After the last word find returns npos, which min clamps
        // to the size; at = end + 1 then passes the size and ends the loop. An empty Offered skips
        // the loop and leaves every flag off.
        for (std::size_t at = 0; at < offered.size();) {
            const std::size_t end = std::min(offered.find(' ', at), offered.size());
            const OutputFormat* format = FindOutputFormat(offered.substr(at, end - at));
            ASSERT_NE(format, nullptr) << offered;
            // A format's Index is its slot in its class's flag array.
            const auto slot = static_cast<std::size_t>(format->Index);
            // The reference picks the flag array of the format's class; any class other than video
            // or device goes to the audio array.
            bool& flag = format->Class == FormatClass::Video    ? edition.VideoFormats[slot]
                         : format->Class == FormatClass::Device ? edition.DeviceFormats[slot]
                                                                : edition.AudioFormats[slot];
            flag = true;
            at = end + 1;
        }
        UserSettings settings;
        settings.OutputFormatClass = static_cast<std::uint8_t>(c.Class);
        settings.OutputVideoFormat = static_cast<std::uint8_t>(c.Video);
        settings.OutputDeviceFormat = static_cast<std::uint8_t>(c.Device);
        settings.OutputAudioFormat = static_cast<std::uint8_t>(c.Audio);
        KeepEnabledFormats(settings, edition);
        EXPECT_EQ(settings.OutputFormatClass, c.WantClass) << c.Offered;
        EXPECT_EQ(settings.OutputVideoFormat, c.WantVideo) << c.Offered;
        EXPECT_EQ(settings.OutputDeviceFormat, c.WantDevice) << c.Offered;
        EXPECT_EQ(settings.OutputAudioFormat, c.WantAudio) << c.Offered;
        // With nothing offered no format can pass FormatEnabled, so the check below is skipped.
        // The lines above have already shown that the settings stay unchanged.
        if (std::string(c.Offered).empty()) {
            continue;
        }
        // SelectedFormat resolves the class and its index to a catalogue entry, which after
        // KeepEnabledFormats must be one the edition switches on.
        const OutputFormat* chosen = SelectedFormat(settings);
        ASSERT_NE(chosen, nullptr);
        EXPECT_TRUE(FormatEnabled(edition, *chosen)) << c.Offered;
    }
}

TEST(Catalog, LabelsAreKeptExactly) {
    // Dereferences the lookup and indexes Rows unchecked, so every key and row used below must
    // exist.
    const auto label = [](const char* key, int row) {
        return std::string(
            PresetsOf(*FindOutputFormat(key)).Rows[static_cast<std::size_t>(row)].Label);
    };
    // Expected strings keep every character of the stored labels, doubled and trailing spaces
    // included.
    EXPECT_EQ(label("WMA", 4), "WMA Losslesss Audio");
    EXPECT_EQ(label("WAV", 2), "FM Radio Quality - PCM: 22050 Hz, Stereo, 24 bits");
    EXPECT_EQ(label("AVI", 21), "Nintendo Wii Clip");
    EXPECT_EQ(label("IPOD", 1),
              "iPod Touch High Quality (H264, 30 fps, 480x320, 2500 kbps; AAC - 160 kbps) ");
    EXPECT_EQ(label("IPOD", 3),
              "iPod Touch Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps) ");
    EXPECT_EQ(label("RM", 3), "RM - Low Quality  - (256 kbps, Original)");
    // The x264 option texts are pinned by their endings and by their newline counts, 18 and 22, so
    // a line added or lost anywhere changes the count. The first ends in CR LF, and the second has
    // no line break after its last option.
    EXPECT_TRUE(kX264Options1.ends_with("i_qfactor=0.71\r\n"));
    EXPECT_TRUE(kX264Options2.ends_with("level=21"));
    EXPECT_EQ(std::count(kX264Options1.begin(), kX264Options1.end(), '\n'), 18);
    EXPECT_EQ(std::count(kX264Options2.begin(), kX264Options2.end(), '\n'), 22);
}

}  // namespace
}  // namespace mw
