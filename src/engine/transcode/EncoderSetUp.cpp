/*
 * Prepares each output stream of a transcode run, either for a stream copy or for encoding.
 * SetUpCopy takes the input stream's parameters, side data, timing and language for packets that
 * pass through undecoded. SetUpEncoder allocates a codec context and applies option records, then
 * hands off to the video, audio or subtitle set-up by the plan's type, opens the encoder and
 * copies the result to the stream. The video path fits frame rate, pixel format, size, colour
 * tags, quantiser settings and two-pass logs in that order, because the size fitting reads the
 * chosen pixel format. OpenBitstreamFilters chains the plan's bitstream filters onto the stream's
 * parameters and writes the last filter's output back to the stream.
 */
#include "TranscodeRun.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "TypeNames.h"
#include "core/UtilFuncs.h"
#include "engine/EngineError.h"
#include "engine/codecs/EncoderFit.h"
#include "engine/common/ToneMapping.h"
#include "engine/options/LegacyOptions.h"

namespace mw {

namespace {

// "start,end,q/start,end,-quality%" ranges of forced quantisers or quality factors.
void ParseRcOverride(const std::string& text, AVCodecContext* encoder) {
    // Each piece between '/' separators must hold exactly three comma-separated integers, or the
    // whole option is rejected; a trailing '/' ends the loop cleanly, but two separators in a row
    // give an empty piece whose sscanf fails.
    std::vector<RcOverride> ranges;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        int first = 0, last = 0, q = 0;
        if (std::sscanf(text.substr(start, end - start).c_str(), "%d,%d,%d", &first, &last, &q) !=
            3) {
            throw EngineError("error parsing rc_override");
        }
        RcOverride range{};
        range.start_frame = first;
        range.end_frame = last;
        // A positive third number is a fixed quantiser; zero or a negative one becomes a quality
        // factor of its magnitude in percent, so "0,99,-80" gives qscale 0 and factor 0.8, and a 0
        // gives factor 0.
        if (q > 0) {
            range.qscale = q;
            range.quality_factor = 1.0f;
        } else {
            range.qscale = 0;
            range.quality_factor = -static_cast<float>(q) / 100.0f;
        }
        ranges.push_back(range);
        start = end + 1;
    }
    // The array comes from libavutil's allocator because the codec context's rc_override field
    // must be allocated that way; the vector's ranges are copied into it as they stand.
    encoder->rc_override =
        static_cast<RcOverride*>(av_malloc_array(ranges.size(), sizeof(RcOverride)));
    if (!encoder->rc_override) {
        throw EngineError("error parsing rc_override");
    }
    std::memcpy(encoder->rc_override, ranges.data(), ranges.size() * sizeof(RcOverride));
    encoder->rc_override_count = static_cast<int>(ranges.size());
}

// The header a subtitle stream's decoder writes for the events it gives: the styles of an
// ASS input, a default set for plain text; empty when the stream's decoder has none.
std::string SubtitleHeaderOf(const AVStream& stream) {
    // A decoder is opened only to read the header it writes for the stream; a decoder that cannot
    // be found, set up or opened, or one that writes no header, yields an empty string.
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    AVPtr<AVCodecContext> decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0 || !decoder->subtitle_header) {
        return std::string();
    }
    // The header is copied by its recorded size, so it need not end in a zero byte.
    return std::string(reinterpret_cast<const char*>(decoder->subtitle_header),
                       static_cast<std::size_t>(decoder->subtitle_header_size));
}

// What a player is told of the colours: BT.709 for an HDR source, which the filters tone-map
// to it; the source's own for any other YUV picture encoded as YUV.
void TakeColourTags(AVCodecContext* encoder, const AVCodecParameters& source) {
    // HDR sources are tone-mapped to standard range by the filter graph, so the tags name BT.709
    // with limited (MPEG) range rather than the source's own.
    if (IsHdrTransfer(source.color_trc)) {
        encoder->color_primaries = AVCOL_PRI_BT709;
        encoder->color_trc = AVCOL_TRC_BT709;
        encoder->colorspace = AVCOL_SPC_BT709;
        encoder->color_range = AVCOL_RANGE_MPEG;
        return;
    }
    const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(encoder->pix_fmt);
    // RGB output or an RGB source keeps the encoder's default tags; in the YUV case only
    // primaries, transfer and matrix are copied, not the colour range.
    if (!pixels || (pixels->flags & AV_PIX_FMT_FLAG_RGB) || source.color_space == AVCOL_SPC_RGB) {
        return;
    }
    encoder->color_primaries = source.color_primaries;
    encoder->color_trc = source.color_trc;
    encoder->colorspace = source.color_space;
}

