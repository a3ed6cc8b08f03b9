#include "BackgroundJob.h"

#include "core/MainThread.h"

namespace mw {

BackgroundJob::~BackgroundJob() {
    Cancel();
}

void BackgroundJob::Start(Work work, Done done) {
    Join();
    m_done = std::move(done);
    m_stop = false;
    m_workerDone = false;
    m_busy = true;
    m_worker = std::thread([this, work = std::move(work)] {
        JobOutcome outcome;
        try {
            outcome = work(m_stop);
        } catch (const std::exception& error) {
            outcome.Problem = error.what();
        }
        // The main thread takes the outcome, unless the job was cancelled meanwhile.
        MainThread::Instance()->Invoke([this, &outcome] {
            if (!m_stop) {
                m_busy = false;
                const Done report = m_done;
                report(outcome);
            }
        });
        m_workerDone = true;
        MainThread::Instance()->Wake();
    });
}

void BackgroundJob::Cancel() {
    m_stop = true;
    m_busy = false;
    Join();
}

void BackgroundJob::Join() {
    if (!m_worker.joinable()) {
        return;
    }
    // The worker may wait for the main thread to take its outcome.
    MainThread::Instance()->ProcessUntil([this] { return m_workerDone.load(); });
    m_worker.join();
}

}  // namespace mw
