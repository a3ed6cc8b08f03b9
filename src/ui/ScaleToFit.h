#pragma once

#include <QSize>
#include <optional>
#include <string>
#include <vector>

namespace mw {

// The scale factor to use in place of `current` so that a window of `window` (measured at
// `current`) fits the screen's free area `available` (measured the same way); nothing when
// it fits already. Rounded down to hundredths, so that it fits for sure.
std::optional<double> FittingScaleFactor(QSize window, QSize available, double current);

// When the window is larger than the primary screen's free area, starts the program again,
// once, in place of this process, with its skin scaled down to fit (QT_SCALE_FACTOR).
// `arguments`: the command line as the program got it. Returns when nothing needs doing or
// the new start failed.
void RestartScaledToFit(QSize window, const std::vector<std::string>& arguments);

}  // namespace mw