// Copies a 64-entry quantisation matrix into av_malloc memory, as libavcodec requires for the
// encoder's matrix fields; the caller passes only vectors of exactly 64 entries, and a failed
// allocation returns null.
std::uint16_t* CopyMatrix(const std::vector<std::uint16_t>& matrix) {
    auto* copy = static_cast<std::uint16_t*>(av_malloc(64 * sizeof(std::uint16_t)));
    if (copy) {
        std::memcpy(copy, matrix.data(), 64 * sizeof(std::uint16_t));
    }
    return copy;
}

}  // namespace

// Prepares a stream whose packets are copied without decoding, so options that need decoded frames
// are refused first: picture hooks for video other than a cover, and for audio any volume other
// than 256, which the audio graph treats as unity gain.
void TranscodeRun::SetUpCopy(OutputStream& output) {
    const TCustomFFmpeg::OutputStreamPlan& plan = *output.Plan;
    if (plan.Type == AVMEDIA_TYPE_VIDEO && !plan.Cover) {
        if (m_task.OnCustomHook()) {
            throw EngineError(
                "-vcodec copy and CustomHook are incompatible (frames are not decoded)");
        }
        if (m_task.OnPreviewBitmap()) {
            throw EngineError(
                "-vcodec copy and PostHooks are incompatible (frames are not decoded)");
        }
    }
    if (plan.Type == AVMEDIA_TYPE_AUDIO && plan.Volume != 256) {
        throw EngineError("-acodec copy and -vol are incompatible (frames are not decoded)");
    }
    // Only the first source feeds a copied stream.
    const InputStream& input = m_inputStreams[static_cast<std::size_t>(output.Sources[0])];
    AVCodecParameters* parameters = output.Stream->codecpar;
    if (avcodec_parameters_copy(parameters, input.Stream->codecpar) < 0) {
        throw EngineError("Could not copy the stream parameters");
    }
    // The input's codec tag is kept unless the muxer maps that tag to a different codec while
    // having a tag of its own for this one; then 0 lets the muxer choose. An input with no tag, or
    // a muxer with no tag table, keeps the value unchecked.
    unsigned tag = input.Stream->codecpar->codec_tag;
    const AVCodecTag* const* tags = output.Muxer->oformat->codec_tag;
    if (tag && tags) {
        unsigned muxerTag = 0;
        if (av_codec_get_id(tags, tag) != parameters->codec_id &&
            av_codec_get_tag2(tags, parameters->codec_id, &muxerTag)) {
            tag = 0;
        }
    }
    parameters->codec_tag = tag;
    // A tag from the plan overrides both and is built from its first four characters, so it must
    // hold at least four.
    if (!plan.Tag.empty()) {
        parameters->codec_tag = MKTAG(plan.Tag[0], plan.Tag[1], plan.Tag[2], plan.Tag[3]);
    }
    // block_align is cleared for every AC-3 stream and for MP3 with a block_align of 1; other
    // audio keeps the input's value.
    if (plan.Type == AVMEDIA_TYPE_AUDIO &&
        ((parameters->block_align == 1 && parameters->codec_id == AV_CODEC_ID_MP3) ||
         parameters->codec_id == AV_CODEC_ID_AC3)) {
        parameters->block_align = 0;
    }
    // A ratio from the plan replaces the input's, and the stream-level ratio is then set to match
    // the parameters either way.
    if (plan.SampleAspect.num > 0) {
        parameters->sample_aspect_ratio = plan.SampleAspect;
    }
    output.Stream->sample_aspect_ratio = parameters->sample_aspect_ratio;
    // A copied picture keeps what the player is told about showing it (its turn above all).
    for (int i = 0; i < input.Stream->nb_side_data; ++i) {
        const AVPacketSideData& side = input.Stream->side_data[i];
        std::uint8_t* data = av_stream_new_side_data(output.Stream, side.type, side.size);
        if (!data) {
            throw EngineError("Could not copy the stream's side data");
        }
        std::memcpy(data, side.data, side.size);
    }
    output.Stream->time_base = input.Stream->time_base;
    output.Stream->avg_frame_rate = input.Stream->avg_frame_rate;
    output.Stream->r_frame_rate = input.Stream->r_frame_rate;
    // A language already set on the output wins; otherwise the input's is carried over, and
    // nothing is set when neither stream has one.
    if (!av_dict_get(output.Stream->metadata, "language", nullptr, 0)) {
        if (const AVDictionaryEntry* language =
                av_dict_get(input.Stream->metadata, "language", nullptr, 0)) {
            av_dict_set(&output.Stream->metadata, "language", language->value, 0);
        }
    }
}

