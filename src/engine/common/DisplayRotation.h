#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace mw {

// How far a video stream's pictures are turned clockwise to be shown upright, as its display
// matrix says (a phone writes upright clips as landscape pictures with a quarter turn):
// 0, 90, 180 or 270.
int DisplayRotation(const AVStream& stream);

// Whether a turn swaps the picture's width and height.
inline bool SwapsSides(int rotation) {
    return rotation == 90 || rotation == 270;
}

// The filters that turn a picture upright ("" for none).
std::string UprightFilters(int rotation);

}  // namespace mw
