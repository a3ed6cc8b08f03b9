/*
 * Turns a demuxer's streams and chapters into plain records for a player's track and chapter
 * lists. ListTracks walks the streams in order. It takes type and codec names from library
 * lookups, language and title from stream metadata, and default, forced and cover flags from
 * disposition bits. Audio tracks add a channel count, and video tracks add HDR, color names and
 * bit depth. ListChapters rescales each chapter's bounds to microseconds. A null context yields
 * empty lists.
 */
#include "engine/probe/ProbeTracks.h"

#include "engine/common/ToneMapping.h"

extern "C" {
#include <libavcodec/codec_desc.h>
#include <libavutil/pixdesc.h>
}

namespace mw {

namespace {

// Without AV_DICT_MATCH_CASE the key matches regardless of case. A missing key gives an empty
// string.
std::string Tag(const AVDictionary* tags, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0);
    return entry ? entry->value : "";
}

// The name lookups return null for unknown values, and building a std::string from null is
// undefined, so null becomes empty.
std::string OrEmpty(const char* text) {
    return text ? text : "";
}

}  // namespace

std::vector<TTrackInfo> ListTracks(const AVFormatContext* context) {
    std::vector<TTrackInfo> tracks;
    for (unsigned i = 0; context && i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        TTrackInfo track;
        track.Index = static_cast<int>(i);
        track.Type = OrEmpty(av_get_media_type_string(parameters->codec_type));
        track.Codec = OrEmpty(avcodec_get_name(parameters->codec_id));
        track.Language = Tag(stream->metadata, "language");
        track.Title = Tag(stream->metadata, "title");
        track.Default = (stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
        track.Forced = (stream->disposition & AV_DISPOSITION_FORCED) != 0;
        track.Cover = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters->codec_id);
        track.TextSubtitle = parameters->codec_type == AVMEDIA_TYPE_SUBTITLE && descriptor &&
                             (descriptor->props & AV_CODEC_PROP_TEXT_SUB) != 0;
        if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            track.Channels = parameters->ch_layout.nb_channels;
        }
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            track.Hdr = IsHdrTransfer(parameters->color_trc);
            // Unspecified transfer and primaries leave their names empty.
            if (parameters->color_trc != AVCOL_TRC_UNSPECIFIED) {
                track.Transfer = OrEmpty(av_color_transfer_name(parameters->color_trc));
            }
            if (parameters->color_primaries != AVCOL_PRI_UNSPECIFIED) {
                track.Primaries = OrEmpty(av_color_primaries_name(parameters->color_primaries));
            }
            const AVPixFmtDescriptor* pixels =
                av_pix_fmt_desc_get(static_cast<AVPixelFormat>(parameters->format));
            // The depth of the first component, for example 10 for yuv420p10le, or 0 when the
            // format has no descriptor.
            track.BitDepth = pixels ? pixels->comp[0].depth : 0;
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

std::vector<TChapterInfo> ListChapters(const AVFormatContext* context) {
    std::vector<TChapterInfo> chapters;
    constexpr AVRational kMicroseconds{1, AV_TIME_BASE};
    for (unsigned c = 0; context && c < context->nb_chapters; ++c) {
        const AVChapter* chapter = context->chapters[c];
        // Example: a start of 90000 in time base 1/90000 becomes 1,000,000 µs.
        chapters.push_back({av_rescale_q(chapter->start, chapter->time_base, kMicroseconds),
                            av_rescale_q(chapter->end, chapter->time_base, kMicroseconds),
                            Tag(chapter->metadata, "title")});
    }
    return chapters;
}

}  // namespace mw
