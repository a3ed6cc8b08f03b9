/*
 * Runs the DVD plug-in in a separate reader process and turns each DVD call here into a request
 * sent over a Unix socket pair, followed by a reply read against a deadline. StartReader spawns
 * the reader with its end of the socket on descriptor 3. EnsureReader starts a reader when there
 * is none, has it load the plug-in library, and enumerates the remembered root again when a title
 * call needs it, so a reader that crashed or was killed is replaced on the next call. A failed
 * exchange stops the reader and clears the root and chapter state, which makes the next call start
 * over. Cancel may be called from another thread: it kills the reader under m_processLock, and
 * m_cancelled blocks exchanges and restarts until ClearCancel.
 */
#include "DVDPlugIn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace mw::dvd {

namespace {

// The reader's end of the socket; the reader itself expects it there.
constexpr int kReaderChannel = 3;
// Above the standard descriptors and the reader's channel, so that dup2 always copies.
constexpr int kFirstSpareFd = 10;
// How long a reader whose socket closed may take to end before it is killed.
constexpr std::chrono::milliseconds kExitGrace{2000};

// Closes its descriptor when it goes out of scope, unless Fd is negative, so each early return in
// StartReader closes both socket ends; setting Fd to -1 hands the descriptor on instead.
struct FdCloser {
    int Fd;
    ~FdCloser() {
        if (Fd >= 0) {
            ::close(Fd);
        }
    }
};

}  // namespace

DVDPlugIn::DVDPlugIn(std::string programDir, std::chrono::milliseconds timeLimit)
    : m_programDir(std::move(programDir)), m_timeLimit(timeLimit) {}

DVDPlugIn::~DVDPlugIn() {
    StopReader();
}

// m_programDir is joined without a separator, so it must end with one: "/opt/app/" gives
// "/opt/app/lib/" followed by kPlugInFileName.
std::string DVDPlugIn::LibraryPath() const {
    return m_programDir + "lib/" + kPlugInFileName;
}

bool DVDPlugIn::StartReader() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        m_lastError = std::string("The DVD reader cannot be started: ") + std::strerror(errno);
        return false;
    }
    FdCloser parentEnd{pair[0]};
    // The original pair[1] is closed straight after being copied, so from here on only the two
    // closers own descriptors.
    FdCloser childEnd{::fcntl(pair[1], F_DUPFD_CLOEXEC, kFirstSpareFd)};
    ::close(pair[1]);
    if (childEnd.Fd < 0) {
        m_lastError = std::string("The DVD reader cannot be started: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The descriptor created by dup2 does not carry close-on-exec, so descriptor 3 survives into
    // the reader while every other socket end here is close-on-exec.
    posix_spawn_file_actions_adddup2(&actions, childEnd.Fd, kReaderChannel);
    // Closes every descriptor from 4 upward in the child, the high copy of the child end included,
    // so the reader inherits only the standard descriptors and its channel.
    posix_spawn_file_actions_addclosefrom_np(&actions, kReaderChannel + 1);
    const std::string program = m_programDir + kReaderFileName;
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    // posix_spawn reports failure through its return value rather than errno, hence
    // strerror(error) below.
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        m_lastError = "The DVD reader " + program + " cannot be started: " + std::strerror(error);
        return false;
    }
    // Publishing the pid and socket under the lock lets Cancel, on another thread, see either no
    // reader or a complete one.
    const std::lock_guard lock(m_processLock);
    m_pid = pid;
    // The parent end now belongs to m_socket; clearing parentEnd keeps its closer from closing it,
    // while childEnd is closed on return because the child holds its own copy.
    m_socket = parentEnd.Fd;
    parentEnd.Fd = -1;
    return true;
}

