/*
 * Runs a stage's jobs on one thread through a bounded deque guarded by m_lock. Post appends a job
 * and waits on m_room while the deque is full. Run pops jobs in order and waits on m_ready while
 * the deque is empty. Drain and Finish wait for the queue to empty. A job's error is kept in
 * m_error, clears the queue and ends Run; each later Post, Drain or Finish rethrows it in its
 * caller.
 */
#include "engine/transcode/StageThread.h"

#include <pthread.h>

#include <utility>

#include "core/Platform.h"

namespace mw {

StageThread::StageThread(const char* name, Wakeup wakeup, std::size_t capacity,
                         std::function<void(std::exception_ptr)> failed)
    : m_capacity(capacity),
      m_failed(std::move(failed)),
      m_thread([this, name, wakeup] { Run(name, wakeup); }) {}

StageThread::~StageThread() {
    {
        std::lock_guard guard(m_lock);
        m_closing = true;
        // With m_dropping set, Run returns at its next check, so a job that a waiting Post adds
        // after the clear is never run.
        m_dropping = true;
        m_jobs.clear();
    }
    m_ready.notify_all();
    m_room.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

template <class Condition>
void StageThread::WaitForRoom(std::unique_lock<std::mutex>& guard, Condition condition) {
    while (!condition()) {
        ++m_othersWaiting;
        m_room.wait(guard);
        --m_othersWaiting;
    }
}

void StageThread::Post(std::function<void()> job) {
    std::unique_lock guard(m_lock);
    // An error also lets the wait end, so RethrowLocked raises it instead of waiting on a stage
    // that has ended.
    WaitForRoom(guard, [this] { return m_jobs.size() < m_capacity || m_error; });
    RethrowLocked();
    m_jobs.push_back(std::move(job));
    // The runner sets m_runnerWaiting under the lock before sleeping, so when it is false the
    // runner will see the new job before it waits.
    const bool wake = m_runnerWaiting;
    guard.unlock();
    if (wake) {
        m_ready.notify_one();
    }
}

void StageThread::Drain() {
    std::unique_lock guard(m_lock);
    // m_busy covers the job already popped but still running; an empty deque alone would return
    // too early.
    WaitForRoom(guard, [this] { return (m_jobs.empty() && !m_busy) || m_error; });
    RethrowLocked();
}

void StageThread::Finish() {
    {
        std::lock_guard guard(m_lock);
        // Without m_dropping, Run keeps taking jobs and returns only once the deque is empty.
        m_closing = true;
    }
    m_ready.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard guard(m_lock);
    RethrowLocked();
}

void StageThread::RethrowLocked() {
    if (m_error) {
        std::rethrow_exception(m_error);
    }
}

void StageThread::Run(const char* name, Wakeup wakeup) {
    pthread_setname_np(pthread_self(), name);
    if (wakeup == Wakeup::Batch) {
        MarkCurrentThreadAsBatchWork();
    }
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(m_lock);
            while (m_jobs.empty() && !m_closing) {
                m_runnerWaiting = true;
                m_ready.wait(guard);
                m_runnerWaiting = false;
            }
            // Reached with an empty deque only when closing; m_dropping returns even with jobs
            // left.
            if (m_jobs.empty() || m_dropping) {
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
        }
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        // The job's captures are released outside the lock, before m_busy clears.
        job = nullptr;
        bool wake = false;
        {
            std::lock_guard guard(m_lock);
            m_busy = false;
            if (error) {
                m_error = error;
                m_jobs.clear();
            }
            // Waiters wake in bursts. With capacity 4 they are notified once 2 or fewer jobs
            // remain; with capacity 1, only when the deque is empty.
            wake = m_othersWaiting > 0 && (error || m_jobs.size() <= m_capacity / 2);
        }
        if (wake) {
            m_room.notify_all();
        }
        if (error) {
            if (m_failed) {
                // Called outside the lock, in the stage's thread.
                m_failed(error);
            }
            return;
        }
    }
}

}  // namespace mw
