/*
 * Checks TCustomWinThread against a HeadlessMainThread. Jobs set with SetOnExecute run on a worker
 * thread, while Synchronize calls and OnFinish are expected on the test's own thread, either while
 * PumpUntil drives WaitAndProcess or while a blocking Start waits. Jobs cooperate through
 * TEventWinThread::Current()->Checkpoint(), where suspension and abandonment are expected to take
 * hold. TEventWinThread::LiveCount() counts the worker objects still alive, so the tests can see
 * whether abandoned or never-started workers are gone.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/MainThread.h"
#include "http/WinThread.h"

namespace mw {
namespace {

using namespace std::chrono_literals;

// Lets the main thread run until the condition holds (or a generous limit passes).
template <class F>
bool PumpUntil(HeadlessMainThread& main, F done) {
    // The 30 s limit makes a broken expectation fail through ASSERT_TRUE on a false return instead
    // of hanging the test program.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Without this pumping, work queued for the main thread (Synchronize bodies, OnFinish)
        // never runs, so conditions that depend on it would never turn true.
        main.WaitAndProcess(2ms);
    }
    return true;
}

TEST(WinThread, JobRunsInTheWorkerAndFinishOnTheMainThread) {
    HeadlessMainThread main;
    TCustomWinThread thread;
    std::thread::id jobThread, finishThread, syncThread;
    int finished = 0;
    thread.SetOnExecute([&](TCustomWinThread& sender, std::intptr_t param) {
        // Start is called with no argument in every test here, so the job expects the parameter 0.
        EXPECT_EQ(param, 0);
        jobThread = std::this_thread::get_id();
        EXPECT_TRUE(sender.Executing());
        sender.Synchronize([&] { syncThread = std::this_thread::get_id(); });
    });
    thread.SetOnFinish([&](TCustomWinThread&, std::intptr_t) {
        finishThread = std::this_thread::get_id();
        ++finished;
    });
    // Three runs on one object check that it can be started again after finishing; waiting for
    // finished == run means run 2 waits for the second finish, not the first.
    for (int run = 1; run <= 3; ++run) {
        ASSERT_TRUE(thread.Start());
        // Waiting for Executing to drop as well keeps the next Start from meeting a job that is
        // still winding down.
        ASSERT_TRUE(PumpUntil(main, [&] { return finished == run && !thread.Executing(); }));
        EXPECT_NE(jobThread, std::this_thread::get_id());
        EXPECT_EQ(syncThread, std::this_thread::get_id());
        EXPECT_EQ(finishThread, std::this_thread::get_id());
    }
}

TEST(WinThread, StartWhileExecutingAbandonsTheRunningJob) {
    HeadlessMainThread main;
    TCustomWinThread thread;
    std::atomic<int> started{0};
    std::atomic<int> passedCheckpoint{0};
    int finished = 0;
    thread.SetOnExecute([&](TCustomWinThread&, std::intptr_t) {
        // The atomic pre-increment returns the new count, so the first job sees 1 and loops
        // forever, and the second sees 2 and returns.
        const int run = ++started;
        if (run == 1) {
            // Waits at checkpoints until it is given up.
            for (;;) {
                TEventWinThread::Current()->Checkpoint();
                std::this_thread::sleep_for(1ms);
            }
        }
        TEventWinThread::Current()->Checkpoint();
        ++passedCheckpoint;
    });
    thread.SetOnFinish([&](TCustomWinThread&, std::intptr_t) { ++finished; });
    ASSERT_TRUE(thread.Start());
    // Waiting until the first job has started ensures the second Start meets an executing job.
    ASSERT_TRUE(PumpUntil(main, [&] { return started == 1; }));
    ASSERT_TRUE(thread.Start());
    // The single finish is expected to come from the second job, since the first never returns
    // from its loop.
    ASSERT_TRUE(PumpUntil(main, [&] { return finished == 1; }));
    EXPECT_EQ(started, 2);
    EXPECT_EQ(passedCheckpoint, 1);
    // One live worker afterwards means the abandoned one is gone and only the worker of the second
    // run remains.
    EXPECT_EQ(TEventWinThread::LiveCount(), 1);
}

TEST(WinThread, BlockingStartWithoutLimitKeepsCallsFlowingUntilTheEnd) {
    HeadlessMainThread main;
    TCustomWinThread thread;
    // With WaitThread set and no WaitTimeout, Start blocks until the job ends.
    thread.WaitThread = true;
    int calls = 0;
    thread.SetOnExecute([&](TCustomWinThread& sender, std::intptr_t) {
        for (int i = 0; i < 20; ++i) {
            sender.Synchronize([&] { ++calls; });
            std::this_thread::sleep_for(1ms);
        }
    });
    bool finished = false;
    thread.SetOnFinish([&](TCustomWinThread&, std::intptr_t) { finished = true; });
    EXPECT_TRUE(thread.Start());
    // No pumping happens here, so all 20 calls having run means the blocking Start itself serviced
    // Synchronize while it waited.
    EXPECT_EQ(calls, 20);
    EXPECT_TRUE(finished);
}

TEST(WinThread, BlockingStartTimeout) {
    // Both answers of OnWaitTimeoutExpired are tried: true abandons the job and makes Start return
    // false; false lets Start return true and leaves the job running.
    for (bool terminate : {true, false}) {
        HeadlessMainThread main;
        TCustomWinThread thread;
        thread.WaitThread = true;
        thread.WaitTimeout = 50;
        std::atomic<bool> release{false};
        std::atomic<bool> workAfterWait{false};
        thread.SetOnExecute([&](TCustomWinThread&, std::intptr_t) {
            while (!release) {
                TEventWinThread::Current()->Checkpoint();
                std::this_thread::sleep_for(1ms);
            }
            TEventWinThread::Current()->Checkpoint();
            workAfterWait = true;
        });
        int expired = 0;
        thread.OnWaitTimeoutExpired = [&](TCustomWinThread&, bool& terminateThread) {
            ++expired;
            // The handler is expected to receive terminateThread already set to true.
            EXPECT_TRUE(terminateThread);
            terminateThread = terminate;
        };
        EXPECT_EQ(thread.Start(), !terminate);
        EXPECT_EQ(expired, 1);
        // The job is only released after Start has returned. When terminating, the job must then
        // stop at its next checkpoint without setting workAfterWait.
        release = true;
        if (terminate) {
            EXPECT_FALSE(thread.Executing());
            EXPECT_FALSE(workAfterWait);
        } else {
            EXPECT_TRUE(PumpUntil(main, [&] { return workAfterWait.load(); }));
        }
    }
}

TEST(WinThread, EachCallRestartsTheWaitLimit) {
    HeadlessMainThread main;
    TCustomWinThread thread;
    thread.WaitThread = true;
    // Each iteration below sleeps 50 before its call, so 12 iterations come to 600 in total, twice
    // this limit, while no gap exceeds 50. Expecting no expiry shows that each Synchronize call
    // restarts the limit instead of it running from Start.
    thread.WaitTimeout = 300;
    thread.SetOnExecute([&](TCustomWinThread& sender, std::intptr_t) {
        // Longer than the limit in all, never longer between two calls.
        for (int i = 0; i < 12; ++i) {
            std::this_thread::sleep_for(50ms);
            sender.Synchronize([] {});
        }
    });
    int expired = 0;
    thread.OnWaitTimeoutExpired = [&](TCustomWinThread&, bool&) { ++expired; };
    EXPECT_TRUE(thread.Start());
    EXPECT_EQ(expired, 0);
}

TEST(WinThread, PriorityReadsBackThroughTheTable) {
    HeadlessMainThread main;
    TCustomWinThread thread;
    // Before the thread runs, each table priority must read back unchanged.
    for (TThreadPriority priority : {tpIdle, tpLowest, tpLower, tpNormal}) {
        thread.SetPriority(priority);
        EXPECT_EQ(thread.Priority(), priority);
    }
    std::atomic<int> tid{0};
    std::atomic<bool> release{false};
    thread.SetOnExecute([&](TCustomWinThread&, std::intptr_t) {
        // gettid gives the worker's kernel thread id, which setpriority below needs to reach that
        // one thread.
        tid = static_cast<int>(gettid());
        while (!release) {
            std::this_thread::sleep_for(1ms);
        }
    });
    thread.SetPriority(tpLower);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(PumpUntil(main, [&] { return tid != 0; }));
    EXPECT_EQ(thread.Priority(), tpLower);
    // A niceness set by other means that the table does not know reads as normal.
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid.load()), 3);
    EXPECT_EQ(thread.Priority(), tpNormal);
    release = true;
    ASSERT_TRUE(PumpUntil(main, [&] { return !thread.Executing(); }));
}

TEST(WinThread, ThreadThatNeverRanEndsWithoutTheJob) {
    HeadlessMainThread main;
    std::atomic<bool> ran{false};
    {
        TCustomWinThread thread;
        thread.SetOnExecute([&](TCustomWinThread&, std::intptr_t) { ran = true; });
        // A freshly built object is suspended and already owns one worker.
        EXPECT_TRUE(thread.Suspended());
        EXPECT_EQ(TEventWinThread::LiveCount(), 1);
    }
    // Destroying a never-started object must end its worker without running the job and leave no
    // live worker.
    EXPECT_FALSE(ran);
    EXPECT_EQ(TEventWinThread::LiveCount(), 0);
}

TEST(WinThread, ExceptionsOfTheJob) {
    for (bool handle : {true, false}) {
        HeadlessMainThread main;
        TCustomWinThread thread;
        // With handling on, the thrown job exception is reported once through OnException on the
        // main thread and OnFinish still runs; with it off, neither happens.
        thread.SetHandleExceptions(handle);
        std::thread::id reportThread;
        int reports = 0;
        bool finished = false;
        thread.SetOnExecute(
            [](TCustomWinThread&, std::intptr_t) { throw std::runtime_error("job"); });
        thread.SetOnException([&] {
            ++reports;
            reportThread = std::this_thread::get_id();
        });
        thread.SetOnFinish([&](TCustomWinThread&, std::intptr_t) { finished = true; });
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(PumpUntil(main, [&] { return thread.Thread().Ended(); }));
        // Reports queued as the worker ends may still be pending after Ended turns true, so they
        // are flushed before counting.
        main.ProcessPending();
        EXPECT_EQ(reports, handle ? 1 : 0);
        EXPECT_EQ(finished, handle);
        if (handle) {
            EXPECT_EQ(reportThread, std::this_thread::get_id());
        }
    }
}

TEST(WinThread, ExceptionOfASynchronizedCallIsDroppedOrReachesTheJob) {
    for (bool handle : {true, false}) {
        HeadlessMainThread main;
        TCustomWinThread thread;
        thread.SetHandleExceptions(handle);
        std::atomic<bool> continued{false};
        thread.SetOnExecute([&](TCustomWinThread& sender, std::intptr_t) {
            // With handling on, the handler's exception is dropped and the job carries on. With it
            // off, the exception reaches the job and stops it before continued is set.
            sender.Synchronize([] { throw std::runtime_error("handler"); });
            continued = true;
        });
        int finishReports = 0;
        thread.SetOnFinish(
            [&](TCustomWinThread&, std::intptr_t) { throw std::runtime_error("finish"); });
        // OnException counts the exception thrown by OnFinish, which is only reported when
        // handling is on.
        thread.SetOnException([&] { ++finishReports; });
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(PumpUntil(main, [&] { return thread.Thread().Ended(); }));
        EXPECT_EQ(continued.load(), handle);
        EXPECT_EQ(finishReports, handle ? 1 : 0);
    }
}

TEST(WinThread, SuspendHoldsTheWorkerAtItsCheckpointsUntilTheLastResume) {
    HeadlessMainThread main;
    TCustomWinThread thread;
    std::atomic<int> steps{0};
    std::atomic<bool> stop{false};
    thread.SetOnExecute([&](TCustomWinThread&, std::intptr_t) {
        while (!stop) {
            TEventWinThread::Current()->Checkpoint();
            ++steps;
            std::this_thread::sleep_for(1ms);
        }
    });
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Suspended());
    ASSERT_TRUE(PumpUntil(main, [&] { return steps > 0; }));
    // Two Suspend calls, with SetSuspended(true) in between having no effect, leave one Resume
    // insufficient to release the worker.
    thread.Suspend();
    thread.SetSuspended(true);  // already suspended: no second suspension
    thread.Suspend();
    EXPECT_TRUE(thread.Suspended());
    // The 20 ms gives the worker time to reach a checkpoint; a step already past its checkpoint
    // may still complete, hence the allowance of one step.
    std::this_thread::sleep_for(20ms);
    const int held = steps;
    std::this_thread::sleep_for(50ms);
    EXPECT_LE(steps - held, 1);
    thread.Resume();
    EXPECT_TRUE(thread.Suspended());
    // SetSuspended(false) releases the worker that a single Resume did not.
    thread.SetSuspended(false);
    EXPECT_FALSE(thread.Suspended());
    // More than two further steps prove the worker is moving again, not just finishing a step that
    // was under way.
    ASSERT_TRUE(PumpUntil(main, [&] { return steps > held + 2; }));
    stop = true;
    ASSERT_TRUE(PumpUntil(main, [&] { return !thread.Executing(); }));
}

TEST(WinThread, SynchronizedCallsAreSkippedOnceTheOwnerIsBeingDestroyed) {
    HeadlessMainThread main;
    std::atomic<bool> carriedOn{false};
    std::atomic<bool> inJob{false};
    std::atomic<bool> proceed{false};
    int calls = 0;
    {
        TCustomWinThread thread;
        thread.SetOnExecute([&](TCustomWinThread& sender, std::intptr_t) {
            inJob = true;
            while (!proceed) {
                std::this_thread::sleep_for(1ms);
            }
            sender.Synchronize([&] { ++calls; });
            carriedOn = true;
        });
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(PumpUntil(main, [&] { return inJob.load(); }));
        // BeginDestroy lands while the job is still waiting, before it calls Synchronize.
        thread.BeginDestroy();
        proceed = true;
        // Synchronize must return without running its body, so the job reaches carriedOn and calls
        // stays 0.
        ASSERT_TRUE(PumpUntil(main, [&] { return carriedOn.load(); }));
    }
    EXPECT_EQ(calls, 0);
}

TEST(WinThread, SoftTerminateOnlyRequests) {
    HeadlessMainThread main;
    TCustomWinThread thread;
    std::atomic<bool> sawRequest{false};
    thread.SetOnExecute([&](TCustomWinThread& sender, std::intptr_t) {
        while (!sender.Thread().Terminated()) {
            std::this_thread::sleep_for(1ms);
        }
        sawRequest = true;
    });
    bool finished = false;
    thread.SetOnFinish([&](TCustomWinThread&, std::intptr_t) { finished = true; });
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Terminated());
    // Terminate(false) only raises the Terminated flag; the job polls it and returns by itself, so
    // OnFinish still runs.
    thread.Terminate(false);
    EXPECT_TRUE(thread.Terminated());
    ASSERT_TRUE(PumpUntil(main, [&] { return finished; }));
    EXPECT_TRUE(sawRequest);
}

}  // namespace
}  // namespace mw