void DVDPlugIn::StopReader() {
    pid_t pid = -1;
    {
        const std::lock_guard lock(m_processLock);
        if (m_socket >= 0) {
            ::close(m_socket);
            m_socket = -1;
        }
        // Taking the pid and marking "no reader" in one locked step means Cancel can no longer
        // signal this pid once it has been reaped below.
        pid = std::exchange(m_pid, -1);
    }
    // Cleared so the next EnsureReader(true) enumerates the root again and DVDReadChapters reopens
    // its range on the new reader.
    m_rootEnumerated = false;
    m_chaptersOpen = false;
    if (pid <= 0) {
        return;
    }
    // A reader that ended by itself (a crash) gets a moment to be reaped as such; one still
    // running (hung, cancelled, closing) is killed.
    int status = 0;
    pid_t done = 0;
    const auto giveUp = std::chrono::steady_clock::now() + kExitGrace;
    // waitpid is checked before the cancel flag, so a cancelled stop still reaps a reader that has
    // already ended but kills one that is still running, without the grace period.
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && !m_cancelled &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (done == pid) {
        // An exit by signal or with a non-zero status counts as a crash; a clean exit does not.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++m_readerCrashes;
        }
        return;
    }
    ::kill(pid, SIGKILL);
    // Retried only on EINTR, so the killed reader is reaped before returning.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The flag is set before the kill, so an exchange that fails because of the kill sees m_cancelled
// and reports "cancelled" rather than a reader failure.
void DVDPlugIn::Cancel() {
    m_cancelled = true;
    const std::lock_guard lock(m_processLock);
    // The worker's wait ends with the reader's end of the socket; the worker reaps it.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
    }
}

void DVDPlugIn::ClearCancel() {
    m_cancelled = false;
}

// Gives ReadReply a deadline of m_timeLimit from now. A failed write or read stops the reader, so
// the next call starts with a fresh one instead of reading a stale reply.
DVDPlugIn::Outcome DVDPlugIn::Exchange(const ReaderRequest& request, ReaderReply& reply) {
    if (m_cancelled) {
        return Outcome::ReaderFailed;
    }
    const Deadline deadline = std::chrono::steady_clock::now() + m_timeLimit;
    if (!WriteRequest(m_socket, request) || !ReadReply(m_socket, reply, deadline)) {
        StopReader();
        return Outcome::ReaderFailed;
    }
    return Outcome::Answered;
}

// Returns true even when the enumeration finds no titles; title calls test m_rootEnumerated on
// their own. A Load reply of 0 means the plug-in refused: its Text becomes the error and m_loaded
// is cleared, so later calls fail until Load succeeds.
bool DVDPlugIn::EnsureReader(bool enumerateRoot) {
    if (m_pid <= 0) {
        if (m_cancelled || !StartReader()) {
            return false;
        }
        ReaderReply reply;
        if (Exchange({ReaderOp::Load, 0, 0, 0, LibraryPath()}, reply) != Outcome::Answered) {
            // While cancelled the error stays empty, and Load then fills in its cancel message.
            if (!m_cancelled) {
                m_lastError = "The DVD reader stopped while loading " + LibraryPath() + ".";
            }
            return false;
        }
        if (reply.Result == 0) {
            m_lastError = reply.Text;
            m_loaded = false;
            StopReader();
            return false;
        }
    }
    if (enumerateRoot && !m_rootEnumerated) {
        ReaderReply reply;
        if (Exchange({ReaderOp::EnumTitle, 0, 0, 0, m_root}, reply) != Outcome::Answered) {
            return false;
        }
        m_rootEnumerated = reply.Result > 0;
    }
    return true;
}

bool DVDPlugIn::Load() {
    if (m_loaded) {
        return true;
    }
    m_lastError.clear();
    m_loaded = EnsureReader(false);
    // An empty error after a failure can only come from a cancel, since every other failing path
    // in EnsureReader sets a message.
    if (!m_loaded && m_lastError.empty()) {
        m_lastError = "Loading the DVD plug-in was cancelled.";
    }
    return m_loaded;
}

int DVDPlugIn::DVDEnumTitle(const std::string& root) {
    // The root is remembered before anything can fail, so a reader started later enumerates the
    // same root through EnsureReader(true).
    m_root = root;
    m_rootEnumerated = false;
    if (!m_loaded || !EnsureReader(false)) {
        return 0;
    }
    ReaderReply reply;
    if (Exchange({ReaderOp::EnumTitle, 0, 0, 0, root}, reply) != Outcome::Answered) {
        return 0;
    }
    m_rootEnumerated = reply.Result > 0;
    return reply.Result;
}

