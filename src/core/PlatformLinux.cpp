/*
 * Gives the Linux answers to the platform calls. Folder lookups read the environment, the password
 * database and the XDG user-dirs file. Each external program here is started as /bin/sh -c, with
 * user text passed as a positional parameter. Opening targets and playing sounds wait only for a
 * brief shell that puts its job in the background, while powering off waits, within a time limit,
 * for its command's output and status through RunWithTimeLimit. One process-wide handler, swapped
 * by ScopedShellHandler, can take OpenWithShell's targets in place of the desktop opener.
 */
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Platform.h"
#include "UtilFuncs.h"

namespace mw {

namespace {

// The handler is a function-local static, so it exists from first use and is shared by every
// ScopedShellHandler and OpenWithShell call; an empty function means no override.
std::function<void(const std::string&)>& ShellHandler() {
    static std::function<void(const std::string&)> handler;
    return handler;
}

// An unset variable and one set to the empty string both give an empty string, so callers only
// test empty().
std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Strips every trailing separator but keeps a lone root: "/home/a//" gives "/home/a", and "/"
// stays "/".
std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && path.back() == kPathSeparator) {
        path.pop_back();
    }
    return path;
}

// Tries HOME, then the password entry of the real user id, then "/"; no trailing separator is
// left, so appending "/.config" or comparing paths stays consistent.
std::string HomeFolder() {
    std::string home = EnvironmentValue("HOME");
    if (home.empty()) {
        if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
            home = entry->pw_dir;
        }
    }
    return home.empty() ? std::string("/") : WithoutTrailingSeparator(home);
}

// XDG_CONFIG_HOME counts only when it is absolute; a relative or empty value falls back to HOME
// plus "/.config", e.g. "/home/a/.config".
std::string ConfigFolder() {
    const std::string config = EnvironmentValue("XDG_CONFIG_HOME");
    if (!config.empty() && config.front() == kPathSeparator) {
        return WithoutTrailingSeparator(config);
    }
    return HomeFolder() + "/.config";
}

// The documents folder as user-dirs.dirs names it: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string DocumentsFolder() {
    // A missing or unreadable file makes the loop read nothing, so the home folder is returned.
    std::ifstream dirs(ConfigFolder() + "/user-dirs.dirs");
    std::string line;
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    while (std::getline(dirs, line)) {
        std::string_view text = Trim(line);
        if (!text.starts_with(kKey)) {
            continue;
        }
        text.remove_prefix(kKey.size());
        // Surrounding double quotes, the file's usual form, are removed before the value is
        // examined.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
            text = text.substr(1, text.size() - 2);
        }
        std::string path;
        // Only a "$HOME" prefix or an absolute path is understood; any other value leaves path
        // empty, the line is skipped and a later line may still match. With HOME=/home/a,
        // "$HOME/Docs/" gives "/home/a/Docs".
        if (text.starts_with("$HOME")) {
            path = HomeFolder() + std::string(text.substr(5));
        } else if (text.starts_with("/")) {
            path = std::string(text);
        }
        path = WithoutTrailingSeparator(path);
        // A documents folder equal to the home folder means "not set up".
        if (!path.empty() && path != HomeFolder()) {
            return path;
        }
    }
    return HomeFolder();
}

// Runs a short-lived shell that starts its job in the background and exits at once, so the
// job is never our child and leaves no zombie behind.
void SpawnDetached(const std::vector<std::string>& arguments) {
    // The pointers point into the caller's strings, so the arguments must outlive the spawn; the
    // final null ends argv as exec requires.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // argv[0] is used as the program path with no PATH search; a failed spawn is dropped silently.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return;
    }
    // Only the short-lived shell is waited for; EINTR restarts the wait so the shell is still
    // reaped.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The overall limit for the power-off command, also quoted in its timeout message; busctl's own
// 10-second timeout fits inside it.
constexpr int kPowerOffSeconds = 15;

// ExitStatus stays -1 when the spawn failed, the command timed out or it ended by a signal; after
// a pipe or spawn failure Output holds the system's error text.
struct CommandResult {
    bool TimedOut = false;
    int ExitStatus = -1;
    std::string Output;  // standard output and error together
};

