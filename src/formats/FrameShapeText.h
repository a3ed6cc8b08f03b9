#pragma once

#include <string>

namespace mw {

// A picture's display aspect ratio as the conversion list shows it: a common ratio such as
// "4:3" or "16:9" when the aspect is within 1% of it, otherwise the aspect with two decimals
// ("1.22"). An aspect of 0 (the file gives none) means square pixels: the ratio of width to
// height. Empty when there is no picture to speak of.
std::string AspectRatioText(int width, int height, float aspect);

}  // namespace mw
