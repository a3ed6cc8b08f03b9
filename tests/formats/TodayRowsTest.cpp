/*
 * Tests that every preset row whose fit holds converts real clips the way the row promises.
 * RowsThatFit lists the (format, row) pairs, CaseName turns each into a test name, and the
 * TodayRows fixture writes small synthetic clips into a temporary folder. For each row it selects
 * the row in the user settings, probes the clip and builds options as a run does, then either
 * inspects those options or runs the engine. The checks use ffprobe and cropdetect on the output:
 * size, codecs, pixel format, frame rate and the absence of bands. A second test decides when
 * streams are copied packet for packet instead of encoded.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>

#include "core/MainThread.h"
#include "core/UserSettings.h"
#include "engine/FFmpegVCL.h"
#include "engine/codecs/EncoderNames.h"
#include "formats/FormatCatalog.h"
#include "formats/OptionBuilder.h"
#include "formats/PresetCatalog.h"
#include "formats/RowFit.h"
#include "support/MediaFixture.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace mw {
namespace {

// One test parameter: a pointer to an entry yielded by OutputFormats() and a row index below that
// format's Rows.
struct TodayCase {
    const OutputFormat* Format;
    int Row;
};

// gtest calls this to print a parameter in failure messages, giving "<Name> row 2" instead of raw
// bytes.
void PrintTo(const TodayCase& preset, std::ostream* out) {
    *out << preset.Format->Name << " row " << preset.Row;
}

// Rows whose Fit.Fits() is false get no case at all. The list is built once, when the suite is
// instantiated.
std::vector<TodayCase> RowsThatFit() {
    std::vector<TodayCase> cases;
    for (const OutputFormat& format : OutputFormats()) {
        for (int row = 0; row < format.Rows; ++row) {
            if (PresetsOf(format).Rows[static_cast<std::size_t>(row)].Fit.Fits()) {
                cases.push_back({&format, row});
            }
        }
    }
    return cases;
}

// gtest accepts only letters, digits and '_' in parameter names, so every other character becomes
// '_'. For example, key "X-1" with row 0 gives "X_1_row_0".
std::string CaseName(const ::testing::TestParamInfo<TodayCase>& info) {
    std::string name =
        std::string(info.param.Format->EditionKey) + "_row_" + std::to_string(info.param.Row);
    for (char& c : name) {
        // The cast to unsigned char keeps isalnum defined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

// Converts through the option builder and the engine, as a run does.
class TodayRows : public ::testing::Test {
protected:
    // The engine libraries must be loaded before any TFFmpegVCL is made. Outputs go to "out"
    // inside the temporary folder, so each test cleans up with it.
    void SetUp() override {
        test::LoadEngineLibraries();
        std::filesystem::create_directories(m_dir.File("out"));
        m_settings.OutputFileDir = m_dir.File("out");
    }

    std::string Clip(const std::string& name, const test::FixturePlan& fixture) {
        const std::string path = m_dir.File(name);
        test::WriteFixture(path, fixture);
        return path;
    }

    // A flat grey picture, so that any band a conversion adds shows up, and a stereo tone.
    static test::FixturePlan Plain(int width, int height, int rate = 30) {
        test::FixturePlan fixture;
        fixture.Format = "matroska";
        fixture.VideoCodec = "mpeg4";
        fixture.AudioCodec = "libmp3lame";
        fixture.VideoSource = "color=c=0x808080";
        fixture.Width = width;
        fixture.Height = height;
        fixture.FrameRateNum = rate;
        fixture.Seconds = 0.2;
        fixture.VideoBitRate = 1000000;
        return fixture;
    }

    // Makes the same selection and the same options as Convert, but stops before encoding, so
    // tests can inspect the decision alone.
    TOutputOptions Build(const OutputFormat& format, int row, const std::string& input) {
        SelectOutputFormat(m_settings, format, row);
        TFFmpegVCL engine;
        TAVProbe& probe = engine.Probe();
        EXPECT_TRUE(probe.LoadFile(input));
        return BuildOutputOptions(probe, m_settings);
    }

    // The output's name, or empty after a failure.
    std::string Convert(const OutputFormat& format, int row, const std::string& input) {
        // The terminate callback is set before the task is added. Only reports with a TaskIndex of
        // 0 or more are kept, so other reports leave the task's report untouched.
        SelectOutputFormat(m_settings, format, row);
        TFFmpegVCL engine;
        TTerminateInfo report;
        engine.SetOnTerminate([&](const TTerminateInfo& info) {
            if (info.TaskIndex >= 0) {
                report = info;
            }
        });
        TAVProbe& probe = engine.Probe();
        EXPECT_TRUE(probe.LoadFile(input));
        TOutputOptions options = BuildOutputOptions(probe, m_settings);
        TInputOptions in = BuildInputOptions(probe);
        // The options are built from the probe first; the probe is then closed before the task
        // opens the same input.
        probe.Close();
        if (engine.AddTask(input, &in) < 0 ||
            !engine.SetOutputFile(0, options.FileName, &options)) {
            ADD_FAILURE() << engine.LastErrorMessage();
            return {};
        }
        // The report is read right after this call, so the callback must already have run by the
        // time StartTask returns.
        engine.StartTask(0);
        EXPECT_TRUE(report.Finished && !report.ErrorRaised) << report.ErrorMessage;
        engine.ClearTasks();
        // A task that finished with an error still returns its name; the EXPECT above has already
        // failed the test.
        return report.Finished ? options.FileName : std::string();
    }

    // Members are built in declaration order and destroyed in reverse, so this one outlives the
    // folder and the settings.
    HeadlessMainThread m_mainThread;
    test::TempDir m_dir;
    UserSettings m_settings;
};

class EveryRowThatFits : public TodayRows, public ::testing::WithParamInterface<TodayCase> {};

// The area cropdetect finds filled with picture, as "W:H".
std::string FilledArea(const std::string& path) {
    const test::ProcessResult detected = test::RunProcess(
        {"ffmpeg", "-i", path, "-vf", "cropdetect=limit=24:round=2:reset=1", "-f", "null", "-"});
    std::smatch match;
    std::string last;
    std::string text = detected.Err;
    // Each search resumes from the previous match's suffix, so last ends as the final W:H that
    // cropdetect printed, or empty if it printed none.
    const std::regex crop("crop=([0-9]+):([0-9]+):");
    while (std::regex_search(text, match, crop)) {
        last = match[1].str() + ":" + match[2].str();
        text = match.suffix();
    }
    return last;
}

// Each row writes its codec at constant quality, fits the picture within its frame either
// way round without bands and never enlarges it, keeps the frame rate up to its limit, writes
// the bit depth it says, and decodes clean.
TEST_P(EveryRowThatFits, FitsThePictureWithoutBandsOrEnlargement) {
    const OutputFormat& format = *GetParam().Format;
    const PresetRow& row = PresetsOf(format).Rows[static_cast<std::size_t>(GetParam().Row)];
    struct Input {
        const char* Name;
        int Width, Height, Rate;
    };
    // Larger than most rows' frames, and smaller than every frame and upright.
    for (const Input& input :
         {Input{"wide1440.mkv", 2560, 1440, 60}, Input{"upright720.mkv", 720, 1280, 30}}) {
        SCOPED_TRACE(input.Name);
        const std::string output = Convert(
            format, GetParam().Row, Clip(input.Name, Plain(input.Width, input.Height, input.Rate)));
        ASSERT_FALSE(output.empty());
        // A square input counts as wide.
        const bool wide = input.Width >= input.Height;
        const double frameWidth = wide ? row.Fit.LongSide : row.Fit.ShortSide;
        const double frameHeight = wide ? row.Fit.ShortSide : row.Fit.LongSide;
        // Example: a 1920 by 1080 frame and the 2560x1440 input give min(1, 0.75, 0.75), so
        // 1920x1080. The upright 720x1280 input meets a 1080 by 1920 frame, gives min(1, 1.5, 1.5)
        // = 1, and keeps its size.
        const double scale = std::min({1.0, frameWidth / input.Width, frameHeight / input.Height});
        // Truncates, then rounds down to even: 853.3 becomes 853, then 852.
        const int width = static_cast<int>(input.Width * scale) / 2 * 2;
        const int height = static_cast<int>(input.Height * scale) / 2 * 2;
        auto info = test::FFprobe(output);
        const std::string v = "streams.stream.0.";
        ASSERT_EQ(info[v + "codec_type"], "video");
        // The row's first value names the video encoder; its codec id is turned into the name
        // ffprobe reports.
        EXPECT_EQ(info[v + "codec_name"],
                  avcodec_get_name(FindEncoderByName(std::string(row.Values[0].Value))->id));
        EXPECT_EQ(info[v + "width"], std::to_string(width));
        EXPECT_EQ(info[v + "height"], std::to_string(height));
        // A filled area equal to the full frame means no black bands were added.
        EXPECT_EQ(FilledArea(output), std::to_string(width) + ":" + std::to_string(height));
        EXPECT_EQ(info[v + "pix_fmt"], row.Fit.TenBit ? "yuv420p10le" : "yuv420p");
        // A rate above the row's limit is expected to be halved: 60 with a limit of 30 gives 30.
        const int rate = input.Rate > row.Fit.FrameRate ? input.Rate / 2 : input.Rate;
        EXPECT_EQ(info[v + "r_frame_rate"], std::to_string(rate) + "/1");
        const std::string a = "streams.stream.1.";
        EXPECT_EQ(info[a + "codec_name"],
                  avcodec_get_name(FindEncoderByName(std::string(row.Values[2].Value))->id));
        EXPECT_EQ(info[a + "channels"], "2");
        const test::ProcessResult decoded =
            test::RunProcess({"ffmpeg", "-v", "error", "-i", output, "-f", "null", "-"});
        EXPECT_EQ(decoded.ExitCode, 0) << decoded.Err;
        // Removed before the next input is converted.
        std::filesystem::remove(output);
    }
}

INSTANTIATE_TEST_SUITE_P(Today, EveryRowThatFits, ::testing::ValuesIn(RowsThatFit()), CaseName);

// Every stream as the packets hash, one line a stream.
std::string StreamHashes(const std::string& path) {
    // Hashing the copied packets of each stream makes equal text mean identical packets, whatever
    // the container's own bytes.
    return test::RunProcess({"ffmpeg", "-v", "error", "-i", path, "-map", "0", "-c", "copy", "-f",
                             "streamhash", "-hash", "md5", "-"})
        .Out;
}

// A phone clip that already suits a row is copied, packet for packet; one just outside the
// row's limits, or a user who asks for encoding, gets it encoded.
TEST_F(TodayRows, StreamsThatAlreadyFitAreCopied) {
    // 8-bit H.264 and AAC, upright 1080x1920 at 30 fps: a clip ANDROID row 0 should take as it is.
    test::FixturePlan phone;
    phone.Format = "mp4";
    phone.VideoCodec = "libx264";
    phone.AudioCodec = "aac";
    phone.Width = 1080;
    phone.Height = 1920;
    phone.FrameRateNum = 30;
    phone.PixelFormat = "yuv420p";
    phone.Seconds = 0.5;
    const std::string clip = Clip("phone.mp4", phone);
    const OutputFormat& android = *FindOutputFormat("ANDROID");
    const std::string copied = Convert(android, 0, clip);
    ASSERT_FALSE(copied.empty());
    EXPECT_EQ(StreamHashes(copied), StreamHashes(clip));
    // Checks the copy decision on the built options, apart from the finished output.
    EXPECT_TRUE(CopiesAsItIs(Build(android, 0, clip)));

    struct Case {
        const char* Why;
        const char* Format;
        int Row;
        int Width, Height, Rate;
        const char* PixelFormat;
    };
    // Each case changes one property of the phone clip past a row's limit; libx264 as the video
    // codec means the video is encoded.
    const Case outside[] = {
        {"larger than the frame", "ANDROID", 0, 2560, 1440, 30, "yuv420p"},
        {"10-bit for an 8-bit row", "ANDROID", 0, 1280, 720, 30, "yuv420p10le"},
        {"60 fps for a 30 fps row", "CONSOLE", 3, 1280, 720, 60, "yuv420p"},
    };
    for (const Case& c : outside) {
        SCOPED_TRACE(c.Why);
        // Starts from the phone clip, so only the fields listed here differ.
        test::FixturePlan near = phone;
        near.Width = c.Width;
        near.Height = c.Height;
        near.FrameRateNum = c.Rate;
        near.PixelFormat = c.PixelFormat;
        near.Seconds = 0.2;
        const TOutputOptions built =
            Build(*FindOutputFormat(c.Format), c.Row, Clip(std::string(c.Why) + ".mp4", near));
        EXPECT_EQ(built.VideoCodec, "libx264");
        EXPECT_FALSE(CopiesAsItIs(built));
    }
    // A clip stored lying down with a display matrix is copied only where the container
    // keeps the matrix: Matroska does not, so it gets the picture encoded upright.
    const std::string turned = m_dir.File("turned.mp4");
    const test::ProcessResult made =
        test::RunProcess({"ffmpeg", "-v", "error", "-i", clip, "-c", "copy", "-metadata:s:v:0",
                          "rotate=90", turned});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    EXPECT_TRUE(CopiesAsItIs(Build(android, 0, turned)));
    EXPECT_EQ(Build(*FindOutputFormat("MKV"), 0, turned).VideoCodec, "libx264");

    // Forces encoding even for the clip that was copied above.
    m_settings.AlwaysEncode = true;
    EXPECT_EQ(Build(android, 0, clip).VideoCodec, "libx264");
}

}  // namespace
}  // namespace mw