// Runs a command with its output in a pipe; one that outlives the limit is killed with
// every process it started. Always reaped.
CommandResult RunWithTimeLimit(const std::vector<std::string>& arguments, int seconds) {
    CommandResult result;
    int pipeEnds[2];
    // O_CLOEXEC keeps both pipe ends out of the child except where dup2 copies the write end onto
    // standard output and error.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        result.Output = std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    // Standard input reads /dev/null, so a command that prompts gets end of file rather than
    // waiting for input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Process group 0 makes the child the leader of a new group whose id is its pid, which lets
    // kill(-pid) reach it and everything it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once; otherwise read could never see end of file after the
    // command exits.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        result.Output = std::strerror(spawned);
        return result;
    }
    // With seconds 15 the first poll waits up to 15000 ms, later ones only what is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[512];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A poll that returned 0 comes back here with no time left, which ends the loop with the
        // kill.
        if (left.count() <= 0) {
            result.TimedOut = true;
            kill(-pid, SIGKILL);
            break;
        }
        pollfd watched{pipeEnds[0], POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 means every holder of the write end has closed it, normally because the
        // command and its children exited.
        if (got <= 0) {
            break;
        }
        result.Output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!result.TimedOut) {
        // WEXITSTATUS means something only when the child exited normally; death by a signal
        // leaves -1.
        result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

}  // namespace

// Names compare without regard to ASCII case, so "appdata" works too; any other name gives the
// home folder.
std::string ShellFolderPath(std::string_view valueName) {
    if (SameText(valueName, "AppData")) {
        return ConfigFolder();
    }
    if (SameText(valueName, "Personal")) {
        return DocumentsFolder();
    }
    return HomeFolder();
}

// std::exchange installs the new handler and keeps the one it replaces, so nested scopes restore
// correctly when destroyed in reverse order.
ScopedShellHandler::ScopedShellHandler(std::function<void(const std::string&)> handler)
    : m_previous(std::exchange(ShellHandler(), std::move(handler))) {}

ScopedShellHandler::~ScopedShellHandler() {
    ShellHandler() = std::move(m_previous);
}

void OpenWithShell(std::string_view target) {
    if (ShellHandler()) {
        ShellHandler()(std::string(target));
        return;
    }
    // A short-lived shell starts the opener in the background and exits at once, so the
    // opener is never our child and leaves no zombie behind.
    const std::string argument(target);
    // The target travels as $1 after "sh" fills $0, so the shell never parses its characters; the
    // quotes keep spaces intact and the trailing & lets the shell exit at once.
    const char* argv[] = {"/bin/sh",        "-c",   "xdg-open \"$1\" >/dev/null 2>&1 &", "sh",
                          argument.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        return;
    }
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void PlaySoundFileAsync(std::string_view path) {
    // A missing file rings the bell on standard error at once without starting anything.
    if (!PathExists(path)) {
        std::fputs("\a", stderr);
        return;
    }
    const std::string argument(path);
    // The same $1 scheme as OpenWithShell: paplay first, aplay if it fails, the bell if both fail,
    // the whole chain put in the background by the final &.
    SpawnDetached({"/bin/sh", "-c",
                   "paplay \"$1\" 2>/dev/null || aplay -q \"$1\" 2>/dev/null || printf '\\a' >&2 &",
                   "sh", argument});
}

std::string PowerOffComputer() {
    // Neither tool may wait for a password: there is nobody left to type it.
    const CommandResult result =
        RunWithTimeLimit({"/bin/sh", "-c",
                          "busctl call --timeout=10 org.freedesktop.login1 /org/freedesktop/login1 "
                          "org.freedesktop.login1.Manager PowerOff b false 2>&1 || "
                          "systemctl --no-ask-password poweroff 2>&1",
                          "sh"},
                         kPowerOffSeconds);
    if (result.TimedOut) {
        return "the system did not answer within " + std::to_string(kPowerOffSeconds) + " seconds";
    }
    // The shell's status is that of the last command it ran: busctl, or systemctl after busctl
    // failed.
    if (result.ExitStatus == 0) {
        return {};
    }
    // Output holds both tools' messages, so two failures return both texts; with no text the
    // status is reported, e.g. "the system refused with status 1".
    const std::string_view answer = Trim(result.Output);
    return answer.empty() ? "the system refused with status " + std::to_string(result.ExitStatus)
                          : std::string(answer);
}

void SetCurrentThreadNice(int nice) {
    // With PRIO_PROCESS and a thread id, Linux applies the niceness to that thread only; the
    // result is ignored, so a refused change leaves the thread as it was.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

void MarkCurrentThreadAsBatchWork() {
    // The niceness stays: the class of a normal thread changes, not its priority.
    const sched_param parameter{};
    // Pid 0 means the calling thread, and SCHED_BATCH takes only priority 0, hence the zeroed
    // parameter; failure is ignored.
    sched_setscheduler(0, SCHED_BATCH, &parameter);
}

}  // namespace mw
