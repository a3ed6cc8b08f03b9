/*
 * Runs yt-dlp as a child process on a worker thread and hands its parsed answer back on the main
 * thread. Start joins any earlier worker. The worker's RunChild then spawns the program in a
 * process group of its own, reads its two pipes under a deadline and a size cap, and reaps it.
 * Finish turns the Outcome into one call of the done function, and the order of its checks picks
 * which failure is reported. Cancel and RunChild share m_pid under m_pidLock, and m_cancelled both
 * stops a spawn not yet made and keeps the callback from running.
 */
#include "YtDlpResolver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "UntrustedText.h"
#include "core/MainThread.h"

namespace mw {

namespace {

// Closes the descriptor at the end of its scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    // The -1 guard makes a second Reset, or the destructor after a Reset, do nothing.
    void Reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd;
};

// The most of the error output that is kept: its last lines are what tell.
constexpr std::size_t kErrorTail = 64 * 1024;

// The last line with text of what the program wrote to its error output, without control
// characters.
std::string LastLine(const std::string& text) {
    // Keeps the last line holding a character other than space, tab or carriage return; a text
    // with no such line gives an empty result.
    std::istringstream lines(text);
    std::string line;
    std::string last;
    while (std::getline(lines, line)) {
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            last = line;
        }
    }
    return WithoutControls(last);
}

}  // namespace

std::string FindYtDlp() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry, as in "a::b" or a leading colon, stands for the current directory.
        const std::string candidate = (folder.empty() ? "." : folder) + "/yt-dlp";
        // Only a regular file this process may execute counts, so a directory or a non-executable
        // yt-dlp earlier on the PATH is passed over for a later one.
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

YtDlpResolver::~YtDlpResolver() {
    Cancel();
}

void YtDlpResolver::Start(const std::string& program, const std::string& link, DoneFunction done,
                          bool playlist) {
    // The previous worker must end before m_worker is assigned, because assigning to a joinable
    // std::thread terminates the program.
    Join();
    m_done = std::move(done);
    m_cancelled = false;
    m_workerDone = false;
    m_busy = true;
    m_worker = std::thread([this, program, link, playlist] {
        const Outcome outcome = RunChild(program, link, playlist);
        // The main thread takes the outcome, unless the resolution was cancelled meanwhile.
        MainThread::Instance()->Invoke([this, &outcome] {
            if (!m_cancelled) {
                m_busy = false;
                Finish(outcome);
            }
        });
        // Set only after the main thread has run or skipped the outcome callback; Join waits for
        // this flag.
        m_workerDone = true;
        MainThread::Instance()->Wake();
    });
}

void YtDlpResolver::Cancel() {
    // Set before the kill so that a RunChild which has not spawned yet sees it under m_pidLock and
    // gives up with ECANCELED.
    m_cancelled = true;
    m_busy = false;
    {
        std::lock_guard guard(m_pidLock);
        // The negative pid addresses the whole group made at spawn. m_pid is reset to -1 once the
        // child is reaped, under this same lock.
        if (m_pid > 0) {
            ::kill(-m_pid, SIGKILL);
        }
    }
    Join();
}

void YtDlpResolver::Join() {
    if (!m_worker.joinable()) {
        return;
    }
    // The worker may wait for the main thread to take its outcome.
    MainThread::Instance()->ProcessUntil([this] { return m_workerDone.load(); });
    m_worker.join();
}

YtDlpResolver::Outcome YtDlpResolver::RunChild(const std::string& program, const std::string& link,
                                               bool playlist) {
    Outcome outcome;
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        outcome.StartError = std::strerror(errno);
        return outcome;
    }
    Descriptor outRead(outPipe[0]);
    Descriptor outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        outcome.StartError = std::strerror(errno);
        return outcome;
    }
    Descriptor errRead(errPipe[0]);
    Descriptor errWrite(errPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.Get(), STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that a kill reaches whatever the program started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // The "--" ends yt-dlp's options, so a link that starts with a dash is still taken as a link.
    std::vector<std::string> args = {program,
                                     "--dump-single-json",
                                     playlist ? "--flat-playlist" : "--no-playlist",
                                     "--no-warnings",
                                     "--skip-download",
                                     "--",
                                     link};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = 0;
    {
        std::lock_guard guard(m_pidLock);
        // Spawning under the lock orders it against Cancel: either Cancel sees m_pid and kills the
        // group, or this sees m_cancelled and never spawns.
        spawned = m_cancelled ? ECANCELED
                              : ::posix_spawn(&pid, program.c_str(), &actions, &attributes,
                                              argv.data(), environ);
        if (spawned == 0) {
            m_pid = pid;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's write ends must close, or the reads would never see end of file after the child
    // exits.
    outWrite.Reset();
    errWrite.Reset();
    if (spawned != 0) {
        outcome.StartError = std::strerror(spawned);
        return outcome;
    }

    const auto deadline = std::chrono::steady_clock::now() + m_timeLimit;
    std::array<pollfd, 2> fds = {{{outRead.Get(), POLLIN, 0}, {errRead.Get(), POLLIN, 0}}};
    std::array<std::string*, 2> sinks = {&outcome.Out, &outcome.Err};
    int open = 2;
    char buffer[65536];
    // The 100 ms poll timeout bounds how late a cancel or the deadline is noticed.
    while (open > 0 && !m_cancelled && !outcome.TooLong) {
        if (std::chrono::steady_clock::now() >= deadline) {
            outcome.TimedOut = true;
            break;
        }
        if (::poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) {
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
                // Trimming starts only past twice the tail, so it is rare. For example, at 131073
                // bytes the first 65537 are erased and the last 65536 stay.
                if (sinks[i] == &outcome.Err && outcome.Err.size() > 2 * kErrorTail) {
                    outcome.Err.erase(0, outcome.Err.size() - kErrorTail);
                }
                if (outcome.Out.size() > kAnswerLimit) {
                    outcome.TooLong = true;
                    break;
                }
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    {
        std::lock_guard guard(m_pidLock);
        // A pipe still open means the loop stopped early, through a cancel, the deadline, the size
        // cap or a poll failure. The group is killed so that waitpid does not wait on a running
        // child.
        if (open > 0) {
            ::kill(-pid, SIGKILL);
        }
        ::waitpid(pid, &status, 0);
        m_pid = -1;
    }
    // Status stays -1 unless both pipes reached end of file and the child exited normally.
    if (open == 0 && WIFEXITED(status)) {
        outcome.Status = WEXITSTATUS(status);
    }
    return outcome;
}

void YtDlpResolver::Finish(const Outcome& outcome) {
    // Calling a copy keeps the callable alive even if the callback replaces m_done.
    DoneFunction done = m_done;
    if (!outcome.StartError.empty()) {
        done(std::nullopt, "yt-dlp could not start: " + outcome.StartError);
    } else if (outcome.TooLong) {
        // 8 << 20 shifted right by 20 gives 8, so the message reads "8 MB".
        done(std::nullopt,
             "yt-dlp's answer is larger than " + std::to_string(kAnswerLimit >> 20) + " MB");
    } else if (outcome.TimedOut) {
        done(std::nullopt,
             "yt-dlp gave no answer within " + std::to_string(m_timeLimit.count() / 1000) + " s");
    } else if (outcome.Status != 0) {
        const std::string line = LastLine(outcome.Err);
        done(std::nullopt,
             line.empty() ? "yt-dlp failed with status " + std::to_string(outcome.Status) : line);
    } else {
        std::string problem;
        const std::optional<Resolution> answer = ParseYtDlpJson(outcome.Out, problem);
        done(answer, problem);
    }
}

}  // namespace mw
