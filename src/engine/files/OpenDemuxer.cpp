/*
 * Opens a libavformat input through the engine's common steps: refusing some names, limiting
 * protocols, giving network inputs a read timeout, running an optional preparation hook, and
 * analysing streams under CodecLock. Beside it sits a process-wide interrupt function that any
 * open or read can poll.
 */
#include "engine/files/OpenDemuxer.h"

#include <atomic>
#include <mutex>

#include "engine/FFmpegLoader.h"
#include "engine/files/OpenErrors.h"
#include "engine/files/OpenGuard.h"
#include "engine/files/UnicodeProtocol.h"

namespace mw {

namespace {

// Atomic so that one thread can set it while others load it.
std::atomic<bool (*)()> g_processInterrupt{nullptr};

}  // namespace

void SetProcessInterrupt(bool (*requested)()) {
    g_processInterrupt = requested;
}

bool ProcessInterruptRequested() {
    bool (*requested)() = g_processInterrupt.load();
    // When no function is set, no interrupt is requested.
    return requested && requested();
}

OpenedDemuxer OpenDemuxer(const std::string& fileName, const AVInputFormat* format,
                          AVPtr<AVDictionary> options,
                          const std::function<std::string(AVFormatContext*)>& prepare,
                          AVIOInterruptCB interrupt) {
    OpenedDemuxer opened;
    if (std::string refusal = ReadRefusal(fileName); !refusal.empty()) {
        opened.Result = DemuxerOpen::Refused;
        opened.Error = std::move(refusal);
        return opened;
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        opened.Result = DemuxerOpen::NoMemory;
        return opened;
    }
    raw->interrupt_callback = interrupt;
    const std::string libraryName = ToLibraryName(fileName);
    // avformat_open_input takes the dictionary by pointer and leaves in it the options it did not
    // use, so the pointer is handed back to options afterwards to be freed.
    AVDictionary* rawOptions = options.release();
    RestrictProtocols(&rawOptions, libraryName);
    // Only names that are not local files get the silence limit, and a caller's own rw_timeout is
    // kept.
    if (LocalFilePath(fileName).empty() && !av_dict_get(rawOptions, "rw_timeout", nullptr, 0)) {
        av_dict_set_int(&rawOptions, "rw_timeout", kNetworkSilence, 0);
    }
    // avformat_open_input frees the context itself when it fails.
    const int result = avformat_open_input(&raw, libraryName.c_str(), format, &rawOptions);
    options.reset(rawOptions);
    if (result < 0) {
        opened.Result = DemuxerOpen::NotOpened;
        opened.Error = OpenErrorText(result, fileName, libraryName);
        return opened;
    }
    // From here the context is owned, so each early return closes it.
    InputContextPtr context(raw);
    if (prepare) {
        if (std::string stop = prepare(context.get()); !stop.empty()) {
            opened.Result = DemuxerOpen::Stopped;
            opened.Error = std::move(stop);
            return opened;
        }
    }
    int analysed;
    {
        std::lock_guard guard(CodecLock());
        analysed = avformat_find_stream_info(context.get(), nullptr);
    }
    // A failed analysis still hands back the open context, with NotAnalysed for the caller to
    // judge.
    opened.Result = analysed < 0 ? DemuxerOpen::NotAnalysed : DemuxerOpen::Opened;
    opened.Context = std::move(context);
    return opened;
}

}  // namespace mw
