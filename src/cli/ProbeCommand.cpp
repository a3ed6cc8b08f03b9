/*
 * Implements the probe command. Each named file is loaded into one shared TAVProbe, and its
 * counts, format, first video and audio stream, tracks and chapters are copied into a ProbeResult;
 * the probe is then closed before the next file. A load failure becomes a result with Ok false and
 * an error text, which is also printed to stderr as it happens. Once every file has been read, the
 * results are written either as a single JSON array that includes failed files, or as indented
 * text for the successful files only. The exit code is failed if any file failed.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "EngineSession.h"
#include "Json.h"
#include "core/UtilFuncs.h"
#include "engine/EngineError.h"
#include "engine/probe/AVProbe.h"
#include "engine/probe/ProbeTracks.h"
#include "youtube/UntrustedText.h"

namespace mw::cli {

namespace {

struct ProbeResult {
    std::string File;
    bool Ok = false;
    std::string Error;
    // Stays -1 for a file that failed to load, and the JSON counts object shows it as such.
    std::int64_t FileSize = -1;
    // Minus one in every slot marks counts that were never read, which is what a failed file
    // reports in JSON.
    int Counts[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    TFileStreamInfo Format;
    bool HasVideo = false;
    TVideoStreamInfo Video;
    bool Cover = false;  // the picture stream is a song's cover, not a video
    bool HasAudio = false;
    TAudioStreamInfo Audio;
    std::vector<TTrackInfo> Tracks;
    std::vector<TChapterInfo> Chapters;
};

// Key names for Counts, in the order ProbeFile fills it. WriteText reads the slots by index (0
// streams, 1 programs, 2 audio, 3 video, 4 subtitle count, 5 audio, 6 video stream index), so a
// reorder must be made here, in ProbeFile and in WriteText together.
constexpr const char* kCountNames[8] = {
    "StreamCount",         "ProgramCount",     "AudioStreamCount", "VideoStreamCount",
    "SubtitleStreamCount", "AudioStreamIndex", "VideoStreamIndex", "SubtitleStreamIndex"};

// Loads one file and copies what the probe reports. A false return and a thrown EngineError both
// end in a result with Ok false and only File and Error set. On success the probe is closed before
// returning, so the same probe can load the next file.
ProbeResult ProbeFile(TAVProbe& probe, const std::string& file) {
    ProbeResult result;
    result.File = file;
    try {
        if (!probe.LoadFile(file)) {
            result.Error = probe.LastErrorMessage();
            return result;
        }
    } catch (const EngineError& error) {
        result.Error = error.what();
        return result;
    }
    result.Ok = true;
    result.FileSize = probe.FileSize();
    const int counts[8] = {probe.StreamCount(),         probe.ProgramCount(),
                           probe.AudioStreamCount(),    probe.VideoStreamCount(),
                           probe.SubtitleStreamCount(), probe.AudioStreamIndex(),
                           probe.VideoStreamIndex(),    probe.SubtitleStreamIndex()};
    std::copy(std::begin(counts), std::end(counts), std::begin(result.Counts));
    probe.GetFileStreamInfo(result.Format);
    // The video and audio indexes are negative when the file has no such stream, so stream info is
    // only asked for when one exists.
    if (probe.VideoStreamIndex() >= 0) {
        result.HasVideo = probe.GetVideoStreamInfo(probe.VideoStreamIndex(), result.Video);
        // An attached picture, such as embedded album art, is flagged so the output calls it a
        // cover rather than a video.
        result.Cover = (probe.Context()->streams[probe.VideoStreamIndex()]->disposition &
                        AV_DISPOSITION_ATTACHED_PIC) != 0;
    }
    if (probe.AudioStreamIndex() >= 0) {
        result.HasAudio = probe.GetAudioStreamInfo(probe.AudioStreamIndex(), result.Audio);
    }
    // Tracks and chapters are listed from the open context, so this must come before Close.
    result.Tracks = ListTracks(probe.Context());
    result.Chapters = ListChapters(probe.Context());
    probe.Close();
    return result;
}

// Writes the members every stream shares into an object the caller has already begun, so video and
// audio objects both start with them.
void WriteCommon(JsonWriter& json, const TStreamInfoCommon& info) {
    json.Member("Language", info.Language);
    json.Member("CodecName", info.CodecName);
    json.Member("RawStartTime", info.RawStartTime);
    json.Member("StartTime", info.StartTime);
    json.Member("RawDuration", info.RawDuration);
    json.Member("Duration", info.Duration);
    json.Member("BitRate", std::int64_t{info.BitRate});
}

void WriteFormat(JsonWriter& json, const TFileStreamInfo& f) {
    json.BeginObject();
    json.Member("StartTime", f.StartTime);
    json.Member("Duration", f.Duration);
    json.Member("BitRate", std::int64_t{f.BitRate});
    json.Member("Timestamp", f.Timestamp);
    json.Member("Year", std::int64_t{f.Year});
    json.Member("Track", std::int64_t{f.Track});
    json.Member("Title", f.Title);
    json.Member("Author", f.Author);
    json.Member("Copyright", f.Copyright);
    json.Member("Comment", f.Comment);
    json.Member("Album", f.Album);
    json.Member("Genre", f.Genre);
    json.EndObject();
}

void WriteVideo(JsonWriter& json, const TVideoStreamInfo& v, bool cover) {
    json.BeginObject();
    WriteCommon(json, v);
    json.Member("Height", std::int64_t{v.Height});
    json.Member("Width", std::int64_t{v.Width});
    json.Member("DisplayAspectRatio", static_cast<double>(v.DisplayAspectRatio));
    json.Member("PixelFormat", std::int64_t{v.PixelFormat});
    json.Member("FrameRateNum", std::int64_t{v.FrameRateNum});
    json.Member("FrameRateDen", std::int64_t{v.FrameRateDen});
    json.Member("Rotation", std::int64_t{v.Rotation});
    json.Member("Cover", cover);
    json.EndObject();
}

void WriteAudio(JsonWriter& json, const TAudioStreamInfo& a) {
    json.BeginObject();
    WriteCommon(json, a);
    json.Member("Channels", std::int64_t{a.Channels});
    json.Member("SampleRate", std::int64_t{a.SampleRate});
    json.Member("SampleFormat", std::int64_t{a.SampleFormat});
    json.EndObject();
}

void WriteTracks(JsonWriter& json, const std::vector<TTrackInfo>& tracks) {
    json.BeginArray();
    for (const TTrackInfo& t : tracks) {
        json.BeginObject();
        json.Member("Index", std::int64_t{t.Index});
        json.Member("Type", t.Type);
        json.Member("Codec", t.Codec);
        json.Member("Language", t.Language);
        json.Member("Title", t.Title);
        json.Member("Default", t.Default);
        json.Member("Forced", t.Forced);
        json.Member("Cover", t.Cover);
        json.Member("TextSubtitle", t.TextSubtitle);
        json.Member("Channels", std::int64_t{t.Channels});
        json.Member("Transfer", t.Transfer);
        json.Member("Primaries", t.Primaries);
        json.Member("BitDepth", std::int64_t{t.BitDepth});
        json.Member("Hdr", t.Hdr);
        json.EndObject();
    }
    json.EndArray();
}

void WriteChapters(JsonWriter& json, const std::vector<TChapterInfo>& chapters) {
    json.BeginArray();
    for (const TChapterInfo& c : chapters) {
        json.BeginObject();
        json.Member("Start", c.Start);
        json.Member("End", c.End);
        json.Member("Title", c.Title);
        json.EndObject();
    }
    json.EndArray();
}

// Builds the whole document in memory and prints it in one piece after every file has been probed,
// so stdout holds one JSON array even when some files failed. Every element has all keys. For a
// failed file, counts and FileSize are -1, format, video and audio are null, and tracks and
// chapters are empty arrays.
void WriteJson(const std::vector<ProbeResult>& results) {
    JsonWriter json;
    json.BeginArray();
    for (const ProbeResult& r : results) {
        json.BeginObject();
        json.Member("file", r.File);
        json.Member("ok", r.Ok);
        json.Member("error", r.Error);
        json.Key("counts");
        json.BeginObject();
        for (int i = 0; i < 8; ++i) {
            json.Member(kCountNames[i], std::int64_t{r.Counts[i]});
        }
        json.Member("FileSize", r.FileSize);
        json.EndObject();
        json.Key("format");
        if (r.Ok) {
            WriteFormat(json, r.Format);
        } else {
            json.Null();
        }
        json.Key("video");
        // Video is null both when the file has none and when reading its info failed; audio below
        // works the same way.
        if (r.HasVideo) {
            WriteVideo(json, r.Video, r.Cover);
        } else {
            json.Null();
        }
        json.Key("audio");
        if (r.HasAudio) {
            WriteAudio(json, r.Audio);
        } else {
            json.Null();
        }
        json.Key("tracks");
        WriteTracks(json, r.Tracks);
        json.Key("chapters");
        WriteChapters(json, r.Chapters);
        json.EndObject();
    }
    json.EndArray();
    std::printf("%s\n", json.Text().c_str());
}

// Rounds down to whole kilobits: 128000 gives "128 kb/s", 999 gives "0 kb/s", and 0 or a negative
// rate gives "unknown".
std::string BitRateText(std::int64_t bitRate) {
    return bitRate > 0 ? std::to_string(bitRate / 1000) + " kb/s" : "unknown";
}

// Prints one result as indented lines; RunProbe passes only successful ones. Titles and languages
// from the file pass through WithoutControls before printing.
void WriteText(const ProbeResult& r) {
    std::printf("%s\n", r.File.c_str());
    const TFileStreamInfo& f = r.Format;
    std::printf("  Streams:  %d (video %d, audio %d, subtitle %d), programs %d\n", r.Counts[0],
                r.Counts[3], r.Counts[2], r.Counts[4], r.Counts[1]);
    std::printf("  Size:     %lld bytes\n", static_cast<long long>(r.FileSize));
    // A negative duration or start time is shown as unknown.
    std::printf("  Duration: %s, start %s, bit rate %s\n",
                f.Duration >= 0 ? FormatMicroseconds(f.Duration).c_str() : "unknown",
                f.StartTime >= 0 ? FormatMicroseconds(f.StartTime).c_str() : "unknown",
                BitRateText(f.BitRate).c_str());
    if (!f.Title.empty()) {
        std::printf("  Title:    %s\n", WithoutControls(f.Title).c_str());
    }
    if (r.HasVideo) {
        const TVideoStreamInfo& v = r.Video;
        // The number after the stream kind is the video stream's index (Counts[6]), not a count;
        // the audio line below uses Counts[5] in the same way.
        std::printf("  %s #%d: %s, %dx%d, aspect %.3f, %d/%d fps, bit rate %s",
                    r.Cover ? "Cover" : "Video", r.Counts[6], v.CodecName.c_str(), v.Width,
                    v.Height, static_cast<double>(v.DisplayAspectRatio), v.FrameRateNum,
                    v.FrameRateDen, BitRateText(v.BitRate).c_str());
        if (v.Rotation != 0) {
            std::printf(", shown turned %d degrees", v.Rotation);
        }
        std::printf("\n");
    }
    if (r.HasAudio) {
        const TAudioStreamInfo& a = r.Audio;
        std::printf("  Audio #%d: %s, %d channels, %d Hz, bit rate %s\n", r.Counts[5],
                    a.CodecName.c_str(), a.Channels, a.SampleRate, BitRateText(a.BitRate).c_str());
    }
    for (const TTrackInfo& t : r.Tracks) {
        std::printf("  Track #%d: %s %s", t.Index, t.Type.c_str(), t.Codec.c_str());
        if (!t.Language.empty()) {
            std::printf(", %s", WithoutControls(t.Language).c_str());
        }
        if (!t.Title.empty()) {
            std::printf(", \"%s\"", WithoutControls(t.Title).c_str());
        }
        if (t.Channels > 0) {
            std::printf(", %d channels", t.Channels);
        }
        if (t.Hdr) {
            std::printf(", HDR (%s, %s, %d-bit)", t.Transfer.c_str(), t.Primaries.c_str(),
                        t.BitDepth);
        }
        // The default, forced and cover marks close the line in that order, each only when set.
        std::printf("%s%s%s\n", t.Default ? ", default" : "", t.Forced ? ", forced" : "",
                    t.Cover ? ", cover" : "");
    }
    // Chapters are numbered from 1 in the order ListChapters gave them; the comma before the title
    // is left out when the title is empty.
    for (std::size_t c = 0; c < r.Chapters.size(); ++c) {
        const TChapterInfo& chapter = r.Chapters[c];
        std::printf("  Chapter %zu: %s - %s%s%s\n", c + 1,
                    FormatMicroseconds(chapter.Start).c_str(),
                    FormatMicroseconds(chapter.End).c_str(), chapter.Title.empty() ? "" : ", ",
                    WithoutControls(chapter.Title).c_str());
    }
}

// Filled by CLI11 while the command line is parsed, and read once the command runs.
struct ProbeValues {
    bool Json = false;
    std::vector<std::string> Files;
};

// One engine session and one probe serve all files. Each failure is reported on stderr as soon as
// that file is tried, so error lines come before the whole output. In text mode failed files are
// then left out, while JSON lists them.
int RunProbe(const ProbeValues& values) {
    const bool json = values.Json;
    const std::vector<std::string>& files = values.Files;
    EngineSession session;
    // Without a ready session nothing is probed and nothing is printed to stdout.
    if (!session.Ready()) {
        return kExitFailed;
    }
    TAVProbe probe;
    std::vector<ProbeResult> results;
    bool allOk = true;
    for (const std::string& file : files) {
        results.push_back(ProbeFile(probe, file));
        if (!results.back().Ok) {
            allOk = false;
            std::fprintf(stderr, "%s\n", results.back().Error.c_str());
        }
    }
    if (json) {
        WriteJson(results);
    } else {
        for (const ProbeResult& result : results) {
            if (result.Ok) {
                WriteText(result);
            }
        }
    }
    return allOk ? kExitOk : kExitFailed;
}

}  // namespace

// The options write into a shared ProbeValues that the returned closure keeps alive. Parsing
// happens after this function returns, and the run after that.
CommandRun AddProbeCommand(CLI::App& program) {
    CLI::App& command = AddCommand(program, "probe", "probe [--json] FILE...",
                                   "What the media probe reads of each file.");
    auto values = std::make_shared<ProbeValues>();
    command.add_flag("--json", values->Json, "write the results as JSON");
    // Required, so at least one file is given; the list keeps the order typed.
    command.add_option("FILE", values->Files, "media files")->required();
    return [values] { return RunProbe(*values); };
}

}  // namespace mw::cli
