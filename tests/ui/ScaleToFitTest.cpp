/*
 * Checks FittingScaleFactor against a table of window and screen sizes. It then starts the desktop
 * program at a factor too large for the offscreen screen and watches that process's environment
 * until it is marked as scaled to fit with a smaller factor.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "UiSupport.h"
#include "support/Process.h"
#include "ui/ScaleToFit.h"

namespace mw {
namespace {

TEST(ScaleToFit, TheFactorThatFitsTheScreen) {
    struct Case {
        QSize Window;
        QSize Available;
        double Current;
        std::optional<double> Factor;
    };
    // The expected factors equal the current factor times the smaller of the width and height
    // ratios, cut to two decimals. For example, 2 × 400/550 = 1.4545… gives 1.45, and 700/760 =
    // 0.921… gives 0.92. A window that already fits gets no factor.
    const Case cases[] = {
        // 1280x800 at a factor of 2 offers 640x400: the height decides.
        {{760, 550}, {640, 400}, 2.0, 1.45},
        {{760, 550}, {700, 800}, 1.0, 0.92},
        {{760, 550}, {1280, 800}, 1.0, std::nullopt},
        {{760, 550}, {760, 550}, 1.5, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> factor = FittingScaleFactor(c.Window, c.Available, c.Current);
        // The streamed width identifies which case failed.
        ASSERT_EQ(factor.has_value(), c.Factor.has_value()) << c.Available.width();
        if (factor) {
            EXPECT_NEAR(*factor, *c.Factor, 1e-9);
            // The window fits at the new factor.
            const double grown = *factor / c.Current;
            EXPECT_LE(c.Window.width() * grown, c.Available.width() + 1e-9);
            EXPECT_LE(c.Window.height() * grown, c.Available.height() + 1e-9);
        }
    }
}

// The variables of a running process.
std::map<std::string, std::string> EnvironmentOf(int pid) {
    // /proc/<pid>/environ holds NUL-separated NAME=value entries. Only the first '=' splits an
    // entry, so values may themselves contain '='.
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ");
    std::map<std::string, std::string> variables;
    std::string entry;
    while (std::getline(file, entry, '\0')) {
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos) {
            variables[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
    }
    return variables;
}

TEST(ScaleToFit, TheProgramStartsAgainScaledDownToFit) {
    test::UiAccount account;
    // The offscreen screen is 800x600: at 2 it offers 400x300 for a 760x550 window.
    test::ScopedEnv factor("QT_SCALE_FACTOR", "2");
    test::ChildProcess program({MW_DESKTOP_PROGRAM});
    std::map<std::string, std::string> variables;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 100 ms for up to a minute.
    while (std::chrono::steady_clock::now() < deadline) {
        variables = EnvironmentOf(program.Pid());
        if (variables.contains("MEDIAWIZARD_SCALED_TO_FIT")) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(variables.contains("MEDIAWIZARD_SCALED_TO_FIT"));
    // At factor 1 the 800x600 screen gives ratios of 800/760 = 1.052… and 600/550 = 1.09…, so the
    // width decides and the result is 1.05.
    EXPECT_NEAR(std::stod(variables["QT_SCALE_FACTOR"]), 1.05, 1e-9);
}

}  // namespace
}  // namespace mw
