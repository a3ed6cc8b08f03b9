/*
 * Keeps a queue of FFmpeg tasks and runs them either inline on the caller's thread or on worker
 * threads, where each finishing task starts the next one. AddTask, AddInputFile and SetOutputFile
 * record each file in m_added and copy its options into a slot. Every call that sets up or starts
 * tasks closes the other tasks, and Reopen rebuilds a task from those records before it runs.
 * Terminate reports each task through the terminate handler, then sends one final report with
 * index -1; in threaded mode, reports go out in order on threads of their own. m_queueLock guards
 * the queue and its counters, and one lock per kind of delivery serializes deliveries. StopTasks
 * and the destructor wait through WaitUntil, which keeps main-thread calls running.
 */
#include "engine/FFmpegVCL.h"

#include <algorithm>
#include <future>
#include <utility>

#include "core/MainThread.h"
#include "core/Platform.h"
#include "engine/EngineError.h"
#include "engine/FFmpegLoader.h"
#include "engine/options/RecordApplication.h"

namespace mw {

namespace {

// Separate bits of m_previewFlags, one for the preview window and one for the bitmap handler.
constexpr int kPreviewWindowFlag = 1;
constexpr int kPreviewBitmapFlag = 2;

// The worker thread this thread is, when it is one: a worker that starts the next task
// hands its own thread to the next worker to join.
thread_local std::thread* t_worker = nullptr;

void LogEngine(TLogLevel level, const std::string& text) {
    LogEngineMessage(nullptr, level, text);
}

// Runs a call on the main thread when there is one and this is not it.
void OnMainThread(bool wanted, const std::function<void()>& call) {
    // Runs the call directly when it is not wanted on the main thread, when there is no main
    // thread, or when this already is the main thread.
    MainThread* main = MainThread::Instance();
    if (wanted && main && !main->IsMainThread()) {
        main->Invoke(call);
    } else {
        call();
    }
}

}  // namespace

TCustomFFmpegVCL::TCustomFFmpegVCL() = default;

TCustomFFmpegVCL::~TCustomFFmpegVCL() {
    // Runs in order: stop and wait, take the tasks out under the lock, wait for each worker to
    // leave and join it, join the report threads, then take each delivery lock in turn.
    StopTasks(true);
    std::vector<std::unique_ptr<TFFmpeg>> tasks;
    {
        std::lock_guard guard(m_queueLock);
        tasks.swap(m_tasks);
    }
    for (std::unique_ptr<TFFmpeg>& task : tasks) {
        WaitUntil([&] { return task->m_workerLeft.load(); });
        if (task->m_worker.joinable()) {
            task->m_worker.join();
        }
    }
    JoinFinishedThreads(true);
    // A delivery still in progress completes before the locks go.
    std::lock_guard hook(m_hookLock);
    std::lock_guard preview(m_previewLock);
    std::lock_guard progress(m_progressLock);
    std::lock_guard terminate(m_terminateLock);
}

// Each handler is replaced under m_handlerLock. An empty function disconnects it, and each
// dispatch tests the handler before calling it.
void TCustomFFmpegVCL::SetOnCustomHook(std::function<void(PHookInfo)> handler) {
    std::lock_guard guard(m_handlerLock);
    m_onCustomHook = std::move(handler);
}

void TCustomFFmpegVCL::SetOnPreviewBitmap(std::function<void(const TPreviewInfo&)> handler) {
    std::lock_guard guard(m_handlerLock);
    m_onPreviewBitmap = std::move(handler);
}

void TCustomFFmpegVCL::SetOnProgress(std::function<void(PProgressInfo)> handler) {
    std::lock_guard guard(m_handlerLock);
    m_onProgress = std::move(handler);
}

void TCustomFFmpegVCL::SetOnTerminate(std::function<void(const TTerminateInfo&)> handler) {
    std::lock_guard guard(m_handlerLock);
    m_onTerminate = std::move(handler);
}

bool TCustomFFmpegVCL::LoadLibraries(const std::string& libraryPath) {
    if (mw::LoadLibraries(libraryPath)) {
        return true;
    }
    // On failure, the loader's own message becomes the last error.
    m_lastErrorMessage = TFFmpegLoader::Instance().LastError();
    return false;
}

bool TCustomFFmpegVCL::LibrariesLoaded() const {
    return mw::LibrariesLoaded();
}

int TCustomFFmpegVCL::TaskCount() const {
    std::lock_guard guard(m_queueLock);
    return static_cast<int>(m_tasks.size());
}

TFFmpeg& TCustomFFmpegVCL::TaskAt(int index) const {
    std::lock_guard guard(m_queueLock);
    if (index < 0 || index >= static_cast<int>(m_tasks.size())) {
        // The returned reference stays valid only while the task is queued; RemoveTask and
        // ClearTasks destroy tasks.
        throw EngineError("List index out of bounds (" + std::to_string(index) + ")");
    }
    return *m_tasks[static_cast<std::size_t>(index)];
}

int TCustomFFmpegVCL::IndexOf(const TFFmpeg& task) const {
    std::lock_guard guard(m_queueLock);
    for (std::size_t i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks[i].get() == &task) {
            return static_cast<int>(i);
        }
    }
    // Returns -1 for a task that is no longer queued, so a report about it carries index -1.
    return -1;
}

