#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace mw {

// One stream of a file as a player lists it.
struct TTrackInfo {
    int Index = -1;
    std::string Type;   // "video", "audio", "subtitle", "data", "attachment"
    std::string Codec;  // the codec's short name
    std::string Language;
    std::string Title;
    bool Default = false;
    bool Forced = false;
    bool Cover = false;         // a picture attached to the file, such as a song's cover
    bool TextSubtitle = false;  // a subtitle stream of text rather than pictures
    int Channels = 0;
    // Of a picture stream: the transfer ("smpte2084" and "arib-std-b67" are HDR), the
    // primaries and the bit depth of its samples.
    std::string Transfer;
    std::string Primaries;
    int BitDepth = 0;
    bool Hdr = false;
};

// One chapter, in microseconds from the file's start.
struct TChapterInfo {
    std::int64_t Start = 0;
    std::int64_t End = 0;
    std::string Title;
};

std::vector<TTrackInfo> ListTracks(const AVFormatContext* context);
std::vector<TChapterInfo> ListChapters(const AVFormatContext* context);

}  // namespace mw
