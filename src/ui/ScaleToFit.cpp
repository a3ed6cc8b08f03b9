/*
 * Works out a smaller QT_SCALE_FACTOR when the window is larger than the primary screen's free
 * area, then replaces this process with a new start of the same executable under that factor. An
 * environment mark set before the exec keeps the new process from restarting again.
 */
#include "ScaleToFit.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mw {

namespace {

// Set for the new start, which then takes the window as it comes.
constexpr const char* kScaledMark = "MEDIAWIZARD_SCALED_TO_FIT";

}  // namespace

// Example: a 1200×900 window on 1000×700 free at current 1.0 gives ratios 0.833 and 0.777. The
// smaller one, times 100, is 77.7, which floors to 77, so the factor is 0.77.
std::optional<double> FittingScaleFactor(QSize window, QSize available, double current) {
    if (window.isEmpty() || available.isEmpty() ||
        (window.width() <= available.width() && window.height() <= available.height())) {
        return std::nullopt;
    }
    const double ratio = std::min(double(available.width()) / window.width(),
                                  double(available.height()) / window.height());
    return std::floor(current * ratio * 100) / 100;
}

void RestartScaledToFit(QSize window, const std::vector<std::string>& arguments) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Nothing happens without a screen, after one scaled restart, or without an argv[0] to pass
    // on.
    if (!screen || std::getenv(kScaledMark) || arguments.empty()) {
        return;
    }
    const char* factorText = std::getenv("QT_SCALE_FACTOR");
    // atof gives 0 for text it cannot read, and the next line then treats 0 as 1.0.
    const double current = factorText ? std::atof(factorText) : 1.0;
    const std::optional<double> factor =
        FittingScaleFactor(window, screen->availableGeometry().size(), current > 0 ? current : 1.0);
    if (!factor) {
        return;
    }
    setenv("QT_SCALE_FACTOR", std::to_string(*factor).c_str(), 1);
    setenv(kScaledMark, "1", 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // The arguments pass through unchanged, the first as argv[0]. execv returns only on failure,
    // and then this process keeps running with the two variables already set.
    execv("/proc/self/exe", argv.data());
}

}  // namespace mw
