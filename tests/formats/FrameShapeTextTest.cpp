#include <gtest/gtest.h>

#include <cmath>

#include "formats/FrameShapeText.h"

namespace mw {
namespace {

struct AspectRow {
    int Width;
    int Height;
    float Aspect;
    const char* Shown;
};

TEST(AspectRatioText, CommonRatiosByNameOthersWithTwoDecimals) {
    const AspectRow rows[] = {
        // The probe's float values of the common ratios.
        {640, 480, 4.0f / 3, "4:3"},
        {1920, 1080, 16.0f / 9, "16:9"},
        {1280, 1024, 1.25f, "5:4"},
        {720, 480, 1.5f, "3:2"},
        {1280, 800, 1.6f, "16:10"},
        {2560, 1080, 21.0f / 9, "21:9"},
        {500, 500, 1.0f, "1:1"},
        // A stored aspect counts, not the size: an anamorphic DVD picture.
        {720, 576, 16.0f / 9, "16:9"},
        // Within 1% of a common ratio: a 4:3 picture whose height lost two lines.
        {720, 538, 1.3383f, "4:3"},
        {1280, 544, 2.3529f, "21:9"},
        // Further off: the value itself.
        {352, 288, 1.2222f, "1.22"},
        {1920, 804, 2.3881f, "2.39"},
        {1998, 1080, 1.85f, "1.85"},
        {100, 100, 1.3551f, "1.36"},
        // A file without an aspect has square pixels: its size gives the ratio.
        {320, 240, 0.0f, "4:3"},
        {352, 288, 0.0f, "1.22"},
        // No picture, or none known.
        {-1, -1, -1.0f, ""},
        {0, 0, 0.0f, ""},
        {640, 480, NAN, ""},
    };
    for (const AspectRow& row : rows) {
        EXPECT_EQ(AspectRatioText(row.Width, row.Height, row.Aspect), row.Shown)
            << row.Width << "x" << row.Height << " at " << row.Aspect;
    }
}

}  // namespace
}  // namespace mw
