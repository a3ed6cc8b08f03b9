/*
 * Maps each output format to its preset table and writes a chosen preset into an output record.
 * kPresetTables is indexed by a format's position in OutputFormats(), so its order must match that
 * catalogue entry for entry. ApplyPreset applies the format-wide values first. Only for a valid
 * row index does it then apply the values every row shares and then the row's own values, so a
 * later list overrides an earlier one for the same field.
 */
#include "PresetCatalog.h"

#include <array>

#include "engine/options/OutputFields.h"

namespace mw {

namespace {

// Catalogue order: video, device, audio.
const std::array<const FormatPresets*, 30> kPresetTables = {
    &presets::kAVIPresets,        &presets::kMP4Presets,         &presets::kFLVPresets,
    &presets::kSWFPresets,        &presets::kMPEGPresets,        &presets::kRMPresets,
    &presets::kWMVPresets,        &presets::kMOVPresets,         &presets::k3GPPresets,
    &presets::kMKVPresets,        &presets::kWEBMPresets,        &presets::kiPodPresets,
    &presets::kiPhonePresets,     &presets::kAppleTVPresets,     &presets::kPSPPresets,
    &presets::kBlackBerryPresets, &presets::kMobilePhonePresets, &presets::kiPadPresets,
    &presets::kAndroidPresets,    &presets::kTVPresets,          &presets::kConsolePresets,
    &presets::kWAVPresets,        &presets::kMP3Presets,         &presets::kWMAPresets,
    &presets::kOGGPresets,        &presets::kAACPresets,         &presets::kM4APresets,
    &presets::kFLACPresets,       &presets::kMP2Presets,         &presets::kOPUSPresets,
};

// Each value is set by field name in list order, so when two values name one field, the later one
// is what the record keeps.
void Apply(const std::vector<PresetValue>& values, TOutputOptions& options) {
    std::string error;
    for (const PresetValue& value : values) {
        // The tables name only existing fields with fitting values.
        SetOutputField(options, value.Field.Name, value.Value, error);
    }
}

}  // namespace

const FormatPresets& PresetsOf(const OutputFormat& format) {
    // The index is the pointer distance from the start of OutputFormats(), so the format must be
    // an element of that catalogue itself and not a copy of one.
    return *kPresetTables[static_cast<std::size_t>(&format - OutputFormats().data())];
}

PresetSize ApplyPreset(const OutputFormat& format, int index, TOutputOptions& options,
                       std::optional<std::int32_t> inputAudioBitRate) {
    const FormatPresets& presets = PresetsOf(format);
    Apply(presets.FormatWide, options);
    // An index of -1 (no preset stored) or past the last row keeps only the format-wide values and
    // returns a zero size whose Fit.Fits() is false, so nothing is fitted or copied afterwards.
    if (index < 0 || index >= static_cast<int>(presets.Rows.size())) {
        return PresetSize{};
    }
    const PresetRow& row = presets.Rows[static_cast<std::size_t>(index)];
    Apply(presets.EveryRow, options);
    Apply(row.Values, options);
    // The input's rate replaces the row's own value only when the row asks for it and the rate is
    // known and positive; for example, an input of 192000 gives 192000 whatever the row set.
    if (row.InputAudioBitRate && inputAudioBitRate && *inputAudioBitRate > 0) {
        options.AudioBitRate = *inputAudioBitRate;
    }
    return PresetSize{row.Width, row.Height, row.Fit};
}

}  // namespace mw
