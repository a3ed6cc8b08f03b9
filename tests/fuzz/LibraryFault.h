#pragma once

#include <functional>

namespace mw::fuzz {

// Runs work in a child process, as the DVD reader process runs the disc library, and tells
// whether the child died of a fault (a signal) in the shared library whose file name
// contains libraryName: at an instruction of it, or a few calls below one. Anything else, the
// sanitizers' reports on the program's own code included, counts as no library fault: the caller
// then runs the work itself, so that libFuzzer sees it.
bool FaultsInLibrary(const std::function<void()>& work, const char* libraryName);

}  // namespace mw::fuzz
