/*
 * RunClock counts the seconds a run has worked, with paused time left out. RunEstimate turns those
 * seconds and the share of work done into a smoothed total and a time left.
 */
#include "RunEstimate.h"

#include <algorithm>

#include "ConversionDriver.h"

namespace mw {

namespace {

// The part of the way a measurement moves the estimate.
constexpr double kSmoothing = 0.25;

}  // namespace

void RunClock::Start(Clock::time_point now) {
    m_start = now;
    // A restart forgets earlier pauses.
    m_held = {};
    m_pausedAt.reset();
}

void RunClock::Pause(Clock::time_point now) {
    // A second Pause keeps the first pause time.
    if (!m_pausedAt) {
        m_pausedAt = now;
    }
}

void RunClock::Resume(Clock::time_point now) {
    if (m_pausedAt) {
        m_held += now - *m_pausedAt;
        m_pausedAt.reset();
    }
}

double RunClock::Seconds(Clock::time_point now) const {
    // While paused, the clock reads as of the pause moment.
    const Clock::time_point end = m_pausedAt.value_or(now);
    return std::chrono::duration<double>(end - m_start - m_held).count();
}

void RunEstimate::Reset() {
    m_total.reset();
    m_seconds = 0;
}

void RunEstimate::Measure(double seconds, double share) {
    if (share <= 0 || seconds <= 0) {
        return;
    }
    // A share above 1 counts as 1: 30 s at 0.25 measures 120 s.
    const double measured = seconds / std::min(share, 1.0);
    if (!m_total) {
        m_total = measured;
    } else {
        const double step = std::max(seconds - m_seconds, 0.0);
        const double moved = *m_total + kSmoothing * (measured - *m_total);
        // With a total of 100, a measurement of 200 and 10 s since the last call, moved is 125,
        // which is clamped to 110.
        m_total = std::clamp(moved, *m_total - step, *m_total + step);
    }
    // The run takes at least the time it has taken.
    m_total = std::max(*m_total, seconds);
    m_seconds = seconds;
}

std::string RunEstimate::TotalText() const {
    return m_total ? FormatTimeOfDay(*m_total) : kEstimating;
}

std::string RunEstimate::LeftText() const {
    // Never negative, since Measure keeps the total at least the seconds seen.
    return m_total ? FormatTimeOfDay(*m_total - m_seconds) : kEstimating;
}

}  // namespace mw
