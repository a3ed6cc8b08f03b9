/*
 * Builds each output from the pending settings. CreateOutput refuses bad targets, allocates a
 * muxer chosen by format name or file name, and works out which stream kinds the muxer and inputs
 * call for. It then turns the pending settings into stream plans, perhaps with a copied cover
 * picture, and sets up the muxer's tags and options. Each stream creator clears the settings it
 * consumed, and CreateOutput clears the per-output ones, so they apply to one output only. A join
 * is made last, marks the task as joined, and makes any further output be refused.
 */
#include <algorithm>
#include <cmath>
#include <ctime>
#include <string_view>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "engine/EngineError.h"
#include "engine/codecs/EncoderNames.h"
#include "engine/files/OpenErrors.h"
#include "engine/files/OpenGuard.h"
#include "engine/files/OutputPlacement.h"
#include "engine/files/UnicodeProtocol.h"
#include "engine/task/CustomFFmpeg.h"
#include "engine/task/TaskFiles.h"

namespace mw {

namespace {

// The encoder named for a stream; the message says why the name does not serve.
const AVCodec* CheckEncoderName(const std::string& name, AVMediaType type) {
    // Unlike the decoder check, a bad encoder name throws, and CreateOutput turns that into a
    // failure.
    const AVCodec* codec = FindEncoderByName(name);
    if (!codec) {
        throw EngineError("Unknown encoder '" + name + "'");
    }
    if (codec->type != type) {
        throw EngineError("Invalid encoder type '" + name + "'");
    }
    return codec;
}

std::vector<NamedOption> OptionsFor(const OptionList& typed, const OptionList& deferred) {
    // Options for the stream's type come first, then the deferred ones, each list in its own
    // order.
    std::vector<NamedOption> options = typed.Entries();
    options.insert(options.end(), deferred.Entries().begin(), deferred.Entries().end());
    return options;
}

// Whether a muxer brings a stream of a kind by default. Audio muxers whose default picture
// codec is an image codec only carry cover art, which the conversion does not make.
bool HasDefaultStream(const AVOutputFormat* format, const std::string& fileName, AVMediaType type) {
    // The picture-sequence muxers read the codec from the file name, which must be given.
    const AVCodecID codec = av_guess_codec(format, nullptr, fileName.c_str(), nullptr, type);
    // When no codec can be guessed for the kind, the muxer brings no default stream of it.
    if (codec == AV_CODEC_ID_NONE) {
        return false;
    }
    const bool coverArt =
        type == AVMEDIA_TYPE_VIDEO && format->audio_codec != AV_CODEC_ID_NONE &&
        (codec == AV_CODEC_ID_PNG || codec == AV_CODEC_ID_MJPEG || codec == AV_CODEC_ID_BMP);
    return !coverArt;
}

// A picture-sequence muxer writes one file per picture, so its name needs the number's place
// unless only one picture is written.
bool NeedsNumber(const AVOutputFormat* format, std::int64_t maxVideoFrames) {
    // Example: the image2 muxer writing one picture needs no number in its name; with any other
    // frame limit it does.
    return (format->flags & AVFMT_NEEDNUMBER) ||
           (std::string_view(format->name) == "image2" && maxVideoFrames != 1);
}

// A song's cover picture is no video stream: a picture format gets none from it. A join
// opening with a song makes its picture from the cover until the films that follow.
bool InputsHave(const std::vector<const AVFormatContext*>& inputs, AVMediaType type,
                bool coversCount) {
    for (const AVFormatContext* input : inputs) {
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream& stream = *input->streams[i];
            const bool cover = (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
            // A stream discarded at open, such as audio with an impossible rate, does not count.
            // Covers count only when the caller asks, which WantedStreams does for a join.
            if (stream.codecpar->codec_type == type && stream.discard != AVDISCARD_ALL &&
                (coversCount || !cover)) {
                return true;
            }
        }
    }
    return false;
}

// A muxer context for the output, chosen by the pending format name or by the file name;
// empty with the reason when none serves.
AVFormatContext* AllocateMuxer(const std::string& formatName, const std::string& fileName,
                               const std::string& libraryName, std::string& error) {
    AVFormatContext* raw = nullptr;
    const int result = avformat_alloc_output_context2(
        &raw, nullptr, formatName.empty() ? nullptr : formatName.c_str(), libraryName.c_str());
    // Success needs both a non-negative result and a context; the muxer is guessed from the
    // library-side name.
    if (result >= 0 && raw) {
        return raw;
    }
    error = formatName.empty()
                ? "Unable to find a suitable output format for '" + fileName + "'"
                : "Requested output format '" + formatName + "' is not a suitable output format";
    return nullptr;
}

}  // namespace

// Returns the number of outputs so far (the new output's place counting from 1), or -1 after Fail.
// The output is pushed before its streams are made because NewStream adds to the last output; an
// error while building removes it again. Pending settings are cleared only on success.
int TCustomFFmpeg::CreateOutput(const std::string& fileName, bool join) {
    if (const std::string refusal = OutputRefusal(fileName); !refusal.empty()) {
        Fail(refusal);
        return -1;
    }
    TaskSettings& s = m_settings;
    const std::string libraryName = ToLibraryName(fileName);
    std::string error;
    AVFormatContext* raw = AllocateMuxer(s.FileFormat, fileName, libraryName, error);
    if (!raw) {
        Fail(error);
        return -1;
    }
    auto output = std::make_unique<OutputFile>();
    output->Context.reset(raw);
    output->FileName = fileName;
    output->LibraryName = libraryName;
    output->Path = LocalFilePath(fileName);
    const StreamKinds kinds = WantedStreams(raw->oformat, libraryName, join);
    m_outputs.push_back(std::move(output));
    try {
        CreateStreams(kinds, join);
        // A join of several inputs gets no cover stream.
        if (!join || m_inputs.size() == 1) {
            AddCoverStream();
        }
        SetUpMuxer(*m_outputs.back());
    } catch (const EngineError& failure) {
        m_outputs.pop_back();
        Fail(failure.what());
        return -1;
    }
    s.FileFormat.clear();
    s.Metadata.clear();
    s.RecordingTime = kUnlimited;
    s.StartTime = 0;
    s.LimitFileSize = 0;
    s.RecordingTimestamp = 0;
    s.AudioTracks.clear();
    s.KeepSubtitles = false;
    // The join is made only once the output is complete. It sets m_joined, which makes SetChapters
    // lay chapters per input and makes OutputRefusal turn away any later output.
    if (join && m_inputs.size() > 1) {
        JoinInputs();
    }
    // Chapters come last because they read the join state and the recording and start times that
    // SetUpMuxer stored.
    SetChapters(*m_outputs.back());
    return static_cast<int>(m_outputs.size());
}

// The checks run in order: a finished join, the file limit, the address, then overwriting an
// input. Outputs with no local path, such as addresses, are never compared with the inputs.
std::string TCustomFFmpeg::OutputRefusal(const std::string& fileName) const {
    if (m_joined) {
        return "Cannot join more than one output file.";
    }
    if (static_cast<int>(m_outputs.size()) >= kMaxFiles) {
        return "max output files " + std::to_string(kMaxFiles) + " reached";
    }
    if (std::string refusal = AddressRefusal(fileName); !refusal.empty()) {
        return refusal;
    }
    const std::string path = LocalFilePath(fileName);
    for (const InputFile& input : m_inputs) {
        if (!path.empty() && SameFile(path, LocalFilePath(input.FileName))) {
            return "Output file '" + fileName + "' is the input file '" + input.FileName +
                   "'; it would be overwritten";
        }
    }
    return std::string();
}

TCustomFFmpeg::StreamKinds TCustomFFmpeg::WantedStreams(const AVOutputFormat* format,
                                                        const std::string& libraryName,
                                                        bool join) const {
    const TaskSettings& s = m_settings;
    std::vector<const AVFormatContext*> inputs;
    // In a join only the first input decides, since later inputs are fitted into it.
    for (std::size_t i = 0; i < m_inputs.size() && (!join || i == 0); ++i) {
        inputs.push_back(m_inputs[i].Context.get());
    }
    auto wanted = [&](AVMediaType type, bool copy, const std::string& codec, bool disabled) {
        // A kind is wanted when it is copied, has a named codec, or is the muxer's default. When
        // inputs exist, at least one of them must also carry it. Disabling overrides all of this.
        // Example: joining a song with a cover counts the cover, so video is still wanted.
        bool want = copy || !codec.empty() || HasDefaultStream(format, libraryName, type);
        if (!inputs.empty()) {
            want = want && InputsHave(inputs, type, join);
        }
        return want && !disabled;
    };
    return StreamKinds{
        wanted(AVMEDIA_TYPE_VIDEO, s.VideoCopy, s.VideoCodecName, s.VideoDisable),
        wanted(AVMEDIA_TYPE_AUDIO, s.AudioCopy, s.AudioCodecName, s.AudioDisable),
        wanted(AVMEDIA_TYPE_SUBTITLE, s.SubtitleCopy, s.SubtitleCodecName, s.SubtitleDisable)};
}

void TCustomFFmpeg::CreateStreams(const StreamKinds& kinds, bool join) {
    auto create = [&](bool wantedKind, void (TCustomFFmpeg::*add)(), const char* what) {
        if (!wantedKind) {
            return;
        }
        try {
            (this->*add)();
        } catch (const EngineError& error) {
            throw EngineError(std::string(what) + " fail: " + error.what());
        }
    };
    create(kinds.Video, &TCustomFFmpeg::AddVideoStream, "new_video_stream");
    // This snapshot is taken because AddAudioStream clears the audio codec name and copy flag;
    // track choice and the subtitle choice need the values as they were.
    const TaskSettings beforeAudio = m_settings;
    create(kinds.Audio, &TCustomFFmpeg::AddAudioStream, "new_audio_stream");
    // The choice of tracks reads the first input's streams, which a join of several has
    // more of.
    const bool oneInput = !join || m_inputs.size() == 1;
    if (kinds.Audio && oneInput) {
        ChooseAudioTracks(beforeAudio);
    }
    // Subtitle tracks are kept one for one only with a single input and no stream maps; otherwise
    // at most one subtitle stream is made, if that kind is wanted.
    if (beforeAudio.KeepSubtitles && oneInput && m_settings.StreamMaps.empty()) {
        if (!m_settings.SubtitleDisable) {
            AddSubtitleTracks();
        }
    } else {
        create(kinds.Subtitle, &TCustomFFmpeg::AddSubtitleStream, "new_subtitle_stream");
    }
    // The disable flags are reset even for kinds that were not created.
    m_settings.VideoDisable = m_settings.AudioDisable = m_settings.SubtitleDisable = false;
}

// The output carries the tags of its (first) input under the names the libraries share; each
// muxer writes them as its container calls them (ID3v2, MP4 atoms, Vorbis comments, ASF,
// RIFF INFO). What describes the input file itself rather than its content stays behind.
void TCustomFFmpeg::CopyInputTags(AVFormatContext* muxer) const {
    static constexpr std::string_view kFileOnly[] = {"major_brand", "minor_version",
                                                     "compatible_brands", "encoder"};
    if (m_inputs.empty() || !m_inputs.front().Context) {
        return;
    }
    const AVDictionaryEntry* tag = nullptr;
    while (
        (tag = av_dict_get(m_inputs.front().Context->metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
        const std::string_view key = tag->key;
        if (std::find(std::begin(kFileOnly), std::end(kFileOnly), key) == std::end(kFileOnly)) {
            av_dict_set(&muxer->metadata, tag->key, tag->value, 0);
        }
    }
}

void TCustomFFmpeg::SetUpMuxer(OutputFile& created) {
    const TaskSettings& s = m_settings;
    AVFormatContext* muxer = created.Context.get();
    CopyInputTags(muxer);
    // The timestamp is in seconds since the epoch and is written in UTC, for example
    // 2000-01-01T00:00:00.000000Z for 946684800.
    if (s.RecordingTimestamp != 0) {
        char stamp[32];
        const std::time_t seconds = static_cast<std::time_t>(s.RecordingTimestamp);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
        av_dict_set(&muxer->metadata, "creation_time", stamp, 0);
    }
    // With flags 0, av_dict_set replaces an existing key. Walking backwards lets the first of
    // duplicate entries win, and user tags override the input tags copied above.
    for (auto it = s.Metadata.rbegin(); it != s.Metadata.rend(); ++it) {
        av_dict_set(&muxer->metadata, it->first.c_str(), it->second.c_str(), 0);
    }
    const std::string& libraryName = created.LibraryName;
    // A numbered-picture muxer whose name has no number pattern fails with the EDOM open error.
    if (NeedsNumber(muxer->oformat, s.MaxVideoFrames) &&
        !av_filename_number_test(libraryName.c_str())) {
        throw EngineError(OpenErrorText(AVERROR(EDOM), created.FileName, libraryName));
    }
    // Seconds become microseconds: 0.7 s gives a max_delay of 700000, and preload is converted the
    // same way.
    muxer->max_delay = static_cast<int>(s.MuxMaxDelay * AV_TIME_BASE);
    created.FormatOptions = OptionsFor(m_libraryOptions.Format(), m_libraryOptions.Deferred());
    created.FormatOptions.push_back(
        {"preload", std::to_string(static_cast<std::int64_t>(s.MuxPreload * AV_TIME_BASE))});
    if (s.LoopOutput >= 0) {
        created.FormatOptions.push_back({"loop", std::to_string(s.LoopOutput)});
    }
    // Muxers that open further files themselves (segments, images, playlists) stay
    // within the protocols of the output's own name, whatever the options asked for.
    created.FormatOptions.push_back({"protocol_whitelist", AllowedProtocols(libraryName)});
    created.ScalerOptions = m_libraryOptions.Scaler().Entries();
    // Kept on the output for SetChapters, which cuts and shifts chapters by these values.
    created.RecordingTime = s.RecordingTime;
    created.StartTime = s.StartTime;
    created.LimitFileSize = s.LimitFileSize;
}

// Unknown or non-positive durations are left out of the sum. Example: 60 s, an unknown one and 30
// s give 90 s. With none known, the total becomes -1.
void TCustomFFmpeg::JoinInputs() {
    m_joined = true;
    std::int64_t sum = 0;
    for (const InputFile& input : m_inputs) {
        if (input.Context->duration != AV_NOPTS_VALUE && input.Context->duration > 0) {
            sum += input.Context->duration;
        }
    }
    m_totalDuration = sum == 0 ? -1 : sum;
}

TCustomFFmpeg::OutputStreamPlan TCustomFFmpeg::NewStream(AVMediaType type, bool copy,
                                                         const std::string& codecName,
                                                         const std::string& tag,
                                                         const std::string& language,
                                                         const std::vector<std::string>& filters) {
    // Streams are always added to the newest output, so one must exist.
    if (m_outputs.empty()) {
        throw EngineError("At least one output file must be specified");
    }
    OutputFile& output = *m_outputs.back();
    OutputStreamPlan plan;
    plan.Type = type;
    plan.Copy = copy;
    plan.Tag = tag;
    plan.Language = language;
    plan.BitstreamFilters = filters;
    // A copied stream gets no encoder and no codec options.
    if (!copy) {
        plan.Encoder = codecName.empty()
                           ? DefaultEncoder(output.Context->oformat, output.LibraryName, type)
                           : CheckEncoderName(codecName, type);
        // With no codec name, DefaultEncoder can find none, and the message then names an empty
        // encoder.
        if (!plan.Encoder) {
            throw EngineError("Unknown encoder '" + codecName + "'");
        }
        plan.CodecOptions = OptionsFor(m_libraryOptions.Codec(type), m_libraryOptions.Deferred());
    }
    // The stream joins the muxer at once, in the order the plans are made; the caller stores the
    // plan in the output.
    plan.Stream = avformat_new_stream(output.Context.get(), nullptr);
    if (!plan.Stream) {
        throw EngineError("Could not alloc stream");
    }
    plan.Stream->codecpar->codec_type = type;
    if (!language.empty()) {
        av_dict_set(&plan.Stream->metadata, "language", language.c_str(), 0);
    }
    return plan;
}

// A song's cover goes along, copied as the picture it is, where the container keeps a
// cover of its codec and the output has no picture stream of its own. A cover is no video:
// it is not encoded, and no choice of streams counts it.
void TCustomFFmpeg::AddCoverStream() {
    OutputFile& output = *m_outputs.back();
    const AVOutputFormat* format = output.Context->oformat;
    // The MP4 family keeps JPEG, PNG and BMP covers; MP3 and FLAC say which they keep.
    const std::string_view name = format->name;
    const bool movFamily = name == "ipod" || name == "mp4" || name == "mov";
    const auto fits = [&](AVCodecID codec) {
        return movFamily ? codec == AV_CODEC_ID_MJPEG || codec == AV_CODEC_ID_PNG ||
                               codec == AV_CODEC_ID_BMP
                         : avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL) > 0;
    };
    // Covers are added only with inputs, with no stream maps, and for the MP4 family, MP3 or FLAC.
    if (m_inputs.empty() || !m_settings.StreamMaps.empty() ||
        !(movFamily || name == "mp3" || name == "flac")) {
        return;
    }
    // Any video plan of the output's own, encoded or copied, rules out a cover.
    for (const OutputStreamPlan& plan : output.Streams) {
        if (plan.Type == AVMEDIA_TYPE_VIDEO) {
            return;
        }
    }
    const AVFormatContext* input = m_inputs.front().Context.get();
    // Only the first input's first fitting cover is taken, and at most one.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 ||
            !fits(stream->codecpar->codec_id)) {
            continue;
        }
        OutputStreamPlan plan = NewStream(AVMEDIA_TYPE_VIDEO, true, "", "", "", {});
        plan.SourceOf = static_cast<int>(i);
        plan.Cover = true;
        plan.Stream->disposition = AV_DISPOSITION_ATTACHED_PIC;
        output.Streams.push_back(std::move(plan));
        return;
    }
}

