/*
 * Adds the fetch command: one TWinHTTP transfer with extra headers, credentials and a silence
 * timeout, its events printed to standard error. RunFetch first checks the options, then
 * OpenTarget decides where the body goes and WireEvents attaches handlers that record the end and
 * print each outcome. The transfer then starts at the resume offset, and the headless main thread
 * is pumped every 50 ms until the component stops being busy. Only OnDone counts as success, after
 * which a part file, if one was used, replaces the output file. An interrupt aborts the transfer
 * once, and what had arrived then becomes the output file if no file exists at that path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "Commands.h"
#include "Interrupt.h"
#include "core/MainThread.h"
#include "core/PartFile.h"
#include "core/UtilFuncs.h"
#include "http/WinHTTP.h"

namespace mw::cli {

namespace {

// Every progress event holds the worker until the main thread has handled it; at the
// component's default of 4 KiB per chunk that hand-off, not the network, bounds a fast local
// transfer. Larger chunks keep each event exact while there are 64 times fewer of them.
constexpr std::int32_t kChunkBytes = 256 * 1024;

constexpr const char* kUsage =
    "fetch [-o FILE] [--resume] [--header LINE]... [--user USER:PASSWORD] [--timeout S] URL";

struct FetchOptions {
    std::string Url;
    std::string OutputFile;
    bool Resume = false;
    std::vector<std::string> Headers;
    std::optional<std::string> User;
    // In seconds; the default converts the component's silence timeout, which is in milliseconds.
    double Timeout = TWinHTTPTimeouts::kSilence / 1000.0;
};

// Empty when the values fit together, else what is wrong with them.
std::string CheckFetch(const FetchOptions& options) {
    if (options.Url.empty()) {
        return "a URL is needed";
    }
    if (options.Resume && options.OutputFile.empty()) {
        return "--resume needs -o FILE";
    }
    // Written as a negation so that a NaN timeout fails as well.
    if (!(options.Timeout > 0 && options.Timeout <= 86400)) {
        return "--timeout takes seconds from above 0 to 86400";
    }
    if (options.User && options.User->find(':') == std::string::npos) {
        return "--user needs USER:PASSWORD";
    }
    return "";
}

// Where a resumed download starts: one transfer buffer before the end of the file, so that
// the first chunk received is compared with the bytes already there.
std::int64_t ResumeOffset(const std::string& path, std::int32_t bufferSize) {
    // A file that is missing or cannot be stat'ed resumes from 0.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return 0;
    }
    // With the 256 KiB buffer, a 1,000,000-byte file resumes at 737,856; a file shorter than one
    // buffer starts again from 0.
    return std::max<std::int64_t>(static_cast<std::int64_t>(info.st_size) - bufferSize, 0);
}

// What the transfer ended with: the body's size once it was whole.
struct FetchEnd {
    bool Done = false;
    std::int64_t Size = 0;
};

void WireEvents(TWinHTTP& http, FetchEnd& end, bool& progressShown) {
    // Each end handler first closes an open progress line with a newline, so its message does not
    // land on the line redrawn with \r.
    const auto endProgress = [&progressShown] {
        if (progressShown) {
            std::fputc('\n', stderr);
            progressShown = false;
        }
    };
    http.OnRedirected = [](TWinHTTP&, const std::string& url) {
        std::fprintf(stderr, "Redirected: %s\n", url.c_str());
    };
    // The only handler that marks success; the size it reports is the one printed as the body's
    // size.
    http.OnDone = [&end, endProgress](TWinHTTP&, const std::string&, std::int64_t size, TStream*) {
        endProgress();
        end.Done = true;
        end.Size = size;
    };
    http.OnDoneInterrupted = [endProgress](TWinHTTP&) {
        endProgress();
        std::fputs("Interrupted\n", stderr);
    };
    http.OnConnLost = [endProgress](TWinHTTP&, const std::string&, std::int64_t size,
                                    std::int64_t read, TStream*) {
        endProgress();
        std::fprintf(stderr, "Connection lost: %lld of %lld bytes\n", static_cast<long long>(read),
                     static_cast<long long>(size));
    };
    http.OnHTTPError = [endProgress](TWinHTTP&, std::int32_t code, TStream*) {
        endProgress();
        std::fprintf(stderr, "HTTP error: %d\n", code);
    };
    http.OnHostUnreachable = [endProgress](TWinHTTP& sender) {
        endProgress();
        if (sender.ErrorText().empty()) {
            std::fputs("Host unreachable\n", stderr);
        } else {
            std::fprintf(stderr, "Host unreachable: %s\n", sender.ErrorText().c_str());
        }
    };
    http.OnOutputFileError = [endProgress](TWinHTTP&) {
        endProgress();
        std::fputs("Output file error\n", stderr);
    };
    http.OnAborted = [endProgress](TWinHTTP&) {
        endProgress();
        std::fputs("Aborted\n", stderr);
    };
    // Progress is drawn only when standard error is a terminal; otherwise no progress handler is
    // set and progressShown stays false.
    if (isatty(STDERR_FILENO) != 0) {
        http.OnProgress = [&progressShown](TWinHTTP&, const std::string&, std::int64_t dataSize,
                                           std::int64_t bytesRead, std::int32_t, std::int32_t left,
                                           std::uint8_t percents, float rate, TStream*) {
            std::fprintf(stderr, "\r%3d%%  %lld of %lld bytes  %.0f KB/s  %d s left   ", percents,
                         static_cast<long long>(bytesRead), static_cast<long long>(dataSize),
                         static_cast<double>(rate), left);
            progressShown = true;
        };
    }
}

// Where the body goes: without -o to standard output as it arrives; with -o beside the file,
// which it replaces only when whole; with --resume into the file itself.
struct FetchTarget {
    PartFile Part;
    std::string Error;
};

FetchTarget OpenTarget(const FetchOptions& options, TWinHTTP& http) {
    FetchTarget target;
    if (options.OutputFile.empty()) {
        // Without -o the body is written to standard output as it arrives; a short write makes the
        // sink return false.
        http.BodySink = [](const char* data, std::size_t count) {
            return std::fwrite(data, 1, count, stdout) == count;
        };
        return target;
    }
    http.OutputFileName = options.OutputFile;
    // With --resume the component writes to the file by name; the file is opened here only to
    // check it can be written. Without O_TRUNC, opening it keeps what it holds, and O_CREAT
    // creates it when it is missing.
    if (options.Resume) {
        const int fd = ::open(options.OutputFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            target.Error = std::strerror(errno);
        } else {
            ::close(fd);
        }
        return target;
    }
    try {
        // Otherwise the body goes to a part file in the output file's folder, and the component is
        // pointed at the part file instead.
        target.Part = PartFile::CreateIn(ExtractFilePath(options.OutputFile));
        http.OutputFileName = target.Part.Path();
    } catch (const PartFileError& error) {
        target.Error = error.what();
    }
    return target;
}

int RunFetch(const FetchOptions& options) {
    const std::string problem = CheckFetch(options);
    if (!problem.empty()) {
        return UsageError(kUsage, problem);
    }
    HeadlessMainThread mainThread;
    TWinHTTP http;
    http.URL = options.Url;
    http.AddHeaders = options.Headers;
    http.SetTransferBufferSize(kChunkBytes);
    // Seconds become milliseconds and serve as all three timeouts: 2.5 s gives 2500.
    const auto silence = static_cast<std::uint32_t>(options.Timeout * 1000);
    http.Timeouts = TWinHTTPTimeouts{silence, silence, silence};
    if (options.User) {
        // Only the first colon splits: "a:b:c" gives user "a" and password "b:c".
        const std::size_t colon = options.User->find(':');
        http.Username = options.User->substr(0, colon);
        http.Password = options.User->substr(colon + 1);
    }
    FetchTarget target = OpenTarget(options, http);
    if (!target.Error.empty()) {
        std::fprintf(stderr, "mediawizard-cli: cannot write %s: %s\n", options.OutputFile.c_str(),
                     target.Error.c_str());
        return kExitFailed;
    }
    FetchEnd end;
    bool progressShown = false;
    WireEvents(http, end, progressShown);

    const InterruptRequest interrupt;
    // Uses the buffer size the component has after SetTransferBufferSize, so the first chunk
    // received overlaps the file's last bytes.
    const std::int64_t offset =
        options.Resume ? ResumeOffset(options.OutputFile, http.TransferBufferSize()) : 0;
    http.ReadRange(offset, 0);
    bool abortSent = false;
    // The abort is sent only once; the loop keeps pumping until the component stops being busy and
    // its end handler has run.
    while (http.Busy()) {
        if (interrupt.Requested() && !abortSent) {
            // The partial file stays for a later --resume.
            http.Abort(false, false);
            abortSent = true;
        }
        mainThread.WaitAndProcess(std::chrono::milliseconds(50));
    }
    // Every outcome other than OnDone fails the command.
    if (!end.Done) {
        // What an interrupted fetch had is kept for a later --resume, unless a file is there.
        if (abortSent && !target.Part.Empty() && !PathExists(options.OutputFile)) {
            try {
                // A failed replace is ignored: the command fails either way.
                target.Part.Replace(options.OutputFile);
            } catch (const PartFileError&) {
            }
        }
        return kExitFailed;
    }
    // Standard output is flushed here so that a failed write of the last buffered bytes is still
    // caught.
    if (options.OutputFile.empty() && std::fflush(stdout) != 0) {
        std::fputs("mediawizard-cli: the body could not be written to standard output\n", stderr);
        return kExitFailed;
    }
    // A part file is made only with -o and without --resume, and the whole body replaces the
    // output file only here, after success.
    if (!target.Part.Empty()) {
        try {
            target.Part.Replace(options.OutputFile);
        } catch (const PartFileError& error) {
            std::fprintf(stderr, "mediawizard-cli: cannot write %s: %s\n",
                         options.OutputFile.c_str(), error.what());
            return kExitFailed;
        }
    }
    std::fprintf(stderr, "Done: %lld bytes\n", static_cast<long long>(end.Size));
    return kExitOk;
}

}  // namespace

CommandRun AddFetchCommand(CLI::App& program) {
    CLI::App& command =
        AddCommand(program, "fetch", kUsage,
                   "One HTTP transfer: its events on standard error, the body to FILE or to "
                   "standard output.");
    auto options = std::make_shared<FetchOptions>();
    command.add_option("-o", options->OutputFile, "write the body to FILE")->type_name("FILE");
    command.add_flag("--resume", options->Resume, "go on from the end of FILE");
    command.add_option("--header", options->Headers, "an extra request header")->type_name("LINE");
    command.add_option("--user", options->User, "credentials for the server")
        ->type_name("USER:PASSWORD");
    command
        .add_option("--timeout", options->Timeout,
                    "fail when the server sends nothing for S seconds (default 30)")
        ->type_name("S");
    command.add_option("URL", options->Url, "the address")->required();
    // The options are shared with the parser, which fills them in before the run is called.
    return [options] { return RunFetch(*options); };
}

}  // namespace mw::cli