// Allocates, configures and opens the encoder for a transcoded stream, and marks its sources for
// decoding. Option records go in first, then the per-type set-up fills the sizes, rates and
// formats the encoder reads on opening, and the stream's parameters are copied only from the
// opened context.
void TranscodeRun::SetUpEncoder(OutputStream& output) {
    const TCustomFFmpeg::OutputStreamPlan& plan = *output.Plan;
    const InputStream& input = m_inputStreams[static_cast<std::size_t>(output.Sources[0])];
    const AVCodec* codec = plan.Encoder;
    output.Encoder = AllocateCodec(codec);
    AVCodecContext* encoder = output.Encoder.get();
    if (!encoder) {
        throw EngineError("Could not allocate an encoder context");
    }
    // Options written for the libraries of 2010 assume their starting point; a record that
    // names one of x264's presets starts from that preset instead.
    const bool x264Preset =
        std::any_of(plan.CodecOptions.begin(), plan.CodecOptions.end(),
                    [](const NamedOption& option) { return option.Name == "preset"; });
    // The legacy x264 defaults go in before the plan's options, so any option in the record
    // overrides them; a record with its own preset skips them entirely.
    if (std::strcmp(codec->name, "libx264") == 0 && !x264Preset) {
        ApplyOptions(encoder, LegacyX264Defaults(), false);
    }
    ApplyOptions(encoder, plan.CodecOptions, true);
    // A thread count of 0 lets libavcodec choose the number of threads.
    encoder->thread_count = 0;
    // A global header is set when the muxer asks for one, or for video when bit 0 of
    // VideoGlobalHeader is set.
    if (output.Muxer->oformat->flags & AVFMT_GLOBALHEADER ||
        (plan.Type == AVMEDIA_TYPE_VIDEO && m_settings.VideoGlobalHeader & 1)) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (!plan.Tag.empty()) {
        encoder->codec_tag = MKTAG(plan.Tag[0], plan.Tag[1], plan.Tag[2], plan.Tag[3]);
    }

    if (plan.Type == AVMEDIA_TYPE_VIDEO) {
        SetUpVideoEncoder(output, input);
    } else if (plan.Type == AVMEDIA_TYPE_AUDIO) {
        SetUpAudioEncoder(output);
    } else {
        SetUpSubtitleEncoder(output, input);
    }
    // The per-type set-up has already filled every field the encoder reads on opening; a failure
    // names the output file, stream index and media type.
    if (OpenCodec(encoder, codec) < 0) {
        throw EngineError(
            Format("Error while opening encoder for output stream #%d.%d (%s) - "
                   "maybe incorrect parameters such as bit_rate, rate, width or "
                   "height",
                   output.OutputFile, output.Stream->index, TypeName(plan.Type)));
    }
    if (avcodec_parameters_from_context(output.Stream->codecpar, encoder) < 0) {
        throw EngineError("Could not copy the encoder parameters");
    }
    // The stream's time base is taken from the encoder only after opening, so the stream matches
    // the context as opened.
    output.Stream->time_base = encoder->time_base;
    // An audio encoder that reports no fixed frame size and does not accept variable ones cannot
    // be fed frames, so it is refused.
    if (plan.Type == AVMEDIA_TYPE_AUDIO && encoder->frame_size == 0 &&
        !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
        throw EngineError("frame_bytes invalid.");
    }
    if (!av_dict_get(output.Stream->metadata, "language", nullptr, 0)) {
        if (const AVDictionaryEntry* language =
                av_dict_get(input.Stream->metadata, "language", nullptr, 0)) {
            av_dict_set(&output.Stream->metadata, "language", language->value, 0);
        }
    }
    // Every source of the stream is marked, not only the first, whose parameters were used above.
    for (int i : output.Sources) {
        m_inputStreams[static_cast<std::size_t>(i)].DecodingNeeded = true;
    }
}

