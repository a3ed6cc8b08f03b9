/*
 * Runs jobs on a thread of its own, in the order their slots were opened, whatever thread adds
 * them. Open makes a top-level slot and blocks while too many are in flight. OpenChild nests a
 * slot at the parent's current end, Add queues a job and Close marks a slot complete. The thread
 * walks the tree depth first: it runs a slot's items front to back, descends into child slots, and
 * leaves a slot only once it is closed and empty, waiting otherwise. The first job error, or one
 * passed to Abort, stops the walk and is rethrown by Open, WaitIdle and Finish.
 */
#include "engine/transcode/MuxOrder.h"

#include <pthread.h>

#include <utility>

#include "core/Platform.h"

namespace mw {

MuxOrder::MuxOrder(std::size_t capacity) : m_capacity(capacity), m_thread([this] { Run(); }) {}

MuxOrder::~MuxOrder() {
    Stop();
}

// Sets the abort flag so the walker leaves NextJob and any blocked Open or WaitIdle returns;
// joinable keeps a second call from joining again.
void MuxOrder::Stop() {
    {
        std::lock_guard guard(m_lock);
        m_aborted = true;
    }
    m_walkChanged.notify_all();
    m_room.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

MuxOrder::SlotPtr MuxOrder::Open() {
    std::unique_lock guard(m_lock);
    // The slot being walked counts against the capacity too: with 192, Open blocks once 191 roots
    // wait behind a walk in progress.
    while (!m_aborted && m_roots.size() + (m_walk.empty() ? 0 : 1) >= m_capacity) {
        ++m_roomWaiting;
        // Nudges the walker, which rechecks its state on every wakeup; the waiter count tells
        // NextJob to signal m_room.
        m_walkChanged.notify_one();
        m_room.wait(guard);
        --m_roomWaiting;
    }
    RethrowLocked();
    SlotPtr slot = std::make_shared<Slot>();
    m_roots.push_back(slot);
    // The decision is made under the lock, but the notify comes after unlocking so the walker does
    // not wake onto a held mutex.
    const bool wake = m_walkWaiting && Backlog();
    guard.unlock();
    if (wake) {
        m_walkChanged.notify_one();
    }
    return slot;
}

MuxOrder::SlotPtr MuxOrder::OpenChild(Slot& parent) {
    SlotPtr child = std::make_shared<Slot>();
    bool wake = false;
    {
        std::lock_guard guard(m_lock);
        parent.Items.emplace_back(child);
        // The child sits at the parent's current end, so its jobs run after those already in the
        // parent and before any added later.
        wake = WalkWaitsFor(&parent);
    }
    if (wake) {
        m_walkChanged.notify_one();
    }
    return child;
}

void MuxOrder::Add(Slot& slot, std::function<void()> job) {
    bool wake = false;
    {
        std::lock_guard guard(m_lock);
        slot.Items.emplace_back(std::move(job));
        wake = WalkWaitsFor(&slot);
    }
    if (wake) {
        m_walkChanged.notify_one();
    }
}

void MuxOrder::Close(Slot& slot) {
    bool wake = false;
    {
        std::lock_guard guard(m_lock);
        slot.Closed = true;
        wake = WalkWaitsFor(&slot);
    }
    if (wake) {
        m_walkChanged.notify_one();
    }
}

void MuxOrder::WaitIdle() {
    std::unique_lock guard(m_lock);
    while (!m_aborted && !(m_roots.empty() && m_walk.empty())) {
        ++m_roomWaiting;
        m_walkChanged.notify_one();
        m_room.wait(guard);
        --m_roomWaiting;
    }
    RethrowLocked();
}

void MuxOrder::Finish() {
    {
        std::lock_guard guard(m_lock);
        m_finishing = true;
    }
    m_walkChanged.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Rethrows a job error once the walker has ended.
    std::lock_guard guard(m_lock);
    RethrowLocked();
}

void MuxOrder::Abort(std::exception_ptr error) {
    {
        std::lock_guard guard(m_lock);
        if (!m_error) {
            m_error = std::move(error);
        }
        m_aborted = true;
    }
    m_walkChanged.notify_all();
    m_room.notify_all();
}

void MuxOrder::RethrowLocked() const {
    if (m_error) {
        std::rethrow_exception(m_error);
    }
}

// m_walkWaiting and m_waitingOn hold only during the wait; nullptr marks a wait for a new root
// rather than for a slot.
void MuxOrder::WaitForWalk(std::unique_lock<std::mutex>& guard, const Slot* slot) {
    m_walkWaiting = true;
    m_waitingOn = slot;
    m_walkChanged.wait(guard);
    m_walkWaiting = false;
}

bool MuxOrder::NextJob(std::unique_lock<std::mutex>& guard, std::function<void()>& job) {
    for (;;) {
        if (m_aborted) {
            return false;
        }
        if (m_walk.empty()) {
            if (m_roots.empty()) {
                if (m_finishing) {
                    return false;
                }
                WaitForWalk(guard, nullptr);
                continue;
            }
            // The oldest root starts a new walk; m_walk is the path from that root down to the
            // slot now being read.
            m_walk.push_back(std::move(m_roots.front()));
            m_roots.pop_front();
            continue;
        }
        Slot& top = *m_walk.back();
        if (!top.Items.empty()) {
            Item item = std::move(top.Items.front());
            top.Items.pop_front();
            if (auto* next = std::get_if<std::function<void()>>(&item)) {
                job = std::move(*next);
                return true;
            }
            m_walk.push_back(std::move(std::get<SlotPtr>(item)));
            continue;
        }
        if (top.Closed) {
            m_walk.pop_back();
            // With capacity 192, a blocked Open or WaitIdle is woken between roots once 96 or
            // fewer remain.
            if (m_walk.empty() && m_roomWaiting > 0 && m_roots.size() <= m_capacity / 2) {
                // Top-level slots are done: room for the loop, and maybe the end of a wait.
                // The loop is woken once half of its steps have run, not for every step.
                m_room.notify_all();
            }
            continue;
        }
        // The top slot is open and empty: wait until something is added to it or it is closed.
        WaitForWalk(guard, &top);
    }
}

void MuxOrder::Run() {
    pthread_setname_np(pthread_self(), "mw-mux");
    // Writing packets is throughput work, like the encoders' (StageThread::Wakeup::Batch).
    MarkCurrentThreadAsBatchWork();
    std::unique_lock guard(m_lock);
    std::function<void()> job;
    while (NextJob(guard, job)) {
        // The job runs without the lock, so other threads can keep adding work meanwhile.
        guard.unlock();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        // Drops the job's captured state before relocking.
        job = nullptr;
        guard.lock();
        if (error) {
            // Only the first error is kept; later ones are discarded.
            if (!m_error) {
                m_error = error;
            }
            m_aborted = true;
            break;
        }
    }
    guard.unlock();
    // Wakes every waiter so none stays blocked after the walker has stopped.
    m_walkChanged.notify_all();
    m_room.notify_all();
}

}  // namespace mw
