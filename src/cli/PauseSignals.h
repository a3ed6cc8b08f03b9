#pragma once

#include <array>
#include <csignal>

namespace mw::cli {

// Turns SIGTSTP (Ctrl+Z) into a pause and SIGCONT into a resume that a command's main loop
// takes, for the life of the object: the loop holds its tasks first, then stops the process
// as the signal would have, so that a shell's job control works as ever.
class PauseSignals {
public:
    enum class Step { None, Pause, Resume };

    PauseSignals();
    ~PauseSignals();
    PauseSignals(const PauseSignals&) = delete;
    PauseSignals& operator=(const PauseSignals&) = delete;

    // What came since the last call: a pause wins over a resume that came with it.
    Step Take();
    // Stops the process as SIGTSTP does by default; returns once it is continued.
    static void StopProcess();

private:
    std::array<struct sigaction, 2> m_previous{};
};

}  // namespace mw::cli