// The encoded picture size: as asked for, in square pixels where the file cannot tell their
// shape, and fitted to what the encoder and muxer accept; the pads follow the size.
void TranscodeRun::FitVideoSize(OutputStream& output, const InputStream& input) {
    const TCustomFFmpeg::OutputStreamPlan& plan = *output.Plan;
    const AVCodec* codec = plan.Encoder;
    AVCodecContext* encoder = output.Encoder.get();
    output.PadLeft = plan.PadLeft;
    output.PadRight = plan.PadRight;
    output.PadTop = plan.PadTop;
    output.PadBottom = plan.PadBottom;
    // A plan size above 0 wins; otherwise the input's coded size is used. fullWidth and fullHeight
    // keep this asked-for size for the aspect and pad corrections below.
    int width = plan.Width > 0 ? plan.Width : input.Stream->codecpar->width;
    int height = plan.Height > 0 ? plan.Height : input.Stream->codecpar->height;
    const int fullWidth = width;
    const int fullHeight = height;
    // The aspect ratio comes from the plan, then the input stream, then its codec parameters,
    // taking the first with a positive numerator.
    AVRational sampleAspect = plan.SampleAspect.num > 0 ? plan.SampleAspect
                              : input.Stream->sample_aspect_ratio.num > 0
                                  ? input.Stream->sample_aspect_ratio
                                  : input.Stream->codecpar->sample_aspect_ratio;
    // Where the file cannot tell the pixels' shape, the picture is scaled to square
    // pixels at the width it is shown.
    const bool squarePixels = !CarriesSampleAspect(codec, output.Muxer->oformat);
    if (squarePixels && sampleAspect.num > 0 && sampleAspect.den > 0 &&
        sampleAspect.num != sampleAspect.den) {
        // Example: 720 wide with a 16:15 ratio gives 2*lround(720*16/15/2) = 768, always rounded
        // to an even width.
        width = 2 * static_cast<int>(std::lround(width * av_q2d(sampleAspect) / 2));
    }
    // FitPictureSize may change both sides again, to what the encoder, muxer and chosen pixel
    // format accept.
    FitPictureSize(codec, output.Muxer->oformat, encoder->pix_fmt, width, height);
    if (width != fullWidth || height != fullHeight) {
        // The frame is shown as it would have been at the size asked for.
        if (sampleAspect.num <= 0 || sampleAspect.den <= 0) {
            sampleAspect = AVRational{1, 1};
        }
        // The ratio absorbs the change so the picture keeps the shape of the asked-for size, with
        // terms at most 255. For 720x576 at 16:15 scaled to 768x576, 16*720*576 over 15*576*768
        // reduces to 1:1; an unknown ratio counts as 1:1.
        av_reduce(&sampleAspect.num, &sampleAspect.den,
                  static_cast<std::int64_t>(sampleAspect.num) * fullWidth * height,
                  static_cast<std::int64_t>(sampleAspect.den) * fullHeight * width, 255);
        // The pads shrink or grow with the picture so that the shape is kept.
        auto scaleBand = [](int band, int newSize, int oldSize) {
            // Bands scale with their side and round down to even: a 10-pixel band going from 720
            // to 768 gives 10*768/720 = 10, which stays 10.
            return oldSize > 0 ? band * newSize / oldSize / 2 * 2 : 0;
        };
        output.PadLeft = scaleBand(output.PadLeft, width, fullWidth);
        output.PadRight = scaleBand(output.PadRight, width, fullWidth);
        output.PadTop = scaleBand(output.PadTop, height, fullHeight);
        output.PadBottom = scaleBand(output.PadBottom, height, fullHeight);
    }
    encoder->width = width;
    encoder->height = height;
    // A muxer or codec that cannot carry the ratio gets 1:1, which is why the width was stretched
    // to square pixels above.
    encoder->sample_aspect_ratio = squarePixels ? AVRational{1, 1} : sampleAspect;
}

