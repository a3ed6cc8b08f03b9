/*
 * Decodes single video pictures from an opened media file and turns them into BGR bitmaps shown at
 * the stream's display rotation. ContextReady picks the stream that seeks are measured against and
 * its start offset. Seek flushes the decoder, drops the held picture and repositions the demuxer,
 * and after a seek to a nonzero position it arms a wait for a key packet. DecodeNextFrame opens a
 * decoder for the chosen stream only when needed and feeds it packets until a frame comes out.
 * StorePicture keeps that frame with its time in microseconds, and CopyToBitmap converts it. Seek
 * and DecodeNextFrame need the probe to own its format context, and Close resets every piece of
 * this state.
 */
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <mutex>

#include "engine/EngineError.h"
#include "engine/FFmpegLoader.h"
#include "engine/common/DisplayRotation.h"
#include "engine/probe/AVProbe.h"

namespace mw {

namespace {

// Seek clears every caller flag outside these four before handing the flags to av_seek_frame.
constexpr int kSeekFlagMask =
    AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE | AVSEEK_FLAG_ANY | AVSEEK_FLAG_FRAME;
// The same text is both reported and carried by the thrown EngineError.
constexpr const char* kNotOwned = "file cannot be seeked, handle is readonly.";

}  // namespace

// The frames and packet are allocated once and reused. m_decoded receives the decoder's output,
// m_picture keeps the picture last stored, and m_packet is refilled by every av_read_frame.
TAVProbe::TAVProbe() : m_decoded(MakeFrame()), m_picture(MakeFrame()), m_packet(MakePacket()) {}

TAVProbe::~TAVProbe() {
    CloseDecoder();
}

// Clears all decode and seek state so that the next file starts with no selected stream, no held
// picture and no pending end or key wait. ClearPicture copies the dropped picture's time into the
// previous fields, so those are reset again right after it. The base class is closed last.
void TAVProbe::Close() {
    CloseDecoder();
    ClearPicture();
    m_previousPictureTime = AV_NOPTS_VALUE;
    m_previousPicturePosition = -1;
    m_scaler.reset();
    m_selectedStream = -1;
    m_seekStreamIndex = -1;
    m_seekStartOffset = 0;
    m_endOfStream = false;
    m_draining = false;
    m_awaitingKey = false;
    TCustomAVProbe::Close();
}

// The seek stream is the video stream if there is one, else the audio stream, else -1. With -1,
// av_seek_frame uses its default stream and AV_TIME_BASE units, which is why the start then comes
// from the context instead of a stream. An unknown start counts as 0.
void TAVProbe::ContextReady() {
    m_seekStreamIndex = VideoStreamIndex() >= 0 ? VideoStreamIndex() : AudioStreamIndex();
    const std::int64_t start = m_seekStreamIndex >= 0
                                   ? Context()->streams[m_seekStreamIndex]->start_time
                                   : Context()->start_time;
    m_seekStartOffset = start == AV_NOPTS_VALUE ? 0 : start;
}

bool TAVProbe::IsImage2() const {
    // A single picture file is read by "image2" or, when recognised by its content, by one
    // of the per-format picture demuxers ("png_pipe", "jpeg_pipe", ...).
    if (!Context() || !Context()->iformat) {
        return false;
    }
    const std::string_view name = Context()->iformat->name;
    // The "_pipe" suffix test also matches "image2pipe", so that name is excluded by hand.
    return name == "image2" || (name.ends_with("_pipe") && name != "image2pipe");
}

// The two failures differ. An unloaded file gives a warning and false, while a loaded file whose
// context is not owned gives a reported error and a thrown EngineError. A caller therefore sees
// false only for an unloaded file.
bool TAVProbe::RequireOwnedContext() {
    if (!Loaded()) {
        Report(llWarning, "file not loaded.");
        return false;
    }
    if (!OwnsContext()) {
        Report(llError, kNotOwned);
        throw EngineError(kNotOwned);
    }
    return true;
}

// Setting the stream to -1 makes the next OpenDecoder build a new decoder. Draining is cleared
// because a new decoder has not yet been sent the null flush packet.
void TAVProbe::CloseDecoder() {
    m_decoder.reset();
    m_decoderStream = -1;
    m_draining = false;
}

// The dropped picture's time and byte position become the previous ones, and m_pictureReady goes
// false, so CopyToBitmap refuses until the next decode.
void TAVProbe::ClearPicture() {
    m_previousPictureTime = m_pictureTime;
    m_previousPicturePosition = m_picturePosition;
    m_pictureTime = AV_NOPTS_VALUE;
    m_picturePosition = -1;
    m_pictureReady = false;
    av_frame_unref(m_picture.get());
}

// position is in microseconds, or in bytes when AVSEEK_FLAG_BYTE is set. Example: 2,000,000 µs on
// a stream with time base 1/90000 and start_time 3600 gives a target of 180000 + 3600 = 183600.
bool TAVProbe::Seek(int flags, std::int64_t position) {
    if (!RequireOwnedContext()) {
        return false;
    }
    if (IsImage2()) {
        Report(llInfo, "\"image2\" format cannot to be seeked.");
        return false;
    }
    AVFormatContext* context = Context();
    if (context->pb) {
        Report(llDebug, Format("current position %" PRId64 " bytes", avio_tell(context->pb)));
    }
    flags &= kSeekFlagMask;
    // A negative position is clamped to 0 and so takes the rewind branch below.
    position = std::max<std::int64_t>(position, 0);
    std::int64_t target = position;
    if (!(flags & AVSEEK_FLAG_BYTE)) {
        if (m_seekStreamIndex >= 0) {
            target = av_rescale_q(target, AVRational{1, AV_TIME_BASE},
                                  context->streams[m_seekStreamIndex]->time_base);
        }
        // Only a positive start is added. A byte seek is never rescaled or offset.
        if (m_seekStartOffset > 0) {
            target += m_seekStartOffset;
        }
    }
    // The decoder is flushed before repositioning so that frames buffered from the old position do
    // not come out after the seek.
    if (m_decoder) {
        avcodec_flush_buffers(m_decoder.get());
    }
    m_draining = false;
    m_endOfStream = false;
    m_awaitingKey = false;
    ClearPicture();

    int result;
    // A nonzero position seeks to its target. A rewind first tries a backward seek to raw
    // timestamp 0, then a plain seek to the target (0 plus the start offset), and finally a byte
    // seek to offset 0.
    if (position > 0) {
        result = av_seek_frame(context, m_seekStreamIndex, target, flags);
    } else {
        result = av_seek_frame(context, m_seekStreamIndex, 0, flags | AVSEEK_FLAG_BACKWARD);
        if (result < 0) {
            result =
                av_seek_frame(context, m_seekStreamIndex, target, flags & ~AVSEEK_FLAG_BACKWARD);
        }
        // Streams without time stamps to seek by (raw elementary streams) can still be
        // rewound to their first byte.
        if (result < 0 && !(context->iformat->flags & AVFMT_NO_BYTE_SEEK)) {
            result = av_seek_frame(context, -1, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD);
        }
    }
    // Only a successful seek into the middle of the stream makes decoding skip packets until a key
    // packet, so the decoder does not start on a packet whose references were skipped. A rewind
    // needs no such wait.
    m_awaitingKey = result >= 0 && position > 0;
    if (result < 0) {
        Report(llError, (flags & AVSEEK_FLAG_BYTE)
                            ? Format("could not seek to position %" PRId64 " bytes", position)
                            : Format("could not seek to position %0.3f seconds",
                                     static_cast<double>(position) / 1000000.0));
    }
    if (context->pb) {
        Report(llDebug, Format("seek to position %" PRId64 " bytes", avio_tell(context->pb)));
        // If the reader is at end of file after the seek, the next DecodeNextFrame ends at once,
        // and Seek returns false even when av_seek_frame succeeded.
        if (avio_feof(context->pb)) {
            if (result >= 0) {
                Report(llInfo, "stream eof reached.");
            }
            m_endOfStream = true;
            return false;
        }
    }
    return result >= 0;
}

// Reuses the decoder when it already serves this stream. Otherwise the old decoder is closed
// first, so a failure below leaves no decoder open. A stream that reports a zero width or height
// is refused before any codec lookup.
bool TAVProbe::OpenDecoder(int streamIndex) {
    if (m_decoder && m_decoderStream == streamIndex) {
        return true;
    }
    CloseDecoder();
    const AVStream* stream = Context()->streams[streamIndex];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->width == 0 || parameters->height == 0) {
        Report(llError, "frame size of codec is invalid.");
        return false;
    }
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) {
        Report(llError, Format("Unsupported codec (id=%d) for input file stream #%d",
                               static_cast<int>(parameters->codec_id), streamIndex));
        return false;
    }
    // One picture at a time: frame threads would only delay it.
    CodecContextPtr decoder = mw::OpenDecoder(codec, *stream, true);
    if (!decoder) {
        Report(llError, Format("Error while opening codec for input file stream #%d", streamIndex));
        return false;
    }
    m_decoder = std::move(decoder);
    m_decoderStream = streamIndex;
    return true;
}

