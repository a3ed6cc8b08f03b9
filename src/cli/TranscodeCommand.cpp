/*
 * Implements the transcode command, which feeds one engine task from its command-line options.
 * Every input shares the --in-opt records, the output takes the --opt records and --field values,
 * and --join and --single-thread pass straight through. The options are checked before the engine
 * session is opened. The task is then built, started and watched from the main thread, which polls
 * the interrupt request and processes main-thread work in 20 ms waits. Engine reports arrive on
 * other threads and are handed over under a mutex; the loop ends once both the task's report and
 * the run's final report have come.
 */
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "EngineSession.h"
#include "Interrupt.h"
#include "core/MainThread.h"
#include "core/UtilFuncs.h"
#include "engine/FFmpegVCL.h"
#include "engine/options/OutputFields.h"

namespace mw::cli {

namespace {

// Builds one progress line. The frame part is left out when FrameNumber is negative, and the
// percentage when the total duration is unknown. With 30 s done of 60 s the line ends in " 50%",
// and a position past the total still shows 100%.
std::string ProgressText(const TProgressInfo& info) {
    std::string text;
    if (info.FrameNumber >= 0) {
        text += Format("frame=%5d fps=%3d q=%3.1f ", info.FrameNumber, info.FPS,
                       static_cast<double>(info.Quality));
    }
    text += Format(
        "size=%8.0fkB time=%s bitrate=%6.1fkbits/s", static_cast<double>(info.CurrentSize) / 1024,
        FormatMicroseconds(info.CurrentDuration).c_str(), static_cast<double>(info.BitRate));
    if (info.TotalDuration > 0) {
        text += Format(" %3d%%", static_cast<int>(std::min<std::int64_t>(
                                     100, info.CurrentDuration * 100 / info.TotalDuration)));
    }
    return text;
}

// Splits at the first '='. "crf=23" gives crf and 23, and "a=b=c" gives a and "b=c". "=x" and a
// text without '=' are refused, while an empty value, as in "name=", is accepted.
bool SplitAssignment(const std::string& text, std::string& name, std::string& value) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        return false;
    }
    name = text.substr(0, equals);
    value = text.substr(equals + 1);
    return true;
}

constexpr const char* kUsage =
    "transcode [--join] [--single-thread] [--in-opt NAME=VALUE]... [--opt NAME=VALUE]... "
    "[--field NAME=VALUE]... -o OUTPUT INPUT...";

struct TranscodeValues {
    bool Join = false;
    bool SingleThread = false;
    std::vector<std::string> InputOptions;
    std::vector<std::string> OutputOptions;
    std::vector<std::string> Fields;
    std::string Output;
    std::vector<std::string> Inputs;
};

// The option records' text form, one NAME=VALUE a line; empty when one is not an assignment.
std::optional<std::string> OptionText(const std::vector<std::string>& assignments) {
    std::string text;
    for (const std::string& assignment : assignments) {
        std::string name;
        std::string value;
        if (!SplitAssignment(assignment, name, value)) {
            return std::nullopt;
        }
        text += name + "=" + value + "\r\n";
    }
    return text;
}