void TCustomFFmpegVCL::CheckBusy(const char* operation) const {
    // m_working is set by StartTask and cleared only by ClearTasks, so after a run no task can be
    // added or removed until the queue is cleared.
    if (m_working) {
        throw EngineError(std::string("Cannot ") + operation + " while working.");
    }
}

void TCustomFFmpegVCL::SetPreview(bool value) {
    // Without preview windows the setting is forced off, and the calls below then clear the window
    // bit of every task.
    if (value && !m_previewWindows) {
        LogEngine(llInfo, "No preview window is available; the preview stays off.");
        value = false;
    }
    m_preview = value;
    std::lock_guard guard(m_queueLock);
    for (std::unique_ptr<TFFmpeg>& task : m_tasks) {
        // For example, flags 3 and value false give (3 & ~1) | 0 = 2, which keeps the bitmap bit.
        task->m_previewFlags =
            (task->m_previewFlags & ~kPreviewWindowFlag) | (value ? kPreviewWindowFlag : 0);
        // Reconnecting installs or removes each task's preview callback to match its new flags.
        ConnectTask(*task);
    }
}

void TCustomFFmpegVCL::SetPreviewBitmap(bool value) {
    m_previewBitmap = value;
    std::lock_guard guard(m_queueLock);
    for (std::unique_ptr<TFFmpeg>& task : m_tasks) {
        task->m_previewFlags =
            (task->m_previewFlags & ~kPreviewBitmapFlag) | (value ? kPreviewBitmapFlag : 0);
        ConnectTask(*task);
    }
}

// Counts either the inputs or the outputs in m_added; the setup calls use this count as the next
// slot index.
int TFFmpeg::AddedCount(bool output) const {
    return static_cast<int>(
        std::count_if(m_added.begin(), m_added.end(),
                      [output](const AddedFile& file) { return file.Output == output; }));
}

void TCustomFFmpegVCL::Close(TFFmpeg& task) {
    if (task.m_closed) {
        return;
    }
    // The probes are freed before Cleanup; m_closed then tells Reopen that the task's files must
    // be opened again.
    for (std::unique_ptr<TAVProbe>& probe : task.Probes) {
        probe.reset();
    }
    task.Cleanup();
    task.m_closed = true;
}

void TCustomFFmpegVCL::CloseAllTasks() {
    std::lock_guard guard(m_queueLock);
    for (std::unique_ptr<TFFmpeg>& task : m_tasks) {
        Close(*task);
    }
}

