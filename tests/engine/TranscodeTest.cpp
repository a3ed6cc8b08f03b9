/*
 * Tests the conversion engine end to end. Each test writes small media clips into its own
 * temporary directory and runs one TCustomFFmpeg task through the Transcode helper. It then checks
 * the result with ffprobe, the stock ffmpeg tool, or both. Transcode applies the input, output and
 * new-stream records in the order the engine component uses: inputs are opened before the output
 * is created, and new streams are configured after it. It collects every progress report and turns
 * failed calls and EngineError into an error text. Clip and Output place every file under the
 * fixture's TempDir, so names only need to be unique within one test.
 */
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "engine/EngineError.h"
#include "engine/options/RecordApplication.h"
#include "engine/task/CustomFFmpeg.h"
#include "support/MediaFixture.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace mw {
namespace {

// Everything a test checks about one run. Ok is set only once Run returned without throwing, and
// Finished is read from the task afterwards. Error holds the text of whatever failed. Reports
// holds every progress report in arrival order. TotalDuration stays -1 when the run ended before
// the output was created.
struct RunResult {
    bool Ok = false;
    bool Finished = false;
    std::string Error;
    std::vector<TProgressInfo> Reports;
    std::int64_t TotalDuration = -1;
};

// One task configured through the records, as the engine component does it.
RunResult Transcode(
    const std::vector<std::string>& inputs, const TOutputOptions& output,
    const std::function<void(TCustomFFmpeg&, const TProgressInfo&)>& onProgress = nullptr,
    bool stageThreads = true) {
    RunResult result;
    TCustomFFmpeg task;
    task.Reset();
    // stageThreads chooses between separate threads per stage and the single-thread loop;
    // StageThreadsWriteWhatTheSingleThreadLoopWrites runs every job both ways and compares the
    // two.
    task.SetStageThreads(stageThreads);
    task.SetProgressInterval(100000);
    // The callback captures result and task by reference, and both outlive Run. The caller's
    // onProgress receives the task so it can call RequestStop mid-run, as LimitsAndStopsEndTheLoop
    // does.
    task.SetOnProgress([&](const TProgressInfo& info) {
        result.Reports.push_back(info);
        if (onProgress) {
            onProgress(task, info);
        }
    });
    try {
        // Each input gets a default TInputOptions record applied just before it is opened. A
        // failed open returns at once with the task's error text, leaving Ok and Finished false
        // and TotalDuration at -1.
        for (const std::string& input : inputs) {
            TInputOptions options;
            ApplyInputRecord(task, options);
            if (!task.OpenInput(input)) {
                result.Error = task.ErrorText();
                return result;
            }
        }
        // The output record is applied before CreateOutput, and the new-stream record only after
        // it. Join is handed to CreateOutput, and the join tests expect the inputs to follow one
        // another in a single output.
        ApplyOutputRecord(task, output);
        // CreateOutput signals failure with a negative value rather than false, unlike OpenInput.
        if (task.CreateOutput(output.FileName, output.Join) < 0) {
            result.Error = task.ErrorText();
            return result;
        }
        ApplyNewStreamRecord(task, output);
        // TotalDuration is read after the output exists and before Run. It is in microseconds:
        // LimitsAndStopsEndTheLoop expects 10'000'000 for a ten-second limit, and the join test
        // divides it by 1e6 to compare with summed input seconds.
        result.TotalDuration = task.TotalDuration();
        task.Run();
        result.Ok = true;
    } catch (const EngineError& error) {
        result.Error = error.what();
    }
    result.Finished = task.Finished();
    task.Cleanup();
    return result;
}

// Parses an ffprobe time in seconds and maps an empty or N/A field to -1, so callers can tell a
// missing duration from zero. For example, "2.000000" gives 2.0 and "N/A" gives -1.
double Seconds(const std::string& text) {
    return text.empty() || text == "N/A" ? -1 : std::stod(text);
}

// Every test gets a fresh temporary directory through m_dir, and SetUp loads the engine libraries
// before any test body runs.
class TranscodeTest : public ::testing::Test {
protected:
    void SetUp() override { test::LoadEngineLibraries(); }

    // Writes a generated clip with the given container, codecs, picture size, frame rate and
    // length under the test directory, and returns its path. The defaults give a 320x240, 25 fps
    // MP4 with libx264 video and AAC sound.
    std::string Clip(const std::string& name, double seconds, int width = 320, int height = 240,
                     const std::string& format = "mp4", const std::string& video = "libx264",
                     const std::string& audio = "aac", int rate = 25) {
        test::FixturePlan fixture;
        fixture.Format = format;
        fixture.VideoCodec = video;
        fixture.AudioCodec = audio;
        fixture.Width = width;
        fixture.Height = height;
        fixture.FrameRateNum = rate;
        fixture.Seconds = seconds;
        const std::string path = m_dir.File(name);
        test::WriteFixture(path, fixture);
        return path;
    }

    // Returns output options naming a file in the test directory, with every other field at its
    // default. The mp3 and wmv runs below show the engine picking codecs from the extension when
    // none is set.
    TOutputOptions Output(const std::string& name) {
        TOutputOptions options;
        options.FileName = m_dir.File(name);
        return options;
    }

