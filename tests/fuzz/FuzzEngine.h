#pragma once

#include <cstdio>
#include <cstdlib>

#include "engine/FFmpegLoader.h"
#include "engine/FFmpegLogger.h"

namespace mw::fuzz {

// The engine as the command line readies it, its libraries' chatter silenced; a build
// whose libraries cannot be used ends the process.
inline void ReadyEngine() {
    TFFLogger::Instance().SetLogLevel(llQuiet);
    if (!LibrariesLoaded() && !LoadLibraries("")) {
        std::fprintf(stderr, "%s\n", TFFmpegLoader::Instance().LastError().c_str());
        std::exit(1);
    }
}

}  // namespace mw::fuzz