// Replays m_added in order, with separate counters for inputs and outputs, so the i-th input gets
// InputSlots[i] and a fresh probe on input context i. Each record is applied before its file is
// opened, and an output's stream record after the output is created. A failed open throws
// EngineError.
void TCustomFFmpegVCL::Reopen(TFFmpeg& task) {
    if (!task.m_closed) {
        return;
    }
    task.m_closed = false;
    // A stop asked for while the task was being started still holds.
    const bool stopRequested = task.StopRequested();
    task.Reset();
    if (stopRequested) {
        task.RequestStop();
    }
    // The same option that NewTask sets on a new task.
    task.SetOption("v", "1");
    std::size_t inputs = 0;
    std::size_t outputs = 0;
    for (const TFFmpeg::AddedFile& file : task.m_added) {
        if (!file.Output) {
            const std::unique_ptr<TInputOptions>& slot = task.InputSlots[inputs];
            if (slot) {
                ApplyInputRecord(task, *slot);
            }
            if (!task.OpenInput(file.FileName)) {
                throw EngineError(task.ErrorText());
            }
            task.Probes[inputs] = std::make_unique<TAVProbe>();
            task.Probes[inputs]->AttachContext(task.InputContext(static_cast<int>(inputs)));
            ++inputs;
            continue;
        }
        const std::unique_ptr<TOutputOptions>& slot = task.OutputSlots[outputs++];
        if (slot) {
            ApplyOutputRecord(task, *slot);
        }
        if (task.CreateOutput(file.FileName, slot && slot->Join) < 0) {
            throw EngineError(task.ErrorText());
        }
        if (slot) {
            ApplyNewStreamRecord(task, *slot);
        }
    }
}

// The new task shares the owner's pause gate and takes its preview bits from the current settings.
std::unique_ptr<TFFmpeg> TCustomFFmpegVCL::NewTask() {
    auto task = std::make_unique<TFFmpeg>();
    task->Reset();
    task->SetOption("v", "1");
    task->SetPauseGate(m_pauseGate);
    task->m_previewFlags =
        (m_preview ? kPreviewWindowFlag : 0) | (m_previewBitmap ? kPreviewBitmapFlag : 0);
    ConnectTask(*task);
    return task;
}

void TCustomFFmpegVCL::ConnectTask(TFFmpeg& task) {
    // Callbacks capture a pointer to the task; the queue holds tasks by unique_ptr, so that
    // pointer stays put when the vector grows.
    TFFmpeg* target = &task;
    task.SetOnProgress(
        [this, target](const TProgressInfo& info) { DispatchProgress(*target, info); });
    if (task.m_previewFlags != 0) {
        task.SetOnPreviewBitmap(
            [this, target](const TPreviewInfo& info) { DispatchPreview(*target, info); });
    } else {
        task.SetOnPreviewBitmap(nullptr);
    }
}

int TCustomFFmpegVCL::AddTask(const std::string& fileName, TInputOptions* options) {
    CheckBusy("AddTask");
    // Only the task being set up holds files; the others wait with their records.
    CloseAllTasks();
    // CheckBusy throws before this point, but anything thrown from here on becomes -1 and a
    // message. A task that fails is not queued and is destroyed on return.
    try {
        std::unique_ptr<TFFmpeg> task = NewTask();
        if (options) {
            if (options->FileName.empty()) {
                // The name is written back into the caller's record when its FileName is empty,
                // and the slot keeps a copy of it.
                options->FileName = fileName;
            }
            task->InputSlots[0] = std::make_unique<TInputOptions>(*options);
            ApplyInputRecord(*task, *options);
        }
        if (!task->OpenInput(fileName)) {
            m_lastErrorMessage = task->ErrorText();
            return -1;
        }
        task->Probes[0] = std::make_unique<TAVProbe>();
        task->Probes[0]->AttachContext(task->InputContext(0));
        task->m_added.push_back({false, fileName});
        std::lock_guard guard(m_queueLock);
        m_tasks.push_back(std::move(task));
        // Returns the new task's index: for example 2 when two tasks were already queued.
        return static_cast<int>(m_tasks.size()) - 1;
    } catch (const std::exception& error) {
        m_lastErrorMessage = error.what();
        return -1;
    }
}

