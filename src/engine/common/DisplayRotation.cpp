/*
 * Reads a video stream's display matrix as a clockwise quarter turn and names the filters that
 * undo it.
 */
#include "engine/common/DisplayRotation.h"

#include <cmath>

extern "C" {
#include <libavutil/display.h>
}

namespace mw {

int DisplayRotation(const AVStream& stream) {
    const std::uint8_t* matrix =
        av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix == nullptr) {
        return 0;
    }
    // The matrix turns counter-clockwise; the picture is shown turned the other way.
    const double angle = -av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (std::isnan(angle)) {
        return 0;
    }
    // Rounds to the nearest quarter turn and folds it into 0..3: an angle of -90 gives -1
    // quarters, then 3, so 270.
    const long quarters = std::lround(angle / 90.0);
    return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

std::string UprightFilters(int rotation) {
    switch (rotation) {
        case 90:
            return "transpose=clock";
        case 180:
            // Flipping both ways turns the picture by 180 degrees.
            return "hflip,vflip";
        case 270:
            return "transpose=cclock";
        default:
            return "";
    }
}

}  // namespace mw
