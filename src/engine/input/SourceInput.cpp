/*
 * Opens an InputSource as a libavformat demuxer that reads through custom I/O. SourceIo wraps the
 * source's SourceStream in an AVIOContext whose read and seek callbacks call the stream and track
 * the byte position. OpenSourceInput opens the stream and analyses it under CodecLock. It then
 * discards the streams the source did not choose, gives the burned sub-picture its palette, and
 * copies the source's duration, start and chapters into the context. On failure it returns with
 * error set and no Context.
 */
#include "SourceInput.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/EngineError.h"
#include "engine/FFmpegLoader.h"
#include "engine/common/AVPtr.h"
#include "engine/common/Chapters.h"
#include "engine/files/OpenErrors.h"

namespace mw {

namespace {

// This is the read buffer handed to avio: 256 KiB.
constexpr int kIoBufferSize = 256 * 1024;

// The sub-picture decoder reads its colours from its extra data, as in .idx files.
void SetPalette(AVCodecParameters& parameters, const std::vector<std::uint32_t>& palette) {
    if (palette.empty()) {
        return;
    }
    std::string text = "palette:";
    for (std::size_t i = 0; i < palette.size(); ++i) {
        char colour[16];
        // The palette {0xFF0000, 0x00FF00} gives "palette: ff0000, 00ff00"; the top byte of each
        // entry is masked off.
        std::snprintf(colour, sizeof colour, "%s %06x", i == 0 ? "" : ",", palette[i] & 0xFFFFFF);
        text += colour;
    }
    text += "\n";
    // Any extra data the demuxer found is replaced. The zeroed padding past the text is what
    // libavcodec expects after extra data, and if allocation fails the stream keeps none.
    av_freep(&parameters.extradata);
    parameters.extradata_size = 0;
    parameters.extradata =
        static_cast<std::uint8_t*>(av_mallocz(text.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (parameters.extradata) {
        std::memcpy(parameters.extradata, text.data(), text.size());
        parameters.extradata_size = static_cast<int>(text.size());
    }
}

std::string StreamIdText(int id) {
    char text[16];
    // Only the low byte is shown: id 0x80 gives "0x80", and id 0x1BD gives "0xBD".
    std::snprintf(text, sizeof text, "0x%X", id & 0xFF);
    return text;
}

}  // namespace

SourceIo::SourceIo(std::unique_ptr<SourceStream> stream) : m_stream(std::move(stream)) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) {
        return;
    }
    // The buffer comes from av_malloc because avio owns it and may replace it. A write flag of 0
    // makes the context read-only, and this object is passed back to both callbacks as opaque.
    m_io = avio_alloc_context(buffer, kIoBufferSize, 0, this, &ReadPacket, nullptr, &SeekTo);
    if (!m_io) {
        av_free(buffer);
        return;
    }
    // Marks the input as seekable, so demuxers may seek through SeekTo.
    m_io->seekable = AVIO_SEEKABLE_NORMAL;
}

SourceIo::~SourceIo() {
    if (m_io) {
        // Frees whatever buffer avio holds now, which may not be the one the constructor
        // allocated.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
}

int SourceIo::ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<SourceIo*>(opaque);
    const int read = self->m_stream->Read(buffer, size);
    if (read < 0) {
        return AVERROR(EIO);
    }
    // A read callback must report the end as AVERROR_EOF rather than 0.
    if (read == 0) {
        return AVERROR_EOF;
    }
    // The position is kept here so SEEK_CUR can be resolved without asking the stream.
    self->m_position += read;
    return read;
}

std::int64_t SourceIo::SeekTo(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<SourceIo*>(opaque);
    const std::int64_t size = self->m_stream->Size();
    std::int64_t target = 0;
    // AVSEEK_FORCE is only a hint and is masked off. AVSEEK_SIZE asks for the size and does not
    // move the position.
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            // From position 1000, an offset of -200 gives 800.
            target = self->m_position + offset;
            break;
        case SEEK_END:
            target = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    // A target before the start, or a seek the stream refuses, leaves the position unchanged.
    if (target < 0 || !self->m_stream->Seek(target)) {
        return AVERROR(EIO);
    }
    self->m_position = target;
    return target;
}

OpenedSource OpenSourceInput(const InputSource& source, std::string& error) {
    OpenedSource opened;
    const std::string name = source.Name();
    const AVInputFormat* format = av_find_input_format(source.FormatName().c_str());
    if (!format) {
        error = "Unknown input format: \"" + source.FormatName() + "\"";
        return opened;
    }
    // The source's own messages say what is wrong with it.
    std::unique_ptr<SourceStream> bytes = source.Open(error);
    if (!bytes) {
        return opened;
    }
    // The chosen streams, windows and duration are read before the stream moves into SourceIo.
    const SourceStreams chosen = bytes->Streams();
    opened.Windows = bytes->Windows();
    const std::int64_t duration = bytes->DurationUs();
    opened.Io = std::make_unique<SourceIo>(std::move(bytes));
    AVFormatContext* raw = avformat_alloc_context();
    if (!opened.Io->Ready() || !raw) {
        // avformat_free_context accepts null, so this one call covers either failure.
        avformat_free_context(raw);
        error = name + ": memory allocation error occurred";
        return opened;
    }
    raw->pb = opened.Io->Io();
    // With custom I/O the library leaves pb alone when closing, so Io must live as long as Context
    // reads through it.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // avformat_open_input frees the context itself when it fails.
    const int result = avformat_open_input(&raw, name.c_str(), format, nullptr);
    if (result < 0) {
        const std::string reason = opened.Io->Stream().LastError();
        // The source's own read error is preferred to the library's generic text.
        error = reason.empty() ? OpenErrorText(result, name, name) : name + ": " + reason;
        return opened;
    }
    InputContextPtr context(raw);
    int analysed;
    {
        std::lock_guard guard(CodecLock());
        analysed = avformat_find_stream_info(context.get(), nullptr);
    }
    if (analysed < 0) {
        error = name + ": could not find codec parameters";
        return opened;
    }
    // kAny needs no match; otherwise at least one audio stream with the chosen id must be kept.
    bool audioFound = chosen.AudioId == SourceStreams::kAny;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        switch (stream->codecpar->codec_type) {
            case AVMEDIA_TYPE_AUDIO:
                if (chosen.AudioId != SourceStreams::kAny && stream->id != chosen.AudioId) {
                    stream->discard = AVDISCARD_ALL;
                } else {
                    audioFound = true;
                }
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                // Only the first stream with the chosen id is burned in and given the palette;
                // every other sub-picture stream is dropped.
                if (chosen.BurnSubtitleId != SourceStreams::kNone &&
                    stream->id == chosen.BurnSubtitleId && opened.BurnStream < 0) {
                    opened.BurnStream = static_cast<int>(i);
                    SetPalette(*stream->codecpar, chosen.SubtitlePalette);
                } else {
                    stream->discard = AVDISCARD_ALL;
                }
                break;
            case AVMEDIA_TYPE_VIDEO:
                break;
            default:
                stream->discard = AVDISCARD_ALL;
                break;
        }
    }
    // A missing audio stream is an error, while a missing sub-picture stream only gives a warning.
    if (!audioFound && chosen.AudioId != SourceStreams::kNone) {
        error = name + ": the audio stream " + StreamIdText(chosen.AudioId) + " was not found";
        return opened;
    }
    if (chosen.BurnSubtitleId != SourceStreams::kNone && opened.BurnStream < 0) {
        opened.Warning = name + ": the sub-picture stream " + StreamIdText(chosen.BurnSubtitleId) +
                         " was not found at the start; nothing is burned in";
    }
    // A known duration from the source replaces the demuxer's estimate.
    if (duration > 0) {
        context->duration = duration;
    }
    if (!opened.Windows.empty()) {
        context->start_time = opened.Windows.front().StartUs;
    }
    // The source's chapters become the demuxer's, on the clock of its streams.
    const std::int64_t origin = opened.Windows.empty() ? 0 : opened.Windows.front().StartUs;
    for (const SourceChapter& chapter : opened.Io->Stream().Chapters()) {
        AVDictionary* tags = nullptr;
        av_dict_set(&tags, "title", chapter.Title.c_str(), 0);
        // owned frees the tags after AppendChapter has copied them, on each pass and also when it
        // throws.
        AVPtr<AVDictionary> owned(tags);
        try {
            // With the first window starting at 500000, a chapter from 0 to 60000000 becomes
            // 500000 to 60500000.
            AppendChapter(context.get(), origin + chapter.StartUs, origin + chapter.EndUs, tags);
        } catch (const EngineError& failure) {
            error = name + ": " + failure.what();
            // The context is not handed back, so the chapters added so far go with it.
            return opened;
        }
    }
    opened.Context = std::move(context);
    return opened;
}

}  // namespace mw