bool TCustomFFmpegVCL::AddInputFile(int taskIndex, const std::string& fileName,
                                    TInputOptions* options) {
    CheckBusy("AddInputFile");
    // TaskAt, like CheckBusy, is outside the try, so a bad index throws to the caller.
    TFFmpeg& task = TaskAt(taskIndex);
    const int slot = task.AddedCount(false);
    if (slot >= TCustomFFmpeg::kMaxFiles) {
        m_lastErrorMessage =
            "max input files " + std::to_string(TCustomFFmpeg::kMaxFiles) + " reached";
        return false;
    }
    std::unique_ptr<TInputOptions>& copy = task.InputSlots[static_cast<std::size_t>(slot)];
    try {
        // The task may have been closed by another task's setup, so its earlier files are opened
        // again before this one is added.
        Reopen(task);
        if (options) {
            if (options->FileName.empty()) {
                options->FileName = fileName;
            }
            copy = std::make_unique<TInputOptions>(*options);
            ApplyInputRecord(task, *options);
        } else {
            copy.reset();
        }
        if (!task.OpenInput(fileName)) {
            // The slot is cleared on failure so that a later Reopen does not apply options for a
            // file that never entered m_added.
            copy.reset();
            m_lastErrorMessage = task.ErrorText();
            return false;
        }
        task.Probes[static_cast<std::size_t>(slot)] = std::make_unique<TAVProbe>();
        task.Probes[static_cast<std::size_t>(slot)]->AttachContext(task.InputContext(slot));
        task.m_added.push_back({false, fileName});
        return true;
    } catch (const std::exception& error) {
        copy.reset();
        m_lastErrorMessage = error.what();
        return false;
    }
}

bool TCustomFFmpegVCL::SetOutputFile(int taskIndex, const std::string& fileName,
                                     TOutputOptions* options) {
    CheckBusy("SetOutputFile");
    TFFmpeg& task = TaskAt(taskIndex);
    const int slot = task.AddedCount(true);
    if (slot >= TCustomFFmpeg::kMaxFiles) {
        m_lastErrorMessage =
            "max output files " + std::to_string(TCustomFFmpeg::kMaxFiles) + " reached";
        return false;
    }
    std::unique_ptr<TOutputOptions>& copy = task.OutputSlots[static_cast<std::size_t>(slot)];
    try {
        Reopen(task);
        bool join = false;
        if (options) {
            if (options->FileName.empty()) {
                options->FileName = fileName;
            }
            copy = std::make_unique<TOutputOptions>(*options);
            ApplyOutputRecord(task, *options);
            if (options->CustomHook) {
                TFFmpeg* target = &task;
                // Hook calls for this task go to DispatchHook, which adds the task's index.
                task.SetOnCustomHook(
                    [this, target](THookInfo& info) { DispatchHook(*target, info); });
            }
            join = options->Join;
        } else {
            copy.reset();
        }
        if (task.CreateOutput(fileName, join) < 0) {
            copy.reset();
            m_lastErrorMessage = task.ErrorText();
            return false;
        }
        task.m_added.push_back({true, fileName});
        if (options) {
            ApplyNewStreamRecord(task, *options);
        }
        return true;
    } catch (const std::exception& error) {
        copy.reset();
        m_lastErrorMessage = error.what();
        return false;
    }
}

void TCustomFFmpegVCL::RemoveTask(int taskIndex) {
    CheckBusy("RemoveTask");
    // Validates the index and throws when it is out of range; tasks after the removed one move
    // down by one index.
    TaskAt(taskIndex);
    std::unique_ptr<TFFmpeg> removed;
    {
        std::lock_guard guard(m_queueLock);
        removed = std::move(m_tasks[static_cast<std::size_t>(taskIndex)]);
        m_tasks.erase(m_tasks.begin() + taskIndex);
    }
    // The removed task's worker is waited for and joined outside the lock, before the task is
    // destroyed.
    WaitUntil([&] { return removed->m_workerLeft.load(); });
    if (removed->m_worker.joinable()) {
        removed->m_worker.join();
    }
}

void TCustomFFmpegVCL::ClearTasks() {
    // While working, clearing is allowed only after the final report has been made.
    if (m_working && !m_allDone) {
        throw EngineError("Cannot ClearTasks while working.");
    }
    std::vector<std::unique_ptr<TFFmpeg>> tasks;
    {
        std::lock_guard guard(m_queueLock);
        tasks.swap(m_tasks);
        // Bumping the generation lets a StopTasks loop that is waiting notice that the queue is
        // gone; m_nextIndex -1 makes StartNext start nothing more.
        ++m_generation;
        m_finishedCount = 0;
        m_nextIndex = -1;
        m_pending = 0;
    }
    StateChanged();
    // Every task has reported: its worker only has to return, it waits for nothing.
    for (std::unique_ptr<TFFmpeg>& task : tasks) {
        if (task->m_worker.joinable()) {
            task->m_worker.join();
        }
    }
    // The final report's handler may be the caller: its thread is joined later.
    JoinFinishedThreads(false);
    m_allDone = false;
    m_working = false;
}