    test::TempDir m_dir;
};

TEST_F(TranscodeTest, ConversionsChooseCodecsSizesAndRates) {
    // A 640x360 source, so every conversion below changes the picture size.
    const std::string input = Clip("in.mp4", 2, 640, 360);

    TOutputOptions avi = Output("out.avi");
    avi.VideoCodec = "mpeg4";
    avi.VideoTag = "XVID";
    avi.AudioCodec = "libmp3lame";
    // Frame sizes are written with '*'. Here 180 rows of picture plus 30 rows of padding above and
    // below give the 240 height checked below: 180 + 30 + 30 = 240.
    avi.FrameSize = "320*180";
    avi.PadTop = 30;
    avi.PadBottom = 30;
    RunResult result = Transcode({input}, avi);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_TRUE(result.Finished);
    auto info = test::FFprobe(avi.FileName);
    EXPECT_EQ(info["streams.stream.0.codec_name"], "mpeg4");
    EXPECT_EQ(info["streams.stream.0.codec_tag_string"], "XVID");
    EXPECT_EQ(info["streams.stream.0.width"], "320");
    EXPECT_EQ(info["streams.stream.0.height"], "240");
    EXPECT_EQ(info["streams.stream.1.codec_name"], "mp3");

    // Only the extension is set here. The probe expects a single mp3 stream, so the video is
    // dropped for this container.
    TOutputOptions mp3 = Output("out.mp3");
    ASSERT_TRUE(Transcode({input}, mp3).Ok);
    info = test::FFprobe(mp3.FileName);
    EXPECT_EQ(info["format.nb_streams"], "1");
    EXPECT_EQ(info["streams.stream.0.codec_name"], "mp3");

    // Codecs are again left to the extension. The wmv output must hold msmpeg4v3 video at the
    // requested 352 width and 15/1 rate, with wmav2 sound.
    TOutputOptions wmv = Output("out.wmv");
    wmv.FrameSize = "352*288";
    wmv.FrameRate = "15";
    ASSERT_TRUE(Transcode({input}, wmv).Ok);
    info = test::FFprobe(wmv.FileName);
    EXPECT_EQ(info["streams.stream.0.codec_name"], "msmpeg4v3");
    EXPECT_EQ(info["streams.stream.0.width"], "352");
    EXPECT_EQ(info["streams.stream.0.r_frame_rate"], "15/1");
    EXPECT_EQ(info["streams.stream.1.codec_name"], "wmav2");

    // The target settings alone decide codecs, size and rates here. The probe expects mpeg2video
    // at 720x576 and 25/1, with ac3 sound at 48000 Hz.
    TOutputOptions dvd = Output("out.mpg");
    dvd.TargetType = 3;
    dvd.TargetNorm = 1;
    ASSERT_TRUE(Transcode({input}, dvd).Ok);
    info = test::FFprobe(dvd.FileName);
    bool sawVideo = false;
    bool sawAudio = false;
    // The first three stream indexes are searched by codec name instead of assuming fixed
    // positions, and both flags must end true.
    for (int i = 0; i < 3; ++i) {
        const std::string s = "streams.stream." + std::to_string(i) + ".";
        if (info[s + "codec_name"] == "mpeg2video") {
            sawVideo = true;
            EXPECT_EQ(info[s + "width"], "720");
            EXPECT_EQ(info[s + "height"], "576");
            EXPECT_EQ(info[s + "r_frame_rate"], "25/1");
        }
        if (info[s + "codec_name"] == "ac3") {
            sawAudio = true;
            EXPECT_EQ(info[s + "sample_rate"], "48000");
        }
    }
    EXPECT_TRUE(sawVideo);
    EXPECT_TRUE(sawAudio);
}

// Stream copy keeps every packet of both streams, as the stock tool's copy does; pictures
// reordered by B-pictures decode before the file's start and must still be copied.
TEST_F(TranscodeTest, StreamCopyKeepsEveryPacket) {
    // Two copies: Matroska with Vorbis into MP4 with no B-pictures, and MP4 with two B-pictures
    // into Matroska, so the second case holds reordered pictures.
    struct Case {
        const char* Input;
        const char* Format;
        const char* Audio;
        int BFrames;
        const char* Output;
    };
    for (const Case& c : {Case{"in.mkv", "matroska", "libvorbis", 0, "copy.mp4"},
                          Case{"bframes.mp4", "mp4", "aac", 2, "bframes.mkv"}}) {
        SCOPED_TRACE(c.Input);
        test::FixturePlan fixture;
        fixture.Format = c.Format;
        fixture.VideoCodec = "libx264";
        fixture.AudioCodec = c.Audio;
        fixture.Seconds = 3;
        // GopSize and the bf option go to the fixture's video encoder; bf is 0 or 2 per case.
        fixture.GopSize = 25;
        fixture.VideoOptions = {{"bf", std::to_string(c.BFrames)}};
        const std::string input = m_dir.File(c.Input);
        test::WriteFixture(input, fixture);
        TOutputOptions copy = Output(c.Output);
        copy.VideoCodec = "copy";
        copy.AudioCodec = "copy";
        const RunResult result = Transcode({input}, copy);
        ASSERT_TRUE(result.Ok) << result.Error;

        // The stock tool's copy into the same container is the reference. Per stream, our packet
        // count must equal both the reference's and the input's, and the codec names must survive
        // the copy.
        const std::string reference = m_dir.File(std::string("reference-") + c.Output);
        const test::ProcessResult stock =
            test::RunProcess({"ffmpeg", "-v", "error", "-i", input, "-c", "copy", reference});
        ASSERT_EQ(stock.ExitCode, 0) << stock.Err;
        auto theirs = test::FFprobe(reference, {"-count_packets"});
        auto ours = test::FFprobe(copy.FileName, {"-count_packets"});
        auto original = test::FFprobe(input, {"-count_packets"});
        for (const char* stream : {"streams.stream.0.", "streams.stream.1."}) {
            const std::string packets = std::string(stream) + "nb_read_packets";
            EXPECT_EQ(ours[packets], theirs[packets]) << stream;
            EXPECT_EQ(ours[packets], original[packets]) << stream;
            EXPECT_EQ(ours[std::string(stream) + "codec_name"],
                      original[std::string(stream) + "codec_name"]);
        }
        EXPECT_NEAR(Seconds(ours["format.duration"]), Seconds(original["format.duration"]), 0.1);
        // A decode to the null muxer at error level must exit 0 and print nothing, so a corrupt or
        // missing reference picture fails the case.
        const test::ProcessResult decoded =
            test::RunProcess({"ffmpeg", "-v", "error", "-i", copy.FileName, "-f", "null", "-"});
        EXPECT_EQ(decoded.ExitCode, 0);
        EXPECT_EQ(decoded.Err, "");
    }
}

// Demuxing, decoding, filtering, encoding and muxing on threads of their own write the
// packets the single-thread loop writes, byte for byte and in its order, and end with the
// same final report. x264 runs threads of its own inside: its output is compared by what a
// viewer sees (length, pictures, quality).
TEST_F(TranscodeTest, StageThreadsWriteWhatTheSingleThreadLoopWrites) {
    const std::string clip = Clip("clip.mp4", 3, 320, 240, "mp4", "libx264", "aac");
    const std::string second = Clip("second.avi", 2, 320, 240, "avi", "mpeg4", "libmp3lame", 30);
    const std::string tone = Clip("tone.wav", 3, 0, 0, "wav", "", "pcm_s16le");
    // Each job runs twice, once single-threaded and once with stage threads. Streams is the count
    // the output must hold. Exact chooses byte comparison over PSNR. An empty codec disables that
    // kind of stream, and FrameSize is empty for no scaling.
    struct Job {
        const char* Name;
        std::vector<std::string> Inputs;
        const char* Extension;
        const char* VideoCodec;
        const char* AudioCodec;
        bool Join;
        int Streams;
        bool Exact;
        const char* FrameSize;
    };
    const Job jobs[] = {
        {"audio only", {tone}, "mp3", "", "libmp3lame", false, 1, true, ""},
        {"lossless audio", {tone}, "flac", "", "flac", false, 1, true, ""},
        {"audio from a video", {clip}, "mp3", "", "libmp3lame", false, 1, true, ""},
        {"video only", {clip}, "avi", "mpeg4", "", false, 1, true, ""},
        {"both", {clip}, "avi", "mpeg4", "libmp3lame", false, 2, true, ""},
        {"both, WMV", {clip}, "wmv", "wmv2", "wmav2", false, 2, true, ""},
        // Pictures at a quarter of their size give the decoder more frame threads.
        {"both, WMV, smaller", {clip}, "wmv", "wmv2", "wmav2", false, 2, true, "160*120"},
        {"both, AAC", {clip}, "mp4", "mpeg4", "aac", false, 2, true, ""},
        {"join", {clip, second}, "avi", "mpeg4", "libmp3lame", true, 2, true, ""},
        {"stream copy", {clip}, "mkv", "copy", "copy", false, 2, true, ""},
        {"copy beside encoding", {clip}, "mkv", "copy", "libmp3lame", false, 2, true, ""},
        {"x264", {clip}, "mp4", "libx264", "aac", false, 2, false, ""},
    };
    // Per-stream MD5 of the packets, copied through the streamhash muxer. Equal text means equal
    // packet bytes in every stream.
    auto hashes = [](const std::string& file) {
        const test::ProcessResult hashed =
            test::RunProcess({"ffmpeg", "-v", "error", "-i", file, "-map", "0", "-c", "copy", "-f",
                              "streamhash", "-hash", "md5", "-"});
        EXPECT_EQ(hashed.ExitCode, 0) << hashed.Err;
        return hashed.Out;
    };
    // The packets in the file's order: which stream, times and size.
    auto packetOrder = [](const std::string& file) {
        // One CSV line per packet, so equal text means the same interleaving, time stamps and
        // sizes.
        const test::ProcessResult listed =
            test::RunProcess({"ffprobe", "-v", "error", "-show_entries",
                              "packet=stream_index,pts,dts,size", "-of", "csv=p=0", file});
        EXPECT_EQ(listed.ExitCode, 0) << listed.Err;
        return listed.Out;
    };
    // The average PSNR of the pictures against the source's, in dB.
    auto psnr = [&clip](const std::string& file) {
        const test::ProcessResult measured = test::RunProcess(
            {"ffmpeg", "-v", "info", "-i", file, "-i", clip, "-lavfi", "psnr", "-f", "null", "-"});
        // Reads the number after the first "average:" in ffmpeg's log; 8 skips that word. A
        // missing match returns 0, which also fails the check of more than 30 dB.
        const std::size_t at = measured.Err.find("average:");
        EXPECT_NE(at, std::string::npos) << measured.Err;
        return at == std::string::npos ? 0.0 : std::stod(measured.Err.substr(at + 8));
    };
    // index keeps every output name unique across jobs and both runs: job 0 writes 0.mp3 and
    // 1.mp3, job 1 writes 2.flac and 3.flac.
    int index = 0;
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.Name);
        std::vector<RunResult> results;
        std::vector<std::string> files;
        // false comes first, so files[0] and results[0] are the single-thread reference and
        // files[1] is the staged run.
        for (const bool threads : {false, true}) {
            TOutputOptions output = Output(std::to_string(index++) + "." + job.Extension);
            output.VideoCodec = job.VideoCodec;
            output.AudioCodec = job.AudioCodec;
            output.DisableVideo = std::string(job.VideoCodec).empty();
            output.DisableAudio = std::string(job.AudioCodec).empty();
            output.Join = job.Join;
            output.FrameSize = job.FrameSize;
            results.push_back(Transcode(job.Inputs, output, nullptr, threads));
            ASSERT_TRUE(results.back().Ok) << results.back().Error;
            ASSERT_TRUE(results.back().Finished);
            files.push_back(output.FileName);
        }
        // Stream count, per-stream packet counts and display aspect ratios of the staged output
        // must match the reference's.
        auto ours = test::FFprobe(files[1], {"-count_packets"});
        auto reference = test::FFprobe(files[0], {"-count_packets"});
        EXPECT_EQ(ours["format.nb_streams"], std::to_string(job.Streams));
        for (int i = 0; i < job.Streams; ++i) {
            const std::string stream = "streams.stream." + std::to_string(i) + ".";
            EXPECT_EQ(ours[stream + "nb_read_packets"], reference[stream + "nb_read_packets"]);
            EXPECT_EQ(ours[stream + "display_aspect_ratio"],
                      reference[stream + "display_aspect_ratio"]);
        }
        // A length over 1.5 s rules out an output cut short in both runs, which equal durations
        // alone would not catch.
        EXPECT_GT(Seconds(ours["format.duration"]), 1.5);
        EXPECT_EQ(ours["format.duration"], reference["format.duration"]);
        EXPECT_TRUE(test::DecodesCleanly(files[1]));
        // The staged run's last report must carry FileIndex -1, with the same frame number and
        // duration as the single-thread run's last report.
        const TProgressInfo& last = results[1].Reports.back();
        const TProgressInfo& lastSingle = results[0].Reports.back();
        EXPECT_EQ(last.FileIndex, -1);
        EXPECT_EQ(last.FrameNumber, lastSingle.FrameNumber);
        EXPECT_EQ(last.CurrentDuration, lastSingle.CurrentDuration);
        // Exact jobs must match in packet bytes, packet order, and final quality and size. x264
        // runs threads of its own, so for that job only picture quality is compared: above 30 dB
        // and within 0.1 dB of the reference.
        if (job.Exact) {
            const std::string single = hashes(files[0]);
            // An empty hash text would make the equality below hold trivially.
            EXPECT_FALSE(single.empty());
            EXPECT_EQ(hashes(files[1]), single);
            EXPECT_EQ(packetOrder(files[1]), packetOrder(files[0]));
            EXPECT_EQ(last.Quality, lastSingle.Quality);
            EXPECT_EQ(last.CurrentSize, lastSingle.CurrentSize);
        } else {
            const double single = psnr(files[0]);
            EXPECT_GT(single, 30.0);
            EXPECT_NEAR(psnr(files[1]), single, 0.1);
        }
    }
}