int RunTranscode(const TranscodeValues& values) {
    // A stop asked for at any time is honoured: nothing is written before this point.
    InterruptRequest interrupt;
    const std::vector<std::string>& inputs = values.Inputs;
    TOutputOptions output;
    output.Join = values.Join;
    output.FileName = values.Output;
    const std::optional<std::string> inputText = OptionText(values.InputOptions);
    const std::optional<std::string> outputText = OptionText(values.OutputOptions);
    if (!inputText || !outputText) {
        // Input options are checked first, so the message names --in-opt when they fail, and --opt
        // only when the input options were fine.
        return UsageError(kUsage,
                          std::string(inputText ? "--opt" : "--in-opt") + " takes NAME=VALUE");
    }
    output.ExtOptions = *outputText;
    for (const std::string& field : values.Fields) {
        std::string name;
        std::string value;
        std::string error;
        if (!SplitAssignment(field, name, value) || !SetOutputField(output, name, value, error)) {
            // SetOutputField's own message is shown when it gave one; a text that is not
            // NAME=VALUE leaves error empty.
            return UsageError(kUsage, error.empty() ? "--field takes NAME=VALUE" : error);
        }
    }
    // CLI11 requires both, but -o may still be given an empty string.
    if (inputs.empty() || output.FileName.empty()) {
        return UsageError(kUsage);
    }
    EngineSession session;
    if (!session.Ready()) {
        return kExitFailed;
    }
    TFFmpegVCL engine;
    engine.SetStageThreads(!values.SingleThread);
    // Progress lines are drawn only on a terminal, where the carriage return rewrites them in
    // place; redirected output gets just the final line.
    const bool terminal = isatty(STDOUT_FILENO);
    TProgressInfo last;
    // The last report is kept even when it is not drawn, for the summary line after the run.
    engine.SetOnProgress([&](PProgressInfo info) {
        last = *info;
        if (terminal && info->FileIndex >= 0) {
            std::printf("\r%s", ProgressText(*info).c_str());
            std::fflush(stdout);
        }
    });
    // Reports come from their own threads; the main thread only reads them after the end.
    std::mutex reportLock;
    std::optional<TTerminateInfo> taskReport;
    bool runOver = false;
    engine.SetOnTerminate([&](const TTerminateInfo& info) {
        {
            std::lock_guard guard(reportLock);
            // A negative task index marks the report for the whole run; any other index is this
            // command's one task.
            if (info.TaskIndex < 0) {
                runOver = true;
            } else {
                taskReport = info;
            }
        }
        // The main loop's wait ends at once rather than at its next look at the request.
        MainThread::Instance()->Wake();
    });
    TInputOptions inputOptions;
    inputOptions.ExtOptions = *inputText;
    const int task = engine.AddTask(inputs.front(), &inputOptions);
    if (task < 0) {
        std::fprintf(stderr, "%s\n", engine.LastErrorMessage().c_str());
        return kExitFailed;
    }
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        TInputOptions more;
        more.ExtOptions = *inputText;
        if (!engine.AddInputFile(task, inputs[i], &more)) {
            std::fprintf(stderr, "%s\n", engine.LastErrorMessage().c_str());
            return kExitFailed;
        }
    }
    if (!engine.SetOutputFile(task, output.FileName, &output)) {
        std::fprintf(stderr, "%s\n", engine.LastErrorMessage().c_str());
        return kExitFailed;
    }
    engine.StartTask(1);
    bool stopping = false;
    for (;;) {
        {
            std::lock_guard guard(reportLock);
            // Both reports are needed: the run's report can arrive before the task's, and the
            // summary below reads the task's report.
            if (runOver && taskReport) {
                break;
            }
        }
        // StopTasks is called only once; later signals just keep the loop waiting for the reports
        // that follow the stop.
        if (interrupt.Requested() && !stopping) {
            stopping = true;
            engine.StopTasks(false);
        }
        MainThread::Instance()->WaitAndProcess(std::chrono::milliseconds(20));
    }
    engine.ClearTasks();
    // On a terminal the final line starts with a carriage return, so it replaces the last progress
    // line drawn.
    std::printf("%s%s\n", terminal ? "\r" : "", ProgressText(last).c_str());
    if (taskReport->ErrorRaised) {
        std::fprintf(stderr, "%s\n", taskReport->ErrorMessage.c_str());
    }
    // An unfinished task fails the command. If an error message was already printed, nothing more
    // is added; otherwise the stop is explained.
    if (!taskReport->Finished) {
        if (!taskReport->ErrorRaised) {
            std::fprintf(stderr, "Stopped before the end of the input.\n");
        }
        return kExitFailed;
    }
    // A written name that differs from the one asked for means that name was taken and another was
    // used; the notice goes to stdout.
    for (const std::string& written : taskReport->OutputFiles) {
        if (written != output.FileName) {
            std::printf("%s exists; the output was written to %s\n", output.FileName.c_str(),
                        written.c_str());
        }
    }
    return kExitOk;
}

}  // namespace

// Registers the options into a shared TranscodeValues that the returned closure keeps alive; the
// NAME=VALUE options may repeat and keep their order.
CommandRun AddTranscodeCommand(CLI::App& program) {
    CLI::App& command = AddCommand(program, "transcode", kUsage,
                                   "One engine task configured through its option records.");
    auto values = std::make_shared<TranscodeValues>();
    command.add_flag("--join", values->Join, "join the inputs into one output");
    command.add_flag("--single-thread", values->SingleThread,
                     "run every stage of the task in one thread (for comparison)");
    command.add_option("--in-opt", values->InputOptions, "an option of every input")
        ->type_name("NAME=VALUE");
    command.add_option("--opt", values->OutputOptions, "an option of the output")
        ->type_name("NAME=VALUE");
    command.add_option("--field", values->Fields, "a field of the output's option record")
        ->type_name("NAME=VALUE");
    command.add_option("-o", values->Output, "the output file")->type_name("OUTPUT")->required();
    command.add_option("INPUT", values->Inputs, "the input files")->required();
    return [values] { return RunTranscode(*values); };
}

}  // namespace mw::cli