// A threadCount above 0 starts that many chains: with 5 tasks and 2 threads, tasks 0 and 1 start,
// and each Terminate starts the next until none is pending. A threadCount of 0 or less runs every
// task inline, and the call returns only when all are done.
void TCustomFFmpegVCL::StartTask(int threadCount) {
    CheckBusy("StartTask");
    CloseAllTasks();
    {
        std::lock_guard guard(m_queueLock);
        m_finishedCount = 0;
        m_nextIndex = 0;
        m_pending = static_cast<int>(m_tasks.size());
        m_allDone = false;
        m_threaded = threadCount > 0;
        m_working = true;
    }
    if (m_threaded) {
        for (int i = 0; i < threadCount; ++i) {
            StartNext();
        }
    } else {
        // Inline, each StartNext runs its task to completion, and Terminate then lowers nothing
        // further, so the loop ends once m_pending has been claimed down to 0.
        for (;;) {
            {
                std::lock_guard guard(m_queueLock);
                if (m_pending <= 0) {
                    break;
                }
            }
            StartNext();
        }
    }
    // An empty queue still ends its run with the final report.
    std::unique_lock guard(m_queueLock);
    // With tasks queued, the final report comes from the last Terminate instead; m_allDone keeps
    // it from being sent twice.
    if (m_tasks.empty() && !m_allDone) {
        guard.unlock();
        m_allDone = true;
        if (Current(m_onTerminate)) {
            Report({-1, true, false, std::string(), {}});
        }
    }
}

void TCustomFFmpegVCL::StartNext() {
    TFFmpeg* task = nullptr;
    {
        std::lock_guard guard(m_queueLock);
        // Claims the next index under the lock, so two chains never start the same task.
        if (m_pending <= 0 || m_nextIndex < 0 || m_nextIndex >= static_cast<int>(m_tasks.size())) {
            return;
        }
        --m_pending;
        task = m_tasks[static_cast<std::size_t>(m_nextIndex)].get();
        // The stored interval is multiplied by 1000 for the task: 500 becomes 500000.
        task->SetProgressInterval(static_cast<std::int64_t>(m_progressInterval) * 1000);
        task->SetStageThreads(m_stageThreads);
        ++m_nextIndex;
    }
    StartOne(*task);
}

void TCustomFFmpegVCL::StartOne(TFFmpeg& task) {
    // A task lacking files still terminates and counts as finished, with the output check taking
    // precedence over the input check.
    if (task.Running() || task.Terminated()) {
        return;
    }
    const char* missing = task.AddedCount(true) == 0 ? "At least one output file must be specified"
                          : task.AddedCount(false) == 0
                              ? "At least one input file must be specified"
                              : nullptr;
    if (missing) {
        LogEngine(llQuiet, missing);
        task.m_errorRaised = true;
        task.m_errorMessage = missing;
        Terminate(task);
        return;
    }
    task.m_running = true;
    task.ClearStopRequest();
    if (!m_threaded) {
        RunTask(task);
        return;
    }
    // Cleared before the thread exists, so RemoveTask and the destructor wait for this worker.
    task.m_workerLeft = false;
    const int nice = NiceOf(m_threadPriority);
    // The worker that started this one ends as soon as it has: joining it here keeps a long
    // queue from holding the stack of every finished worker until the queue is cleared. The
    // new worker waits until its thread object is stored, so that its own successor finds it.
    std::thread* starter = t_worker;
    std::promise<void> stored;
    task.m_worker = std::thread([this, &task, nice, starter, stored = stored.get_future()] {
        stored.wait();
        t_worker = &task.m_worker;
        if (starter) {
            // After this join the starter's m_worker is no longer joinable, so ClearTasks and
            // RemoveTask skip it.
            starter->join();
        }
        if (nice != 0) {
            SetCurrentThreadNice(nice);
        }
        RunTask(task);
        // Set only after RunTask, including its terminate report, has returned; StateChanged then
        // wakes anyone waiting for it.
        task.m_workerLeft = true;
        StateChanged();
    });
    stored.set_value();
}