// Lets callers write "return EndOfStream();" to set the flag and report failure in one step.
bool TAVProbe::EndOfStream() {
    Report(llInfo, "stream eof reached.");
    m_endOfStream = true;
    return false;
}

// A negative videoIndex keeps the selected stream, or falls back to the file's video stream.
// Switching streams drops the held picture. A single picture file that already holds its picture
// returns true without reading again. The loop asks the decoder first and reads a packet only when
// it has nothing to give.
bool TAVProbe::DecodeNextFrame(int videoIndex) {
    if (!RequireOwnedContext()) {
        return false;
    }
    int index = videoIndex;
    if (index < 0) {
        index = m_selectedStream >= 0 ? m_selectedStream : VideoStreamIndex();
    }
    if (index < 0) {
        Report(llError, "no video stream.");
        return false;
    }
    if (index >= StreamCount()) {
        Report(llError, Format("stream index #%d is invalid.", index));
        return false;
    }
    AVStream* stream = Context()->streams[index];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        Report(llError, Format("stream #%d is not video stream.", index));
        return false;
    }
    if (index != m_selectedStream) {
        ClearPicture();
        m_selectedStream = index;
    }
    if (m_pictureReady && IsImage2()) {
        return true;
    }
    if (m_endOfStream) {
        return EndOfStream();
    }
    if (!OpenDecoder(index)) {
        return false;
    }
    AVFormatContext* context = Context();
    // The byte position is taken once, before any packet is read. It records where the reader
    // stood when this call began, not the offset of the packet that produced the frame.
    const std::int64_t bytePosition = context->pb ? avio_tell(context->pb) : -1;
    for (;;) {
        const int received = avcodec_receive_frame(m_decoder.get(), m_decoded.get());
        if (received >= 0) {
            StorePicture(stream, bytePosition);
            return true;
        }
        // AVERROR_EOF comes only after the null packet sent at the end of input has drained every
        // held frame.
        if (received == AVERROR_EOF) {
            return EndOfStream();
        }
        if (m_draining) {
            // A decoder that fails while draining has nothing more to give.
            return EndOfStream();
        }
        if (av_read_frame(context, m_packet.get()) < 0) {
            // Pictures still held by the decoder come out before the end is reported.
            m_draining = true;
            avcodec_send_packet(m_decoder.get(), nullptr);
            continue;
        }
        PacketUnref unref(m_packet.get());
        // Packets of other streams are discarded here; this loop decodes only the selected stream.
        if (m_packet->stream_index != index) {
            continue;
        }
        if (m_awaitingKey && !(m_packet->flags & AV_PKT_FLAG_KEY)) {
            continue;
        }
        m_awaitingKey = false;
        // A damaged packet is skipped; the next ones may decode.
        avcodec_send_packet(m_decoder.get(), m_packet.get());
    }
}

