#include "PauseGate.h"

namespace mw {

void PauseGate::Close() {
    std::lock_guard guard(m_lock);
    m_closed = true;
}

void PauseGate::Open() {
    {
        std::lock_guard guard(m_lock);
        m_closed = false;
    }
    m_changed.notify_all();
}

bool PauseGate::Closed() const {
    std::lock_guard guard(m_lock);
    return m_closed;
}

void PauseGate::Wait(const std::atomic<bool>& stop) {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return !m_closed || stop.load(); });
}

void PauseGate::Wake() {
    // Taken and let go so that a waiter between its test and its sleep sees the flag.
    { std::lock_guard guard(m_lock); }
    m_changed.notify_all();
}

}  // namespace mw