void TCustomFFmpegVCL::RunTask(TFFmpeg& task) {
    // Each step catches on its own, so a failed run still closes codecs, probes and files and
    // always reaches Terminate. When several steps fail, the last message stays.
    auto step = [&task](const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& error) {
            LogEngine(llQuiet, error.what());
            task.m_errorRaised = true;
            task.m_errorMessage = error.what();
        }
    };
    step([&] {
        Reopen(task);
        task.Run();
    });
    step([&] { task.CloseCodecs(); });
    step([&] {
        for (std::unique_ptr<TAVProbe>& probe : task.Probes) {
            if (probe) {
                probe->Close();
            }
        }
        task.Cleanup();
    });
    step([&] { Terminate(task); });
}

void TCustomFFmpegVCL::Terminate(TFFmpeg& task) {
    // Serializes terminations, so tasks that end together report one at a time and update the
    // counters in that same order.
    std::lock_guard terminate(m_terminateLock);
    task.m_running = false;
    task.m_terminated = true;
    StateChanged();
    if (Current(m_onTerminate)) {
        Report({IndexOf(task), task.Finished(), task.m_errorRaised, task.m_errorMessage,
                task.WrittenFiles()});
    }
    bool startNext = false;
    bool finalReport = false;
    {
        std::lock_guard guard(m_queueLock);
        ++m_finishedCount;
        if (m_pending <= 0) {
            // With 3 tasks, the third Terminate brings the count to 3 and sends the final report.
            // Once StopTasks sets m_pending to 0, no new task starts, and the final report waits
            // until every task has terminated.
            finalReport = m_finishedCount >= static_cast<int>(m_tasks.size()) && !m_allDone;
        } else {
            startNext = m_threaded;
        }
    }
    if (finalReport) {
        // Done before the report goes out: its handler may clear the queue at once.
        m_allDone = true;
        if (Current(m_onTerminate)) {
            Report({-1, true, false, std::string(), {}});
        }
    } else if (startNext) {
        StartNext();
    }
}

