#pragma once

#include <cstdint>
#include <string>

#include "engine/options/OptionRecords.h"

namespace mw {

// What a conversion aiming at a size knows of its input.
struct SizedInput {
    std::int64_t DurationUs = -1;
    int SoundTracks = 0;            // the tracks the output keeps
    std::int32_t SoundBitRate = 0;  // of each, in bits a second, when copied
};

// Sets a record up to land at or below targetBytes: the picture's bit rate is what the size
// leaves after the sound and the container's share, and the quality-based rate control of its
// row gives way to it. A copy, or a record without a picture, is left as it is.
// Returns why the target cannot be met (the duration unknown, or too small a size, with the
// least size that works), or an empty text.
std::string AimAtSize(TOutputOptions& options, std::int64_t targetBytes, const SizedInput& input);

}  // namespace mw
