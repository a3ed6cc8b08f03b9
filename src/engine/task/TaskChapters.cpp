#include <algorithm>
#include <string>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include "engine/EngineError.h"
#include "engine/task/CustomFFmpeg.h"
#include "engine/task/TaskFiles.h"

namespace mw {

namespace {

constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// A file's name without its folder and extension, as a chapter of a join is called.
std::string ChapterName(const std::string& fileName) {
    const std::size_t slash = fileName.find_last_of("/\\");
    std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

// Adds a chapter from start to end (microseconds of the output) with the tags given.
void AddChapter(AVFormatContext* muxer, std::int64_t start, std::int64_t end,
                const AVDictionary* tags) {
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!chapter) {
        throw EngineError("Could not allocate a chapter");
    }
    chapter->id = static_cast<std::int64_t>(muxer->nb_chapters) + 1;
    chapter->time_base = kMicroseconds;
    chapter->start = start;
    chapter->end = end;
    av_dict_copy(&chapter->metadata, tags, 0);
    auto** grown = static_cast<AVChapter**>(
        av_realloc_array(muxer->chapters, muxer->nb_chapters + 1, sizeof(AVChapter*)));
    if (!grown) {
        av_dict_free(&chapter->metadata);
        av_free(chapter);
        throw EngineError("Could not allocate a chapter");
    }
    muxer->chapters = grown;
    muxer->chapters[muxer->nb_chapters++] = chapter;
}

}  // namespace

void TCustomFFmpeg::SetChapters(OutputFile& output) const {
    AVFormatContext* muxer = output.Context.get();
    if (m_inputs.empty() || muxer->nb_chapters > 0) {
        return;
    }
    const std::int64_t limit = output.RecordingTime;
    if (m_joined) {
        std::int64_t start = 0;
        for (const InputFile& input : m_inputs) {
            const std::int64_t duration = input.Context->duration;
            if (duration == AV_NOPTS_VALUE || duration <= 0 || start >= limit) {
                return;
            }
            AVDictionary* tags = nullptr;
            av_dict_set(&tags, "title", ChapterName(input.FileName).c_str(), 0);
            AddChapter(muxer, start, std::min(start + duration, limit), tags);
            av_dict_free(&tags);
            start += duration;
        }
        return;
    }
    // The output starts where the input is cut (its start offset), so the chapters move by
    // as much; those before the cut go, and the one across the end of the output ends there.
    const InputFile& input = m_inputs.front();
    const std::int64_t shift = input.TsOffset - output.StartTime;
    for (unsigned c = 0; c < input.Context->nb_chapters; ++c) {
        const AVChapter* chapter = input.Context->chapters[c];
        const std::int64_t start =
            av_rescale_q(chapter->start, chapter->time_base, kMicroseconds) + shift;
        const std::int64_t end =
            av_rescale_q(chapter->end, chapter->time_base, kMicroseconds) + shift;
        if (end <= 0 || end <= start) {
            continue;
        }
        if (start >= limit) {
            break;
        }
        AddChapter(muxer, std::max<std::int64_t>(start, 0), std::min(end, limit),
                   chapter->metadata);
    }
}

}  // namespace mw
