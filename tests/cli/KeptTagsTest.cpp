/*
 * Checks that the command line's convert carries a song's tags and cover picture into each output
 * format. The test builds an MP3 and a FLAC from a generated sine tone, a 64x64 test-pattern cover
 * and six tags. It converts them through a table of sound formats and then a set of picture
 * formats. Each output is checked through ffprobe with Tags, through a hash of its picture stream
 * with PictureHash, and by its stream count, duration and a clean decode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"

namespace mw {
namespace {

// The file's tags as the stock tool reads them, named in lower case whatever the container
// calls them.
std::map<std::string, std::string> Tags(const std::string& path) {
    std::map<std::string, std::string> tags;
    // Both the container's tags and the first stream's tags land in one map, so a tag found at
    // both levels keeps whichever value is seen last.
    for (const auto& [key, value] : test::FFprobe(path)) {
        std::string name = key;
        // Names are lowered before the prefix test. For example "TRACKNUMBER" and "WM/TrackNumber"
        // come out as "tracknumber" and "wm/tracknumber", the names the test looks for. The lambda
        // takes unsigned char because std::tolower is undefined for negative char values.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const char* prefix : {"format.tags.", "streams.stream.0.tags."}) {
            if (name.starts_with(prefix)) {
                // Only the part after the prefix is kept, so "streams.stream.0.tags.artist" is
                // stored as "artist".
                tags[name.substr(std::string(prefix).size())] = value;
            }
        }
    }
    return tags;
}

// The stock tool's hash of a file's picture packets, "" when it has none.
std::string PictureHash(const std::string& path) {
    // The video stream is copied into the hash muxer without decoding, so the hash depends on the
    // stored picture bytes: a cover that was re-encoded hashes differently. Any nonzero exit, such
    // as when there is no picture stream to map, gives "".
    const test::ProcessResult hashed = test::RunProcess(
        {"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-c", "copy", "-f", "hash", "-"});
    return hashed.ExitCode == 0 ? hashed.Out : "";
}

// A song's tags go with it to every sound format, under the names that format uses, and its
// cover to those that keep one, as the very picture it was.
TEST(KeptTags, SongsKeepTheirTagsAndCoverInEveryAudioFormat) {
    test::TempDir dir;
    const std::string cover = dir.File("cover.png");
    const test::ProcessResult painted =
        test::RunProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=64x64",
                          "-frames:v", "1", cover});
    // Every file below takes this picture as its cover, so the test cannot go on without it.
    ASSERT_EQ(painted.ExitCode, 0) << painted.Err;
    const std::vector<std::string> tagged = {"title=Morning Song", "artist=The Players",
                                             "album=Days",         "track=3",
                                             "date=2024",          "genre=Folk"};
    // Writes a one-second tone into the named file, with the cover as an attached-picture stream
    // and all six tags, and returns the file's path.
    const auto make = [&](const std::string& name, const std::string& codec) {
        std::vector<std::string> args = {
            "ffmpeg", "-v",  "error",          "-y",          "-f",   "lavfi", "-i",   "sine=d=1",
            "-i",     cover, "-map",           "0",           "-map", "1",     "-c:a", codec,
            "-c:v",   "png", "-disposition:v", "attached_pic"};
        for (const std::string& tag : tagged) {
            // Each tag needs its own -metadata flag.
            args.insert(args.end(), {"-metadata", tag});
        }
        args.push_back(dir.File(name));
        const test::ProcessResult made = test::RunProcess(args);
        EXPECT_EQ(made.ExitCode, 0) << made.Err;
        return dir.File(name);
    };
    const std::string mp3 = make("song.mp3", "libmp3lame");
    const std::string flac = make("song.flac", "flac");
    const test::ProcessResult probed = test::RunProcess({MW_CLI, "probe", "--json", mp3});
    // The tool's own probe must already see the cover on the source before any conversion is
    // judged.
    EXPECT_NE(probed.Out.find("\"Cover\":true"), std::string::npos) << probed.Out;
    const std::string coverHash = PictureHash(mp3);
    // A non-empty reference keeps the cover-less rows, which expect "", from passing by matching
    // an empty hash.
    ASSERT_NE(coverHash, "");
    struct Case {
        std::string Input;
        const char* Format;
        const char* Extension;
        bool KeepsCover;
    };
    // The FLAC-to-MP3 row checks that the cover also crosses from a different container; OGG, WMA
    // and WAV are expected to drop it.
    const Case cases[] = {{mp3, "MP3", "mp3", true},   {mp3, "M4A", "m4a", true},
                          {mp3, "FLAC", "flac", true}, {mp3, "OGG", "ogg", false},
                          {mp3, "WMA", "wma", false},  {flac, "MP3", "mp3", true},
                          {mp3, "WAV", "wav", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Input + " to " + c.Format);
        const std::string out =
            dir.File(std::string("out-") + c.Format + "-" + std::to_string(c.Input == flac));
        const test::ProcessResult converted =
            test::RunProcess({MW_CLI, "convert", "--format", c.Format, "--out", out, c.Input});
        ASSERT_EQ(converted.ExitCode, 0) << converted.Err;
        // The output keeps the input's base name "song" and takes the format's extension.
        const std::string written = out + "/song." + c.Extension;
        std::map<std::string, std::string> tags = Tags(written);
        EXPECT_EQ(tags["title"], "Morning Song");
        EXPECT_EQ(tags["artist"], "The Players");
        // WAV is held only to its title and artist.
        if (std::string(c.Format) != "WAV") {
            EXPECT_EQ(tags["album"], "Days");
            EXPECT_EQ(tags["genre"], "Folk");
            // The track number sits under a different name depending on the format, so any one of
            // the three names is accepted.
            EXPECT_TRUE(tags["track"] == "3" || tags["tracknumber"] == "3" ||
                        tags["wm/tracknumber"] == "3")
                << "no track number";
        }
        // A kept cover must be byte-for-byte the source's picture.
        EXPECT_EQ(PictureHash(written), c.KeepsCover ? coverHash : "");
        auto info = test::FFprobe(written);
        EXPECT_EQ(info["streams.stream.0.codec_type"], "audio");
        // Two streams mean the audio plus the cover and nothing else.
        EXPECT_EQ(info["format.nb_streams"], c.KeepsCover ? "2" : "1");
        if (c.KeepsCover) {
            EXPECT_EQ(info["streams.stream.1.disposition.attached_pic"], "1");
        }
        // The source tone lasts one second, so 0.9 to 1.1 s passes.
        EXPECT_NEAR(std::stod(info["format.duration"]), 1.0, 0.1);
        EXPECT_TRUE(test::DecodesCleanly(written));
    }
    // A cover is no video: a picture format makes no film of it, and keeps it as a cover
    // where its container has covers (a film of the cover once had no pictures at all).
    for (const auto& [format, keepsCover] : {std::pair{"MKV", false}, std::pair{"AVI", false},
                                             std::pair{"MP4", true}, std::pair{"OPUS", false}}) {
        SCOPED_TRACE(format);
        const std::string out = dir.File(std::string("picture-") + format);
        const test::ProcessResult converted =
            test::RunProcess({MW_CLI, "convert", "--format", format, "--out", out, mp3});
        ASSERT_EQ(converted.ExitCode, 0) << converted.Err;
        // The file name is not fixed by the format here, so the first entry of the output folder
        // is taken as the written file.
        const std::string written =
            out + "/" + std::filesystem::directory_iterator(out)->path().filename().string();
        auto info = test::FFprobe(written);
        EXPECT_EQ(info["streams.stream.0.codec_type"], "audio");
        EXPECT_EQ(info["format.nb_streams"], keepsCover ? "2" : "1");
        // The hash shows that MP4 keeps the very cover picture, and that the other formats write
        // no picture stream at all.
        EXPECT_EQ(PictureHash(written), keepsCover ? coverHash : "");
        EXPECT_EQ(Tags(written)["title"], "Morning Song");
        EXPECT_TRUE(test::DecodesCleanly(written));
    }
}

}  // namespace
}  // namespace mw
