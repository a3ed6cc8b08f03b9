/*
 * Lists every field of an output record by name, each paired with a member pointer into either
 * TOutputOptions or its TStreamInfo metadata. The OutputField variant holds whichever of the nine
 * pointer types a field has, so visitors can branch on the field's type. The order of
 * kOutputFields is the order in which callers that walk it meet the fields. IsOutputField lets the
 * preset tables check their names at compile time.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "engine/options/OptionRecords.h"

namespace mw {

// The fields of an output record by name, for the record's text form and the preset tables.
using OutputField =
    std::variant<std::string TOutputOptions::*, std::int32_t TOutputOptions::*,
                 std::uint32_t TOutputOptions::*, std::int64_t TOutputOptions::*,
                 float TOutputOptions::*, bool TOutputOptions::*, std::string TStreamInfo::*,
                 std::int32_t TStreamInfo::*, double TStreamInfo::*>;

// One row of the table: the field's text name and the pointer that reaches it.
struct NamedField {
    std::string_view Name;
    OutputField Member;
};

// #name turns the member name into the row's text, so a row's name always matches the member it
// points to. A name that is not a member fails to compile.
#define MW_FIELD(name)               \
    NamedField {                     \
#name, &TOutputOptions::name \
    }
#define MW_META(name)             \
    NamedField {                  \
#name, &TStreamInfo::name \
    }

// Fields of TOutputOptions come first, then the metadata fields of TStreamInfo. Lookups scan the
// table in this order.
inline constexpr NamedField kOutputFields[] = {
    MW_FIELD(FileExt),
    MW_FIELD(FileFormat),
    MW_FIELD(PacketSize),
    MW_FIELD(MuxRate),
    MW_FIELD(MuxDelay),
    MW_FIELD(MuxPreload),
    MW_FIELD(AudioCodec),
    MW_FIELD(AudioPreset),
    MW_FIELD(DisableAudio),
    MW_FIELD(AudioVolume),
    MW_FIELD(AudioChannels),
    MW_FIELD(AudioSampleRate),
    MW_FIELD(AudioBitRate),
    MW_FIELD(AudioBitRateTolerance),
    MW_FIELD(AudioLanguage),
    MW_FIELD(AudioSync),
    MW_FIELD(AudioTag),
    MW_FIELD(VideoCodec),
    MW_FIELD(VideoPreset),
    MW_FIELD(DisableVideo),
    MW_FIELD(FrameRate),
    MW_FIELD(FrameSize),
    MW_FIELD(AspectRatio),
    MW_FIELD(CropTop),
    MW_FIELD(CropBottom),
    MW_FIELD(CropLeft),
    MW_FIELD(CropRight),
    MW_FIELD(PadTop),
    MW_FIELD(PadBottom),
    MW_FIELD(PadLeft),
    MW_FIELD(PadRight),
    MW_FIELD(PadColor),
    MW_FIELD(GOPSize),
    MW_FIELD(VideoBitRate),
    MW_FIELD(MaxRate),
    MW_FIELD(MinRate),
    MW_FIELD(VideoBitRateTolerance),
    MW_FIELD(BufferSize),
    MW_FIELD(VideoSync),
    MW_FIELD(VideoTag),
    MW_FIELD(VideoFilters),
    MW_FIELD(VideoLanguage),
    MW_FIELD(SubtitleCodec),
    MW_FIELD(SubtitlePreset),
    MW_FIELD(DisableSubtitle),
    MW_FIELD(SubtitleLanguage),
    MW_FIELD(InputSync),
    MW_FIELD(CopyTimestamps),
    MW_FIELD(StartTime),
    MW_FIELD(RecordingTime),
    MW_FIELD(TargetType),
    MW_FIELD(TargetNorm),
    MW_FIELD(TargetDefaultNorm),
    MW_FIELD(CustomHook),
    MW_FIELD(Join),
    MW_FIELD(ExtOptions),
    MW_META(Timestamp),
    MW_META(Year),
    MW_META(Track),
    MW_META(Title),
    MW_META(Author),
    MW_META(Copyright),
    MW_META(Comment),
    MW_META(Album),
    MW_META(Genre),
};

#undef MW_FIELD
#undef MW_META

// Whether a record has a field of that name; the preset tables ask it while they compile.
constexpr bool IsOutputField(std::string_view name) {
    // Scans linearly; in a constant expression an unknown name yields false at compile time.
    for (const NamedField& field : kOutputFields) {
        if (field.Name == name) {
            return true;
        }
    }
    return false;
}

}  // namespace mw
