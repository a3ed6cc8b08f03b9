/*
 * Converts real fixtures the way the application does, then checks each result with ffprobe and a
 * full ffmpeg decode. Convert selects a format row in the shared settings, probes the input,
 * builds output and input options, queues one task on a fresh engine and runs it. Success comes
 * back through the terminate callback. EveryPresetRow does this for each row with a fixed frame or
 * none, on a square-pixel and a wide-pixel 16:9 input, and checks container, duration, codecs,
 * size, display shape and audio layout. The other tests cover device H.264 profiles, awkward sizes
 * on original-size rows, and whether requested bit rates reach the file.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "core/MainThread.h"
#include "core/UserSettings.h"
#include "engine/FFmpegVCL.h"
#include "engine/codecs/EncoderNames.h"
#include "formats/FormatCatalog.h"
#include "formats/OptionBuilder.h"
#include "formats/PresetCatalog.h"
#include "support/MediaFixture.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace mw {
namespace {

// What ffprobe calls the container of each extension.
const std::map<std::string, std::string> kContainers = {
    {".avi", "avi"},   {".mp4", "mp4"}, {".flv", "flv"},  {".swf", "swf"}, {".mpg", "mpeg"},
    {".rm", "rm"},     {".wmv", "asf"}, {".mov", "mov"},  {".3gp", "3gp"}, {".wav", "wav"},
    {".mp3", "mp3"},   {".wma", "asf"}, {".ogg", "ogg"},  {".aac", "aac"}, {".m4a", "m4a"},
    {".flac", "flac"}, {".mp2", "mp3"}, {".opus", "ogg"},
};

// The encoders a container uses when a preset names none, on this FFmpeg build.
const std::map<std::string, std::pair<std::string, std::string>> kDefaultCodecs = {
    {".flv", {"flv1", "mp3"}},       {".swf", {"flv1", "mp3"}}, {".rm", {"rv10", "ac3"}},
    {".3gp", {"h263", "aac"}},       {".m4a", {"h264", "aac"}}, {".mp2", {"", "mp2"}},
    {".mpg", {"mpeg1video", "mp2"}},
};

// Some containers store no duration, and ffprobe then prints N/A or nothing. -1 marks that case so
// callers skip the duration check.
double Seconds(const std::string& text) {
    return text.empty() || text == "N/A" ? -1 : std::stod(text);
}

// Turns an encoder name from the options into the codec name ffprobe reports. An unknown encoder
// yields a text no probe prints, so the comparison fails and shows the name.
std::string CodecOf(const std::string& encoder) {
    const AVCodec* codec = FindEncoderByName(encoder);
    return codec ? avcodec_get_name(codec->id) : "unknown encoder " + encoder;
}

// The rate the encoder writes for a wish: the nearest it supports.
int NearestRate(const std::string& codecName, int wanted) {
    // The name comes from ffprobe and need not be an encoder's name. The codec descriptor then
    // gives the id, and its default encoder is used.
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName.c_str());
    if (!codec) {
        codec = avcodec_find_encoder(avcodec_descriptor_get_by_name(codecName.c_str())->id);
    }
    // Without a rate list the wanted rate is expected unchanged.
    if (!codec || !codec->supported_samplerates) {
        return wanted;
    }
    // The list ends with 0. Only a strictly smaller distance replaces best, so the earlier of two
    // equally near rates wins. For example, 44100 against a list of 48000, 24000, 16000 gives
    // 48000.
    int best = codec->supported_samplerates[0];
    for (const int* rate = codec->supported_samplerates; *rate; ++rate) {
        if (std::abs(*rate - wanted) < std::abs(best - wanted)) {
            best = *rate;
        }
    }
    return best;
}

// Ok is true only when the task finished without raising an error. Output holds the built file
// name even when adding the task failed.
struct Converted {
    bool Ok = false;
    std::string Error;
    std::string Output;
    TOutputOptions Options;
};

// A 16:9 picture stored two ways: square pixels, and PAL's 720x576 with wide pixels.
struct WideInput {
    const char* Name;
    int Width;
    int Height;
    int SampleAspectNum;
    int SampleAspectDen;
};
// The square input stores no pixel shape (0:1). 720x576 with 64:45 pixels shows as 720 x 64 / 45 =
// 1024 wide over 576 high, which is 16:9.
constexpr WideInput kWideInputs[] = {{"square.mkv", 640, 360, 0, 1}, {"pal.mkv", 720, 576, 64, 45}};
constexpr double kWide = 16.0 / 9.0;

// ffprobe's "16:9" or "N/A" (no shape stored: square pixels) as a number.
double Ratio(const std::string& text, double unknown) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return unknown;
    }
    const double num = std::stod(text.substr(0, colon));
    const double den = std::stod(text.substr(colon + 1));
    // A zero part, as in 0:1, also gives the caller's unknown value.
    return num > 0 && den > 0 ? num / den : unknown;
}

// The picture size FrameSize asks for ("640*360").
std::pair<int, int> SizeOf(const std::string& text) {
    // Expects a '*' in the text; FrameSize is only parsed once it is known not to be empty.
    const std::size_t star = text.find('*');
    return {std::stoi(text.substr(0, star)), std::stoi(text.substr(star + 1))};
}

class PresetConformance : public ::testing::Test {
protected:
    void SetUp() override {
        test::LoadEngineLibraries();
        std::filesystem::create_directories(m_dir.File("out"));
        m_settings.OutputFileDir = m_dir.File("out");
    }

    // Every fixture is Matroska with MP3 audio. Video is MPEG-4 at 2 Mb/s only when asked for, and
    // sarNum 0 leaves the pixel shape unstored.
    std::string Fixture(const std::string& name, bool video, int width, int height, double seconds,
                        int sarNum = 0, int sarDen = 1) {
        test::FixturePlan fixture;
        fixture.Format = "matroska";
        fixture.VideoCodec = video ? "mpeg4" : "";
        fixture.AudioCodec = "libmp3lame";
        fixture.Width = width;
        fixture.Height = height;
        fixture.Seconds = seconds;
        fixture.VideoBitRate = 2000000;
        fixture.SampleAspectNum = sarNum;
        fixture.SampleAspectDen = sarDen;
        const std::string path = m_dir.File(name);
        test::WriteFixture(path, fixture);
        return path;
    }

    // A fresh engine per call makes the conversion its only task, at index 0. The probe builds
    // both option sets and is closed before the task is added.
    Converted Convert(const OutputFormat& format, int row, const std::string& input) {
        SelectOutputFormat(m_settings, format, row);
        Converted result;
        TFFmpegVCL engine;
        TTerminateInfo report;
        // Reports with a negative TaskIndex are ignored, so only the task's own outcome lands in
        // report.
        engine.SetOnTerminate([&](const TTerminateInfo& info) {
            if (info.TaskIndex >= 0) {
                report = info;
            }
        });
        TAVProbe& probe = engine.Probe();
        EXPECT_TRUE(probe.LoadFile(input));
        result.Options = BuildOutputOptions(probe, m_settings);
        TInputOptions in = BuildInputOptions(probe);
        probe.Close();
        result.Output = result.Options.FileName;
        // If adding or configuring the task fails, the engine's last error becomes the result,
        // nothing runs and Ok stays false.
        if (engine.AddTask(input, &in) < 0 ||
            !engine.SetOutputFile(0, result.Output, &result.Options)) {
            result.Error = engine.LastErrorMessage();
            return result;
        }
        engine.StartTask(0);
        // The report is read straight after StartTask; the callback has filled it in by then.
        result.Ok = report.Finished && !report.ErrorRaised;
        result.Error = report.ErrorMessage;
        engine.ClearTasks();
        return result;
    }

    HeadlessMainThread m_mainThread;
    test::TempDir m_dir;
    UserSettings m_settings;
};

struct PresetCase {
    const OutputFormat* Format;
    int Row;
};

// gtest uses PrintTo to show a parameter in failure messages, so a case reads as its format name
// and row.
void PrintTo(const PresetCase& preset, std::ostream* out) {
    *out << preset.Format->Name << " row " << preset.Row;
}

// The rows with a fixed frame or none; the rows that fit the picture have their own table.
std::vector<PresetCase> EveryPreset() {
    std::vector<PresetCase> cases;
    for (const OutputFormat& format : OutputFormats()) {
        for (int row = 0; row < format.Rows; ++row) {
            // Rows whose Fit says they fit the picture are left to their own table.
            if (!PresetsOf(format).Rows[static_cast<std::size_t>(row)].Fit.Fits()) {
                cases.push_back({&format, row});
            }
        }
    }
    return cases;
}

std::string PresetName(const ::testing::TestParamInfo<PresetCase>& info) {
    std::string name =
        std::string(info.param.Format->EditionKey) + "_row_" + std::to_string(info.param.Row);
    // gtest test names may only hold letters, digits and underscores, so every other character
    // becomes '_'.
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

class EveryPresetRow : public PresetConformance, public ::testing::WithParamInterface<PresetCase> {
protected:
    // The file holds what the preset asked for, in full, and decodes without an error.
    void CheckOutput(const Converted& converted, int inputWidth, int inputHeight,
                     double inputSeconds) {
        const OutputFormat& format = *GetParam().Format;
        const PresetRow& preset = PresetsOf(format).Rows[static_cast<std::size_t>(GetParam().Row)];
        auto info = test::FFprobe(converted.Output);
        const std::string extension(format.Extension);
        // format_name may list several names separated by commas, so the expected container is
        // searched for as a substring; .wmv and .wma both map to asf.
        EXPECT_NE(info["format.format_name"].find(kContainers.at(extension)), std::string::npos)
            << info["format.format_name"];
        const double seconds = Seconds(info["format.duration"]);
        if (seconds >= 0) {
            EXPECT_NEAR(seconds, inputSeconds, 0.2);
        }

        const TOutputOptions& o = converted.Options;
        std::map<std::string, std::string> streams;  // codec type -> prefix
        // Maps each codec type to its stream's key prefix. emplace keeps the first stream of a
        // type, so any later stream of that type is ignored.
        for (int i = 0; i < std::stoi(info["format.nb_streams"]); ++i) {
            const std::string prefix = "streams.stream." + std::to_string(i) + ".";
            streams.emplace(info[prefix + "codec_type"], prefix);
        }
        const auto defaults = kDefaultCodecs.find(extension);
        if (format.Class != FormatClass::Audio) {
            ASSERT_TRUE(streams.count("video"));
            const std::string v = streams["video"];
            // Expected video codec: the encoder the options name. Failing that, a disc target:
            // TargetType 1 gives MPEG-1, and any higher value gives MPEG-2. Failing that, the
            // container's default from kDefaultCodecs.
            std::string expected = o.VideoCodec.empty() ? "" : CodecOf(o.VideoCodec);
            if (expected.empty() && o.TargetType > 0) {
                expected = o.TargetType == 1 ? "mpeg1video" : "mpeg2video";
            }
            if (expected.empty() && defaults != kDefaultCodecs.end()) {
                expected = defaults->second.first;
            }
            EXPECT_EQ(info[v + "codec_name"], expected);
            // A file that cannot tell the pixels' shape gets square ones, as wide as shown.
            const std::string sar = info[v + "sample_aspect_ratio"];
            const int shownWidth = static_cast<int>(std::lround(inputHeight * kWide));
            // A fixed preset width wins. Otherwise the input's width is kept when the output
            // stores a pixel shape, or else the shown width is used. For example, the PAL input
            // written with square pixels gives lround(576 x 16 / 9) = 1024.
            const int width = preset.Width > 0      ? preset.Width
                              : Ratio(sar, 0.0) > 0 ? inputWidth
                                                    : shownWidth;
            const int height = preset.Height > 0 ? preset.Height : inputHeight;
            EXPECT_EQ(info[v + "width"], std::to_string(width));
            EXPECT_EQ(info[v + "height"], std::to_string(height));
            CheckDisplayAspect(converted, sar, width, height);
        } else {
            EXPECT_FALSE(streams.count("video"));
        }
        ASSERT_TRUE(streams.count("audio"));
        const std::string a = streams["audio"];
        std::string expected = o.AudioCodec.empty() ? "" : CodecOf(o.AudioCodec);
        if (expected.empty() && defaults != kDefaultCodecs.end()) {
            expected = defaults->second.second;
        }
        // The audio codec is only checked when the options or the defaults table name one.
        if (!expected.empty()) {
            EXPECT_EQ(info[a + "codec_name"], expected);
        }
        // Unset channels and rate are taken as 2 and 44100 Hz. The rate is then moved to the
        // nearest one the written codec supports.
        const int channels = o.AudioChannels > 0 ? o.AudioChannels : 2;
        EXPECT_EQ(info[a + "channels"], std::to_string(channels));
        const int rate = o.AudioSampleRate > 0 ? o.AudioSampleRate : 44100;
        EXPECT_EQ(info[a + "sample_rate"],
                  std::to_string(NearestRate(info[a + "codec_name"], rate)));

        // Decodes the whole file to the null muxer, printing only errors. The exit code must be 0,
        // and the error text is shown on failure.
        const test::ProcessResult decoded =
            test::RunProcess({"ffmpeg", "-v", "error", "-i", converted.Output, "-f", "null", "-"});
        EXPECT_EQ(decoded.ExitCode, 0) << decoded.Err;
    }

    // A player shows the 16:9 picture undistorted: a frame of the preset's size is shown at
    // its own shape (4:3 for disc targets) with the picture inside at 16:9; a frame of the
    // input's size is shown at 16:9.
    static void CheckDisplayAspect(const Converted& converted, const std::string& sarText,
                                   int width, int height) {
        // Here an unknown shape counts as square pixels (1.0), unlike the width choice above,
        // which passes 0.0 to tell the two cases apart.
        const double sar = Ratio(sarText, 1.0);
        const double shown = width * sar / height;
        const TOutputOptions& o = converted.Options;
        // Without FrameSize the input's size is kept, so the whole frame itself must show at 16:9.
        if (o.FrameSize.empty()) {
            EXPECT_NEAR(shown, kWide, 0.02) << "SAR " << sarText;
            return;
        }
        // Disc targets are shown at 4:3 whatever their stored size; other fixed frames at their
        // width over height.
        const double frame = o.TargetType > 0 ? 4.0 / 3.0 : static_cast<double>(width) / height;
        EXPECT_NEAR(shown, frame, 0.01) << "SAR " << sarText;
        const auto [pictureWidth, pictureHeight] = SizeOf(o.FrameSize);
        const int frameWidth = pictureWidth + o.PadLeft + o.PadRight;
        const int frameHeight = pictureHeight + o.PadTop + o.PadBottom;
        // The frame's shown shape is scaled by the picture's share of the frame's width, over its
        // share of the height. For example, a 320x180 picture padded to 320x240 and shown at 4:3
        // gives 4/3 x 320/320 x 240/180 = 16/9.
        const double picture = shown * pictureWidth / frameWidth * frameHeight / pictureHeight;
        EXPECT_NEAR(picture, kWide, 0.03)
            << o.FrameSize << " in " << frameWidth << "x" << frameHeight;
    }
};

TEST_P(EveryPresetRow, ConvertsWhatItPromises) {
    const OutputFormat& format = *GetParam().Format;
    const int row = GetParam().Row;
    constexpr double kSeconds = 0.4;
    // Audio rows get one audio-only fixture; video and device rows run on both wide inputs below.
    if (format.Class == FormatClass::Audio) {
        const Converted converted =
            Convert(format, row, Fixture("audio.mka", false, 0, 0, kSeconds));
        ASSERT_TRUE(converted.Ok) << converted.Error;
        CheckOutput(converted, 0, 0, kSeconds);
        return;
    }
    for (const WideInput& input : kWideInputs) {
        SCOPED_TRACE(input.Name);
        const std::string path = Fixture(input.Name, true, input.Width, input.Height, kSeconds,
                                         input.SampleAspectNum, input.SampleAspectDen);
        const Converted converted = Convert(format, row, path);
        ASSERT_TRUE(converted.Ok) << converted.Error;
        CheckOutput(converted, input.Width, input.Height, kSeconds);
        std::filesystem::remove(converted.Output);
    }
}

// One test per row EveryPreset returns, named by PresetName.
INSTANTIATE_TEST_SUITE_P(Presets, EveryPresetRow, ::testing::ValuesIn(EveryPreset()), PresetName);

TEST_F(PresetConformance, DevicesGetTheProfilesTheyPlay) {
    const std::string video = Fixture("video.mkv", true, 640, 360, 0.3);
    const std::map<std::string, std::string> profiles = {
        {"IPOD", "Constrained Baseline"},
        {"IPHONE", "Constrained Baseline"},
        {"APPLETV", "Constrained Baseline"},
        {"IPAD", "Constrained Baseline"},
        {"PSP", "Main"},
    };
    for (const auto& [key, profile] : profiles) {
        const OutputFormat& format = *FindOutputFormat(key);
        for (int row = 0; row < format.Rows; ++row) {
            if (PresetsOf(format).Rows[static_cast<std::size_t>(row)].Fit.Fits()) {
                continue;  // the rows for today's devices write High or HEVC
            }
            SCOPED_TRACE(key + " row " + std::to_string(row));
            const Converted converted = Convert(format, row, video);
            ASSERT_TRUE(converted.Ok) << converted.Error;
            // The profile is read from stream 0, which must be the video stream for the comparison
            // to hold.
            EXPECT_EQ(test::FFprobe(converted.Output)["streams.stream.0.profile"], profile);
        }
    }
}

// Rows that keep the input's size meet pictures no encoder was designed around.
TEST_F(PresetConformance, OriginalSizeRowsTakeAwkwardPictures) {
    // Neither 854 nor 1080 is a multiple of 16: 854 / 16 = 53.375 and 1080 / 16 = 67.5.
    for (const auto& [width, height] : {std::pair{854, 480}, std::pair{1920, 1080}}) {
        const std::string input =
            Fixture("odd" + std::to_string(width) + ".mkv", true, width, height, 0.2);
        for (const OutputFormat& format : OutputFormatsOf(FormatClass::Video)) {
            const FormatPresets& presets = PresetsOf(format);
            for (int row = 0; row < format.Rows; ++row) {
                // A fixed width means the row scales the picture itself, so only rows keeping the
                // input's width are tried.
                if (presets.Rows[static_cast<std::size_t>(row)].Width > 0) {
                    continue;
                }
                SCOPED_TRACE(std::string(format.Name) + " row " + std::to_string(row) + " at " +
                             std::to_string(width));
                const Converted converted = Convert(format, row, input);
                ASSERT_TRUE(converted.Ok) << converted.Error;
                const test::ProcessResult decoded = test::RunProcess(
                    {"ffmpeg", "-v", "error", "-i", converted.Output, "-f", "null", "-"});
                EXPECT_EQ(decoded.ExitCode, 0) << decoded.Err;
                std::filesystem::remove(converted.Output);
            }
        }
    }
}

// The bits a second of a file's first stream of a type ("v", "a"), from its packets.
double StreamRate(const std::string& path, const std::string& type) {
    // Adds up each packet's size from ffprobe's CSV, one number per line, and divides the bits by
    // the container's duration. Returns 0 when the duration is unknown or zero.
    const test::ProcessResult packets =
        test::RunProcess({"ffprobe", "-v", "error", "-select_streams", type + ":0", "-show_entries",
                          "packet=size", "-of", "csv=p=0", path});
    double bytes = 0;
    std::istringstream lines(packets.Out);
    for (std::string line; std::getline(lines, line);) {
        bytes += std::strtod(line.c_str(), nullptr);
    }
    const double seconds = Seconds(test::FFprobe(path)["format.duration"]);
    return seconds > 0 ? bytes * 8 / seconds : 0;
}

// One row of each codec: the bit rate it asks for reaches the file, within 15 %, and a row
// asking for a quality gets its encoder set to it.
TEST_F(PresetConformance, TheRatesRowsAskForReachTheFile) {
    // A picture small enough for every encoder to reach its rate without running out of
    // quantisers.
    const std::string input = Fixture("rates.mkv", true, 320, 240, 6.0);
    // wmv2 and rv20 overshoot a six-second clip by a quarter under the stock tool as well,
    // so MPEG-4 Part 2 stands for the family of native encoders.
    const std::pair<const char*, int> rows[] = {
        {"AVI", 3}, {"MPEG", 5}, {"FLV", 1},  {"MP3", 2},  {"WMA", 1},
        {"AAC", 3}, {"MP2", 0},  {"OPUS", 1}, {"MP4", 19},
    };
    for (const auto& [key, row] : rows) {
        SCOPED_TRACE(std::string(key) + " row " + std::to_string(row));
        const Converted converted = Convert(*FindOutputFormat(key), row, input);
        ASSERT_TRUE(converted.Ok) << converted.Error;
        const TOutputOptions& o = converted.Options;
        // A row with crf asks for a quality, not a rate. The option text x264 records in the
        // stream, where crf carries one decimal, must appear exactly once; grep -c -a counts it in
        // the binary file.
        const std::size_t crf = o.ExtOptions.find("crf=");
        if (crf != std::string::npos) {
            // Takes the text up to the next newline. If crf is the last option, find returns npos
            // and substr runs to the end.
            const std::string asked = o.ExtOptions.substr(crf, o.ExtOptions.find('\n', crf) - crf);
            const test::ProcessResult text =
                test::RunProcess({"grep", "-c", "-a", asked + ".0", converted.Output});
            EXPECT_EQ(text.Out, "1\n") << asked;
        } else if (o.VideoBitRate > 0) {
            // A requested 1000000 bits a second allows anything from 850000 to 1150000.
            EXPECT_NEAR(StreamRate(converted.Output, "v"), o.VideoBitRate, o.VideoBitRate * 0.15);
        }
        if (o.AudioBitRate > 0) {
            EXPECT_NEAR(StreamRate(converted.Output, "a"), o.AudioBitRate, o.AudioBitRate * 0.15);
        }
        std::filesystem::remove(converted.Output);
    }
}

}  // namespace
}  // namespace mw
