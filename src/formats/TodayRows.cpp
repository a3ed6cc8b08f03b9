/*
 * Builds one preset row from a picture choice, a frame limit and a sound choice.
 */
#include "TodayRows.h"

namespace mw::presets {

PresetRow TodayRow(std::string_view label, const VideoChoice& video, const FrameLimit& frame,
                   const SoundChoice& sound) {
    PresetRow row;
    row.Label = label;
    row.Values = {{"VideoCodec", video.Encoder},
                  {"ExtOptions", video.Options},
                  {"AudioCodec", sound.Encoder},
                  {"AudioBitRate", sound.BitRate}};
    if (!video.Tag.empty()) {
        row.Values.push_back({"VideoTag", video.Tag});
    }
    // A non-empty MaxRate sets both MaxRate and BufferSize to the same text, so k1080p gives
    // 20000000 for each, while kSourceSize adds neither.
    if (!frame.MaxRate.empty()) {
        row.Values.push_back({"MaxRate", frame.MaxRate});
        row.Values.push_back({"BufferSize", frame.MaxRate});
    }
    row.Fit = {frame.LongSide, frame.ShortSide, frame.FrameRate, sound.Channels, video.TenBit};
    return row;
}

}  // namespace mw::presets
