#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace mw {

// Adds a chapter from start to end (microseconds) with a copy of the tags given; raises
// EngineError when memory runs out.
void AppendChapter(AVFormatContext* context, std::int64_t start, std::int64_t end,
                   const AVDictionary* tags);

}  // namespace mw