void TranscodeRun::SetUpVideoEncoder(OutputStream& output, const InputStream& input) {
    const TCustomFFmpeg::OutputStreamPlan& plan = *output.Plan;
    const AVCodec* codec = plan.Encoder;
    AVCodecContext* encoder = output.Encoder.get();
    // Unless ForceFps is set, the plan's rate is fitted to those the codec supports; the time base
    // is its inverse, so 30000/1001 gives 1001/30000, one tick per frame.
    AVRational rate = plan.FrameRate;
    if (!m_settings.ForceFps) {
        rate = FitFrameRate(codec, rate);
    }
    encoder->framerate = rate;
    encoder->time_base = av_inv_q(rate);
    const AVPixelFormat sourceFormat = static_cast<AVPixelFormat>(input.Stream->codecpar->format);
    // The pixel format is chosen before the size because FitVideoSize and TakeColourTags both read
    // it from the context; AV_PIX_FMT_NONE means no format fits.
    encoder->pix_fmt =
        FitPixelFormat(codec, static_cast<AVPixelFormat>(plan.PixelFormat), sourceFormat);
    if (encoder->pix_fmt == AV_PIX_FMT_NONE) {
        throw EngineError("Video pixel format is unknown, stream cannot be encoded");
    }
    FitVideoSize(output, input);
    TakeColourTags(encoder, *input.Stream->codecpar);
    // A gop_size of 0 makes every frame an intra frame.
    if (plan.Intra) {
        encoder->gop_size = 0;
    }
    // Fixed quality is stored as a lambda: FF_QP2LAMBDA times the plan's Qscale, or times 2 when
    // only SameQuality is set.
    if (plan.Qscale > 0 || plan.SameQuality) {
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        encoder->global_quality =
            static_cast<int>(FF_QP2LAMBDA * (plan.Qscale > 0 ? plan.Qscale : 2.0f));
    }
    // Matrices are taken only when they hold exactly 64 entries; any other size is ignored.
    if (plan.IntraMatrix.size() == 64) {
        encoder->intra_matrix = CopyMatrix(plan.IntraMatrix);
    }
    if (plan.InterMatrix.size() == 64) {
        encoder->inter_matrix = CopyMatrix(plan.InterMatrix);
    }
    if (!plan.RcOverride.empty()) {
        ParseRcOverride(plan.RcOverride, encoder);
    }
    // The plan gives the precision in bits, and the context stores it as an offset from 8, so 8
    // becomes 0 and 10 becomes 2.
    encoder->intra_dc_precision = plan.IntraDcPrecision - 8;
    if (plan.Psnr) {
        encoder->flags |= AV_CODEC_FLAG_PSNR;
    }
    // Pass 1 writes the statistics log; any other positive pass reads it.
    if (plan.Pass > 0) {
        SetUpTwoPass(output);
    }
    // A negative TopFieldFirst leaves the field order as the encoder has it; 0 means bottom field
    // first.
    if (plan.TopFieldFirst >= 0) {
        encoder->field_order = plan.TopFieldFirst ? AV_FIELD_TT : AV_FIELD_BB;
    }
    // The stream's aspect ratio and average rate mirror what was fitted to the encoder.
    output.Stream->sample_aspect_ratio = encoder->sample_aspect_ratio;
    output.Stream->avg_frame_rate = rate;
}

// Two-pass encoding: the first pass writes the encoder's statistics to the log, the second
// reads them back.
void TranscodeRun::SetUpTwoPass(OutputStream& output) {
    const TCustomFFmpeg::OutputStreamPlan& plan = *output.Plan;
    const AVCodec* codec = plan.Encoder;
    AVCodecContext* encoder = output.Encoder.get();
    // Each stream has its own log, named by prefix and stream index: with no PassLogFile, stream 0
    // uses ffmpeg2pass-0.log.
    const std::string logName =
        (plan.PassLogFile.empty() ? std::string("ffmpeg2pass") : plan.PassLogFile) + "-" +
        std::to_string(output.Stream->index) + ".log";
    // libx264 keeps its own statistics file, so it is pointed at the same name through its private
    // stats option.
    if (std::strcmp(codec->name, "libx264") == 0) {
        av_opt_set(encoder->priv_data, "stats", logName.c_str(), 0);
    }
    if (plan.Pass == 1) {
        encoder->flags |= AV_CODEC_FLAG_PASS1;
        // The file stays open in PassLog beyond this method; failing to create it stops the
        // set-up.
        output.PassLog.reset(std::fopen(logName.c_str(), "wb"));
        if (!output.PassLog) {
            throw EngineError("Cannot write log file " + logName + " for pass-1 encoding");
        }
    } else {
        encoder->flags |= AV_CODEC_FLAG_PASS2;
        // The read handle is closed by its unique_ptr when the method returns or throws.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(std::fopen(logName.c_str(), "rb"),
                                                            &std::fclose);
        if (!log) {
            throw EngineError("Cannot read log file " + logName + " for pass-2 encoding");
        }
        std::string stats;
        char buffer[4096];
        std::size_t n;
        // The whole log is read in 4096-byte chunks; an empty log gives an empty statistics
        // string.
        while ((n = std::fread(buffer, 1, sizeof buffer, log.get())) > 0) {
            stats.append(buffer, n);
        }
        // av_strdup adds the closing zero byte and gives stats_in the libavutil allocation the
        // context's field takes.
        encoder->stats_in = av_strdup(stats.c_str());
        if (!encoder->stats_in) {
            throw EngineError("Could not allocate log buffer");
        }
    }
}

