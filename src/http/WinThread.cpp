/*
 * Runs a job on a worker std::thread owned by a TEventWinThread, which a TCustomWinThread holds
 * and swaps for a fresh one on every Start and forced stop. The worker stores its tid, waits until
 * resumed, runs OnExecute, then runs OnFinish through Synchronize. Synchronize hands each call to
 * MainThread::Invoke when an instance exists, else runs it inline, and checkpoints before and
 * after so an abandoned worker unwinds with TThreadAbandoned. A forced stop marks the old object
 * abandoned, copies priority and handlers into a new one and bumps m_generation; an old object
 * whose worker sits in a synchronized call waits in m_retired until it ends.
 */
#include "WinThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <utility>

#include "core/MainThread.h"

namespace mw {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait on the main thread looks whether the worker has ended.
constexpr std::chrono::milliseconds kWaitSlice{2};

// Ordered lowest to highest; Priority keeps the last match, so if two priorities share a nice
// value the higher one is reported.
constexpr std::array kPriorities = {tpIdle,   tpLowest,  tpLower,       tpNormal,
                                    tpHigher, tpHighest, tpTimeCritical};

// Set by Run on each worker thread; null on every other thread, which is how callers tell whether
// they run inside a job.
thread_local TEventWinThread* t_current = nullptr;

// Counts thread objects constructed and not yet destroyed, across all owners.
std::mutex g_liveLock;
int g_liveCount = 0;

// Without a MainThread instance every wait falls back to the condition variable or plain sleeps.
bool OnMainThread() {
    MainThread* main = MainThread::Instance();
    return main != nullptr && main->IsMainThread();
}

}  // namespace

// The count is raised before the thread starts, and the constructor blocks until Run has stored
// the tid, so Priority and SetPriority always have a tid to address.
TEventWinThread::TEventWinThread(TCustomWinThread& owner) : m_owner(owner) {
    {
        std::lock_guard lock(g_liveLock);
        ++g_liveCount;
    }
    m_thread = std::thread([this] { Run(); });
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_tid != 0; });
}

// m_freeing makes a worker that never began skip its job; zeroing the suspend count wakes one
// parked in WaitUntilResumed. This does not abandon a running job: WaitFor waits for it to finish
// or reach a checkpoint after an earlier Abandon.
TEventWinThread::~TEventWinThread() {
    m_freeing = true;
    m_terminated = true;
    {
        std::lock_guard lock(m_mutex);
        m_suspendCount = 0;
        m_suspended = false;
    }
    m_changed.notify_all();
    WaitFor();
    m_thread.join();
    std::lock_guard lock(g_liveLock);
    --g_liveCount;
}

TEventWinThread* TEventWinThread::Current() {
    return t_current;
}

int TEventWinThread::LiveCount() {
    std::lock_guard lock(g_liveLock);
    return g_liveCount;
}

// Counts nest, one Resume per Suspend, and take effect only when the worker next reaches
// WaitUntilResumed.
void TEventWinThread::Suspend() {
    std::lock_guard lock(m_mutex);
    ++m_suspendCount;
    m_suspended = true;
}

// A Resume at zero is ignored, so the count never goes below zero.
void TEventWinThread::Resume() {
    {
        std::lock_guard lock(m_mutex);
        if (m_suspendCount == 0) {
            return;
        }
        if (--m_suspendCount == 0) {
            m_suspended = false;
        }
    }
    m_changed.notify_all();
}

// Wakes a worker parked in WaitUntilResumed, which then returns false so Checkpoint throws.
void TEventWinThread::Abandon() {
    m_abandoned = true;
    m_terminated = true;
    m_changed.notify_all();
}

// Reads the worker's live nice value, so a change made outside this class is reported; after the
// end, or if getpriority fails, the last value set is returned, and a nice value matching no
// priority yields tpNormal.
TThreadPriority TEventWinThread::Priority() const {
    std::lock_guard lock(m_mutex);
    if (m_ended.load()) {
        return m_priority;
    }
    // Cleared because -1 is also a valid nice value; only errno tells failure apart.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(m_tid));
    if (nice == -1 && errno != 0) {
        return m_priority;
    }
    TThreadPriority found = tpNormal;
    for (TThreadPriority priority : kPriorities) {
        if (NiceOf(priority) == nice) {
            found = priority;
        }
    }
    return found;
}

// The stored value is what Priority reports once the worker has ended.
void TEventWinThread::SetPriority(TThreadPriority priority) {
    std::lock_guard lock(m_mutex);
    m_priority = priority;
    if (!m_ended.load()) {
        // Raising a priority needs a privilege; without it the thread keeps its own.
        setpriority(PRIO_PROCESS, static_cast<id_t>(m_tid), NiceOf(priority));
    }
}

