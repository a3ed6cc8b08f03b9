#pragma once

#include <atomic>
#include <string>

namespace mw {

// Whether a downloaded file is media that plays to its end: empty when it is, otherwise
// why not (nothing received, a web page, no media, cut short).
std::string SavedMediaProblem(const std::string& path);

// Writes the picture of one file and the sound of another, both by stream copy, into
// finalPath's container (the muxer named, or the one of its extension), whole or not at all:
// the file is claimed under finalPath or the first free "name(N).ext" only when complete.
// Returns the claimed name, or throws std::runtime_error with the reason. stop ends it early.
std::string MergeStreams(const std::string& picture, const std::string& sound,
                         const std::string& finalPath, const std::string& muxer,
                         const std::atomic<bool>& stop);

}  // namespace mw
