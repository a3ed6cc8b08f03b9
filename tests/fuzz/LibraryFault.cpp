#include "LibraryFault.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace mw::fuzz {

namespace {

constexpr int kLibraryFault = 97;
constexpr int kOtherFault = 98;
constexpr unsigned kChildSeconds = 20;
const char* g_libraryName = nullptr;

bool InLibrary(void* address) {
    Dl_info where{};
    return dladdr(address, &where) != 0 && where.dli_fname != nullptr &&
           std::strstr(where.dli_fname, g_libraryName) != nullptr;
}

// The faulting instruction, or one of the few calls it is in (the library's own use of the C
// library's copies), lies in the library.
void OnFault(int, siginfo_t*, void* context) {
    const auto* machine = static_cast<const ucontext_t*>(context);
    bool inLibrary = InLibrary(reinterpret_cast<void*>(machine->uc_mcontext.gregs[REG_RIP]));
    std::array<void*, 8> frames{};
    const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
    for (int frame = 0; frame < count && !inLibrary; ++frame) {
        inLibrary = InLibrary(frames[static_cast<std::size_t>(frame)]);
    }
    _exit(inLibrary ? kLibraryFault : kOtherFault);
}

}  // namespace

bool FaultsInLibrary(const std::function<void()>& work, const char* libraryName) {
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        g_libraryName = libraryName;
        struct sigaction action {};
        action.sa_sigaction = OnFault;
        action.sa_flags = SA_SIGINFO;
        for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
            sigaction(fault, &action, nullptr);
        }
        // A child that hangs ends by itself; the parent's own run of the work then shows the
        // hang to libFuzzer.
        signal(SIGALRM, SIG_DFL);
        alarm(kChildSeconds);
        // The parent reports whatever matters; the child stays quiet.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        work();
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == kLibraryFault;
}

}  // namespace mw::fuzz
