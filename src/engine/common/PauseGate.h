#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace mw {

// Holds the read loops of running tasks while closed. The stages behind a loop run dry
// and wait for work, so a closed gate holds the whole transcode without dropping anything;
// opening it lets every loop go on where it stood.
class PauseGate {
public:
    void Close();
    void Open();
    bool Closed() const;
    // Returns once the gate is open or `stop` is set; `stop` set with Wake() ends the wait.
    void Wait(const std::atomic<bool>& stop);
    // A waiter looks at its stop flag again.
    void Wake();

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_closed = false;
};

}  // namespace mw
