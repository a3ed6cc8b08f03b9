/*
 * Tests TAVProbe, which opens a media file, reports its streams and metadata, decodes video
 * pictures, seeks and copies the current picture into a Bitmap, together with TakeThumbnail and
 * ScaleToFit, which build on it. A probe must be loaded with LoadFile before stream queries,
 * decoding or seeking; before that, and after a failed load, queries give -1 and LastErrorMessage
 * tells why. Decoding moves through the video stream until the sticky "stream eof reached."
 * message, and Seek clears it. The fixtures are written per test into a temporary folder, and the
 * engine libraries are loaded in SetUp, which the test that unloads them relies on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "convert/Thumbnail.h"
#include "engine/EngineError.h"
#include "engine/FFmpegLoader.h"
#include "engine/probe/AVProbe.h"
#include "support/MediaFixture.h"
#include "support/TempDir.h"

namespace mw {
namespace {

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override { test::LoadEngineLibraries(); }

    // A two-second A/V clip in MP4 (its index sits at the end of the file).
    std::string AvClip(const std::string& name = "clip.mp4") {
        test::FixturePlan fixture;
        fixture.VideoCodec = "libx264";
        fixture.AudioCodec = "aac";
        const std::string path = m_dir.File(name);
        test::WriteFixture(path, fixture);
        return path;
    }

    std::string AudioClip() {
        test::FixturePlan fixture;
        fixture.AudioCodec = "libmp3lame";
        const std::string path = m_dir.File("tone.mp3");
        test::WriteFixture(path, fixture);
        return path;
    }

    test::TempDir m_dir;
    TAVProbe m_probe;
};

// Each failing case comes after a successful load, so the checks show that a failure discards the
// previous file's state.
TEST_F(ProbeTest, FilesThatCannotBeOpenedSayWhy) {
    const std::string clip = AvClip();
    const std::string bytes = test::ReadTextFile(clip);
    test::WriteTextFile(m_dir.File("empty.mp4"), "");
    test::WriteTextFile(m_dir.File("text.mp4"), "This is a text file, not a movie.\n");
    test::WriteTextFile(m_dir.File("truncated.mp4"), bytes.substr(0, bytes.size() / 2));
    std::filesystem::create_directory(m_dir.File("folder.mp4"));

    struct Case {
        std::string Name;
        std::string Format;
        std::string Message;
    };
    const Case cases[] = {
        {m_dir.File("missing.mp4"), "", m_dir.File("missing.mp4") + ": no such file or directory"},
        {m_dir.File("empty.mp4"), "", m_dir.File("empty.mp4") + ": Error while parsing header"},
        {m_dir.File("text.mp4"), "", m_dir.File("text.mp4") + ": Unknown format"},
        {m_dir.File("truncated.mp4"), "",
         m_dir.File("truncated.mp4") + ": Error while parsing header"},
        {m_dir.File("folder.mp4"), "", m_dir.File("folder.mp4") + ": Error while opening file"},
        {clip, "no-such-demuxer", "Unknown input format: no-such-demuxer"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(m_probe.LoadFile(clip));
        EXPECT_FALSE(m_probe.LoadFile(c.Name, c.Format)) << c.Name;
        EXPECT_EQ(m_probe.LastErrorMessage(), c.Message);
        EXPECT_FALSE(m_probe.Loaded());
        EXPECT_EQ(m_probe.StreamCount(), -1);
        EXPECT_EQ(m_probe.FileSize(), -1);
        EXPECT_EQ(m_probe.VideoStreamIndex(), -1);
    }
}

// Flips bits in every 97th byte from a quarter of the way in, and also keeps a copy cut to two
// thirds; both must decode to the end and still yield a thumbnail.
TEST_F(ProbeTest, DamagedDataDecodesToTheEndWithoutHarm) {
    test::FixturePlan fixture;
    fixture.Format = "matroska";
    fixture.VideoCodec = "mpeg4";
    fixture.AudioCodec = "libvorbis";
    const std::string path = m_dir.File("damaged.mkv");
    test::WriteFixture(path, fixture);
    std::string bytes = test::ReadTextFile(path);
    for (std::size_t i = bytes.size() / 4; i < bytes.size(); i += 97) {
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    }
    test::WriteTextFile(m_dir.File("cut.mkv"), bytes.substr(0, bytes.size() * 2 / 3));
    test::WriteTextFile(path, bytes);
    for (const std::string& name : {path, m_dir.File("cut.mkv")}) {
        ASSERT_TRUE(m_probe.LoadFile(name)) << m_probe.LastErrorMessage();
        int pictures = 0;
        // The 1000 cap keeps a decoder that never reaches the end from looping forever.
        while (m_probe.DecodeNextFrame(-1) && pictures < 1000) {
            ++pictures;
        }
        EXPECT_GT(pictures, 0);
        EXPECT_LT(pictures, 1000);
        EXPECT_EQ(m_probe.LastErrorMessage(), "stream eof reached.");
        Bitmap picture;
        EXPECT_TRUE(TakeThumbnail(m_probe, picture));
    }
}

TEST_F(ProbeTest, QueriesWithNothingLoaded) {
    TFileStreamInfo file;
    EXPECT_FALSE(m_probe.GetFileStreamInfo(file));
    EXPECT_EQ(m_probe.LastErrorMessage(), "file not loaded.");
    // A failed query leaves its record at the -1 defaults.
    EXPECT_EQ(file.Duration, -1);
    EXPECT_EQ(file.BitRate, -1);
    EXPECT_EQ(file.Year, -1);
    EXPECT_EQ(m_probe.FileName(), "");
    EXPECT_FALSE(m_probe.Seek(0, 0));
    EXPECT_FALSE(m_probe.DecodeNextFrame(-1));
    EXPECT_EQ(m_probe.LastErrorMessage(), "file not loaded.");
    Bitmap picture;
    EXPECT_FALSE(m_probe.CopyToBitmap(picture));
    EXPECT_EQ(m_probe.LastErrorMessage(), "picture not ready, please decode first");
}

TEST_F(ProbeTest, StreamSelectionMessages) {
    const std::string clip = AvClip();
    ASSERT_TRUE(m_probe.LoadFile(clip));
    ASSERT_EQ(m_probe.StreamCount(), 2);
    ASSERT_EQ(m_probe.VideoStreamIndex(), 0);
    ASSERT_EQ(m_probe.AudioStreamIndex(), 1);
    TVideoStreamInfo video;
    TAudioStreamInfo audio;
    struct Case {
        std::function<bool()> Call;
        bool Result;
        const char* Message;
    };
    // Index -1 selects the probe's own video or audio stream; any other index must exist and be of
    // the asked kind.
    const Case cases[] = {
        {[&] { return m_probe.GetVideoStreamInfo(2, video); }, false,
         "stream index #2 is invalid."},
        {[&] { return m_probe.GetAudioStreamInfo(1, audio); }, true, nullptr},
        {[&] { return m_probe.GetVideoStreamInfo(1, video); }, false,
         "stream #1 is not video stream."},
        {[&] { return m_probe.GetAudioStreamInfo(0, audio); }, false,
         "stream #0 is not audio stream."},
        {[&] { return m_probe.DecodeNextFrame(1); }, false, "stream #1 is not video stream."},
        {[&] { return m_probe.DecodeNextFrame(5); }, false, "stream index #5 is invalid."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Call(), c.Result);
        if (c.Message) {
            EXPECT_EQ(m_probe.LastErrorMessage(), c.Message);
        }
    }
    EXPECT_EQ(video.Width, -1);  // a failed query leaves the defaults
    EXPECT_EQ(video.DisplayAspectRatio, -1.0f);

    // Loading a new file replaces the old one; the MP3 has no video, so the default video stream
    // is -1.
    ASSERT_TRUE(m_probe.LoadFile(AudioClip()));
    EXPECT_EQ(m_probe.VideoStreamIndex(), -1);
    EXPECT_FALSE(m_probe.GetVideoStreamInfo(video));
    EXPECT_EQ(m_probe.LastErrorMessage(), "no video stream.");
    EXPECT_EQ(video.Height, -1);
    EXPECT_EQ(video.CodecName, "");
    EXPECT_FALSE(m_probe.DecodeNextFrame(-1));
    EXPECT_EQ(m_probe.LastErrorMessage(), "no video stream.");
    ASSERT_TRUE(m_probe.GetAudioStreamInfo(-1, audio));
    EXPECT_EQ(audio.CodecName, "mp3float(MP3 (MPEG audio layer 3))");
    EXPECT_EQ(audio.BitRate, 128000);
}

TEST_F(ProbeTest, DecodingToTheEndAndSeekingBack) {
    test::FixturePlan fixture;
    fixture.Format = "avi";
    fixture.VideoCodec = "mpeg4";
    fixture.Seconds = 1.0;
    const std::string path = m_dir.File("short.avi");
    test::WriteFixture(path, fixture);
    ASSERT_TRUE(m_probe.LoadFile(path));
    int pictures = 0;
    while (m_probe.DecodeNextFrame(-1)) {
        ++pictures;
    }
    // One second at 25 pictures per second gives 25 pictures.
    EXPECT_EQ(pictures, 25);
    EXPECT_EQ(m_probe.LastErrorMessage(), "stream eof reached.");
    // The end stays reached: further decodes fail with the same message until a Seek.
    EXPECT_FALSE(m_probe.DecodeNextFrame(-1));
    EXPECT_EQ(m_probe.LastErrorMessage(), "stream eof reached.");

    // Seeking clears the end; a negative position counts as 0.
    EXPECT_TRUE(m_probe.Seek(0, -5));
    ASSERT_TRUE(m_probe.DecodeNextFrame(-1));
    EXPECT_EQ(m_probe.PictureTime(), 0);
    // Positions are in microseconds. A group of 12 pictures at 25 per second puts key pictures
    // 0.48 s apart, so a backward seek to 0.5 s lands on 480000.
    EXPECT_TRUE(m_probe.Seek(AVSEEK_FLAG_BACKWARD, 500000));
    ASSERT_TRUE(m_probe.DecodeNextFrame(-1));
    EXPECT_EQ(m_probe.PictureTime(), 480000);  // the key picture before 0.5 s (GOP of 12)
}

TEST_F(ProbeTest, StillImageHasOnePicture) {
    test::FixturePlan fixture;
    fixture.Format = "image2";
    fixture.VideoCodec = "png";
    fixture.PixelFormat = "rgb24";
    fixture.Seconds = 0.04;
    // update=1 makes the image muxer write a single file, so the fixture is one PNG.
    fixture.MuxerOptions["update"] = "1";
    const std::string path = m_dir.File("still.png");
    test::WriteFixture(path, fixture);
    ASSERT_TRUE(m_probe.LoadFile(path));
    EXPECT_FALSE(m_probe.Seek(0, 0));
    EXPECT_EQ(m_probe.LastErrorMessage(), "\"image2\" format cannot to be seeked.");
    // Unlike a clip, the still image decodes again on each call.
    EXPECT_TRUE(m_probe.DecodeNextFrame(-1));
    EXPECT_TRUE(m_probe.DecodeNextFrame(-1));
    EXPECT_TRUE(m_probe.DecodeNextFrame(-1));
    Bitmap picture;
    EXPECT_TRUE(m_probe.CopyToBitmap(picture));
    EXPECT_EQ(picture.Width, 320);
}

TEST_F(ProbeTest, UnknownDurationAndThumbnailAtTheStart) {
    test::FixturePlan fixture;
    fixture.Format = "h264";
    fixture.VideoCodec = "libx264";
    const std::string path = m_dir.File("raw.h264");
    test::WriteFixture(path, fixture);
    ASSERT_TRUE(m_probe.LoadFile(path));
    TFileStreamInfo file;
    ASSERT_TRUE(m_probe.GetFileStreamInfo(file));
    // A raw H.264 stream gives no duration, so it stays -1 and the thumbnail comes from the start.
    EXPECT_EQ(file.Duration, -1);
    Bitmap picture;
    ASSERT_TRUE(TakeThumbnail(m_probe, picture));
    EXPECT_EQ(picture.Width, 320);
    EXPECT_EQ(picture.Height, 240);
}

TEST_F(ProbeTest, NamesWithAnyLettersOpenAsGiven) {
    const std::string path = AvClip("Ünïcödé 日本語 clip.mp4");
    ASSERT_TRUE(m_probe.LoadFile(path)) << m_probe.LastErrorMessage();
    EXPECT_EQ(m_probe.FileName(), path);
    // The unicode:utf8: prefix is accepted too, and FileName returns the name exactly as given.
    const std::string protocolName = "unicode:utf8:" + path;
    ASSERT_TRUE(m_probe.LoadFile(protocolName)) << m_probe.LastErrorMessage();
    EXPECT_EQ(m_probe.FileName(), protocolName);
    EXPECT_GT(m_probe.FileSize(), 0);
    // A name whose start looks like a protocol is still a local file.
    std::filesystem::copy_file(path, m_dir.File("take:1.mp4"));
    // The relative name needs the fixture folder as working directory, which is restored before
    // the check so later tests run where they began.
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
    const bool loaded = m_probe.LoadFile("take:1.mp4");
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(loaded) << m_probe.LastErrorMessage();
}

TEST_F(ProbeTest, MetadataOfTheFileRecord) {
    test::FixturePlan fixture;
    fixture.Format = "mp4";
    fixture.AudioCodec = "aac";
    fixture.Metadata = {{"title", "Morning Tone"},
                        {"artist", "Test Band"},
                        {"album", "Fixtures"},
                        {"genre", "Test"},
                        {"date", "2009-05-01"},
                        {"track", "3/12"},
                        {"comment", "generated"},
                        {"copyright", "nobody"},
                        {"creation_time", "2010-01-02T03:04:05.000000Z"}};
    const std::string path = m_dir.File("tagged.m4a");
    test::WriteFixture(path, fixture);
    ASSERT_TRUE(m_probe.LoadFile(path));
    TFileStreamInfo file;
    ASSERT_TRUE(m_probe.GetFileStreamInfo(file));
    EXPECT_EQ(file.Title, "Morning Tone");
    EXPECT_EQ(file.Author, "Test Band");
    EXPECT_EQ(file.Album, "Fixtures");
    EXPECT_EQ(file.Genre, "Test");
    EXPECT_EQ(file.Comment, "generated");
    EXPECT_EQ(file.Copyright, "nobody");
    // The year comes from the date tag and the track from the number before the slash.
    EXPECT_EQ(file.Year, 2009);
    EXPECT_EQ(file.Track, 3);
    // Timestamp is creation_time in seconds since the Unix epoch.
    EXPECT_EQ(file.Timestamp, 1262401445LL);
}

TEST_F(ProbeTest, ThumbnailOfAnHourLongFileSeeksToTheMiddle) {
    test::FixturePlan fixture;
    fixture.Format = "mp4";
    fixture.VideoCodec = "mpeg4";
    fixture.Width = 64;
    fixture.Height = 48;
    // One picture a second with a key picture every 10, so an hour has key pictures every 10 s and
    // the middle sits at 1800 s.
    fixture.FrameRateNum = 1;
    fixture.GopSize = 10;
    fixture.VideoBitRate = 20000;
    fixture.Seconds = 3600;
    const std::string path = m_dir.File("hour.mp4");
    test::WriteFixture(path, fixture);
    ASSERT_TRUE(m_probe.LoadFile(path));
    Bitmap picture;
    ASSERT_TRUE(TakeThumbnail(m_probe, picture));
    // The first picture decoded is the key picture before the middle: nothing before it
    // was decoded.
    EXPECT_GE(m_probe.PictureTime(), 1790LL * 1000000);
    EXPECT_LE(m_probe.PictureTime(), 1800LL * 1000000);
}

// A transport stream's seek lands anywhere in a picture group, and the packets up to the
// next key picture are skipped: the thumbnail is still that key picture from the middle.
TEST_F(ProbeTest, ThumbnailOfATransportStreamIsAKeyPicture) {
    test::FixturePlan fixture;
    fixture.Format = "mpegts";
    fixture.VideoCodec = "mpeg2video";
    fixture.AudioCodec = "mp2";
    fixture.GopSize = 50;
    fixture.Seconds = 10;
    const std::string path = m_dir.File("clip.ts");
    test::WriteFixture(path, fixture);
    ASSERT_TRUE(m_probe.LoadFile(path));
    Bitmap picture;
    ASSERT_TRUE(TakeThumbnail(m_probe, picture));
    EXPECT_EQ(picture.Width, 320);
    // Key pictures every two seconds; the middle is at five.
    const std::int64_t time = m_probe.PictureTime();
    // A key picture either side of the middle is accepted.
    EXPECT_TRUE(time == 4'000'000 || time == 6'000'000) << time;
}

TEST_F(ProbeTest, AttachedContextIsReadOnly) {
    TAVProbe owner;
    ASSERT_TRUE(owner.LoadFile(AvClip()));
    // The probe borrows the owner's open file instead of loading one.
    m_probe.AttachContext(owner.Context());
    EXPECT_EQ(m_probe.StreamCount(), 2);
    EXPECT_EQ(m_probe.AudioStreamIndex(), 1);
    TVideoStreamInfo video;
    EXPECT_TRUE(m_probe.GetVideoStreamInfo(video));
    try {
        m_probe.Seek(0, 0);
        FAIL() << "no error";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "file cannot be seeked, handle is readonly.");
    }
    // Decoding an attached context is refused with an EngineError, like seeking.
    EXPECT_THROW(m_probe.DecodeNextFrame(-1), EngineError);
    m_probe.Close();
    EXPECT_TRUE(owner.Loaded());  // closing an attached probe leaves the file open
    EXPECT_TRUE(owner.DecodeNextFrame(-1));
}

TEST_F(ProbeTest, LibrariesMustBeLoaded) {
    // Unloading the shared loader makes every later LoadFile raise until the libraries are loaded
    // again.
    TFFmpegLoader::Instance().Unload();
    try {
        m_probe.LoadFile("anything.mp4");
        FAIL() << "no error";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "LibAVCodec not loaded.");
    }
    // After reloading, a missing file is an ordinary failure returned as false.
    ASSERT_TRUE(LoadLibraries(""));
    EXPECT_FALSE(m_probe.LoadFile(m_dir.File("anything.mp4")));
}

TEST_F(ProbeTest, BitmapRowsArePaddedAndBlueGreenRed) {
    test::FixturePlan fixture;
    fixture.Format = "avi";
    fixture.VideoCodec = "ffv1";
    fixture.VideoSource = "color=c=red";
    fixture.PixelFormat = "yuv444p";
    fixture.Width = 33;
    fixture.Height = 25;
    fixture.Seconds = 0.2;
    const std::string path = m_dir.File("red.avi");
    test::WriteFixture(path, fixture);
    ASSERT_TRUE(m_probe.LoadFile(path));
    ASSERT_TRUE(m_probe.DecodeNextFrame(-1));
    Bitmap picture;
    ASSERT_TRUE(m_probe.CopyToBitmap(picture));
    EXPECT_EQ(picture.Width, 33);
    EXPECT_EQ(picture.Height, 25);
    // Rows are padded to 4 bytes: 33 pixels take 99 bytes, rounded up to 100, and 25 rows give
    // 2500.
    EXPECT_EQ(picture.Stride(), 100);
    EXPECT_EQ(picture.Pixels.size(), 2500u);
    // The last pixel of the last row, which the padding must not disturb.
    const std::uint8_t* pixel = picture.Row(24) + 3 * 32;
    EXPECT_LT(pixel[0], 10);   // blue
    EXPECT_LT(pixel[1], 10);   // green
    EXPECT_GT(pixel[2], 240);  // red
}

// A file may claim a frame of hundreds of megapixels; its bitmap stays the size of a 4K one.
TEST_F(ProbeTest, HugePicturesAreScaledDownKeepingTheirShape) {
    test::FixturePlan fixture;
    fixture.Format = "avi";
    fixture.VideoCodec = "ffv1";
    fixture.VideoSource = "color=c=red";
    fixture.Width = 9000;
    fixture.Height = 30;
    fixture.Seconds = 0.04;
    const std::string path = m_dir.File("wide.avi");
    test::WriteFixture(path, fixture);
    ASSERT_TRUE(m_probe.LoadFile(path));
    ASSERT_TRUE(m_probe.DecodeNextFrame(-1));
    Bitmap picture;
    ASSERT_TRUE(m_probe.CopyToBitmap(picture));
    // 9000x30 is cut to a third on both sides, keeping its 300:1 shape.
    EXPECT_EQ(picture.Width, 3000);
    EXPECT_EQ(picture.Height, 10);
}

// The scaler writes whole blocks of pixels: a row of 1080 pixels once ran past the bitmap's
// end and broke the heap when the thumbnail of a phone clip was freed.
TEST_F(ProbeTest, PhonePicturesBecomeWholeBitmaps) {
    test::FixturePlan fixture;
    fixture.Format = "mp4";
    fixture.VideoCodec = "libx264";
    fixture.PixelFormat = "yuv420p";
    fixture.Width = 1080;
    fixture.Height = 1920;
    fixture.Seconds = 0.2;
    const std::string path = m_dir.File("phone.mp4");
    test::WriteFixture(path, fixture);
    ASSERT_TRUE(m_probe.LoadFile(path));
    // Repeated thumbnails on one probe must each give a whole bitmap of the full width.
    for (int picture = 0; picture < 3; ++picture) {
        Bitmap thumbnail;
        ASSERT_TRUE(TakeThumbnail(m_probe, thumbnail));
        EXPECT_EQ(thumbnail.Width, 1080);
        // Fitting 1080x1920 into 101x101 keeps the height at 101; the width is 1080 × 101 / 1920,
        // about 56.8, taken as 56.
        EXPECT_EQ(ScaleToFit(thumbnail, 101, 101).Width, 56);
    }
}

}  // namespace
}  // namespace mw
