/*
 * Carries a conversion task through its life cycle. Reset returns it to defaults, and Run checks
 * that there are files, builds a TranscodeRun over this task, opens the outputs, prepares, loops
 * and commits. The three event handlers sit behind one mutex, so another thread may replace them
 * while a run reads them. Outputs are committed and the task marked finished only when no stop was
 * asked for. Cleanup closes every file, discarding each output's temporary file.
 */
#include "engine/task/CustomFFmpeg.h"

#include "engine/EngineError.h"
#include "engine/codecs/EncoderNames.h"
#include "engine/files/UnicodeProtocol.h"
#include "engine/task/TaskFiles.h"
#include "engine/transcode/TranscodeRun.h"

namespace mw {

TCustomFFmpeg::TCustomFFmpeg() = default;

TCustomFFmpeg::~TCustomFFmpeg() {
    Cleanup();
}

// Cleanup runs first, so files and the run are closed before the settings they were built from are
// replaced. A leftover stop request is cleared as well.
void TCustomFFmpeg::Reset() {
    Cleanup();
    m_settings = TaskSettings{};
    m_libraryOptions.Clear();
    m_errorText.clear();
    m_writtenFiles.clear();
    m_totalDuration = -1;
    m_joined = false;
    m_stopRequested = false;
    m_finished = false;
}

void TCustomFFmpeg::Log(TLogLevel level, const std::string& text) const {
    LogEngineMessage(this, level, text);
}

bool TCustomFFmpeg::Fail(const std::string& text) {
    m_errorText = text;
    return false;
}

// Gives an empty name for any other media type or when no codec name is pending; otherwise the
// pending name is resolved to an encoder name.
std::string TCustomFFmpeg::PendingEncoder(AVMediaType type) const {
    const std::string& name = type == AVMEDIA_TYPE_VIDEO      ? m_settings.VideoCodecName
                              : type == AVMEDIA_TYPE_AUDIO    ? m_settings.AudioCodecName
                              : type == AVMEDIA_TYPE_SUBTITLE ? m_settings.SubtitleCodecName
                                                              : std::string();
    return name.empty() ? name : ResolveEncoderName(name);
}

// An index out of range gives nullptr.
AVFormatContext* TCustomFFmpeg::InputContext(int index) const {
    return index >= 0 && index < InputCount()
               ? m_inputs[static_cast<std::size_t>(index)].Context.get()
               : nullptr;
}

void TCustomFFmpeg::SetOnProgress(std::function<void(const TProgressInfo&)> handler) {
    std::lock_guard guard(m_handlerLock);
    m_onProgress = std::move(handler);
}

void TCustomFFmpeg::SetOnCustomHook(std::function<void(THookInfo&)> handler) {
    std::lock_guard guard(m_handlerLock);
    m_onCustomHook = std::move(handler);
}

void TCustomFFmpeg::SetOnPreviewBitmap(std::function<void(const TPreviewInfo&)> handler) {
    std::lock_guard guard(m_handlerLock);
    m_onPreviewBitmap = std::move(handler);
}

// Each getter returns a copy, so a run can call the handler without holding the lock while a
// setter replaces it.
std::function<void(const TProgressInfo&)> TCustomFFmpeg::OnProgress() const {
    std::lock_guard guard(m_handlerLock);
    return m_onProgress;
}

std::function<void(THookInfo&)> TCustomFFmpeg::OnCustomHook() const {
    std::lock_guard guard(m_handlerLock);
    return m_onCustomHook;
}

std::function<void(const TPreviewInfo&)> TCustomFFmpeg::OnPreviewBitmap() const {
    std::lock_guard guard(m_handlerLock);
    return m_onPreviewBitmap;
}

// Outputs are checked before inputs, so a task with neither reports the missing output. An
// exception from any step leaves m_finished false.
void TCustomFFmpeg::Run() {
    if (m_outputs.empty()) {
        throw EngineError("At least one output file must be specified");
    }
    if (m_inputs.empty()) {
        throw EngineError("At least one input file must be specified");
    }
    m_finished = false;
    m_writtenFiles.clear();
    m_run = std::make_unique<TranscodeRun>(*this);
    OpenOutputFiles();
    m_run->Prepare();
    m_run->Loop();
    // The stop flag is read once, so the commit decision and m_finished agree even when a stop
    // arrives during this step.
    const bool stopped = m_stopRequested;
    if (!stopped) {
        CommitOutputs();
    }
    m_finished = !stopped;
}

void TCustomFFmpeg::CloseCodecs() {
    m_run.reset();
}

// The run is released before the outputs it was built over. Each output's context is closed before
// its temporary file is discarded.
void TCustomFFmpeg::Cleanup() {
    m_run.reset();
    for (std::unique_ptr<OutputFile>& output : m_outputs) {
        output->Context.reset();
        output->Temporary.Discard();
    }
    m_outputs.clear();
    m_inputs.clear();
}

}  // namespace mw