void TCustomFFmpegVCL::Report(const TTerminateInfo& info) {
    // Inline, the handler runs on the thread that ran the task, before Terminate goes on.
    if (!m_threaded) {
        if (const auto handler = Current(m_onTerminate)) {
            handler(info);
        }
        return;
    }
    // The reports delivered so far are joined here, so that a long queue does not keep
    // a finished thread for every task it reported.
    JoinFinishedThreads(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard guard(m_reportThreadsLock);
    // Reports reach the handler in the order they were made: each waits for the one before.
    std::shared_ptr<std::atomic<bool>> previous = std::exchange(m_lastReportDone, done);
    // Each report thread waits for the previous report's done flag, signalled through
    // StateChanged, so a slow handler delays later reports but never reorders them. Exceptions
    // from the handler are logged, not passed on.
    m_reportThreads.push_back({std::thread([this, info, done, previous] {
                                   if (previous) {
                                       std::unique_lock lock(m_stateLock);
                                       m_stateChanged.wait(lock, [&] { return previous->load(); });
                                   }
                                   try {
                                       // A handler disconnected meanwhile is not called.
                                       if (const auto handler = Current(m_onTerminate)) {
                                           handler(info);
                                       }
                                   } catch (const std::exception& error) {
                                       LogEngine(llError, error.what());
                                   }
                                   *done = true;
                                   StateChanged();
                               }),
                               done});
}

void TCustomFFmpegVCL::StopTasks(bool waitForStop) {
    {
        std::lock_guard guard(m_queueLock);
        // With nothing pending, no further task is started, and the next Terminate checks for the
        // final report.
        m_pending = 0;
    }
    // While this waits, main-thread calls run, and the run's end may clear the queue: every
    // step looks the task up again and gives up once the queue was cleared.
    const unsigned generation = m_generation.load();
    const auto cleared = [&] { return m_generation.load() != generation; };
    for (std::size_t i = 0;; ++i) {
        TFFmpeg* task = nullptr;
        {
            std::lock_guard guard(m_queueLock);
            if (cleared() || i >= m_tasks.size()) {
                break;
            }
            task = m_tasks[i].get();
        }
        if (task->Running()) {
            task->RequestStop();
            // No wait for the task whose progress handler is making this call: its worker is
            // blocked in that handler and would never leave.
            if (waitForStop && m_threaded && m_reporting.load() != task) {
                WaitUntil([&] { return cleared() || task->m_workerLeft.load(); });
            }
        } else if (m_working && !task->Terminated()) {
            // A task that never started still reports, from a short-lived thread.
            std::thread reporter([this, task] { Terminate(*task); });
            WaitUntil([&] { return cleared() || task->Terminated(); });
            reporter.join();
        }
    }
    // Reports under way are delivered before a waiting stop returns, so that an owner who
    // disconnects and stops is not called afterwards.
    if (waitForStop) {
        JoinFinishedThreads(true);
    }
}

void TCustomFFmpegVCL::WaitUntil(const std::function<bool()>& done) {
    // On the main thread, queued main-thread calls keep running while waiting, so workers blocked
    // in Invoke can finish. Elsewhere it sleeps on m_stateChanged, so each condition waited on
    // must be followed by a StateChanged.
    if (MainThread* main = MainThread::Instance(); main && main->IsMainThread()) {
        main->ProcessUntil(done);
        return;
    }
    std::unique_lock lock(m_stateLock);
    m_stateChanged.wait(lock, done);
}

void TCustomFFmpegVCL::StateChanged() {
    // Passing through the lock orders the change before a waiter's next look at it.
    { std::lock_guard lock(m_stateLock); }
    m_stateChanged.notify_all();
    if (MainThread* main = MainThread::Instance()) {
        // Wakes a main thread blocked in ProcessUntil so it checks its condition again.
        main->Wake();
    }
}

void TCustomFFmpegVCL::JoinFinishedThreads(bool all) {
    std::vector<ReportThread> joinable;
    {
        std::lock_guard guard(m_reportThreadsLock);
        for (auto it = m_reportThreads.begin(); it != m_reportThreads.end();) {
            // With all true, reports still running are taken too, and the loop below waits for
            // each of them to finish before joining it.
            if (all || it->Done->load()) {
                joinable.push_back(std::move(*it));
                it = m_reportThreads.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock, so Report can register new threads meanwhile.
    for (ReportThread& report : joinable) {
        WaitUntil([&] { return report.Done->load(); });
        report.Thread.join();
    }
}

void TCustomFFmpegVCL::DispatchProgress(TFFmpeg& task, const TProgressInfo& info) {
    std::lock_guard guard(m_progressLock);
    const auto handler = Current(m_onProgress);
    if (!handler) {
        return;
    }
    // One reused record per owner; m_progressLock keeps two workers from filling it at once, and
    // the pointer passed to the handler is valid only during the call.
    m_progressRecord = info;
    m_progressRecord.TaskIndex = IndexOf(task);
    OnMainThread(m_triggerInMainThread, [this, &task, &handler] {
        // A handler may stop the run; it must then not wait for the worker it holds up.
        m_reporting = &task;
        handler(&m_progressRecord);
        m_reporting = nullptr;
    });
}

void TCustomFFmpegVCL::DispatchPreview(TFFmpeg& task, const TPreviewInfo& info) {
    std::lock_guard guard(m_previewLock);
    TPreviewInfo record = info;
    record.TaskIndex = IndexOf(task);
    if ((task.m_previewFlags & kPreviewWindowFlag) && m_previewWindows) {
        bool open = true;
        OnMainThread(true, [&] {
            open = m_previewWindows->ShowPicture(record.TaskIndex, *record.Picture, record.PTS);
        });
        // A window that reports itself closed clears the window bit for this task, so its later
        // frames go to the bitmap handler if the bitmap bit is set.
        if (!open) {
            task.m_previewFlags &= ~kPreviewWindowFlag;
        }
    } else if (const auto handler = Current(m_onPreviewBitmap);
               (task.m_previewFlags & kPreviewBitmapFlag) && handler) {
        OnMainThread(m_triggerInMainThread, [&] { handler(record); });
    }
}

void TCustomFFmpegVCL::DispatchHook(TFFmpeg& task, THookInfo& info) {
    std::lock_guard guard(m_hookLock);
    // Runs on the task's own thread, never moved to the main thread; the handler may change info
    // in place.
    const auto handler = Current(m_onCustomHook);
    if (!handler) {
        return;
    }
    info.TaskIndex = IndexOf(task);
    handler(&info);
}

}  // namespace mw