// On the main thread it polls in kWaitSlice steps through WaitAndProcess, so a worker waiting in
// Synchronize can still be served; elsewhere it sleeps on the condition variable that Run signals
// at the end.
int TEventWinThread::WaitFor() {
    if (OnMainThread()) {
        MainThread* main = MainThread::Instance();
        while (!m_ended.load()) {
            main->WaitAndProcess(kWaitSlice);
        }
    } else {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ended.load(); });
    }
    return ReturnValue();
}

// Abandonment wins even while suspended, so a suspended worker can still be stopped.
bool TEventWinThread::WaitUntilResumed() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_suspendCount == 0 || m_abandoned.load(); });
    return !m_abandoned.load();
}

void TEventWinThread::Checkpoint() {
    if (!WaitUntilResumed()) {
        throw TThreadAbandoned{};
    }
}

// The inner step rechecks abandonment and destruction because it may run later on the main thread.
// m_inCall tells KillAndReplace this worker is blocked on the call, and m_callsRun lets
// WaitBlocking restart its timeout. With HandleExceptions set, an exception from the call is
// swallowed here.
void TEventWinThread::Synchronize(const std::function<void()>& call) {
    Checkpoint();
    if (m_owner.Destroying()) {
        return;
    }
    const auto step = [&] {
        if (m_abandoned.load() || m_owner.Destroying()) {
            return;
        }
        m_inCall = true;
        ++m_owner.m_callsRun;
        try {
            call();
        } catch (...) {
            m_inCall = false;
            throw;
        }
        m_inCall = false;
    };
    try {
        if (MainThread* main = MainThread::Instance()) {
            main->Invoke(step);
        } else {
            step();
        }
    } catch (...) {
        if (!m_owner.HandleExceptions()) {
            throw;
        }
    }
    Checkpoint();
}

