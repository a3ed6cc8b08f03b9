/*
 * Checks that convert keeps a film's sound tracks, with their languages, titles and default flag,
 * as well as its subtitles and chapters, as far as each output container can hold them. It also
 * checks that joining inputs makes one chapter per input. MakeFilm writes a six-second MKV into
 * the temporary folder, and each test starts from it. The helpers read probe output: Languages
 * reads the flattened per-stream keys, and SubtitleText pulls out the first subtitle stream as SRT
 * text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"

namespace mw {
namespace {

using Probe = std::map<std::string, std::string>;

// A film as a player finds it today: an English and a French sound track (the French one
// named and marked as the default), English subtitles and two named chapters.
std::string MakeFilm(test::TempDir& dir) {
    const std::string subtitles = dir.File("film.srt");
    // There are two cues, at 0.5–2 s and 3–4.5 s. Their text is looked for again after conversion.
    std::ofstream(subtitles) << "1\n00:00:00,500 --> 00:00:02,000\nHello there\n\n"
                                "2\n00:00:03,000 --> 00:00:04,500\nSecond line\n";
    const std::string chapters = dir.File("chapters.txt");
    // The chapters are given in milliseconds (TIMEBASE 1/1000), so they run from 0–3 s and 3–6 s.
    // The file also gives the film its global title.
    std::ofstream(chapters) << ";FFMETADATA1\ntitle=Film Title\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=3000\ntitle=Opening\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3000\nEND=6000\ntitle=Ending\n";
    const std::string film = dir.File("film.mkv");
    // Input 0 is the picture, inputs 1 and 2 are English and French tones at 440 and 880 Hz, 3 is
    // the subtitles, and 4 supplies only metadata and chapters. The streams come out as video,
    // English, French, subtitles. Clearing a:0's disposition leaves the French track as the only
    // default.
    const test::ProcessResult made = test::RunProcess({"ffmpeg",
                                                       "-v",
                                                       "error",
                                                       "-f",
                                                       "lavfi",
                                                       "-i",
                                                       "testsrc=size=320x240:rate=25:duration=6",
                                                       "-f",
                                                       "lavfi",
                                                       "-i",
                                                       "sine=f=440:duration=6",
                                                       "-f",
                                                       "lavfi",
                                                       "-i",
                                                       "sine=f=880:duration=6",
                                                       "-i",
                                                       subtitles,
                                                       "-i",
                                                       chapters,
                                                       "-map",
                                                       "0",
                                                       "-map",
                                                       "1",
                                                       "-map",
                                                       "2",
                                                       "-map",
                                                       "3",
                                                       "-map_metadata",
                                                       "4",
                                                       "-map_chapters",
                                                       "4",
                                                       "-c:v",
                                                       "libx264",
                                                       "-c:a",
                                                       "aac",
                                                       "-c:s",
                                                       "srt",
                                                       "-metadata:s:a:0",
                                                       "language=eng",
                                                       "-metadata:s:a:1",
                                                       "language=fra",
                                                       "-metadata:s:a:1",
                                                       "title=French dub",
                                                       "-metadata:s:s:0",
                                                       "language=eng",
                                                       "-disposition:a:0",
                                                       "0",
                                                       "-disposition:a:1",
                                                       "default",
                                                       film});
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    return film;
}

// The streams of one kind, in output order, by the language they are tagged with ("-" for
// none).
std::vector<std::string> Languages(const Probe& info, const std::string& type) {
    std::vector<std::string> languages;
    // Walks stream indices from 0 until one has no codec_type, so it relies on the indices being
    // numbered without gaps. For the source film it gives {"eng", "fra"} for "audio".
    for (int i = 0; info.count("streams.stream." + std::to_string(i) + ".codec_type"); ++i) {
        const std::string stream = "streams.stream." + std::to_string(i) + ".";
        if (info.at(stream + "codec_type") == type) {
            const auto language = info.find(stream + "tags.language");
            // "-" marks a stream with no language tag, as the AVI and MPEG rows expect.
            languages.push_back(language == info.end() ? "-" : language->second);
        }
    }
    return languages;
}

// Converts the first subtitle stream to SRT on standard output and returns that text; the exit
// code is not looked at, so a file without subtitles gives an empty string.
std::string SubtitleText(const std::string& path) {
    return test::RunProcess(
               {"ffmpeg", "-v", "error", "-i", path, "-map", "0:s:0", "-f", "srt", "-"})
        .Out;
}

// Each video format keeps what its container and its players hold of a film: every sound
// track where the container holds several (the default one first), one where it holds one,
// the subtitles as text where the container shows text, and the chapters.
TEST(KeptTracks, AFilmKeepsItsTracksSubtitlesAndChaptersWhereTheContainerHoldsThem) {
    test::TempDir dir;
    const std::string film = MakeFilm(dir);
    const test::ProcessResult probed = test::RunProcess({MW_CLI, "probe", "--json", film});
    // The probe reports chapter times in microseconds: the 3000–6000 ms chapter shows as
    // 3000000–6000000.
    for (const char* listed :
         {"\"Type\":\"audio\",\"Codec\":\"aac\",\"Language\":\"fra\",\"Title\":\"French "
          "dub\",\"Default\":true",
          "\"Type\":\"subtitle\",\"Codec\":\"subrip\",\"Language\":\"eng\"",
          "\"TextSubtitle\":true", "\"Start\":3000000,\"End\":6000000,\"Title\":\"Ending\""}) {
        EXPECT_NE(probed.Out.find(listed), std::string::npos) << listed << "\n" << probed.Out;
    }
    struct Case {
        const char* Format;
        const char* Extension;
        // AudioTrack is passed as --audio-track as given. Audio lists the expected language of
        // each kept audio stream, in output order.
        std::string AudioTrack;
        std::vector<std::string> Audio;
        const char* SubtitleCodec;  // "" for none
        bool Chapters;
    };
    // Containers that hold several tracks expect the French default first. WMV expects "fre", the
    // other three-letter code for French. IPHONE keeps one track: French for "0" and English for
    // "1".
    const Case cases[] = {
        {"MP4", "mp4", "0", {"fra", "eng"}, "mov_text", true},
        {"MOV", "mov", "0", {"fra", "eng"}, "mov_text", true},
        {"AVI", "avi", "0", {"-", "-"}, "", false},
        {"MPEG", "mpg", "0", {"-", "-"}, "", false},
        {"WMV", "wmv", "0", {"fre", "eng"}, "", true},
        // The track the user asked for wins only where one track is kept.
        {"MP4", "mp4", "1", {"fra", "eng"}, "mov_text", true},
        {"FLV", "flv", "0", {"-"}, "", false},
        {"IPHONE", "mp4", "0", {"fra"}, "mov_text", true},
        {"IPHONE", "mp4", "1", {"eng"}, "mov_text", true},
        {"MP3", "mp3", "0", {"-"}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Format) + " with --audio-track " + c.AudioTrack);
        // The format and track in the folder name keep the two MP4 rows and the two IPHONE rows
        // apart, even though both write film.mp4.
        const std::string out = dir.File(std::string("out-") + c.Format + "-" + c.AudioTrack);
        const test::ProcessResult converted =
            test::RunProcess({MW_CLI, "convert", "--format", c.Format, "--audio-track",
                              c.AudioTrack, "--out", out, film});
        ASSERT_EQ(converted.ExitCode, 0) << converted.Out << converted.Err;
        const std::string written = out + "/film." + c.Extension;
        // Chapter keys appear in the probe only when -show_chapters is passed.
        const Probe info = test::FFprobe(written, {"-show_chapters"});
        EXPECT_EQ(Languages(info, "audio"), c.Audio);
        // Stream 0 is the picture, so streams 1 and 2 are the two audio tracks. The first must be
        // marked default and the second must not.
        if (c.Audio.size() > 1 &&
            (std::string(c.Extension) == "mp4" || std::string(c.Extension) == "mov")) {
            EXPECT_EQ(info.at("streams.stream.1.disposition.default"), "1");
            EXPECT_EQ(info.at("streams.stream.2.disposition.default"), "0");
        }
        // In MP4 the French track's title is expected to show up as the stream's handler_name.
        // This is checked only when French is stream 1.
        if (std::string(c.Extension) == "mp4" && c.Audio.front() == "fra") {
            EXPECT_EQ(info.at("streams.stream.1.tags.handler_name"), "French dub");
        }
        // Only whether the codec string is empty matters here; the codec name itself is not
        // compared.
        if (*c.SubtitleCodec) {
            EXPECT_EQ(Languages(info, "subtitle"), std::vector<std::string>{"eng"});
            const std::string text = SubtitleText(written);
            EXPECT_NE(text.find("Hello there"), std::string::npos) << text;
            EXPECT_NE(text.find("Second line"), std::string::npos) << text;
        } else {
            EXPECT_TRUE(Languages(info, "subtitle").empty());
        }
        if (c.Chapters) {
            // Exactly two chapters are expected, and the second, "Ending", must start at 3 s.
            EXPECT_EQ(info.count("chapters.chapter.2.start_time"), 0u);
            EXPECT_EQ(info.at("chapters.chapter.1.tags.title"), "Ending");
            EXPECT_NEAR(std::stod(info.at("chapters.chapter.1.start_time")), 3.0, 0.01);
        } else {
            // Formats without chapters must have not even a first one.
            EXPECT_EQ(info.count("chapters.chapter.0.start_time"), 0u);
        }
        EXPECT_TRUE(test::DecodesCleanly(written));
    }
}

// A join is one chapter per input, named after the input's file, each where that input
// begins.
TEST(KeptTracks, AJoinHasAChapterPerInput) {
    test::TempDir dir;
    const std::string film = MakeFilm(dir);
    // The space in the name checks that the chapter title keeps the file name as it stands.
    const std::string clip = dir.File("first clip.avi");
    const test::ProcessResult made = test::RunProcess(
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=s=320x240:d=2", "-f", "lavfi", "-i",
         "sine=d=2", "-shortest", "-c:v", "mpeg4", "-c:a", "mp2", clip});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    const std::string out = dir.File("joined");
    const test::ProcessResult joined = test::RunProcess(
        {MW_CLI, "convert", "--format", "MP4", "--join", "--out", out, clip, film});
    ASSERT_EQ(joined.ExitCode, 0) << joined.Out << joined.Err;
    // A join is written under this fixed name rather than after an input.
    const std::string written = out + "/Output_Merge.mp4";
    const Probe info = test::FFprobe(written, {"-show_chapters"});
    // Chapter titles are the input file names without their extensions.
    EXPECT_EQ(info.at("chapters.chapter.0.tags.title"), "first clip");
    EXPECT_EQ(info.at("chapters.chapter.1.tags.title"), "film");
    EXPECT_EQ(info.count("chapters.chapter.2.start_time"), 0u);
    // The film's chapter starts where the 2 s clip ends.
    EXPECT_NEAR(std::stod(info.at("chapters.chapter.1.start_time")), 2.0, 0.05);
    // The last chapter must run to the end of the joined file.
    EXPECT_NEAR(std::stod(info.at("chapters.chapter.1.end_time")),
                std::stod(info.at("format.duration")), 0.1);
    EXPECT_TRUE(test::DecodesCleanly(written));
}

}  // namespace
}  // namespace mw
