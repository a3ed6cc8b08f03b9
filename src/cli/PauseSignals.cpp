/*
 * While a PauseSignals object lives, SIGTSTP and SIGCONT only set two atomic flags, and the
 * destructor restores the saved handlers. The main loop polls Take and stops the process itself.
 */
#include "PauseSignals.h"

#include <atomic>

namespace mw::cli {

namespace {

constexpr std::array<int, 2> kSignals = {SIGTSTP, SIGCONT};

std::atomic<bool> g_pause{false};
std::atomic<bool> g_resume{false};

void OnSignal(int signal) {
    (signal == SIGTSTP ? g_pause : g_resume) = true;
}

}  // namespace

PauseSignals::PauseSignals() {
    g_pause = false;
    g_resume = false;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    // With SA_RESTART, system calls these signals interrupt resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &action, &m_previous[i]);
    }
}

PauseSignals::~PauseSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &m_previous[i], nullptr);
    }
}

PauseSignals::Step PauseSignals::Take() {
    if (g_pause.exchange(false)) {
        g_resume = false;
        return Step::Pause;
    }
    return g_resume.exchange(false) ? Step::Resume : Step::None;
}

void PauseSignals::StopProcess() {
    // SIGSTOP cannot be caught, so the handler installed above never intercepts it.
    raise(SIGSTOP);
}

}  // namespace mw::cli
