#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace mw {

// The time a run has been at work: a pause holds it.
class RunClock {
public:
    using Clock = std::chrono::steady_clock;

    void Start(Clock::time_point now = Clock::now());
    void Pause(Clock::time_point now = Clock::now());
    void Resume(Clock::time_point now = Clock::now());
    bool Paused() const { return m_pausedAt.has_value(); }
    double Seconds(Clock::time_point now = Clock::now()) const;

private:
    Clock::time_point m_start;
    Clock::duration m_held{};  // paused before the current pause
    std::optional<Clock::time_point> m_pausedAt;
};

// The whole run's time told from its measured speed. Each measurement moves the estimate a
// part of the way towards what the speed so far gives, and never by more than the time that
// passed since the last one, so that it settles instead of jumping.
class RunEstimate {
public:
    // What the user reads before the first measurement.
    static constexpr const char* kEstimating = "estimating\u2026";

    void Reset();
    // `seconds` of work so far have converted `share` (0 to 1) of the run.
    void Measure(double seconds, double share);
    std::optional<double> TotalSeconds() const { return m_total; }
    // "h:mm:ss" of the whole run and of what is left, or "estimating…".
    std::string TotalText() const;
    std::string LeftText() const;

private:
    std::optional<double> m_total;
    double m_seconds = 0;
};

}  // namespace mw
