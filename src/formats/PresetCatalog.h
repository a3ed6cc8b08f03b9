#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "FormatCatalog.h"
#include "engine/options/OptionRecords.h"
#include "engine/options/OutputFieldTable.h"

namespace mw {

// The name of a field of TOutputOptions; a name the record does not have fails the build.
struct PresetField {
    consteval PresetField(const char* name) : Name(name) {
        if (!IsOutputField(Name)) {
            throw "a preset names a field the output record does not have";
        }
    }
    std::string_view Name;
};

// One value a preset sets: a field of TOutputOptions by name, as text.
struct PresetValue {
    PresetField Field;
    std::string_view Value;
};

// How a row for today's players sizes the picture and keeps the sound: the picture fits
// within LongSide x ShortSide either way round, keeping its shape, never enlarged and without
// bands; the frame rate is kept up to FrameRate and the channels up to Channels. Streams that
// already meet the row are copied unless the user asks for them to be encoded.
struct PictureFit {
    int LongSide = 0;  // 0: a row with a fixed frame (or none)
    int ShortSide = 0;
    int FrameRate = 0;
    int Channels = 0;
    bool TenBit = false;  // the row writes 10-bit samples, and a copied stream may have them

    bool Fits() const { return LongSide > 0; }
};

struct PresetRow {
    std::string_view Label;  // exactly as the preset list shows it
    int Width = 0;           // target picture size; 0 x 0: the input's size
    int Height = 0;
    std::vector<PresetValue> Values;
    bool InputAudioBitRate = false;  // the input's audio bit rate is kept
    PictureFit Fit = {};
};

// The presets of one format: values every preset of the format sets (also when no row is
// chosen), values every row sets, and the rows.
struct FormatPresets {
    std::vector<PresetValue> FormatWide;
    std::vector<PresetValue> EveryRow;
    std::vector<PresetRow> Rows;
};

// The x264 option texts of the devices: baseline-profile tuning (each line ended by CR LF)
// and the PSP's main profile (lines separated by CR LF).
inline constexpr std::string_view kX264Options1 =
    "flags=+loop\r\ncmp=+chroma\r\ndeblockalpha=0\r\ndeblockbeta=0\r\ncrf=24\r\nrefs=1\r\n"
    "coder=0\r\nme_range=16\r\nsubq=5\r\npartitions=+parti4x4+parti8x8+partp8x8\r\ng=250\r\n"
    "keyint_min=25\r\nlevel=30\r\nqmin=10\r\nqmax=51\r\ntrellis=2\r\nsc_threshold=40\r\n"
    "i_qfactor=0.71\r\n";
inline constexpr std::string_view kX264Options2 =
    "flags=+loop\r\ncmp=+chroma\r\npartitions=+parti4x4+partp8x8+partb8x8\r\nme_method=umh\r\n"
    "subq=5\r\ntrellis=1\r\nrefs=2\r\nbf=1\r\ncoder=1\r\nme_range=16\r\ng=300\r\n"
    "keyint_min=25\r\nsc_threshold=40\r\ni_qfactor=0.71\r\nbt=64k\r\nmaxrate=4M\r\nbufsize=4M\r\n"
    "rc_eq='blurCplx^(1-qComp)'\r\nqcomp=0.6\r\nqmin=10\r\nqmax=51\r\nqdiff=4\r\nlevel=21";

const FormatPresets& PresetsOf(const OutputFormat& format);

// The target size a preset asks for (0 x 0 when it asks for none), or how it fits the picture.
struct PresetSize {
    int Width = 0;
    int Height = 0;
    PictureFit Fit = {};
};

// Sets the format-wide values, then, when the index is one of the rows, that row's values.
// inputAudioBitRate serves the rows that keep the input's bit rate; a value that is not
// positive, or none (join mode), leaves the bit rate unset.
PresetSize ApplyPreset(const OutputFormat& format, int index, TOutputOptions& options,
                       std::optional<std::int32_t> inputAudioBitRate);

namespace presets {
extern const FormatPresets kWAVPresets, kMP3Presets, kWMAPresets, kOGGPresets, kAACPresets,
    kM4APresets, kFLACPresets, kMP2Presets;
extern const FormatPresets kAVIPresets, kMP4Presets, kFLVPresets, kSWFPresets, kMPEGPresets,
    kRMPresets, kWMVPresets, kMOVPresets, k3GPPresets, kMKVPresets, kWEBMPresets;
extern const FormatPresets kiPodPresets, kiPhonePresets, kAppleTVPresets, kPSPPresets,
    kBlackBerryPresets, kMobilePhonePresets, kiPadPresets, kAndroidPresets, kTVPresets,
    kConsolePresets;
extern const FormatPresets kOPUSPresets;
}  // namespace presets

}  // namespace mw