TEST_F(TranscodeTest, JoinContinuesTimeStampsAcrossInputs) {
    // Three inputs differing in container, size, rate and codecs, lasting 2 + 3 + 1.5 = 6.5 s in
    // total.
    const std::vector<std::string> inputs = {
        Clip("a.mp4", 2, 320, 240, "mp4", "libx264", "aac", 25),
        Clip("b.avi", 3, 640, 360, "avi", "mpeg4", "libmp3lame", 30),
        Clip("c.mkv", 1.5, 176, 144, "matroska", "libx264", "libvorbis", 15)};
    TOutputOptions join = Output("joined.avi");
    join.Join = true;
    join.VideoCodec = "mpeg4";
    join.AudioCodec = "libmp3lame";
    // The output size and rate are fixed, so every input is scaled to 480x270 and converted to 25
    // fps.
    join.FrameSize = "480*270";
    join.FrameRate = "25";
    const RunResult result = Transcode(inputs, join);
    ASSERT_TRUE(result.Ok) << result.Error;
    double inputSeconds = 0;
    for (const std::string& input : inputs) {
        inputSeconds += Seconds(test::FFprobe(input)["format.duration"]);
    }
    // TotalDuration is in microseconds: about 6,500,000 divides to 6.5 s, which must equal the sum
    // of the probed input durations within 0.01 s.
    EXPECT_NEAR(static_cast<double>(result.TotalDuration) / 1e6, inputSeconds, 0.01);
    // The set of FileIndex values over all reports must include -1, the value the final reports
    // carry in the other tests.
    std::set<int> fileIndexes;
    for (const TProgressInfo& report : result.Reports) {
        fileIndexes.insert(report.FileIndex);
    }
    EXPECT_TRUE(fileIndexes.count(-1));
    auto info = test::FFprobe(join.FileName);
    EXPECT_NEAR(Seconds(info["format.duration"]), inputSeconds, 0.1);
    EXPECT_NEAR(Seconds(info["streams.stream.0.duration"]),
                Seconds(info["streams.stream.1.duration"]), 0.05);
    EXPECT_EQ(info["streams.stream.0.width"], "480");

    // Lists the video packets' pts in file order. Each must exceed the one before, so time stamps
    // continue across the joins instead of restarting at each input.
    const test::ProcessResult packets =
        test::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                          "packet=pts", "-of", "csv=p=0", join.FileName});
    std::istringstream lines(packets.Out);
    std::string line;
    long long previous = -1;
    int count = 0;
    while (std::getline(lines, line)) {
        // Blank and N/A lines carry no time, so they are skipped rather than passed to stoll.
        if (line.empty() || line == "N/A") {
            continue;
        }
        const long long pts = std::stoll(line);
        EXPECT_GT(pts, previous);
        previous = pts;
        ++count;
    }
    // 6.5 s at 25 fps is about 162 packets; more than 150 shows no input was dropped.
    EXPECT_GT(count, 150);
}

