extern "C" {
#include <libavutil/pixdesc.h>
}

#include "core/UtilFuncs.h"
#include "engine/EngineError.h"
#include "engine/FFmpegLoader.h"
#include "engine/common/DisplayRotation.h"
#include "engine/files/OpenDemuxer.h"
#include "engine/task/CustomFFmpeg.h"

namespace mw {

namespace {

// A decoder named by a pending codec name; the message says why none serves.
std::string CheckDecoderName(const std::string& name, AVMediaType type, const AVCodec*& codec) {
    // The codec is cleared first, so the caller holds null whenever no name is given or the name
    // is refused; an empty returned string means no error.
    codec = nullptr;
    // No name means no decoder is forced for that kind, and DecoderNames keeps an empty entry for
    // its streams.
    if (name.empty()) {
        return std::string();
    }
    codec = avcodec_find_decoder_by_name(name.c_str());
    if (!codec) {
        return "Unknown decoder '" + name + "'";
    }
    // A name of the wrong kind, such as an audio decoder given for video, is refused and the codec
    // reset, so the caller never keeps it.
    if (codec->type != type) {
        codec = nullptr;
        return "Invalid decoder type '" + name + "'";
    }
    return std::string();
}

// The rate pictures are made at, bounded to what a player plays: a cover picture's stream
// or a damaged header may claim 90000 pictures a second, which a join or a frame-rate fit
// would otherwise write out one by one.
AVRational PlayableFrameRate(const AVStream& stream) {
    constexpr double kHighest = 240.0;
    const auto playable = [](AVRational rate) {
        return rate.num > 0 && rate.den > 0 && av_q2d(rate) <= kHighest;
    };
    const bool cover = (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    // The container rate wins when it is playable, and also when its numerator is zero or
    // negative: an unknown rate is returned as it is, and callers check the numerator. Example:
    // r_frame_rate 90000/1 is refused, so avg_frame_rate 30000/1001 (about 29.97) is used. A cover
    // stream skips both and always gets 25/1.
    if (!cover && (stream.r_frame_rate.num <= 0 || playable(stream.r_frame_rate))) {
        return stream.r_frame_rate;
    }
    if (!cover && playable(stream.avg_frame_rate)) {
        return stream.avg_frame_rate;
    }
    return AVRational{25, 1};
}

// Whether a player plays sound of that rate. A damaged header may claim hundreds of millions
// of samples a second; resampling that to any output rate takes minutes and gigabytes.
bool PlayableSampleRate(int rate) {
    // Zero or a negative rate passes; only rates above the bound are refused.
    constexpr int kHighest = 768000;
    return rate <= kHighest;
}

}  // namespace

// Returns false through Fail when a decoder name is bad or the file cannot be opened, and throws
// when a named input format is unknown. The pending per-input settings are cleared only at the
// end, so after a failure they stay pending.
bool TCustomFFmpeg::OpenInput(const std::string& fileName) {
    TaskSettings& s = m_settings;
    const AVInputFormat* format = nullptr;
    if (!s.FileFormat.empty()) {
        format = av_find_input_format(s.FileFormat.c_str());
        if (!format) {
            throw EngineError("Unknown input format: \"" + s.FileFormat + "\"");
        }
    }
    PendingDecoders decoders;
    // Every pending codec name is checked before anything is opened, so a bad name fails without
    // touching the file; the first kind that fails gives the message.
    for (const auto& [name, type, codec] :
         {std::tuple{&s.VideoCodecName, AVMEDIA_TYPE_VIDEO, &decoders.Video},
          std::tuple{&s.AudioCodecName, AVMEDIA_TYPE_AUDIO, &decoders.Audio},
          std::tuple{&s.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, &decoders.Subtitle}}) {
        const std::string error = CheckDecoderName(*name, type, *codec);
        if (!error.empty()) {
            return Fail(error);
        }
    }
    InputContextPtr context;
    OpenedSource source;
    // A pending source is opened instead of the file name. It is reset at once, even when opening
    // it fails, so the next input does not reuse it.
    if (s.Source) {
        std::string error;
        source = OpenSourceInput(*s.Source, error);
        s.Source.reset();
        if (!source.Context) {
            return Fail(error);
        }
        if (!source.Warning.empty()) {
            Log(llWarning, source.Warning);
        }
        context = std::move(source.Context);
    } else {
        // The libraries call this during blocking opens and reads; returning 1 aborts them once
        // the task or the whole process is asked to stop.
        const AVIOInterruptCB interrupt{
            [](void* task) {
                return static_cast<TCustomFFmpeg*>(task)->StopRequested() ||
                               ProcessInterruptRequested()
                           ? 1
                           : 0;
            },
            this};
        OpenedDemuxer opened = OpenDemuxer(
            fileName, format, InputOpenOptions(format),
            [this](AVFormatContext* opening) { return SelectProgram(opening); }, interrupt);
        switch (opened.Result) {
            case DemuxerOpen::Opened:
                break;
            case DemuxerOpen::NoMemory:
                return Fail("avformat_alloc_context failed");
            // Missing codec parameters fail the open only when verbosity is zero or more; with
            // negative verbosity the context is kept.
            case DemuxerOpen::NotAnalysed:
                if (s.Verbosity >= 0) {
                    const std::string text = fileName + ": could not find codec parameters";
                    Log(llVerbose, text);
                    return Fail(text);
                }
                break;
            case DemuxerOpen::Refused:
            case DemuxerOpen::NotOpened:
            case DemuxerOpen::Stopped:
                return Fail(opened.Error);
        }
        context = std::move(opened.Context);
    }
    // The container's first timestamp is in AV_TIME_BASE units and counts as zero when unknown.
    // The seek is relative to it: a start of 10 s in a file beginning at 1.4 s seeks to 11.4 s,
    // backward to a keyframe at or before it. A failed seek is only logged, and only at verbosity
    // above zero.
    const std::int64_t fileStart = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    if (s.StartTime != 0) {
        const std::int64_t target = s.StartTime + fileStart;
        if (av_seek_frame(context.get(), -1, target, AVSEEK_FLAG_BACKWARD) < 0 && s.Verbosity > 0) {
            Log(llVerbose, Format("%s: could not seek to position %0.3f", fileName.c_str(),
                                  static_cast<double>(target) / AV_TIME_BASE));
        }
    }
    InputFile input;
    input.FileName = fileName;
    input.TsScale = s.TsScale;
    TakeStreamSettings(context.get(), decoders, input);
    // This keeps the longest input's duration; JoinInputs later replaces it with the sum.
    if (context->duration != AV_NOPTS_VALUE && context->duration > m_totalDuration) {
        m_totalDuration = context->duration;
    }
    // The offset moves input timestamps so the cut point becomes zero, unless timestamps are
    // copied. Example: no user offset, a 10 s start and a file start of 1.4 s give -11.4 s.
    // SetChapters shifts chapters by this value minus the output's start time.
    input.TsOffset = s.InputTsOffset - (s.CopyTs ? 0 : s.StartTime + fileStart);
    if (s.Verbosity >= 0) {
        Log(llVerbose, "Input #" + std::to_string(m_inputs.size()) + ", " + context->iformat->name +
                           ", from '" + fileName + "'");
    }
    input.Source = std::move(source.Io);
    input.BurnStream = source.BurnStream;
    input.Windows = std::move(source.Windows);
    input.Context = std::move(context);
    m_inputs.push_back(std::move(input));

    // Per-input settings are reset so each applies only to the input it preceded.
    s.FileFormat.clear();
    s.VideoCodecName.clear();
    s.AudioCodecName.clear();
    s.SubtitleCodecName.clear();
    s.VideoChannel = 0;
    s.StartTime = 0;
    s.InputTsOffset = 0;
    s.TsScale.clear();
    return true;
}

// The general format options go first, then the raw shape options. The returned pointer owns the
// dictionary.
AVPtr<AVDictionary> TCustomFFmpeg::InputOpenOptions(const AVInputFormat* format) const {
    const TaskSettings& s = m_settings;
    AVDictionary* options = nullptr;
    for (const NamedOption& option : m_libraryOptions.Format().Entries()) {
        av_dict_set(&options, option.Name.c_str(), option.Value.c_str(), 0);
    }
    // Raw inputs take their shape from the pending settings, as capture devices do.
    if (format && format->priv_class) {
        // Both sides must be positive. Example: 640 by 480 is passed as "640x480", and a rate of
        // 30000/1001 as "30000/1001".
        if (s.FrameWidth > 0 && s.FrameHeight > 0) {
            av_dict_set(
                &options, "video_size",
                (std::to_string(s.FrameWidth) + "x" + std::to_string(s.FrameHeight)).c_str(), 0);
        }
        if (s.FrameRate.den != 0) {
            av_dict_set(
                &options, "framerate",
                (std::to_string(s.FrameRate.num) + "/" + std::to_string(s.FrameRate.den)).c_str(),
                0);
        }
        if (s.PixelFormat >= 0) {
            av_dict_set(&options, "pixel_format",
                        av_get_pix_fmt_name(static_cast<AVPixelFormat>(s.PixelFormat)), 0);
        }
    }
    return AVPtr<AVDictionary>(options);
}

// Called by OpenDemuxer while it opens the file. With a negative id nothing is selected. Otherwise
// every stream is discarded and then the chosen program's streams are re-enabled, and every other
// program is discarded. The id is reset either way, so it applies to one input only.
std::string TCustomFFmpeg::SelectProgram(AVFormatContext* context) {
    TaskSettings& s = m_settings;
    if (s.ProgramId < 0) {
        return std::string();
    }
    bool found = false;
    for (unsigned p = 0; p < context->nb_programs; ++p) {
        AVProgram* program = context->programs[p];
        if (program->id == s.ProgramId) {
            found = true;
            for (unsigned i = 0; i < context->nb_streams; ++i) {
                context->streams[i]->discard = AVDISCARD_ALL;
            }
            for (unsigned i = 0; i < program->nb_stream_indexes; ++i) {
                context->streams[program->stream_index[i]]->discard = AVDISCARD_DEFAULT;
            }
        } else {
            program->discard = AVDISCARD_ALL;
        }
    }
    s.ProgramId = -1;
    return found ? std::string() : "Specified program id not found";
}

void TCustomFFmpeg::TakeStreamSettings(AVFormatContext* context, const PendingDecoders& decoders,
                                       InputFile& input) {
    TaskSettings& s = m_settings;
    // The first input with pictures gives the output its picture shape and frame rate, the
    // first one with sound its sample rate and channels: a join fits the later inputs into
    // what the first ones set. A cover picture gives a shape only until a real video stream
    // comes.
    const auto earlierInputHasAudio = [this]() {
        for (const InputFile& earlier : m_inputs) {
            for (unsigned i = 0; i < earlier.Context->nb_streams; ++i) {
                if (earlier.Context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                    return true;
                }
            }
        }
        return false;
    };
    using ShapeSource = TaskSettings::ShapeSource;
    // A real video stream takes the shape unless an earlier stream already set it from video. A
    // cover takes it only when nothing has set it yet. So a cover in a first song and a film in a
    // later input end with the film's shape.
    const ShapeSource shapeBefore = s.FrameShapeSource;
    // This is computed once before the loop, so every playable audio stream of the first input
    // with sound writes the settings in turn, and the last such stream's values remain.
    const bool takeAudioShape = !earlierInputHasAudio();
    // Sized to the stream count, so entry i belongs to stream i; streams with no forced decoder
    // keep an empty name.
    input.DecoderNames.resize(context->nb_streams);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        const AVCodec* decoder = nullptr;
        switch (parameters->codec_type) {
            case AVMEDIA_TYPE_VIDEO: {
                const bool cover = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
                const bool takeShape = cover ? s.FrameShapeSource == ShapeSource::None
                                             : shapeBefore != ShapeSource::Video &&
                                                   s.FrameShapeSource != ShapeSource::Video;
                TakeVideoSettings(stream, takeShape);
                if (takeShape) {
                    s.FrameShapeSource = cover ? ShapeSource::Cover : ShapeSource::Video;
                }
                decoder = decoders.Video;
                break;
            }
            case AVMEDIA_TYPE_AUDIO:
                // A stream refused for its rate is discarded and never gives the audio settings.
                if (!PlayableSampleRate(parameters->sample_rate)) {
                    Log(llWarning, Format("Input stream #%u claims %d samples a second; it "
                                          "is left out.",
                                          i, parameters->sample_rate));
                    stream->discard = AVDISCARD_ALL;
                } else if (takeAudioShape) {
                    TakeAudioSettings(parameters);
                }
                // Disabling audio discards the stream only after its settings were taken, so it
                // can still set the sample rate and channels.
                if (s.AudioDisable) {
                    stream->discard = AVDISCARD_ALL;
                }
                decoder = decoders.Audio;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                if (s.SubtitleDisable) {
                    stream->discard = AVDISCARD_ALL;
                }
                decoder = decoders.Subtitle;
                break;
            case AVMEDIA_TYPE_DATA:
            case AVMEDIA_TYPE_ATTACHMENT:
            case AVMEDIA_TYPE_UNKNOWN:
                break;
            // Any other type value, such as the count of types, is refused with an error.
            default:
                throw EngineError("invalid codec_type");
        }
        if (decoder) {
            input.DecoderNames[i] = decoder->name;
        }
    }
}

void TCustomFFmpeg::TakeVideoSettings(AVStream* stream, bool takeShape) {
    TaskSettings& s = m_settings;
    const AVCodecParameters* parameters = stream->codecpar;
    // The pixel format is taken from every video stream, even when the shape is not; an unknown
    // (negative) format becomes 0.
    s.PixelFormat = parameters->format < 0 ? 0 : parameters->format;
    if (takeShape) {
        // The shape as shown: a picture the display matrix turns a quarter is upright.
        const bool turned = SwapsSides(DisplayRotation(*stream));
        s.FrameWidth = turned ? parameters->height : parameters->width;
        s.FrameHeight = turned ? parameters->width : parameters->height;
        // The stream's sample aspect is preferred, and a zero numerator means unknown. Example:
        // 720x576 with SAR 16/15 gives 16/15 × 720 / 576 ≈ 1.333. Turned a quarter, the sides swap
        // and the aspect becomes 0.75.
        const AVRational sar = stream->sample_aspect_ratio.num ? stream->sample_aspect_ratio
                                                               : parameters->sample_aspect_ratio;
        const double sampleAspect = sar.num && sar.den ? av_q2d(sar) : 1.0;
        const double stored = parameters->width && parameters->height
                                  ? sampleAspect * parameters->width / parameters->height
                                  : 4.0 / 3.0;
        s.FrameAspect = turned ? 1.0 / stored : stored;
    }
    const AVRational rate = PlayableFrameRate(*stream);
    const AVRational codecRate = stream->avg_frame_rate;
    // This only logs the mismatch; the rate chosen by PlayableFrameRate is the one used.
    if (rate.num && codecRate.num && av_cmp_q(rate, codecRate) != 0) {
        Log(llInfo, Format("Seems stream %d codec frame rate differs from container frame "
                           "rate: %2.2f (%d/%d) -> %2.2f (%d/%d)",
                           stream->index, av_q2d(codecRate), codecRate.num, codecRate.den,
                           av_q2d(rate), rate.num, rate.den));
    }
    if (takeShape) {
        s.FrameRate = rate;
    }
    // Disabling video discards the stream; otherwise a nonzero VideoDiscard sets the discard level
    // by its numeric value.
    if (s.VideoDisable) {
        stream->discard = AVDISCARD_ALL;
    } else if (s.VideoDiscard) {
        stream->discard = static_cast<AVDiscard>(s.VideoDiscard);
    }
}

// The channel mask is taken only for native channel order; any other order leaves 0, while the
// channel count is still taken.
void TCustomFFmpeg::TakeAudioSettings(const AVCodecParameters* parameters) {
    TaskSettings& s = m_settings;
    s.Channels = parameters->ch_layout.nb_channels;
    s.ChannelLayoutMask =
        parameters->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? parameters->ch_layout.u.mask : 0;
    s.SampleRate = parameters->sample_rate;
    s.SampleFormat = parameters->format;
}

}  // namespace mw
