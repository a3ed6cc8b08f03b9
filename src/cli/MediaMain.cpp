#include "Commands.h"
#include "Interrupt.h"
#include "engine/files/OpenDemuxer.h"

namespace {

// The commands in the order their help lists them.
constexpr mw::cli::AddFunction kCommands[] = {
    mw::cli::AddEditionCommand,  mw::cli::AddDvdCommand,       mw::cli::AddConvertCommand,
    mw::cli::AddDownloadCommand, mw::cli::AddFetchCommand,     mw::cli::AddFormatsCommand,
    mw::cli::AddProbeCommand,    mw::cli::AddThumbnailCommand, mw::cli::AddTranscodeCommand,
};

}  // namespace

int main(int argc, char** argv) {
    // While a command takes Ctrl+C and SIGTERM as a request, every open and read of a media
    // input answers it at once, a stalled network input too.
    mw::SetProcessInterrupt(&mw::cli::InterruptRequest::RequestedNow);
    return mw::cli::RunCommandLine(argc, argv, kCommands);
}