void TranscodeRun::SetUpAudioEncoder(OutputStream& output) {
    const TCustomFFmpeg::OutputStreamPlan& plan = *output.Plan;
    const AVCodec* codec = plan.Encoder;
    AVCodecContext* encoder = output.Encoder.get();
    // Rate, layout and sample format are each fitted to what the codec supports; the time base is
    // one sample, so at 48000 Hz it is 1/48000.
    encoder->sample_rate = FitSampleRate(codec, plan.SampleRate);
    FitChannelLayout(codec, plan.Channels, plan.ChannelLayoutMask, encoder->ch_layout);
    encoder->sample_fmt = FitSampleFormat(codec, static_cast<AVSampleFormat>(plan.SampleFormat));
    encoder->time_base = AVRational{1, encoder->sample_rate};
    // Whatever bit rate the options left on the context is fitted to the codec and the chosen
    // sample rate.
    encoder->bit_rate = FitBitRate(codec, encoder->bit_rate, encoder->sample_rate);
    // Only a Quality above -99999 turns on fixed quality, stored as a lambda like the video
    // Qscale.
    if (plan.Quality > -99999.0f) {
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        encoder->global_quality = static_cast<int>(FF_QP2LAMBDA * plan.Quality);
    }
}

void TranscodeRun::SetUpSubtitleEncoder(OutputStream& output, const InputStream& input) {
    AVCodecContext* encoder = output.Encoder.get();
    // Subtitle time stamps are counted in microseconds.
    encoder->time_base = AVRational{1, AV_TIME_BASE};
    // Text encoders read the styles of the events they are given from the header the
    // decoder writes (the input's own for ASS, a default one for plain text).
    const std::string header = SubtitleHeaderOf(*input.Stream);
    if (!header.empty()) {
        // One extra zeroed byte ends the header, so it also reads as a C string; the recorded size
        // leaves that byte out.
        encoder->subtitle_header = static_cast<std::uint8_t*>(av_mallocz(header.size() + 1));
        if (!encoder->subtitle_header) {
            throw EngineError("Could not allocate the subtitle header");
        }
        std::memcpy(encoder->subtitle_header, header.data(), header.size());
        encoder->subtitle_header_size = static_cast<int>(header.size());
    }
    // The picture size is copied only from inputs that report a width.
    if (input.Stream->codecpar->width > 0) {
        encoder->width = input.Stream->codecpar->width;
        encoder->height = input.Stream->codecpar->height;
    }
}

// Each entry is a filter name, optionally followed by '=' and options as key=value pairs joined by
// ':', e.g. "name=k=v:k2=v2" splits at the first '='. Filters chain in order: each takes the
// previous one's output parameters, the first takes the stream's.
void TranscodeRun::OpenBitstreamFilters(OutputStream& output) {
    for (const std::string& entry : output.Plan->BitstreamFilters) {
        const std::size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        const AVBitStreamFilter* filter = av_bsf_get_by_name(name.c_str());
        AVBSFContext* raw = nullptr;
        if (!filter || av_bsf_alloc(filter, &raw) < 0) {
            throw EngineError("Unknown bitstream filter " + name);
        }
        AVPtr<AVBSFContext> context(raw);
        const AVCodecParameters* in =
            output.Filters.empty() ? output.Stream->codecpar : output.Filters.back()->par_out;
        avcodec_parameters_copy(context->par_in, in);
        // Every filter is given the stream's time base as its input time base.
        context->time_base_in = output.Stream->time_base;
        if (equals != std::string::npos) {
            av_opt_set_from_string(context->priv_data, entry.substr(equals + 1).c_str(), nullptr,
                                   "=", ":");
        }
        // A filter that is found but cannot initialise with these parameters is reported with the
        // same message as an unknown one.
        if (av_bsf_init(context.get()) < 0) {
            throw EngineError("Unknown bitstream filter " + name);
        }
        output.Filters.push_back(std::move(context));
    }
    if (!output.Filters.empty()) {
        // The stream ends up with the last filter's output parameters, so the stream describes
        // what the chain produces.
        avcodec_parameters_copy(output.Stream->codecpar, output.Filters.back()->par_out);
    }
}

}  // namespace mw
