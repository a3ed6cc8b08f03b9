/*
 * Adds one chapter to an open demuxer context by hand, allocating it with libavutil so that the
 * context frees it along with its own chapters.
 */
#include "engine/common/Chapters.h"

extern "C" {
#include <libavutil/mem.h>
}

#include "engine/EngineError.h"

namespace mw {

void AppendChapter(AVFormatContext* context, std::int64_t start, std::int64_t end,
                   const AVDictionary* tags) {
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!chapter) {
        throw EngineError("Could not allocate a chapter");
    }
    // Ids count from 1 in the order chapters are added.
    chapter->id = static_cast<std::int64_t>(context->nb_chapters) + 1;
    chapter->time_base = AVRational{1, AV_TIME_BASE};
    chapter->start = start;
    chapter->end = end;
    av_dict_copy(&chapter->metadata, tags, 0);
    // The array grows before the chapter is stored. On failure the context is unchanged, and only
    // the new chapter and its tags are freed.
    auto** grown = static_cast<AVChapter**>(
        av_realloc_array(context->chapters, context->nb_chapters + 1, sizeof(AVChapter*)));
    if (!grown) {
        av_dict_free(&chapter->metadata);
        av_free(chapter);
        throw EngineError("Could not allocate a chapter");
    }
    context->chapters = grown;
    context->chapters[context->nb_chapters++] = chapter;
}

}  // namespace mw