// The picture area (not black) ffmpeg finds around a point of a video, as "WxH".
std::string PictureArea(const std::string& path, double seconds) {
    // Seeks to the given time, runs cropdetect over three frames and keeps the last crop= line.
    // Its first two fields are width and height, so crop=480:360:80:0 becomes 480x360.
    const test::ProcessResult detected = test::RunProcess(
        {"ffmpeg", "-v", "info", "-ss", std::to_string(seconds), "-i", path, "-frames:v", "3",
         "-vf", "cropdetect=limit=0.1:round=2:skip=0", "-f", "null", "-"});
    const std::size_t at = detected.Err.rfind("crop=");
    // With no crop line, the whole log is returned, so a failed comparison prints what ffmpeg
    // reported.
    if (at == std::string::npos) {
        return "no picture: " + detected.Err;
    }
    const std::size_t first = detected.Err.find(':', at);
    const std::size_t second = detected.Err.find(':', first + 1);
    return detected.Err.substr(at + 5, first - at - 5) + "x" +
           detected.Err.substr(first + 1, second - first - 1);
}

// Each joined input keeps its shape inside the frame the first one set: bars where they
// differ, never a stretched picture.
TEST_F(TranscodeTest, JoinFitsEachInputByItsOwnShape) {
    // The Shown values follow from fitting each display shape into height 360. dvd.mkv is 720x480
    // with 8:9 samples, which shows as 640x480, and 640 * 360 / 480 = 480. portrait.mp4 gives 480
    // * 360 / 854 ≈ 202. wide.mp4 already fills the frame.
    struct Part {
        const char* Name;
        int Width;
        int Height;
        int SarNum;
        int SarDen;
        int FrameRate;
        int SampleRate;
        const char* Shown;  // the picture inside the 640x360 frame
    };
    // The first input sets the frame and sample rate the later ones are converted to.
    const Part parts[] = {{"wide.mp4", 640, 360, 0, 1, 25, 44100, "640x360"},
                          {"dvd.mkv", 720, 480, 8, 9, 30, 22050, "480x360"},
                          {"portrait.mp4", 480, 854, 0, 1, 15, 48000, "202x360"}};
    std::vector<std::string> inputs;
    for (const Part& part : parts) {
        test::FixturePlan fixture;
        fixture.VideoCodec = "mpeg4";
        fixture.AudioCodec = "aac";
        // A solid red source lets cropdetect find the picture against black bars.
        fixture.VideoSource = "color=c=red";
        fixture.Width = part.Width;
        fixture.Height = part.Height;
        fixture.SampleAspectNum = part.SarNum;
        fixture.SampleAspectDen = part.SarDen;
        fixture.FrameRateNum = part.FrameRate;
        fixture.SampleRate = part.SampleRate;
        // One second each, so input i covers output seconds i to i+1 and is sampled below at 0.4 +
        // i.
        fixture.Seconds = 1;
        inputs.push_back(m_dir.File(part.Name));
        test::WriteFixture(inputs.back(), fixture);
    }
    TOutputOptions join = Output("joined.mp4");
    join.Join = true;
    join.VideoCodec = "mpeg4";
    const RunResult result = Transcode(inputs, join);
    ASSERT_TRUE(result.Ok) << result.Error;
    auto info = test::FFprobe(join.FileName, {"-count_packets"});
    EXPECT_EQ(info["streams.stream.0.width"], "640");
    EXPECT_EQ(info["streams.stream.0.height"], "360");
    EXPECT_EQ(info["streams.stream.0.avg_frame_rate"], "25/1");
    // Three seconds at the first input's 25 fps is 75 pictures, whatever rate the later inputs
    // had, and the sound stays at the first input's 44100 Hz.
    EXPECT_NEAR(std::stod(info["streams.stream.0.nb_read_packets"]), 75, 2);
    EXPECT_EQ(info["streams.stream.1.sample_rate"], "44100");
    EXPECT_NEAR(Seconds(info["streams.stream.1.duration"]), 3.0, 0.1);
    EXPECT_NEAR(Seconds(info["format.duration"]), 3.0, 0.1);
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        const std::string area = PictureArea(join.FileName, 0.4 + static_cast<double>(i));
        const std::string& expected = parts[i].Shown;
        // The bars are even, so the picture may be two pixels narrower than exact.
        EXPECT_TRUE(area == expected || area == std::to_string(std::stoi(expected) - 2) +
                                                    expected.substr(expected.find('x')))
            << parts[i].Name << ": " << area;
    }
    const test::ProcessResult decoded =
        test::RunProcess({"ffmpeg", "-v", "error", "-i", join.FileName, "-f", "null", "-"});
    EXPECT_EQ(decoded.ExitCode, 0);
    EXPECT_EQ(decoded.Err, "");
}

