/*
 * Turns a ConversionRequest into a conversion run and reports it on the terminal. ChooseFormat
 * checks a format name and preset row and fills them in. RunConversion then creates the folder,
 * opens an engine session, fills user settings and the input list, and starts a ConversionDriver.
 * The driver's OnChanged prints row state changes and, on a terminal, a progress line redrawn in
 * place. OnFinish ends the loop that watches for interrupts and pause signals and gives the main
 * thread up to 20 ms per pass. The summary and the exit status come from the driver's run counts.
 */
#include "ConversionRun.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "Commands.h"
#include "EngineSession.h"
#include "PauseSignals.h"
#include "convert/ConversionDriver.h"
#include "convert/InputList.h"
#include "core/Ini.h"
#include "core/MainThread.h"
#include "core/UserSettings.h"
#include "core/UtilFuncs.h"
#include "engine/EngineError.h"

namespace mw::cli {

// Returns an empty string on success; because the format and preset are set only after every check
// has passed, a failed check leaves the request unchanged.
std::string ChooseFormat(const std::string& name, const std::optional<std::string>& preset,
                         ConversionRequest& request) {
    const OutputFormat* format = FindOutputFormat(name);
    if (!format) {
        return "no output format is named " + name;
    }
    // Without --preset the format's default row is used; --preset 3 on a format with 3 rows fails
    // below with "has presets 0 to 2".
    int row = format->DefaultRow;
    if (preset) {
        const std::optional<int> value = ParseIniInteger(*preset);
        if (!value || *value < 0) {
            return "--preset takes a row number";
        }
        row = *value;
    }
    if (row >= format->Rows) {
        return std::string(format->Name) + " has presets 0 to " + std::to_string(format->Rows - 1);
    }
    request.Format = format;
    request.Preset = row;
    return "";
}

int RunConversion(const ConversionRequest& request, const InterruptRequest& interrupt) {
    const std::string& folder = request.Folder;
    std::error_code error;
    // The error code keeps create_directories from throwing; success is judged by whether the
    // folder exists afterwards, so an existing folder passes.
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "mediawizard-cli: cannot create the folder %s\n", folder.c_str());
        return kExitFailed;
    }

    EngineSession session;
    if (!session.Ready()) {
        return kExitFailed;
    }
    UserSettings settings;
    settings.OutputFileDir = WithTrailingBackslash(folder);
    SelectOutputFormat(settings, *request.Format, request.Preset);
    settings.AlwaysEncode = request.AlwaysEncode;
    settings.TargetSizeMB = request.TargetSizeMB;

    const bool join = request.Join;
    // On a terminal each line first returns to column 0 and erases it, so a log line overwrites
    // the progress line instead of following it.
    const bool terminal = isatty(STDOUT_FILENO);
    auto log = [terminal](const std::string& line) {
        std::printf("%s%s\n", terminal ? "\r\033[K" : "", line.c_str());
    };
    TFFmpegVCL engine;
    InputList inputs;
    if (request.DvdTitle) {
        inputs.AddDvdTitle(*request.DvdTitle);
    }
    try {
        // A join needs each file's shape up front.
        if (join || request.ProbeWhenAdded) {
            inputs.AddFiles(engine.Probe(), request.Files, log, false);
        } else {
            inputs.AddNames(request.Files);
        }
    } catch (const EngineError& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return kExitFailed;
    }

    ConversionDriver driver(engine, settings, join, log);
    driver.SetThreadCount(request.Jobs);
    driver.SetTrackChoice(request.Tracks);
    // The last state printed for each row; it is empty until a row is first seen, so outside a
    // join every row's first state is printed.
    std::vector<std::optional<RowState>> states;
    bool finished = false;
    driver.OnChanged = [&] {
        const std::vector<ConversionRow>& rows = driver.Rows();
        states.resize(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A join's rows are not reported one by one, and the Converting state is left to the
            // progress line.
            if (!join && rows[i].State != states[i]) {
                states[i] = rows[i].State;
                if (rows[i].State == RowState::Waiting) {
                    log("Queued: " + rows[i].Name);
                } else if (rows[i].State != RowState::Converting) {
                    log(rows[i].Name + ": " + rows[i].Status);
                }
            }
        }
        // The progress line has no newline and is redrawn on each change; a current file of "..."
        // draws nothing.
        if (terminal && driver.Running() && driver.CurrentFile() != "...") {
            std::printf("\r\033[K%s %3d%% elapsed %s estimated %s left %s",
                        ExtractFileName(driver.CurrentFile()).c_str(), driver.Percent(),
                        driver.Elapsed().c_str(), driver.Estimated().c_str(),
                        driver.TimeLeft().c_str());
            std::fflush(stdout);
        }
    };
    driver.OnFinish = [&] { finished = true; };
    PauseSignals pauses;
    driver.StartRun(inputs);
    bool cancelled = false;
    // The cancel is sent only once, however long the interrupt stays requested; the loop ends only
    // through OnFinish.
    while (!finished) {
        if (interrupt.Requested() && !cancelled) {
            cancelled = true;
            driver.CancelRun();
        }
        switch (pauses.Take()) {
            case PauseSignals::Step::Pause:
                // Every task is held before the process stops, and its clock with it.
                driver.PauseRun();
                log("Paused; SIGCONT (fg) resumes.");
                PauseSignals::StopProcess();
                break;
            case PauseSignals::Step::Resume:
                // A resume signal is ignored when no run is paused.
                if (driver.RunPaused()) {
                    driver.ResumeRun();
                    log("Resumed.");
                }
                break;
            case PauseSignals::Step::None:
                break;
        }
        // Waits up to 20 ms for main-thread work and processes it, then the interrupt and the
        // signals are checked again.
        MainThread::Instance()->WaitAndProcess(std::chrono::milliseconds(20));
    }
    // A join has a single output: its line names the first row's path, and says Finish only if
    // that one file succeeded.
    if (join && driver.RunTotalFiles() == 1) {
        log(driver.Rows().empty() ? std::string("Nothing was joined.")
                                  : "Joined into " + driver.Rows().front().Path +
                                        (driver.RunSucceeded() == 1 ? ": Finish." : ": Failed."));
    }
    for (const std::string& line : driver.RunErrors()) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    const int total = driver.RunTotalFiles();
    const int succeeded = driver.RunSucceeded();
    // A request may have come while the files were being opened, which it ended at once.
    cancelled = cancelled || interrupt.Requested();
    // The notice is printed only when some file was left unconverted.
    if (cancelled && succeeded < total) {
        std::fprintf(stderr,
                     "Stopped on request: the files not converted by then count as failed, and "
                     "nothing of them was kept.\n");
    }
    std::printf("Total files: %d\nSucceeded: %d\nFailed: %d\n", total, succeeded,
                total - succeeded);
    // Succeeds only when every file succeeded; an empty run, 0 of 0, also counts as success.
    return succeeded == total ? kExitOk : kExitFailed;
}

}  // namespace mw::cli
