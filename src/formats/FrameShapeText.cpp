#include "FrameShapeText.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace mw {

namespace {

struct CommonRatio {
    int Across;
    int Down;
};

constexpr std::array<CommonRatio, 7> kCommonRatios = {
    {{1, 1}, {5, 4}, {4, 3}, {3, 2}, {16, 10}, {16, 9}, {21, 9}}};

// How far from a common ratio an aspect still counts as it. The common ratios lie at least 6%
// apart, so no aspect is near two of them.
constexpr double kTolerance = 0.01;

}  // namespace

std::string AspectRatioText(int width, int height, float aspect) {
    double shown = aspect;
    if (aspect == 0.0f && width > 0 && height > 0) {
        shown = static_cast<double>(width) / height;
    }
    if (!(shown > 0.0) || !std::isfinite(shown)) {
        return {};
    }
    for (const CommonRatio& ratio : kCommonRatios) {
        const double exact = static_cast<double>(ratio.Across) / ratio.Down;
        if (std::fabs(shown - exact) <= exact * kTolerance) {
            return std::to_string(ratio.Across) + ":" + std::to_string(ratio.Down);
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", shown);
    return text;
}

}  // namespace mw
