#pragma once

#include <QRect>

namespace mw {

// The rows of the sidebar, the skin's left-logo picture: the output classes Video, Device
// and Audio in the order of their numbers, then the YouTube links. The skin painter draws
// them and the window lays its class buttons over them.
inline constexpr int kSidebarRowCount = 4;

// Row 0 to 3 of a sidebar picture logoWidth pixels wide, in the picture's pixels.
constexpr QRect SidebarRow(int row, int logoWidth) {
    return QRect(16, 196 + row * 44, logoWidth - 32, 34);
}

}  // namespace mw
