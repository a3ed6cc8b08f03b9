/*
 * Drives BuildJoinTask with real media. SetUp writes three short fixtures of different shapes, all
 * in the AVI container whatever their names, and points output at a fresh directory. The tests
 * check that the first accepted input shapes the frame and that a row describes each input. They
 * also check that the queued task writes one file as long as the inputs together, and that refused
 * inputs are logged and left out.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/MainThread.h"
#include "core/UserSettings.h"
#include "formats/FormatCatalog.h"
#include "formats/JoinBuilder.h"
#include "support/MediaFixture.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace mw {
namespace {

class JoinTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::LoadEngineLibraries();
        std::filesystem::create_directories(m_dir.File("out"));
        m_settings.OutputFileDir = m_dir.File("out");
        // 640x480 at 4:3, 1280x720 at 16:9 and 320x240 at 4:3, so the join's frame shows which
        // input came first.
        m_a = Input("a.avi", 640, 480, 4.0f / 3);
        m_b = Input("b.mp4", 1280, 720, 16.0f / 9);
        m_c = Input("c.wmv", 320, 240, 4.0f / 3);
    }

    // The returned duration, 400000 microseconds, matches the fixture's 0.4 seconds.
    JoinInput Input(const std::string& name, int width, int height, float aspect) {
        test::FixturePlan fixture;
        fixture.VideoCodec = "mpeg4";
        fixture.AudioCodec = "libmp3lame";
        fixture.Format = "avi";
        fixture.Width = width;
        fixture.Height = height;
        fixture.Seconds = 0.4;
        test::WriteFixture(m_dir.File(name), fixture);
        return {m_dir.File(name), 400000, width, height, aspect};
    }

    void Choose(const char* key, int row) {
        SelectOutputFormat(m_settings, *FindOutputFormat(key), row);
    }

    // Clearing m_log first means each check reads only the lines of the latest build.
    JoinTask Build(const std::vector<JoinInput>& inputs) {
        m_log.clear();
        return BuildJoinTask(m_engine, inputs, m_settings,
                             [this](const std::string& line) { m_log.push_back(line); });
    }

    // Declared first among the members, so it is destroyed after the engine.
    HeadlessMainThread m_mainThread;
    test::TempDir m_dir;
    UserSettings m_settings;
    // One engine per test: tasks stay on it across builds until ClearTasks.
    TFFmpegVCL m_engine;
    std::vector<std::string> m_log;
    JoinInput m_a, m_b, m_c;
};

// Row 7 gives a 320x240 frame. With the 4:3 input first the picture fills it and PadTop stays -1.
// With the 16:9 input first, 320 wide gives 180 high, and (240 - 180) / 2 = 30 lines pad top and
// bottom.
TEST_F(JoinTest, OneTaskShapedByTheFirstInput) {
    Choose("AVI", 7);
    JoinTask join = Build({m_a, m_b, m_c});
    ASSERT_TRUE(join.Queued);
    EXPECT_EQ(m_engine.TaskCount(), 1);
    EXPECT_EQ(join.Options.FrameSize, "320*240");
    EXPECT_EQ(join.Options.PadTop, -1);
    EXPECT_EQ(join.Options.AspectRatio, "1.333");
    EXPECT_TRUE(join.Options.Join);
    EXPECT_EQ(join.Options.FileName, m_dir.File("out/Output_Merge.avi"));
    ASSERT_EQ(join.Rows.size(), 3u);
    EXPECT_EQ(join.Rows[1].Name, "b.mp4");
    EXPECT_EQ(join.Rows[1].Size, "1280x720");
    // The float 4/3 at full precision, while AspectShown gives the common ratio's name.
    EXPECT_EQ(join.Rows[0].Aspect, "1.33333337306976");
    EXPECT_EQ(join.Rows[0].AspectShown, "4:3");
    EXPECT_EQ(join.Rows[1].AspectShown, "16:9");
    EXPECT_EQ(join.Rows[2].Duration, "00:00:00.400");
    // The three inputs' durations added: 3 x 400000.
    EXPECT_EQ(join.TotalMicroseconds, 1200000);
    EXPECT_EQ(m_log, std::vector<std::string>(3, "File has been added to convert list."));

    // The task runs: one output as long as the three inputs together.
    m_engine.StartTask(0);
    m_engine.ClearTasks();
    // The output is compared with the inputs' probed durations, not the declared 0.4 s each,
    // within 0.1 s.
    double inputs = 0;
    for (const JoinInput* input : {&m_a, &m_b, &m_c}) {
        inputs += std::stod(test::FFprobe(input->FileName)["format.duration"]);
    }
    EXPECT_NEAR(std::stod(test::FFprobe(join.Options.FileName)["format.duration"]), inputs, 0.1);

    Choose("AVI", 7);
    // Output_Merge.avi already exists from the run above, so this join's file takes the (1)
    // suffix.
    join = Build({m_b, m_a, m_c});
    EXPECT_EQ(join.Options.FrameSize, "320*180");
    EXPECT_EQ(join.Options.PadTop, 30);
    EXPECT_EQ(join.Options.PadBottom, 30);
    EXPECT_EQ(join.Options.FileName, m_dir.File("out/Output_Merge(1).avi"));
    m_engine.ClearTasks();
}

TEST_F(JoinTest, RefusedInputsAreLeftOut) {
    Choose("MP3", 2);
    // A file at the default name forces the (1) suffix, as every row's Path shows.
    test::WriteTextFile(m_dir.File("out/Output_Merge.mp3"), "taken");
    // A path that does not exist, with zero size and duration. Adding it fails and is logged, and
    // the join goes on without it.
    const JoinInput missing{m_dir.File("missing.avi"), 0, 0, 0, 0.0f};
    JoinTask join = Build({missing, m_b, m_c});
    ASSERT_TRUE(join.Queued);
    EXPECT_EQ(m_log.front(),
              "Adding file error: " + m_dir.File("missing.avi") + ": no such file or directory");
    ASSERT_EQ(join.Rows.size(), 2u);
    EXPECT_EQ(join.Rows[0].Name, "b.mp4");  // the first accepted input opens the task
    for (const JoinRow& row : join.Rows) {
        EXPECT_EQ(row.Path, m_dir.File("out/Output_Merge(1).mp3"));
    }
    m_engine.ClearTasks();

    // Of 25 copies of one input, 20 are accepted, and each of the other 5 logs the same limit
    // error.
    std::vector<JoinInput> many(25, m_c);
    join = Build(many);
    EXPECT_EQ(join.Rows.size(), 20u);
    int refused = 0;
    for (const std::string& line : m_log) {
        refused += line == "Adding file error: max input files 20 reached";
    }
    EXPECT_EQ(refused, 5);
    m_engine.ClearTasks();

    // When no input is accepted, nothing is queued and the engine holds no task.
    join = Build({missing});
    EXPECT_FALSE(join.Queued);
    EXPECT_EQ(m_engine.TaskCount(), 0);

    // An audio-only row: the join disables video and leaves AudioBitRate at -1.
    Choose("WMA", 4);
    join = Build({m_a});
    EXPECT_EQ(join.Options.AudioBitRate, -1);
    EXPECT_TRUE(join.Options.DisableVideo);
    m_engine.ClearTasks();
}

}  // namespace
}  // namespace mw