// The time comes from best_effort_timestamp, then pts, then pkt_dts. The stream start is
// subtracted before rescaling. Example: pts 183600, start 3600 and time base 1/90000 give 180000
// ticks, which is 2,000,000 µs. When no time is known it stays AV_NOPTS_VALUE.
void TAVProbe::StorePicture(AVStream* stream, std::int64_t bytePosition) {
    AVFrame* frame = m_decoded.get();
    Report(llDebug, Format("pkt.st_idx=%d, dts=%" PRId64 ", pts=%" PRId64 ", flags=%d, "
                           "pict_type=%d",
                           stream->index, frame->pkt_dts, frame->pts, frame->key_frame,
                           static_cast<int>(frame->pict_type)));
    std::int64_t time = frame->best_effort_timestamp;
    if (time == AV_NOPTS_VALUE) {
        time = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->pkt_dts;
    }
    if (time != AV_NOPTS_VALUE) {
        if (stream->start_time != AV_NOPTS_VALUE) {
            time -= stream->start_time;
        }
        time = av_rescale_q(time, stream->time_base, AVRational{1, AV_TIME_BASE});
        Report(llDebug, Format("decode PTS: %0.3f\n", static_cast<double>(time) / 1000000.0));
    }
    m_previousPictureTime = m_pictureTime;
    m_previousPicturePosition = m_picturePosition;
    m_pictureTime = time;
    m_picturePosition = bytePosition;
    av_frame_unref(m_picture.get());
    // Moving the reference leaves m_decoded empty for the next avcodec_receive_frame without
    // copying pixel data.
    av_frame_move_ref(m_picture.get(), frame);
    m_pictureReady = true;
}

