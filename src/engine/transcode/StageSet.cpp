#include "engine/transcode/StageSet.h"

#include <utility>

namespace mw {

namespace {

// Top-level steps of the loop in flight (a packet read, a flush, a report). Enough to keep
// every stage busy, and for the sound stages' queues to run in bursts; the short queues of
// the picture stages hold the loop back long before, so the pictures waiting stay a handful.
constexpr std::size_t kStepsInFlight = 192;
// Jobs waiting in each stage's queue, by what they carry. A wakeup of the thread handing
// over comes once half of the queue has run: for sound, once per 16 frames (an MP3 encode
// from a video: 10% less wall time than with 8-job queues).
constexpr std::size_t kPictureQueueLength = 8;
constexpr std::size_t kSmallQueueLength = 32;

}  // namespace

StageSet::StageSet(std::size_t inputs, const std::vector<std::optional<Load>>& outputs,
                   bool decodeThreads)
    : m_order(kStepsInFlight), m_decodeThreads(decodeThreads), m_decoders(inputs) {
    for (const std::optional<Load>& stream : outputs) {
        m_filters.push_back(stream && decodeThreads
                                ? MakeStage("mw-filter", StageThread::Wakeup::Batch, *stream)
                                : nullptr);
        m_encoders.push_back(stream ? MakeStage("mw-encode", StageThread::Wakeup::Batch, *stream)
                                    : nullptr);
    }
}

StageSet::~StageSet() {
    Stop();
}

void StageSet::Stop() {
    m_decoders.clear();
    m_filters.clear();
    m_encoders.clear();
    m_order.Stop();
}

std::unique_ptr<StageThread> StageSet::MakeStage(const char* name, StageThread::Wakeup wakeup,
                                                 Load load) {
    return std::make_unique<StageThread>(
        name, wakeup, load == Load::Pictures ? kPictureQueueLength : kSmallQueueLength,
        [this](std::exception_ptr error) { m_order.Abort(std::move(error)); });
}

StageThread* StageSet::Decoder(std::size_t input, Load load) {
    if (!m_decodeThreads) {
        return nullptr;
    }
    if (!m_decoders[input]) {
        m_decoders[input] = MakeStage("mw-decode", StageThread::Wakeup::Prompt, load);
    }
    return m_decoders[input].get();
}

void StageSet::SettleDecoders() {
    for (std::unique_ptr<StageThread>& decoder : m_decoders) {
        if (decoder) {
            decoder->Drain();
        }
    }
}

void StageSet::SettleFilters() {
    for (std::unique_ptr<StageThread>& filter : m_filters) {
        if (filter) {
            filter->Drain();
        }
    }
}

void StageSet::FinishDecoder(std::size_t input) {
    if (m_decoders[input]) {
        m_decoders[input]->Finish();
        m_decoders[input].reset();
    }
}

void StageSet::Finish() {
    for (auto* stages : {&m_decoders, &m_filters, &m_encoders}) {
        for (std::unique_ptr<StageThread>& stage : *stages) {
            if (stage) {
                stage->Finish();
                stage.reset();
            }
        }
    }
    m_order.Finish();
}

}  // namespace mw
