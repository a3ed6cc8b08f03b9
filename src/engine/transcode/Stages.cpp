/*
 * Places each step of a TranscodeRun (decoding, filtering, encoding, muxing) either in the calling
 * thread or on the StageSet's threads. A hand-over to a stage thread gives the job its own shared
 * reference to the frame or packet. It opens a child of the caller's MuxOrder slot for the job's
 * muxer work and closes that child when the job ends. Without m_stages, or without a thread for
 * that stage, the step runs at once with the caller's slot. StartStages decides whether stages
 * exist; the Settle, Finish and Stop methods wait for them or end them.
 */
#include "TranscodeRun.h"

#include <algorithm>

#include "engine/EngineError.h"

namespace mw {

namespace {

std::shared_ptr<AVFrame> ShareFrame(const AVFrame* frame) {
    // av_frame_clone takes a new reference to the frame's buffers; the deleter frees it when the
    // last job holding it ends. A null result means allocation failed.
    std::shared_ptr<AVFrame> copy(av_frame_clone(frame), [](AVFrame* f) { av_frame_free(&f); });
    if (!copy) {
        throw EngineError("Out of memory");
    }
    return copy;
}

std::shared_ptr<AVPacket> SharePacket(const AVPacket* packet) {
    std::shared_ptr<AVPacket> copy(av_packet_clone(packet),
                                   [](AVPacket* p) { av_packet_free(&p); });
    if (!copy) {
        throw EngineError("Out of memory");
    }
    return copy;
}

StageSet::Load LoadOf(AVMediaType type) {
    return type == AVMEDIA_TYPE_VIDEO ? StageSet::Load::Pictures : StageSet::Load::Small;
}

}  // namespace

bool TranscodeRun::StageThreadsFit() const {
    // A size limit on the first output file keeps every stage in the loop's thread.
    if (m_task.m_outputs.front()->LimitFileSize > 0) {
        return false;
    }
    // Otherwise stages fit when the inputs are joined, input sync is set, or the task has a single
    // input.
    return m_joined || m_settings.InputSync || m_task.InputCount() == 1;
}

bool TranscodeRun::DecodeThreadsFit() const {
    // Any burn-in, any recording time, or any frame limit keeps decoding and filtering in the
    // loop's thread; encoders and the muxer may still get threads.
    for (const std::unique_ptr<BurnIn>& burnIn : m_burnIns) {
        if (burnIn) {
            return false;
        }
    }
    for (const std::unique_ptr<TCustomFFmpeg::OutputFile>& file : m_task.m_outputs) {
        if (file->RecordingTime != kUnlimited) {
            return false;
        }
    }
    for (const std::unique_ptr<OutputStream>& output : m_outputStreams) {
        if (output->Plan->MaxFrames != kUnlimited) {
            return false;
        }
    }
    return true;
}

void TranscodeRun::StartStages() {
    if (!m_task.StageThreads() || !StageThreadsFit()) {
        return;
    }
    std::vector<std::optional<StageSet::Load>> encoded;
    for (const std::unique_ptr<OutputStream>& output : m_outputStreams) {
        // Copies, streams without an encoder, and subtitles get no stage (nullopt). Video gets
        // Pictures; any other type gets Small.
        const bool stages =
            !output->Copy && output->Encoder && output->Plan->Type != AVMEDIA_TYPE_SUBTITLE;
        encoded.push_back(stages ? std::optional(LoadOf(output->Plan->Type)) : std::nullopt);
    }
    // A task that only copies packets has no work to spread: handing each packet to the
    // muxer's thread costs more than writing it.
    if (std::find_if(encoded.begin(), encoded.end(),
                     [](const auto& stream) { return stream.has_value(); }) == encoded.end()) {
        return;
    }
    m_stages = std::make_unique<StageSet>(m_inputStreams.size(), encoded, DecodeThreadsFit());
}

// Without stages the slot is null: AtMux then runs jobs at once and CloseStep does nothing.
MuxOrder::SlotPtr TranscodeRun::OpenStep() {
    return m_stages ? m_stages->Order().Open() : nullptr;
}

void TranscodeRun::CloseStep(const MuxOrder::SlotPtr& step) {
    if (step) {
        m_stages->Order().Close(*step);
    }
}

void TranscodeRun::AtMux(const MuxOrder::SlotPtr& slot, std::function<void()> job) {
    if (!slot) {
        job();
        return;
    }
    m_stages->Order().Add(*slot, std::move(job));
}

void TranscodeRun::DecodeStep(InputStream& input, const MuxOrder::SlotPtr& slot,
                              const AVPacket* packet) {
    // The offset is captured when the packet is read, not when the queued job runs.
    const std::int64_t offset = m_fileStates[static_cast<std::size_t>(input.File)].TsOffset;
    // The decoder's index is the input's position in m_inputStreams, found by pointer difference.
    StageThread* thread =
        m_stages ? m_stages->Decoder(static_cast<std::size_t>(&input - m_inputStreams.data()),
                                     LoadOf(input.Stream->codecpar->codec_type))
                 : nullptr;
    if (!thread) {
        input.Slot = slot;
        input.WindowOffset = offset;
        DecodePacket(input, packet);
        return;
    }
    // A null packet, the end of the input, stays null so the job flushes the decoder.
    std::shared_ptr<AVPacket> copy = packet ? SharePacket(packet) : nullptr;
    MuxOrder::SlotPtr child = m_stages->Order().OpenChild(*slot);
    thread->Post([this, &input, child, copy, offset] {
        // Slot and WindowOffset are set inside the job, in the decoder's thread, where
        // DecodePacket reads them.
        input.Slot = child;
        input.WindowOffset = offset;
        DecodePacket(input, copy.get());
        // The child is closed only after DecodePacket, so every muxer job that step added lies
        // inside it.
        m_stages->Order().Close(*child);
    });
}

void TranscodeRun::FilterStep(OutputStream& output, const MuxOrder::SlotPtr& slot,
                              const AVFrame* frame, const InputStream& input) {
    if (m_stages && m_stages->Filter(output.Index)) {
        // A queued job outlives the caller's frame, so it filters its own reference instead.
        std::shared_ptr<AVFrame> copy = ShareFrame(frame);
        FilterStep(output, slot,
                   [this, &output, &input, copy] { FilterFrame(output, copy.get(), input); });
        return;
    }
    // The frame may feed further outputs afterwards: the filter keeps it as it was given.
    FilterStep(output, slot, [this, &output, &input, frame] {
        FilterFrame(output, const_cast<AVFrame*>(frame), input);
    });
}

void TranscodeRun::FilterStep(OutputStream& output, const MuxOrder::SlotPtr& slot,
                              std::function<void()> step) {
    // The figures are snapshotted right after the step, in the thread that ran it. They reach
    // Reached only when the muxer gets to that point.
    auto run = [this, &output, step = std::move(step)] {
        step();
        // Where the stream stands after the step, for a report made at this point.
        AtMux(output.FilterSlot,
              [&output, reached = OutputStream::Figures{output.FramesWritten, output.SyncOpts,
                                                        output.Duplicated, output.Dropped}] {
                  output.Reached = reached;
              });
    };
    StageThread* thread = m_stages ? m_stages->Filter(output.Index) : nullptr;
    if (!thread) {
        output.FilterSlot = slot;
        run();
        return;
    }
    MuxOrder::SlotPtr child = m_stages->Order().OpenChild(*slot);
    thread->Post([this, &output, child, run = std::move(run)] {
        output.FilterSlot = child;
        run();
        m_stages->Order().Close(*child);
    });
}

void TranscodeRun::HandToEncoder(OutputStream& output, const AVFrame* frame) {
    StageThread* thread = m_stages ? m_stages->Encoder(output.Index) : nullptr;
    if (!thread) {
        // Without an encoder thread, the encoder's muxer work shares the filter stage's current
        // slot.
        output.EncoderSlot = output.FilterSlot;
        SendToEncoder(output, frame);
        return;
    }
    std::shared_ptr<AVFrame> copy = frame ? ShareFrame(frame) : nullptr;
    // The child is opened from the slot the filter stage holds at the moment of the hand-over.
    MuxOrder::SlotPtr child = m_stages->Order().OpenChild(*output.FilterSlot);
    thread->Post([this, &output, child, copy] {
        output.EncoderSlot = child;
        SendToEncoder(output, copy.get());
        m_stages->Order().Close(*child);
    });
}

void TranscodeRun::HandToMuxer(OutputStream& output, const MuxOrder::SlotPtr& slot,
                               AVPtr<AVPacket> packet,
                               std::optional<OutputStream::Figures> reached) {
    // reached is captured by value and applied only after the packet is written.
    const auto write = [this, &output, reached](AVPacket* written) {
        WritePacket(output, written);
        if (reached) {
            output.Reached = *reached;
        }
    };
    if (!slot) {
        write(packet.get());
        return;
    }
    // The packet moves into a shared pointer so the job stays copyable, as std::function requires.
    std::shared_ptr<AVPacket> shared(std::move(packet));
    AtMux(slot, [write, shared] { write(shared.get()); });
}

void TranscodeRun::SettleStages() {
    if (m_stages) {
        // Decoders settle first because their jobs hand frames to the filter stages.
        m_stages->SettleDecoders();
        m_stages->SettleFilters();
    }
}

void TranscodeRun::SettleMuxer() {
    if (m_stages) {
        m_stages->Order().WaitIdle();
    }
}

void TranscodeRun::StopStages() {
    if (m_stages) {
        // The jobs still running reach the other stages through m_stages until they end.
        m_stages->Stop();
        // Reset only after Stop has joined every stage thread.
        m_stages.reset();
    }
}

void TranscodeRun::FinishStages() {
    if (m_stages) {
        m_stages->Finish();
        m_stages.reset();
        // With the stages gone, the reports made by muxer jobs are delivered in the loop's thread.
        DeliverMadeReports();
    }
}

}  // namespace mw