bool DVDPlugIn::DVDGetTitle(int index, TDVDTitle& record) {
    std::memset(&record, 0, sizeof record);
    // Starts as Unreadable and becomes None only on success, so each failing path below leaves a
    // problem recorded and a zeroed record.
    m_titleProblem = TitleProblem::Unreadable;
    m_titleError.clear();
    if (!m_loaded || m_root.empty() || !EnsureReader(true) || !m_rootEnumerated) {
        m_titleError = "the DVD reader could not open the disc again";
        return false;
    }
    ReaderReply reply;
    if (Exchange({ReaderOp::GetTitle, index, 0, 0, {}}, reply) != Outcome::Answered) {
        m_titleError = m_cancelled ? "cancelled" : "the DVD reader stopped on this title's data";
        return false;
    }
    if (reply.Result == 0) {
        // Only the Encrypted code is carried over from the reader; any other code becomes
        // Unreadable.
        m_titleProblem = reply.Problem == static_cast<std::int32_t>(TitleProblem::Encrypted)
                             ? TitleProblem::Encrypted
                             : TitleProblem::Unreadable;
        m_titleError = reply.Text;
        return false;
    }
    // The reply is copied byte for byte into the record, so it is used only when its size matches
    // the record's exactly.
    if (reply.Data.size() != sizeof record) {
        m_titleError = "the DVD reader sent a record of the wrong size";
        return false;
    }
    std::memcpy(&record, reply.Data.data(), sizeof record);
    m_titleProblem = TitleProblem::None;
    return true;
}

bool DVDPlugIn::DVDOpenChapters(int index, int from, int to, TDVDChapterStream& info) {
    std::memset(&info, 0, sizeof info);
    m_titleError.clear();
    // Stored before any check so DVDReadChapters can reopen this same range on a restarted reader.
    m_chapters = {index, from, to};
    if (!m_loaded || m_root.empty() || !EnsureReader(true) || !m_rootEnumerated) {
        m_titleError = "the DVD reader could not open the disc again";
        return false;
    }
    ReaderReply reply;
    if (Exchange({ReaderOp::OpenChapters, index, from, to, {}}, reply) != Outcome::Answered) {
        m_titleError = m_cancelled ? "cancelled" : "the DVD reader stopped on this title's data";
        return false;
    }
    if (reply.Result == 0 || reply.Data.size() != sizeof info) {
        m_titleError = reply.Result == 0 ? reply.Text : "the DVD reader sent a wrong answer";
        return false;
    }
    std::memcpy(&info, reply.Data.data(), sizeof info);
    m_chaptersOpen = true;
    return true;
}

int DVDPlugIn::DVDReadChapters(std::uint32_t first, int count, char* buffer) {
    // A negative index means no range was ever opened. The buffer must hold count * kSectorSize
    // bytes.
    if (count <= 0 || count > kMaxReadSectors || m_chapters.Index < 0) {
        return -1;
    }
    if (!m_chaptersOpen) {
        TDVDChapterStream info;
        if (!DVDOpenChapters(m_chapters.Index, m_chapters.From, m_chapters.To, info)) {
            return -1;
        }
    }
    ReaderReply reply;
    // The reply must carry between 0 and count sectors of exactly kSectorSize bytes each: for
    // count 8 and Result 5, it needs 5 * kSectorSize bytes, which are copied, and 5 is returned.
    if (Exchange({ReaderOp::ReadChapters, static_cast<std::int32_t>(first), count, 0, {}}, reply) !=
            Outcome::Answered ||
        reply.Result < 0 || reply.Result > count ||
        reply.Data.size() != static_cast<std::size_t>(reply.Result) * kSectorSize) {
        return -1;
    }
    std::memcpy(buffer, reply.Data.data(), reply.Data.size());
    return reply.Result;
}

// Unlike DVDReadChapters, this call does not reopen a range lost with a stopped reader; it returns
// an empty list when no range is open, when the exchange fails or when there are no windows.
std::vector<TDVDStreamWindow> DVDPlugIn::DVDGetChapterWindows() {
    std::vector<TDVDStreamWindow> windows;
    ReaderReply reply;
    if (!m_chaptersOpen ||
        Exchange({ReaderOp::ChapterWindows, 0, 0, 0, {}}, reply) != Outcome::Answered ||
        reply.Result <= 0 ||
        reply.Data.size() != static_cast<std::size_t>(reply.Result) * sizeof(TDVDStreamWindow)) {
        return windows;
    }
    windows.resize(static_cast<std::size_t>(reply.Result));
    std::memcpy(windows.data(), reply.Data.data(), reply.Data.size());
    return windows;
}

}  // namespace mw::dvd
