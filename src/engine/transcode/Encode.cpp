/*
 * Turns filtered frames into encoder input and passes the packets on to the muxer. EncodeVideo and
 * EncodeAudio drop frames before the output's start, finish the stream at its recording time, and
 * restamp frames on the SyncOpts counter before HandToEncoder. Video can also drop or repeat
 * frames according to the video sync mode. SendToEncoder sends one frame, or null to drain, and
 * runs NoteQuality and WritePacket for each packet on the stream's encoder slot. FlushEncoders
 * drains every non-subtitle encoder at the end, each in its own step.
 */
#include "TranscodeRun.h"

#include <cmath>

#include "core/UtilFuncs.h"
#include "engine/EngineError.h"

namespace mw {

void TranscodeRun::EncodeVideo(OutputStream& output, AVFrame* frame) {
    if (output.Finished || frame->pts == AV_NOPTS_VALUE) {
        return;
    }
    const TCustomFFmpeg::OutputFile& file =
        *m_task.m_outputs[static_cast<std::size_t>(output.OutputFile)];
    AVCodecContext* encoder = output.Encoder.get();
    const AVRational sinkBase = output.Graph.TimeBase();
    // Seconds since the output's start, e.g. pts 90000 at 1/90000 with StartTime 500000 gives 1 -
    // 0.5 = 0.5.
    const double seconds = static_cast<double>(frame->pts) * av_q2d(sinkBase) -
                           static_cast<double>(file.StartTime) / AV_TIME_BASE;
    if (seconds < 0) {
        return;
    }
    if (file.RecordingTime != kUnlimited &&
        seconds >= static_cast<double>(file.RecordingTime) / AV_TIME_BASE) {
        output.Finished = true;
        return;
    }
    // Position in encoder ticks, e.g. 0.5 s at 1/25 is 12.5, compared with the next free slot in
    // SyncOpts.
    const double syncIpts = seconds / av_q2d(encoder->time_base);
    const double delta = syncIpts - static_cast<double>(output.SyncOpts);
    std::int64_t copies = 1;
    const int vsync = m_settings.VideoSync;
    const bool variableRate = output.Muxer->oformat->flags & AVFMT_VARIABLE_FPS;
    // Mode 0 keeps input timing: a frame whose rounded slot lies behind the counter is dropped.
    if (vsync == 0) {
        const std::int64_t slot = std::llround(syncIpts);
        if (slot < output.SyncOpts) {
            copies = 0;
        } else {
            output.SyncOpts = slot;
        }
    } else if (delta < -1.1) {
        copies = 0;
    } else if (vsync == 2 || (vsync < 0 && variableRate)) {
        if (delta <= -0.6) {
            copies = 0;
        } else if (delta > 0.6) {
            output.SyncOpts = std::llround(syncIpts);
        }
    } else {
        // A constant-rate output shows each picture in the slots its time span covers, so
        // the number of pictures follows the input's duration within half a picture.
        double span = 0.0;
        if (frame->pkt_duration > 0) {
            span = static_cast<double>(frame->pkt_duration) * av_q2d(sinkBase) /
                   av_q2d(encoder->time_base);
        } else if (const AVRational rate = output.Graph.FrameRate(); rate.num > 0) {
            span = av_q2d(av_inv_q(rate)) / av_q2d(encoder->time_base);
        }
        // E.g. SyncOpts 10, syncIpts 10.4 and span 1 give llround(11.4) - 10 = 1 copy. Span 2
        // gives 2 copies. Without a span, delta alone decides.
        copies = span > 0 ? std::llround(syncIpts + span) - output.SyncOpts
                          : (delta < -1.1  ? 0
                             : delta > 1.1 ? std::llround(delta)
                                           : 1);
    }
    // The copies never exceed the frames left under MaxFrames.
    copies = std::min(copies, output.Plan->MaxFrames - output.FramesWritten);
    if (copies <= 0) {
        ++output.Dropped;
        if (m_settings.Verbosity > 2) {
            m_task.Log(llVerbose, "*** drop!");
        }
        return;
    }
    if (copies > 1) {
        output.Duplicated += copies - 1;
        if (m_settings.Verbosity > 2) {
            m_task.Log(llVerbose, Format("*** %lld dup!", static_cast<long long>(copies - 1)));
        }
    }
    {
        // The lock guards m_previewStopped and the preview callback.
        std::lock_guard guard(m_pictureLock);
        if (const auto preview = m_previewStopped ? nullptr : m_task.OnPreviewBitmap()) {
            Preview(preview, output, frame);
        }
    }
    for (std::int64_t i = 0; i < copies; ++i) {
        frame->pts = output.SyncOpts++;
        // Clearing the picture type lets the encoder choose it for every copy.
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        HandToEncoder(output, frame);
        ++output.FramesWritten;
    }
}

void TranscodeRun::EncodeAudio(OutputStream& output, AVFrame* frame) {
    if (output.Finished) {
        return;
    }
    const TCustomFFmpeg::OutputFile& file =
        *m_task.m_outputs[static_cast<std::size_t>(output.OutputFile)];
    AVCodecContext* encoder = output.Encoder.get();
    const std::int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : output.SyncOpts;
    // E.g. StartTime 2000000 at 48000 Hz is 96000 samples.
    const std::int64_t startSamples =
        av_rescale(file.StartTime, encoder->sample_rate, AV_TIME_BASE);
    if (pts < startSamples) {
        return;
    }
    if (file.RecordingTime != kUnlimited &&
        pts - startSamples >= av_rescale(file.RecordingTime, encoder->sample_rate, AV_TIME_BASE)) {
        output.Finished = true;
        return;
    }
    if (output.FramesWritten >= output.Plan->MaxFrames) {
        return;
    }
    // Stamps never go back past the previous frame's end. E.g. pts 1024 with 1024 samples moves
    // SyncOpts to 2048. Frames without a pts take SyncOpts.
    frame->pts = std::max(pts - startSamples, output.SyncOpts);
    output.SyncOpts = frame->pts + frame->nb_samples;
    HandToEncoder(output, frame);
    ++output.FramesWritten;
}

void TranscodeRun::SendToEncoder(OutputStream& output, const AVFrame* frame) {
    AVCodecContext* encoder = output.Encoder.get();
    const int sent = avcodec_send_frame(encoder, frame);
    // AVERROR_EOF means the encoder has already been drained and is not an error.
    if (sent < 0 && sent != AVERROR_EOF) {
        throw EngineError(output.Plan->Type == AVMEDIA_TYPE_VIDEO ? "Video encoding failed"
                                                                  : "Audio encoding failed");
    }
    // Draining an encoder that holds many pictures ends at a stop request: the file is
    // thrown away.
    while (frame || !m_task.StopRequested()) {
        AVPtr<AVPacket> packet = MakePacket();
        const int received =
            packet ? avcodec_receive_packet(encoder, packet.get()) : AVERROR(ENOMEM);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            break;
        }
        if (received < 0) {
            throw EngineError(output.Plan->Type == AVMEDIA_TYPE_VIDEO ? "Video encoding failed"
                                                                      : "Audio encoding failed");
        }
        if (output.PassLog && encoder->stats_out) {
            std::fputs(encoder->stats_out, output.PassLog.get());
        }
        packet->time_base = encoder->time_base;
        // The packet is shared so the copied job keeps it alive until it runs at the mux.
        std::shared_ptr<AVPacket> shared(std::move(packet));
        AtMux(output.EncoderSlot, [this, &output, shared] {
            NoteQuality(output, shared.get());
            WritePacket(output, shared.get());
        });
    }
}

void TranscodeRun::NoteQuality(OutputStream& output, const AVPacket* packet) {
    std::size_t statsSize = 0;
    if (const std::uint8_t* stats =
            av_packet_get_side_data(packet, AV_PKT_DATA_QUALITY_STATS, &statsSize);
        stats && statsSize >= 4) {
        // The first four side-data bytes are a little-endian lambda. Dividing by FF_QP2LAMBDA
        // gives a quantiser-scale quality.
        const int lambda = stats[0] | stats[1] << 8 | stats[2] << 16 | stats[3] << 24;
        output.LastQuality = static_cast<float>(lambda) / FF_QP2LAMBDA;
    }
}

void TranscodeRun::FlushEncoders() {
    for (std::unique_ptr<OutputStream>& output : m_outputStreams) {
        // Subtitle encoders are not drained here.
        if (output->Encoder && output->Plan->Type != AVMEDIA_TYPE_SUBTITLE) {
            const MuxOrder::SlotPtr step = OpenStep();
            FilterStep(*output, step, [this, &output] { HandToEncoder(*output, nullptr); });
            CloseStep(step);
        }
    }
}

}  // namespace mw