void TEventWinThread::Run() {
    t_current = this;
    {
        std::lock_guard lock(m_mutex);
        m_tid = static_cast<int>(gettid());
    }
    m_changed.notify_all();
    // A stop requested before the job began reaches it at its first checkpoint; only an
    // object freed before it ever ran ends without the job.
    if (WaitUntilResumed() && !m_freeing.load()) {
        m_executing = true;
        try {
            RunJob();
            if (OnFinish) {
                Synchronize([this] { FinishStep(); });
            }
        } catch (...) {
            // An abandoned job, or an exception that the component was told not to handle:
            // the job ends here without its finish step.
        }
        m_executing = false;
    }
    // Set under the mutex so a waiter between its predicate check and its wait cannot miss the
    // notify.
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

// With HandleExceptions off, exceptions reach Run's catch-all and the job ends without its finish
// step. With it on, TThreadAbandoned is rethrown so the worker still unwinds, and anything else
// goes to report.
void TEventWinThread::Guarded(const std::function<void()>& handler,
                              const std::function<void()>& report) {
    if (!m_owner.HandleExceptions()) {
        handler();
        return;
    }
    try {
        handler();
    } catch (const TThreadAbandoned&) {
        throw;
    } catch (...) {
        report();
    }
}

// An exception from OnExecute is reported through OnException on the main thread.
void TEventWinThread::RunJob() {
    if (!OnExecute || m_owner.Destroying()) {
        return;
    }
    Guarded([this] { OnExecute(m_owner, 0); },
            [this] {
                if (OnException && !m_owner.Destroying()) {
                    Synchronize(OnException);
                }
            });
}

// Already runs on the main thread inside Synchronize, so OnException is called directly.
void TEventWinThread::FinishStep() {
    if (m_owner.Destroying()) {
        return;
    }
    Guarded([this] { OnFinish(m_owner, 0); },
            [this] {
                if (OnException) {
                    OnException();
                }
            });
}

TCustomWinThread::TCustomWinThread() : m_thread(std::make_unique<TEventWinThread>(*this)) {}

// m_destroying comes first so pending steps skip the handlers; abandoning lets the reset's wait
// end at the job's next checkpoint. ReapRetired(true) then frees every retired object, each
// destructor waiting for its worker.
TCustomWinThread::~TCustomWinThread() {
    m_destroying = true;
    if (m_thread->Executing()) {
        m_thread->Abandon();
    }
    m_thread.reset();
    ReapRetired(true);
}

// Called from the owner's own job, it abandons that job and throws instead of replacing.
void TCustomWinThread::KillAndReplace() {
    TEventWinThread* current = TEventWinThread::Current();
    if (current != nullptr && &current->Owner() == this) {
        // From inside the worker: the job ends here; the next Start replaces the object.
        current->Abandon();
        throw TThreadAbandoned{};
    }
    TEventWinThread& old = *m_thread;
    if (old.Executing()) {
        old.Abandon();
    }
    auto fresh = std::make_unique<TEventWinThread>(*this);
    fresh->SetPriority(old.Priority());
    fresh->OnExecute = old.OnExecute;
    fresh->OnException = old.OnException;
    fresh->OnFinish = old.OnFinish;
    std::unique_ptr<TEventWinThread> previous = std::exchange(m_thread, std::move(fresh));
    // A changed generation tells WaitBlocking its job was replaced.
    ++m_generation;
    if (previous->m_inCall.load()) {
        // Its worker waits for the very call the main thread is running now: it goes once
        // that call returns, and is joined later.
        m_retired.push_back(std::move(previous));
    } else {
        // Its destructor waits until the worker ends; an abandoned job ends at its next
        // checkpoint.
        previous.reset();
    }
    ReapRetired(false);
}

// Objects already ended are freed when the local vector goes out of scope; with all set, none are
// kept.
void TCustomWinThread::ReapRetired(bool all) {
    // Taken out first: freeing a thread object lets main-thread calls run, and one of them
    // may retire another.
    std::vector<std::unique_ptr<TEventWinThread>> retired = std::exchange(m_retired, {});
    for (auto& thread : retired) {
        if (!all && !thread->Ended()) {
            m_retired.push_back(std::move(thread));
        }
    }
}

// Every start gets a fresh object, even the first, replacing the one made by the constructor.
bool TCustomWinThread::Start() {
    KillAndReplace();
    // Executing from the start on, so that a stop requested at once is not lost.
    m_thread->m_executing = true;
    m_thread->Resume();
    if (!WaitThread) {
        return true;
    }
    return WaitBlocking();
}

// Returns true once the job ends, is replaced or the owner is being destroyed. A WaitTimeout of 0
// or less never expires. The deadline restarts after each synchronized call, so it measures
// silence: with 1000 and a call every 500 ms it never expires. On expiry it returns false if the
// job was replaced, true if the handler kept it.
bool TCustomWinThread::WaitBlocking() {
    const unsigned generation = m_generation;
    const bool onMain = OnMainThread();
    const auto limit = std::chrono::milliseconds(std::max<std::int32_t>(WaitTimeout, 0));
    auto deadline = Clock::now() + limit;
    unsigned callsSeen = m_callsRun.load();
    for (;;) {
        if (m_destroying.load() || generation != m_generation || m_thread->Ended()) {
            return true;
        }
        if (limit.count() > 0 && Clock::now() >= deadline) {
            bool terminateThread = true;
            if (OnWaitTimeoutExpired) {
                OnWaitTimeoutExpired(*this, terminateThread);
            }
            // The handler may itself have restarted or stopped the thread; then no second
            // replacement is made.
            if (terminateThread && generation == m_generation) {
                KillAndReplace();
            }
            return !terminateThread;
        }
        if (onMain) {
            MainThread::Instance()->WaitAndProcess(kWaitSlice);
        } else {
            std::this_thread::sleep_for(kWaitSlice);
        }
        const unsigned calls = m_callsRun.load();
        if (calls != callsSeen) {
            callsSeen = calls;
            deadline = Clock::now() + limit;
        }
    }
}

void TCustomWinThread::Terminate(bool force) {
    if (force) {
        KillAndReplace();
    } else {
        m_thread->Terminate();
    }
}

// Acts only on a change, so repeated calls with the same value do not stack suspend counts.
void TCustomWinThread::SetSuspended(bool value) {
    if (value != Suspended()) {
        value ? Suspend() : Resume();
    }
}

// From the owner's worker the call goes to the main thread; from any other thread it runs inline.
void TCustomWinThread::Synchronize(const std::function<void()>& call) {
    if (m_destroying.load()) {
        return;
    }
    TEventWinThread* current = TEventWinThread::Current();
    if (current != nullptr && &current->Owner() == this) {
        current->Synchronize(call);
    } else {
        call();
    }
}

// Handlers go on the current object; KillAndReplace copies them onto each replacement, so they
// survive restarts.
void TCustomWinThread::SetOnExecute(TWinThreadEvent handler) {
    m_thread->OnExecute = std::move(handler);
}

void TCustomWinThread::SetOnException(TWinThreadExceptionEvent handler) {
    m_thread->OnException = std::move(handler);
}

void TCustomWinThread::SetOnFinish(TWinThreadEvent handler) {
    m_thread->OnFinish = std::move(handler);
}

}  // namespace mw