void TCustomFFmpeg::AddVideoStream() {
    TaskSettings& s = m_settings;
    OutputStreamPlan plan = NewStream(AVMEDIA_TYPE_VIDEO, s.VideoCopy, s.VideoCodecName, s.VideoTag,
                                      s.VideoLanguage, s.VideoBitstreamFilters);
    plan.MaxFrames = s.MaxVideoFrames;
    const double aspect = s.FrameAspect;
    const int width = s.FrameWidth;
    const int height = s.FrameHeight;
    // Example: aspect 16/9 for 720x576 with no padding gives 16/9 × 576 / 720 ≈ 1.422, which
    // av_d2q turns into 64/45. A copied stream ignores padding. A zero size falls back to a 4:3
    // frame, aspect × 3/4.
    if (aspect > 0) {
        // The aspect is that of the frame as shown, bars included.
        const int shownWidth = plan.Copy ? width : width + s.PadLeft + s.PadRight;
        const int shownHeight = plan.Copy ? height : height + s.PadTop + s.PadBottom;
        const double sar = shownWidth > 0 && shownHeight > 0 ? aspect * shownHeight / shownWidth
                                                             : aspect * 3.0 / 4.0;
        plan.SampleAspect = av_d2q(sar, 255);
    }
    if (!plan.Copy) {
        // An unknown or non-positive pending rate falls back to 25 pictures a second.
        plan.FrameRate =
            s.FrameRate.num > 0 && s.FrameRate.den > 0 ? s.FrameRate : AVRational{25, 1};
        plan.Width = width + s.PadLeft + s.PadRight;
        plan.Height = height + s.PadTop + s.PadBottom;
        plan.CropTop = s.CropTop;
        plan.CropBottom = s.CropBottom;
        plan.CropLeft = s.CropLeft;
        plan.CropRight = s.CropRight;
        plan.PadTop = s.PadTop;
        plan.PadBottom = s.PadBottom;
        plan.PadLeft = s.PadLeft;
        plan.PadRight = s.PadRight;
        plan.PadColor = s.PadColor;
        // The pixel format is set only when it was asked for explicitly; -1 leaves the choice to
        // the encoding.
        plan.PixelFormat = s.PixelFormatAsked ? s.PixelFormat : -1;
        plan.Filters = s.VideoFilters;
        plan.Deinterlace = s.Deinterlace;
        plan.Qscale = s.VideoQscale;
        plan.SameQuality = s.SameQuality;
        plan.Intra = s.Intra;
        plan.Pass = s.Pass;
        plan.PassLogFile = s.PassLogFile;
        plan.IntraDcPrecision = s.IntraDcPrecision;
        plan.TopFieldFirst = s.TopFieldFirst;
        plan.IntraMatrix = s.IntraMatrix;
        plan.InterMatrix = s.InterMatrix;
        plan.RcOverride = s.RcOverride;
        plan.Psnr = s.Psnr;
    }
    m_outputs.back()->Streams.push_back(std::move(plan));
    // Codec name, copy flag and pixel format are cleared so the next output does not reuse them;
    // tag, language, filters and the other picture settings stay pending.
    s.VideoDisable = false;
    s.VideoCodecName.clear();
    s.VideoCopy = false;
    s.PixelFormat = -1;
    s.PixelFormatAsked = false;
}