// A single damaged time stamp neither stretches the output nor keeps the encoder filling
// a gap: the output lasts as long as the input.
TEST_F(TranscodeTest, ADamagedTimeStampDoesNotStretchTheOutput) {
    // One FLV fixture with flv video and mp3 sound is written twice, and each copy is damaged by
    // its own DamageFlvTimestamp call.
    test::FixturePlan fixture;
    fixture.Format = "flv";
    fixture.VideoCodec = "flv";
    fixture.AudioCodec = "libmp3lame";
    fixture.Seconds = 2;
    const std::string soundDamaged = m_dir.File("sound.flv");
    test::WriteFixture(soundDamaged, fixture);
    // 2,147,484 s: the stamp's sign bit set.
    test::DamageFlvTimestamp(soundDamaged, 8, 20, 0x80000000u);
    const std::string pictureDamaged = m_dir.File("picture.flv");
    test::WriteFixture(pictureDamaged, fixture);
    // 4,194 s later. The jump spoils the file's own frame rate guess (125 fps), so it is
    // joined after a clip that sets the output's rate.
    test::DamageFlvTimestamp(pictureDamaged, 9, 20, 1u << 22);
    const std::string second = Clip("second.mp4", 2);

    struct Case {
        std::vector<std::string> Inputs;
        const char* Output;
        bool Join;
        double Seconds;
    };
    // The two single-input cases expect the damaged file's 2 s. The joined case expects 2 + 2 = 4
    // s.
    const Case cases[] = {{{soundDamaged}, "sound.mp3", false, 2.0},
                          {{soundDamaged}, "sound.avi", false, 2.0},
                          {{second, pictureDamaged}, "joined.avi", true, 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Output);
        TOutputOptions options = Output(c.Output);
        options.Join = c.Join;
        const RunResult result = Transcode(c.Inputs, options);
        ASSERT_TRUE(result.Ok) << result.Error;
        auto info = test::FFprobe(options.FileName, {"-count_packets"});
        EXPECT_NEAR(Seconds(info["format.duration"]), c.Seconds, 0.2);
        // Under 2,000,000 bytes rules out an encoder that filled the damaged stamp's span with
        // pictures.
        EXPECT_LT(std::filesystem::file_size(options.FileName), 2'000'000u);
        for (int i = 0; i < std::stoi(info["format.nb_streams"]); ++i) {
            const std::string stream = "streams.stream." + std::to_string(i) + ".";
            // Streams without a duration of their own (Seconds gives -1) are not checked.
            if (const double seconds = Seconds(info[stream + "duration"]); seconds >= 0) {
                EXPECT_NEAR(seconds, c.Seconds, 0.2) << stream;
            }
            if (info[stream + "codec_type"] == "video") {
                // Video must hold about 25 pictures per real second: 50 for 2 s or 100 for 4 s,
                // within 3.
                EXPECT_NEAR(std::stod(info[stream + "nb_read_packets"]), c.Seconds * 25, 3);
            }
        }
        const test::ProcessResult decoded =
            test::RunProcess({"ffmpeg", "-v", "error", "-i", options.FileName, "-f", "null", "-"});
        EXPECT_EQ(decoded.ExitCode, 0);
        EXPECT_EQ(decoded.Err, "");
    }
}