// Returns 0 when no valid stream is selected.
int TAVProbe::ShownRotation() const {
    return m_selectedStream >= 0 && m_selectedStream < StreamCount()
               ? DisplayRotation(*Context()->streams[m_selectedStream])
               : 0;
}

// scale is the smallest whole divisor that brings both sides within kLargestBitmapSide. Example: a
// width of 2.5 times that limit rounds up to 3, and the height is divided by the same 3. A side
// never shrinks below 1.
bool TAVProbe::CopyToBitmap(Bitmap& bitmap) {
    if (!m_pictureReady) {
        Report(llError, "picture not ready, please decode first");
        return false;
    }
    const AVFrame* picture = m_picture.get();
    // A picture larger than a bitmap may be is scaled down while it is converted, keeping its
    // shape, so that a file claiming a huge frame costs no more memory than a 4K one.
    const int scale = std::max({1, (picture->width + kLargestBitmapSide - 1) / kLargestBitmapSide,
                                (picture->height + kLargestBitmapSide - 1) / kLargestBitmapSide});
    Bitmap converted;
    converted.Resize(std::max(picture->width / scale, 1), std::max(picture->height / scale, 1));
    const auto format = static_cast<AVPixelFormat>(picture->format);
    // This fast path copies the whole buffer with one memcpy. It is taken only when the picture is
    // already BGR24, unscaled and of even size, and its row stride equals the bitmap's stride.
    if (format == AV_PIX_FMT_BGR24 && scale == 1 && picture->width % 2 == 0 &&
        picture->height % 2 == 0 && picture->linesize[0] == converted.Stride()) {
        std::memcpy(converted.Pixels.data(), picture->data[0], converted.Pixels.size());
        bitmap = Rotated(converted, ShownRotation());
        return true;
    }
    // sws_getCachedContext takes ownership of the released scaler and returns it unchanged when
    // the sizes and formats match the last call; otherwise it frees it and makes a new one.
    m_scaler.reset(sws_getCachedContext(m_scaler.release(), picture->width, picture->height, format,
                                        converted.Width, converted.Height, AV_PIX_FMT_BGR24,
                                        SWS_BICUBIC, nullptr, nullptr, nullptr));
    // On failure the caller's bitmap still receives the resized bitmap, without converted pixels,
    // and false is returned.
    if (!m_scaler) {
        bitmap = std::move(converted);
        Report(llError, "convert picture to bitmap failed\n");
        return false;
    }
    ScaleIntoBitmap(m_scaler.get(), picture->data, picture->linesize, picture->height, converted);
    bitmap = Rotated(converted, ShownRotation());
    return true;
}

}  // namespace mw
