#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace mw {

// What a job of the download run ends with: the saved file's name, or why there is none.
struct JobOutcome {
    std::string Saved;
    std::string Problem;
};

// Runs one slow step of a download (looking at the saved files, merging them) on a worker,
// so that the main thread keeps running; the outcome comes back on the main thread unless
// the job was cancelled. The job sees the stop request through the flag it is given.
class BackgroundJob {
public:
    using Work = std::function<JobOutcome(const std::atomic<bool>& stop)>;
    using Done = std::function<void(const JobOutcome&)>;

    BackgroundJob() = default;
    // A job under way is stopped and waited for.
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Main thread: starts the work; done follows on the main thread unless cancelled.
    void Start(Work work, Done done);
    // Main thread: asks the work to stop and waits for it; done is not called.
    void Cancel();
    bool Busy() const { return m_busy; }

private:
    void Join();

    Done m_done;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_workerDone{true};
    bool m_busy = false;
};

}  // namespace mw