// Inputs whose streams are not what their headers say: a recording spliced from two
// codecs gets a stream from the demuxer after the start, a song's cover picture claims
// 90000 pictures a second, and a clip's sound claims 687,873,856 samples a second. None
// reads past the stream table, writes a picture per claimed tick or resamples for minutes
// into gigabytes: sound no player plays is left out.
TEST_F(TranscodeTest, InputsThatChangeOrOverstateTheirStreamsConvertAsTheyPlay) {
    // Runs the stock ffmpeg with the given arguments, overwriting any file. A non-zero exit fails
    // the test, though ASSERT_EQ inside this void lambda only returns from the lambda.
    const auto stock = [](std::vector<std::string> args) {
        args.insert(args.begin(), {"ffmpeg", "-v", "error", "-y"});
        const test::ProcessResult made = test::RunProcess(args);
        ASSERT_EQ(made.ExitCode, 0) << made.Err;
    };
    const std::string first = m_dir.File("first.flv");
    const std::string second = m_dir.File("second.flv");
    // first.flv holds 8 s of flv1 video with mp3 sound; second.flv holds 3 s of H.264 with no
    // sound. Their splice changes video codec partway through.
    stock({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=8", "-f", "lavfi", "-i", "sine=d=8",
           "-c:v", "flv1", "-c:a", "libmp3lame", first});
    stock({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=3", "-c:v", "libx264", "-an", second});
    // The second file's tags follow the first's: its own 13-byte header is left out.
    const std::string spliced = m_dir.File("spliced.flv");
    test::WriteTextFile(spliced, test::ReadTextFile(first) + test::ReadTextFile(second).substr(13));
    const std::string cover = m_dir.File("cover.png");
    stock({"-f", "lavfi", "-i", "testsrc2=s=64x64", "-frames:v", "1", cover});
    // The song carries the PNG as an attached picture beside 3 s of sine.
    const std::string song = m_dir.File("song.mp3");
    stock({"-f", "lavfi", "-i", "sine=d=3", "-i", cover, "-map", "0", "-map", "1", "-c:a",
           "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic", song});
    // Joined after the song, the DVD clip brings the total to 3 + 5 = 8 s. The expected width is
    // the DVD's 720, not the cover's 64.
    const std::string dvd = Clip("dvd.mpg", 5, 720, 576, "vob", "mpeg2video", "mp2");
    // The Matroska sampling frequency (element B5, an 8-byte float) rewritten.
    const std::string claimed = m_dir.File("claimed.mkv");
    stock({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=3", "-f", "lavfi", "-i",
           "sine=r=8000:d=3", "-c:v", "mpeg4", "-c:a", "pcm_s16le", claimed});
    // Builds the element as stored: the two leading bytes, then the double's eight bytes from the
    // most significant down. The search therefore finds the exact value the stock tool wrote.
    const auto frequency = [](double rate) {
        std::string element = "\xb5\x88";
        const auto bits = std::bit_cast<std::uint64_t>(rate);
        for (int shift = 56; shift >= 0; shift -= 8) {
            element += static_cast<char>(bits >> shift);
        }
        return element;
    };
    std::string bytes = test::ReadTextFile(claimed);
    // The written 8000 is replaced in place by a value of equal length, so no other offset in the
    // file moves.
    const std::size_t rateAt = bytes.find(frequency(8000));
    ASSERT_NE(rateAt, std::string::npos);
    bytes.replace(rateAt, frequency(8000).size(), frequency(687873856));
    test::WriteTextFile(claimed, bytes);

    struct Case {
        std::vector<std::string> Inputs;
        const char* Output;
        bool Join;
        bool StageThreads;
        double Seconds;
        int Width;
    };
    // Stage threads alternate on and off over the same inputs. Seconds and Width are what a player
    // shows: 8 s at 320 for the splice, 8 s at 720 for the join, and 3 s at 320 for the overstated
    // rate.
    const Case cases[] = {{{spliced}, "spliced.mp4", false, true, 8.0, 320},
                          {{spliced}, "spliced.mpg", false, false, 8.0, 320},
                          {{spliced}, "spliced.wmv", false, true, 8.0, 320},
                          {{song, dvd}, "joined.mp4", true, true, 8.0, 720},
                          {{song, dvd}, "joined.avi", true, false, 8.0, 720},
                          {{claimed}, "claimed.mp4", false, true, 3.0, 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Output);
        TOutputOptions options = Output(c.Output);
        options.Join = c.Join;
        // A 30-second bound catches runs that resample the claimed rate or write a picture per
        // claimed tick.
        const auto started = std::chrono::steady_clock::now();
        const RunResult result = Transcode(c.Inputs, options, nullptr, c.StageThreads);
        ASSERT_TRUE(result.Ok) << result.Error;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        auto info = test::FFprobe(options.FileName, {"-count_packets"});
        EXPECT_NEAR(Seconds(info["format.duration"]), c.Seconds, 0.3);
        // Stream 0 must be video in every case, holding about 25 packets a second: 200 for 8 s and
        // 75 for 3 s, within 5.
        EXPECT_EQ(info["streams.stream.0.codec_type"], "video");
        EXPECT_EQ(info["streams.stream.0.width"], std::to_string(c.Width));
        EXPECT_NEAR(std::stod(info["streams.stream.0.nb_read_packets"]), c.Seconds * 25, 5);
        EXPECT_TRUE(test::DecodesCleanly(options.FileName));
    }
}

TEST_F(TranscodeTest, LimitsAndStopsEndTheLoop) {
    const std::string input = Clip("long.mp4", 30, 320, 240, "mp4", "mpeg4", "aac");

    TOutputOptions limited = Output("ten.avi");
    limited.VideoCodec = "mpeg4";
    // RecordingTime is in microseconds: 10'000'000 is ten seconds. TotalDuration must report this
    // limit rather than the input's 30 s, and Finished must still be true.
    limited.RecordingTime = 10'000'000;
    RunResult result = Transcode({input}, limited);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_TRUE(result.Finished);
    EXPECT_EQ(result.TotalDuration, 10'000'000);
    EXPECT_NEAR(Seconds(test::FFprobe(limited.FileName)["format.duration"]), 10.0, 0.1);

    TOutputOptions sized = Output("sized.avi");
    sized.VideoCodec = "mpeg4";
    // fs=200000 is passed as an extra option string. The file must reach at least 200000 bytes and
    // stay under 260000, and the run still counts as finished.
    sized.ExtOptions = "fs=200000";
    result = Transcode({input}, sized);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_TRUE(result.Finished);
    const auto size = std::filesystem::file_size(sized.FileName);
    EXPECT_GE(size, 200000u);
    EXPECT_LT(size, 260000u);

    TOutputOptions stopped = Output("stopped.avi");
    stopped.VideoCodec = "mpeg4";
    // The callback asks for a stop once a report passes 5 s. Run still returns normally, so Ok is
    // true but Finished is false, and the last report carries FileIndex -1.
    result = Transcode({input}, stopped, [](TCustomFFmpeg& task, const TProgressInfo& info) {
        if (info.CurrentDuration > 5'000'000) {
            task.RequestStop();
        }
    });
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_FALSE(result.Finished);
    EXPECT_EQ(result.Reports.back().FileIndex, -1);
    // A stopped output is not a finished one: nothing is left under its name.
    EXPECT_FALSE(std::filesystem::exists(stopped.FileName));
}

TEST_F(TranscodeTest, ProgressNeverRunsAheadOfTheOutput) {
    // Ten minutes of sound of which all but the last second is skipped: the reports made while
    // the skipped part is decoded have converted nothing yet, not the whole file.
    test::FixturePlan tone;
    tone.AudioCodec = "libmp3lame";
    tone.Channels = 1;
    tone.SampleRate = 22050;
    tone.AudioBitRate = 32000;
    tone.Seconds = 600;
    const std::string input = m_dir.File("long.mp3");
    test::WriteFixture(input, tone);

    TOutputOptions late = Output("late.wav");
    late.AudioCodec = "pcm_s16le";
    // StartTime 599'000'000 µs skips all but the last second. Every report must stay at or below
    // 2'000'000 µs, even those made while the skipped 599 s are decoded.
    late.StartTime = 599'000'000;
    const RunResult result = Transcode({input}, late);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_TRUE(result.Finished);
    ASSERT_GT(result.Reports.size(), 1u);
    for (const TProgressInfo& report : result.Reports) {
        EXPECT_LE(report.CurrentDuration, 2'000'000) << report.FileIndex;
    }
    auto info = test::FFprobe(late.FileName);
    // The output holds only the kept second, within 0.1 s.
    EXPECT_NEAR(Seconds(info["format.duration"]), 1.0, 0.1);
    EXPECT_TRUE(test::DecodesCleanly(late.FileName));
}

TEST_F(TranscodeTest, ALongConversionKeepsSoundWithPicture) {
    const std::string input = Clip("minute.mp4", 60, 320, 240, "mp4", "mpeg4", "aac");
    TOutputOptions avi = Output("minute.avi");
    avi.VideoCodec = "mpeg4";
    avi.AudioCodec = "libmp3lame";
    // Sound is resampled to 22050 Hz while the video is re-encoded. After 60 s, the two stream
    // durations must still agree within 0.05 s.
    avi.AudioSampleRate = 22050;
    const RunResult result = Transcode({input}, avi);
    ASSERT_TRUE(result.Ok) << result.Error;
    auto info = test::FFprobe(avi.FileName);
    EXPECT_NEAR(Seconds(info["streams.stream.0.duration"]),
                Seconds(info["streams.stream.1.duration"]), 0.05);
    // Progress rose towards the expected duration.
    ASSERT_GE(result.Reports.size(), 2u);
    // The first report already carries the full 60'000'000 µs total. CurrentDuration may stay
    // level between reports but must never fall.
    EXPECT_EQ(result.Reports.front().TotalDuration, 60'000'000);
    for (std::size_t i = 1; i < result.Reports.size(); ++i) {
        EXPECT_GE(result.Reports[i].CurrentDuration, result.Reports[i - 1].CurrentDuration);
    }
}

}  // namespace
}  // namespace mw
