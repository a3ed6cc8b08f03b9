/*
 * Decides which audio and subtitle tracks of the first input feed the last output, and carries
 * each track's name and flags across. ChooseAudioTracks works on the audio stream plan just added.
 * A number picks that audio track counting from 1 in input order. "default" picks the track
 * flagged default, or else the first. "all" replays the pre-audio settings through AddAudioStream
 * to add one stream per track. AddSubtitleTracks adds a subtitle stream for each track that
 * SubtitleWayInto can copy or re-encode for the container, skipping the burned-in one.
 */
#include <algorithm>
#include <string_view>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/task/CustomFFmpeg.h"
#include "engine/task/TaskFiles.h"

namespace mw {

namespace {

// The sound streams of an input that a player offers, in the input's order.
std::vector<int> AudioTracksOf(const AVFormatContext* input) {
    std::vector<int> tracks;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
            stream->discard != AVDISCARD_ALL) {
            tracks.push_back(static_cast<int>(i));
        }
    }
    return tracks;
}

// The same tracks with the one the input marks as its default first.
std::vector<int> DefaultFirst(const AVFormatContext* input, std::vector<int> tracks) {
    // stable_partition keeps input order inside both groups, e.g. tracks {1,2,3} with 3 flagged
    // default become {3,1,2}.
    std::stable_partition(tracks.begin(), tracks.end(), [&](int i) {
        return (input->streams[i]->disposition & AV_DISPOSITION_DEFAULT) != 0;
    });
    return tracks;
}

bool IsMovFamily(std::string_view muxer) {
    return muxer == "mp4" || muxer == "mov" || muxer == "ipod" || muxer == "3gp" || muxer == "3g2";
}

// How a subtitle stream goes into a container: copied, encoded with the named encoder, or
// (neither) left out. The MP4 family shows text as mov_text and no player there shows
// picture subtitles; WebM takes WebVTT only; Matroska takes what its muxer says it takes.
struct SubtitleWay {
    bool Copy = false;
    const char* Encoder = nullptr;
};

SubtitleWay SubtitleWayInto(const AVOutputFormat* format, AVCodecID codec) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
    // A codec without a descriptor counts as picture subtitles, so it gets in only by a plain
    // copy.
    const bool text = descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB) != 0;
    const std::string_view muxer = format->name;
    if (IsMovFamily(muxer)) {
        return codec == AV_CODEC_ID_MOV_TEXT ? SubtitleWay{true, nullptr}
               : text                        ? SubtitleWay{false, "mov_text"}
                                             : SubtitleWay{};
    }
    if (muxer == "webm") {
        return codec == AV_CODEC_ID_WEBVTT ? SubtitleWay{true, nullptr}
               : text                      ? SubtitleWay{false, "webvtt"}
                                           : SubtitleWay{};
    }
    if (muxer == "matroska") {
        // A positive answer from avformat_query_codec means the muxer can store the codec
        // unchanged.
        return avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL) > 0
                   ? SubtitleWay{true, nullptr}
               : text ? SubtitleWay{false, "srt"}
                      : SubtitleWay{};
    }
    // Any other container gets no subtitle streams.
    return {};
}

// What a player shows of a track beside its sound or text: its name and its flags. The MP4
// family keeps a track's name as the name of its handler.
void TakeTrackDescription(const AVFormatContext* muxer, AVStream* output, const AVStream* input,
                          int dispositions) {
    if (const AVDictionaryEntry* title = av_dict_get(input->metadata, "title", nullptr, 0)) {
        av_dict_set(&output->metadata, IsMovFamily(muxer->oformat->name) ? "handler_name" : "title",
                    title->value, 0);
    }
    // Only flags inside the mask pass. Audio passes 0, so its input flags are all cleared.
    output->disposition = input->disposition & dispositions;
}

}  // namespace

void TCustomFFmpeg::ChooseAudioTracks(const TaskSettings& beforeAudio) {
    const std::string& choice = beforeAudio.AudioTracks;
    OutputFile& output = *m_outputs.back();
    // Nothing changes when no choice was made, explicit stream maps are set, or the last planned
    // stream is not audio.
    if (choice.empty() || m_inputs.empty() || !beforeAudio.StreamMaps.empty() ||
        output.Streams.empty() || output.Streams.back().Type != AVMEDIA_TYPE_AUDIO) {
        return;
    }
    const AVFormatContext* input = m_inputs.front().Context.get();
    const std::vector<int> tracks = AudioTracksOf(input);
    if (tracks.empty()) {
        return;
    }
    const std::vector<int> ordered = DefaultFirst(input, tracks);
    if (choice != "all") {
        // "0" behaves like "default". Text that is not a number makes std::stoul throw. E.g. "2"
        // selects tracks[1], the second audio track in input order.
        const std::size_t number = choice == "default" ? 0 : std::stoul(choice);
        if (number > tracks.size()) {
            Log(llWarning, "The input has no audio track " + choice + "; its default one is kept");
        }
        OutputStreamPlan& plan = output.Streams.back();
        plan.SourceOf =
            number == 0 || number > tracks.size() ? ordered.front() : tracks[number - 1];
        TakeTrackDescription(output.Context.get(), plan.Stream, input->streams[plan.SourceOf], 0);
        return;
    }
    // Each extra stream is built from the same pre-audio settings as the first. The post-audio
    // settings are restored afterwards, so later set-up sees them unchanged.
    const TaskSettings afterAudio = m_settings;
    for (std::size_t k = 0; k < ordered.size(); ++k) {
        if (k > 0) {
            m_settings = beforeAudio;
            AddAudioStream();
        }
        OutputStreamPlan& plan = output.Streams.back();
        plan.SourceOf = ordered[k];
        TakeTrackDescription(output.Context.get(), plan.Stream, input->streams[plan.SourceOf], 0);
        // Only the first stream, the input's default one, is flagged default. The other streams
        // were left with no flags by the zero mask.
        if (k == 0 && ordered.size() > 1) {
            plan.Stream->disposition = AV_DISPOSITION_DEFAULT;
        }
    }
    m_settings = afterAudio;
}

void TCustomFFmpeg::AddSubtitleTracks() {
    if (m_inputs.empty()) {
        return;
    }
    const AVFormatContext* input = m_inputs.front().Context.get();
    const AVOutputFormat* format = m_outputs.back()->Context->oformat;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE ||
            stream->discard == AVDISCARD_ALL ||
            static_cast<int>(i) == m_inputs.front().BurnStream) {
            continue;
        }
        const SubtitleWay way = SubtitleWayInto(format, stream->codecpar->codec_id);
        if (!way.Copy && !way.Encoder) {
            continue;
        }
        // m_settings carries this track's way into AddSubtitleStream and is overwritten for every
        // track.
        m_settings.SubtitleCopy = way.Copy;
        m_settings.SubtitleCodecName = way.Encoder ? way.Encoder : "";
        AddSubtitleStream();
        OutputStreamPlan& plan = m_outputs.back()->Streams.back();
        plan.SourceOf = static_cast<int>(i);
        // Subtitles keep their default and forced flags, unlike audio.
        TakeTrackDescription(m_outputs.back()->Context.get(), plan.Stream, stream,
                             AV_DISPOSITION_DEFAULT | AV_DISPOSITION_FORCED);
    }
}

}  // namespace mw
