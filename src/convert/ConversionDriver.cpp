/*
 * Runs one conversion batch on a TFFmpegVCL engine and keeps the rows, totals, errors and time
 * estimate a view shows. StartRun builds either one joined task or one task per file, probing each
 * input first, and records refused inputs as failed rows. Per-task vectors, indexed by the
 * engine's task index, map each task to its row, duration, planned output and copy flag. The
 * engine's progress and termination callbacks update all of these. Task reports are handled on the
 * main thread when there is one, and the run's final report waits until every task report was
 * handled before FinishRun clears the tasks and calls OnFinish.
 */
#include "ConversionDriver.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "DvdTitleSource.h"
#include "core/MainThread.h"
#include "core/UserSettings.h"
#include "core/UtilFuncs.h"
#include "dvd/DvdTitles.h"
#include "engine/FFmpegLogger.h"
#include "formats/JoinBuilder.h"
#include "formats/OptionBuilder.h"
#include "formats/RowFit.h"
#include "formats/SizeTarget.h"

namespace mw {

// Uses the absolute value and wraps at a day: 3725.9 gives "1:02:05", and 90000 gives "1:00:00".
std::string FormatTimeOfDay(double seconds) {
    long long whole = static_cast<long long>(std::fabs(seconds));
    whole %= 86400;
    return Format("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}

ConversionDriver::ConversionDriver(TFFmpegVCL& engine, const UserSettings& settings, bool joinMode,
                                   std::function<void(const std::string&)> log)
    : m_engine(engine),
      m_programDir(ProgramDir()),
      m_settings(settings),
      m_join(joinMode),
      m_log(std::move(log)) {
    m_engine.SetOnProgress([this](PProgressInfo info) { OnProgress(*info); });
    m_engine.SetOnTerminate([this](const TTerminateInfo& info) { OnTerminate(info); });
}

ConversionDriver::~ConversionDriver() {
    // The callbacks capture this, so they are cleared before the tasks are stopped; reports raised
    // while stopping then never reach a driver being destroyed.
    m_engine.SetOnProgress(nullptr);
    m_engine.SetOnTerminate(nullptr);
    m_engine.StopTasks(true);
}

void ConversionDriver::Changed() {
    if (OnChanged) {
        OnChanged();
    }
}

void ConversionDriver::StartRun(const InputList& inputs) {
    // Main-thread calls still queued from an earlier run are run before its state is cleared
    // below, so they cannot act on the new run's rows.
    if (MainThread* main = MainThread::Instance()) {
        main->ProcessPending();
    }
    m_rows.clear();
    m_taskDurations.clear();
    m_taskRows.clear();
    m_taskOutputs.clear();
    m_taskCopies.clear();
    m_takenNames.clear();
    m_errors.clear();
    m_failures.clear();
    m_written.clear();
    m_totalUs = 0;
    // In join mode every usable input gets a row, but there is at most one task, mapped to row 0,
    // and the run counts as one file.
    if (m_join) {
        std::vector<JoinInput> joined;
        for (const InputItem& item : inputs.Items()) {
            JoinInput input;
            if (JoinInputOf(item, input)) {
                joined.push_back(std::move(input));
            }
        }
        const JoinTask task = BuildJoinTask(m_engine, joined, m_settings, m_log);
        for (const JoinRow& row : task.Rows) {
            m_rows.push_back({row.Name,
                              row.Duration,
                              row.Size,
                              row.AspectShown,
                              row.Path,
                              RowState::Waiting,
                              -1,
                              {}});
        }
        m_totalUs = task.TotalMicroseconds;
        // When the join task was not queued, the per-task vectors stay empty, and with no engine
        // task the run finishes at once below.
        if (task.Queued) {
            m_taskDurations.push_back(task.TotalMicroseconds);
            m_taskRows.push_back(0);
            m_taskOutputs.push_back(task.Options.FileName);
            m_taskCopies.push_back(false);
        }
        m_totalFiles = 1;
    } else {
        QueueFileTasks(inputs);
        // Refused files have rows too, so the file count includes them.
        m_totalFiles = static_cast<int>(m_rows.size());
    }
    m_cancelled = false;
    m_currentRow = -1;
    m_succeeded = 0;
    m_notConverted = 0;
    m_runPercent = 0;
    m_engine.ResumeTasks();
    m_clock.Start();
    m_estimate.Reset();
    m_doneUs = 0;
    m_endedUs = 0;
    // Sized to the queued tasks, because engine task indexes are used to index these vectors.
    m_taskEnded.assign(m_taskDurations.size(), false);
    m_taskCurrentUs.assign(m_taskDurations.size(), 0);
    m_handledReports = 0;
    m_percent = 0;
    m_estimated = m_timeLeft = RunEstimate::kEstimating;
    m_elapsed = FormatTimeOfDay(0);
    m_running = true;
    Changed();
    if (m_engine.TaskCount() == 0) {
        // Nothing to convert: the run ends at once with its summary.
        FinishRun();
        return;
    }
    m_engine.StartTask(m_threadCount);
}

// Fills a join input from the list item or, for a DVD title, by loading the title through the
// probe. Returns false after logging when the title cannot be loaded, and the title is then left
// out of the join.
bool ConversionDriver::JoinInputOf(const InputItem& item, JoinInput& input) {
    if (!item.Dvd) {
        input = {item.FileFullName, item.RealDuration, item.Width, item.Height, item.AspectRatio};
        return true;
    }
    // A title's length and picture are known once it is read.
    auto source = std::make_shared<DvdTitleSource>(m_programDir, *item.Dvd);
    TAVProbe& probe = m_engine.Probe();
    if (!probe.LoadSource(*source)) {
        m_log("File load error: " + probe.LastErrorMessage());
        probe.Close();
        return false;
    }
    TFileStreamInfo file;
    TVideoStreamInfo video;
    probe.GetFileStreamInfo(file);
    input.FileName = source->Name();
    input.Source = source;
    // An unknown, negative duration counts as zero.
    input.DurationUs = std::max<std::int64_t>(file.Duration, 0);
    if (probe.VideoStreamIndex() >= 0 && probe.GetVideoStreamInfo(video)) {
        input.Width = video.Width;
        input.Height = video.Height;
        input.Aspect = video.DisplayAspectRatio;
    }
    probe.Close();
    return true;
}

void ConversionDriver::QueueFileTasks(const InputList& inputs) {
    for (const InputItem& item : inputs.Items()) {
        QueueFile(item.FileFullName, item.Dvd ? &*item.Dvd : nullptr);
    }
}

// Probes one file or DVD title, builds its output and input option records, adds the engine task,
// and appends its row and per-task entries. Every failure goes through refuse, which adds a failed
// row with no task, so row indexes and task indexes can differ.
void ConversionDriver::QueueFile(const std::string& fileName, const DvdTitleChoice* title) {
    TAVProbe& probe = m_engine.Probe();
    // A DVD title is named by its row's caption and read through the DVD plug-in.
    std::shared_ptr<DvdTitleSource> source =
        title ? std::make_shared<DvdTitleSource>(m_programDir, *title) : nullptr;
    const std::string name = title ? dvd::DvdRowCaption(*title).FileMinName : fileName;
    const auto refuse = [&](const std::string& logLine, const std::string& reason) {
        if (!title) {
            Refuse(name, logLine, reason);
            return;
        }
        ConversionRow row;
        row.Name = name;
        row.Status = "Failed.";
        row.Path = title->Root;
        Refuse(std::move(row), name, logLine, reason);
    };
    if (!(source ? probe.LoadSource(*source) : probe.LoadFile(fileName))) {
        const std::string reason = probe.LastErrorMessage();
        probe.Close();
        refuse("File load error: " + reason, reason);
        return;
    }
    // Names already queued in this run are passed so a new output does not reuse one of them; a
    // name joins the set only once its task is accepted.
    TOutputOptions output = BuildOutputOptions(probe, m_settings, m_takenNames);
    AddTrackOptions(output, m_settings, m_tracks);
    TInputOptions input = BuildInputOptions(probe);
    input.Source = source;
    if (title && title->Deinterlace) {
        AddExtOption(output, "deinterlace=1");
    }
    TFileStreamInfo file;
    probe.GetFileStreamInfo(file);
    // The size aim reads the probe, so it runs before Close.
    const std::string sizeProblem = AimAtTargetSize(output, probe, file.Duration);
    // The task reads the file itself: the probe lets go of it first.
    probe.Close();
    if (!sizeProblem.empty()) {
        refuse("Cannot do convert, error: " + sizeProblem, sizeProblem);
        return;
    }
    const int task = m_engine.AddTask(input.FileName, &input);
    if (task < 0) {
        const std::string reason = m_engine.LastErrorMessage();
        refuse("Adding file error: " + reason, reason);
        return;
    }
    if (!m_engine.SetOutputFile(task, output.FileName, &output)) {
        const std::string reason = m_engine.LastErrorMessage();
        // The task is removed so the engine holds no task without entries in the per-task vectors,
        // which are only pushed below.
        m_engine.RemoveTask(task);
        refuse("Cannot do convert, error: " + reason, reason);
        return;
    }
    m_takenNames.insert(output.FileName);
    ConversionRow row;
    row.Name = title ? name : ExtractFileName(input.FileName);
    // A duration of exactly -1 is shown as a text instead of a time.
    row.Duration =
        file.Duration == -1 ? "Duration is not preseted" : FormatMicroseconds(file.Duration);
    row.Status = "Waiting...";
    row.Path = title ? title->Root : ExtractFilePath(input.FileName);
    m_taskRows.push_back(m_rows.size());
    m_rows.push_back(std::move(row));
    m_taskOutputs.push_back(output.FileName);
    m_taskCopies.push_back(CopiesAsItIs(output));
    // The duration is kept per task: rows of files that failed to queue have none.
    const std::int64_t duration = file.Duration > 0 ? file.Duration : 0;
    m_taskDurations.push_back(duration);
    m_totalUs += duration;
    m_log("File has been added to convert list.");
}

std::string ConversionDriver::AimAtTargetSize(TOutputOptions& output, TCustomAVProbe& probe,
                                              std::int64_t durationUs) const {
    // Zero or a negative value means no target size, and an empty result means nothing went wrong.
    // For example, 700 MB is aimed at 700,000,000 bytes.
    if (m_settings.TargetSizeMB <= 0) {
        return {};
    }
    SizedInput input;
    input.DurationUs = durationUs;
    // With audio_tracks=all every audio stream counts toward the size; otherwise at most one does.
    // So 3 streams count as 3 or 1, and no streams count as 0.
    const bool everyTrack = output.ExtOptions.find("audio_tracks=all") != std::string::npos;
    input.SoundTracks =
        everyTrack ? probe.AudioStreamCount() : std::min(probe.AudioStreamCount(), 1);
    if (TAudioStreamInfo sound; probe.AudioStreamIndex() >= 0 &&
                                probe.GetAudioStreamInfo(probe.AudioStreamIndex(), sound)) {
        input.SoundBitRate = sound.BitRate;
    }
    return AimAtSize(output, std::int64_t{m_settings.TargetSizeMB} * 1'000'000, input);
}

void ConversionDriver::Refuse(const std::string& name, const std::string& logLine,
                              const std::string& reason) {
    ConversionRow row;
    row.Name = ExtractFileName(name);
    row.Status = "Failed.";
    row.Path = ExtractFilePath(name);
    Refuse(std::move(row), name, logLine, reason);
}

// The error and the failure take the index the row is about to get, since both are recorded before
// the push.
void ConversionDriver::Refuse(ConversionRow row, const std::string& name,
                              const std::string& logLine, const std::string& reason) {
    m_log(logLine);
    row.State = RowState::Failed;
    AddError(m_rows.size(), name, reason);
    m_failures.push_back({m_rows.size(), name, reason});
    m_rows.push_back(std::move(row));
}

void ConversionDriver::AddError(std::size_t row, const std::string& name,
                                const std::string& message) {
    // Messages that begin with the file's name are not given it twice.
    const std::string text = message.starts_with(name) ? message : name + ": " + message;
    // Rows are numbered from 1: row 0 with name "a.mp4" and message "bad" gives "File (1): a.mp4:
    // bad".
    m_errors.push_back("File (" + std::to_string(row + 1) + "): " + text);
}

// A negative task index becomes a huge size_t and fails the bound check, so the run's own report
// and unknown tasks both give nullptr.
ConversionRow* ConversionDriver::RowOfTask(std::int32_t taskIndex) {
    const std::size_t task = static_cast<std::size_t>(taskIndex);
    return task < m_taskRows.size() && m_taskRows[task] < m_rows.size() ? &m_rows[m_taskRows[task]]
                                                                        : nullptr;
}

void ConversionDriver::OnProgress(const TProgressInfo& info) {
    ConversionRow* found = RowOfTask(info.TaskIndex);
    if (!found) {
        return;
    }
    ConversionRow& row = *found;
    if (row.State == RowState::Waiting) {
        row.State = RowState::Converting;
    }
    // The row's index comes from the pointer, which RowOfTask returns into m_rows.
    m_currentRow = static_cast<int>(found - m_rows.data());
    m_currentFile = m_join ? row.Path : WithTrailingBackslash(row.Path) + row.Name;
    if (info.TotalDuration > 0) {
        // With 45 s of 90 s done the percent is 50. The clamp keeps out-of-range positions within
        // 0 to 100, and the row's percent never goes back.
        const std::int64_t percent = info.CurrentDuration * 100 / info.TotalDuration;
        m_percent = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
        row.Percent = std::max(row.Percent, m_percent);
        if (!m_join) {
            row.Progress = std::to_string(m_percent) + "%";
            row.Status = "Converting...";
        }
    } else if (!m_join) {
        row.Progress = "N/A";
    }
    // A report that comes after its task's end is counted in the ended time already.
    if (const std::size_t task = static_cast<std::size_t>(info.TaskIndex);
        task < m_taskCurrentUs.size() && !m_taskEnded[task]) {
        m_taskCurrentUs[task] = info.CurrentDuration;
    }
    MeasureProgress();
    Changed();
}

// Adds the ended tasks' full durations to each running task's position, capped at that task's
// duration, and divides by the run's total. For example, tasks of 60 s and 40 s, with the first
// ended and the second at 10 s, give 70 of 100, a share of 0.7. Without any known duration it
// falls back to handled reports over files.
double ConversionDriver::ConvertedShare() const {
    if (m_totalUs > 0) {
        // A task counts no more than its own duration.
        std::int64_t convertedUs = m_endedUs;
        for (std::size_t task = 0; task < m_taskCurrentUs.size(); ++task) {
            const std::int64_t converted = std::max<std::int64_t>(m_taskCurrentUs[task], 0);
            const std::int64_t duration = m_taskDurations[task];
            convertedUs += duration > 0 ? std::min(converted, duration) : converted;
        }
        return std::min(1.0, static_cast<double>(convertedUs) / static_cast<double>(m_totalUs));
    }
    return m_totalFiles > 0 ? static_cast<double>(m_handledReports) / m_totalFiles : 0.0;
}

void ConversionDriver::MeasureProgress() {
    const double share = ConvertedShare();
    // The run percent only grows, even if a report moves a task back.
    m_runPercent = std::max(m_runPercent, static_cast<int>(share * 100));
    const double seconds = m_clock.Seconds();
    m_estimate.Measure(seconds, share);
    m_estimated = m_estimate.TotalText();
    m_timeLeft = m_estimate.LeftText();
    m_elapsed = FormatTimeOfDay(seconds);
}

void ConversionDriver::OnTerminate(const TTerminateInfo& info) {
    // Reports are handled on the main thread; without one, the reporting thread stands in.
    const auto onMain = [](const std::function<void()>& call) {
        if (MainThread* main = MainThread::Instance()) {
            main->Invoke(call);
        } else {
            call();
        }
    };
    if (info.TaskIndex >= 0) {
        // Task reports are applied one at a time on the main thread, so the driver's state needs
        // no lock there.
        onMain([this, &info] { HandleTaskReport(info); });
        return;
    }
    // The final report may come before the last task's: wait until every one was handled.
    const auto allHandled = [this] { return m_handledReports.load() >= m_engine.TaskCount(); };
    if (MainThread* main = MainThread::Instance(); main && main->IsMainThread()) {
        // On the main thread a blocking wait would keep the queued task reports from ever running,
        // so queued calls are processed until the count is reached.
        main->ProcessUntil(allHandled);
    } else {
        std::unique_lock lock(m_reportsLock);
        // Elsewhere the wait relies on HandleTaskReport notifying after each increment.
        m_reportHandled.wait(lock, allHandled);
    }
    onMain([this] { FinishRun(); });
}

void ConversionDriver::HandleTaskReport(const TTerminateInfo& info) {
    const std::size_t task = static_cast<std::size_t>(info.TaskIndex);
    ConversionRow* row = RowOfTask(info.TaskIndex);
    if (task < m_taskCurrentUs.size()) {
        m_taskCurrentUs[task] = 0;
    }
    if (task < m_taskEnded.size() && !m_taskEnded[task]) {
        m_taskEnded[task] = true;
        m_endedUs += m_taskDurations[task];
    }
    // A task the user's cancel ended without an error was not converted; it did not fail.
    const bool stopped = !info.Finished && !info.ErrorRaised && m_cancelled;
    if (!info.Finished && row) {
        // Every unfinished task is listed as a failure, stopped ones included, with the error text
        // when there was one and a flag for whether it had left Waiting.
        m_failures.push_back({m_taskRows[task],
                              m_join ? row->Path : WithTrailingBackslash(row->Path) + row->Name,
                              info.ErrorRaised ? info.ErrorMessage : std::string(),
                              row->State != RowState::Waiting});
    }
    if (stopped) {
        ++m_notConverted;
    }
    if (row) {
        row->State = info.Finished ? RowState::Finished
                     : stopped     ? RowState::Stopped
                                   : RowState::Failed;
    }
    if (info.Finished) {
        ++m_succeeded;
        if (task < m_taskDurations.size()) {
            m_doneUs += m_taskDurations[task];
        }
        m_percent = 100;
        if (!m_join && row) {
            row->Progress = "100%";
            row->Percent = 100;
            const bool copied = task < m_taskCopies.size() && m_taskCopies[task];
            row->Status = copied ? "Finish: copied (already fits)." : "Finish.";
        }
        const std::string planned = task < m_taskOutputs.size() ? m_taskOutputs[task] : "";
        for (const std::string& written : info.OutputFiles) {
            std::error_code error;
            // A size that cannot be read counts as 0 bytes in RunBytes.
            const std::uintmax_t bytes = std::filesystem::file_size(written, error);
            m_written.push_back({written, error ? 0 : bytes});
            for (ConversionRow& marked : m_rows) {
                // In join mode every row shares the one output, so all rows are marked; otherwise
                // only the task's row is.
                if (&marked == row || m_join) {
                    marked.Written = written;
                }
            }
            // The written name differs when the planned name was taken during the run; a joined
            // run's rows then point at the file actually written.
            if (written != planned) {
                m_log(planned + " was taken meanwhile; the output was written to " + written);
                if (m_join) {
                    for (ConversionRow& joined : m_rows) {
                        joined.Path = written;
                    }
                }
            }
        }
    } else if (!m_join && row) {
        row->Status = stopped ? "Not converted." : "Failed.";
    }
    if (info.ErrorRaised) {
        // Without a row mapping, the task index stands in for the row number.
        const std::size_t rowIndex = task < m_taskRows.size() ? m_taskRows[task] : task;
        const std::string name = !row     ? std::string()
                                 : m_join ? row->Path
                                          : WithTrailingBackslash(row->Path) + row->Name;
        AddError(rowIndex, name, info.ErrorMessage);
    }
    {
        // The count is raised under the lock the waiting thread holds, so a notify cannot be
        // missed between its check and its wait.
        std::lock_guard lock(m_reportsLock);
        ++m_handledReports;
    }
    m_reportHandled.notify_all();
    MeasureProgress();
    Changed();
}

// Clears the engine's tasks, undoes any pause so the next run starts unpaused, and freezes the
// elapsed clock before telling the view and OnFinish.
void ConversionDriver::FinishRun() {
    m_engine.ClearTasks();
    m_engine.ResumeTasks();
    m_clock.Pause();
    m_currentFile = "...";
    m_percent = 0;
    m_running = false;
    Changed();
    if (OnFinish) {
        OnFinish();
    }
}

std::uintmax_t ConversionDriver::RunBytes() const {
    std::uintmax_t bytes = 0;
    for (const WrittenFile& file : m_written) {
        bytes += file.Bytes;
    }
    return bytes;
}

void ConversionDriver::PauseRun() {
    // The clock's paused state doubles as the run's pause state, so repeated pauses or resumes are
    // ignored.
    if (!m_running || m_clock.Paused()) {
        return;
    }
    m_engine.PauseTasks();
    m_clock.Pause();
    Changed();
}

void ConversionDriver::ResumeRun() {
    if (!m_running || !m_clock.Paused()) {
        return;
    }
    m_clock.Resume();
    m_engine.ResumeTasks();
    Changed();
}

void ConversionDriver::CancelRun() {
    // A run that ended while the user was asked has nothing left to cancel.
    if (!m_running) {
        return;
    }
    // Set before the stop so the reports of the stopped tasks count them as not converted rather
    // than failed.
    m_cancelled = true;
    m_engine.StopTasks(true);
}

}  // namespace mw