void TCustomFFmpeg::AddAudioStream() {
    TaskSettings& s = m_settings;
    OutputStreamPlan plan = NewStream(AVMEDIA_TYPE_AUDIO, s.AudioCopy, s.AudioCodecName, s.AudioTag,
                                      s.AudioLanguage, s.AudioBitstreamFilters);
    plan.MaxFrames = s.MaxAudioFrames;
    // A copied audio stream takes only its frame limit and volume from the settings.
    if (!plan.Copy) {
        plan.SampleRate = s.SampleRate;
        plan.Channels = s.Channels;
        plan.ChannelLayoutMask = s.ChannelLayoutMask;
        plan.SampleFormat = s.SampleFormat;
        plan.Quality = s.AudioQuality;
    }
    // Volume is kept even for a copied stream.
    plan.Volume = s.Volume;
    m_outputs.back()->Streams.push_back(std::move(plan));
    s.AudioDisable = false;
    s.AudioCodecName.clear();
    s.AudioCopy = false;
}

void TCustomFFmpeg::AddSubtitleStream() {
    TaskSettings& s = m_settings;
    OutputStreamPlan plan =
        NewStream(AVMEDIA_TYPE_SUBTITLE, s.SubtitleCopy, s.SubtitleCodecName, s.SubtitleTag,
                  s.SubtitleLanguage, s.SubtitleBitstreamFilters);
    // A subtitle plan carries only what NewStream set; its codec name and copy flag are cleared
    // afterwards.
    m_outputs.back()->Streams.push_back(std::move(plan));
    s.SubtitleDisable = false;
    s.SubtitleCodecName.clear();
    s.SubtitleCopy = false;
}

}  // namespace mw
