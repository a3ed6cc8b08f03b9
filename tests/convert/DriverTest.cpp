/*
 * Covers the run-time helpers and the conversion driver. FormatTimeOfDay, RunEstimate and RunClock
 * are tested directly, with times passed in by the test. The DriverTest fixture converts small
 * generated AVI fixtures to MP3 in an "out" folder. Run loads the files into an InputList, starts
 * a ConversionDriver, and pumps the headless main thread until OnFinish fires. It then copies the
 * run's counts, rows, errors and written files into fields, because the driver is local to Run and
 * is gone once it returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "convert/ConversionDriver.h"
#include "core/MainThread.h"
#include "core/UserSettings.h"
#include "formats/FormatCatalog.h"
#include "support/MediaFixture.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace mw {
namespace {

TEST(RunTimes, TimeOfDay) {
    // 3725.9 s is 1 h 2 min 5.9 s: the fraction is dropped, not rounded. 90000 s (25 h) shows as
    // 1:00:00, so hours wrap at a day, and -65 shows as 1 min 5 s.
    EXPECT_EQ(FormatTimeOfDay(3725.9), "1:02:05");
    EXPECT_EQ(FormatTimeOfDay(0), "0:00:00");
    EXPECT_EQ(FormatTimeOfDay(90000), "1:00:00");
    EXPECT_EQ(FormatTimeOfDay(-65), "0:01:05");
}

TEST(RunTimes, TheEstimateSettlesWithoutJumps) {
    RunEstimate estimate;
    EXPECT_EQ(estimate.TotalText(), "estimating\u2026");
    // A measurement with no share done yet gives no estimate, so both texts stay at the
    // placeholder.
    estimate.Measure(2.0, 0.0);
    EXPECT_EQ(estimate.LeftText(), "estimating\u2026");
    // The first measurement is taken as it is: a quarter in 30 s makes two minutes.
    estimate.Measure(30.0, 0.25);
    // 30 s / 0.25 = 120 s in all, and 120 - 30 = 90 s left.
    EXPECT_EQ(estimate.TotalText(), "0:02:00");
    EXPECT_EQ(estimate.LeftText(), "0:01:30");
    // A slow file (a second later the speed gives four minutes) moves the estimate by no
    // more than that second, and a fast one back the same way.
    struct Step {
        double Seconds;
        double Share;
    };
    double last = *estimate.TotalSeconds();
    double lastSeconds = 30.0;
    // At 31 s with a share of 31/240 the raw speed says 240 s. Later steps jump to 90% and beyond,
    // which would pull the raw figure far below the current total.
    for (const Step step : {Step{31, 31.0 / 240}, Step{32, 32.0 / 240}, Step{40, 0.9},
                            Step{41, 0.95}, Step{50, 0.96}, Step{80, 0.99}}) {
        estimate.Measure(step.Seconds, step.Share);
        const double total = *estimate.TotalSeconds();
        // The total may move by at most the seconds that passed since the last measurement. The
        // 1e-9 absorbs floating-point rounding.
        EXPECT_LE(std::abs(total - last), step.Seconds - lastSeconds + 1e-9) << step.Seconds;
        // The estimate never falls below the time already spent.
        EXPECT_GE(total, step.Seconds);
        last = total;
        lastSeconds = step.Seconds;
    }
    // Measured often at a steady speed, it comes to what that speed gives.
    RunEstimate steady;
    steady.Measure(10.0, 0.5);  // says 20 s
    // The loop makes 50 half-second steps. If each step moves the total by at most 0.5 s, getting
    // from 20 to 40 needs 40 steps, so the loop leaves room to settle.
    for (double seconds = 10.5; seconds <= 35.0; seconds += 0.5) {
        steady.Measure(seconds, seconds / 40.0);  // the real speed: 40 s
    }
    EXPECT_NEAR(*steady.TotalSeconds(), 40.0, 0.5);
}

TEST(RunTimes, APauseHoldsTheClock) {
    using namespace std::chrono_literals;
    RunClock clock;
    // A default time point is used as the start, so every later time is an exact offset and the
    // seconds compare exactly.
    const RunClock::Clock::time_point start{};
    clock.Start(start);
    EXPECT_DOUBLE_EQ(clock.Seconds(start + 10s), 10.0);
    clock.Pause(start + 10s);
    EXPECT_TRUE(clock.Paused());
    EXPECT_DOUBLE_EQ(clock.Seconds(start + 70s), 10.0);
    clock.Resume(start + 70s);
    EXPECT_DOUBLE_EQ(clock.Seconds(start + 75s), 15.0);
    // A second pause adds to the first.
    clock.Pause(start + 80s);
    clock.Resume(start + 100s);
    // 10 s before the first pause, 10 s from 70 to 80, and 1 s after 100 make 21; the 60 s and 20
    // s pauses are not counted.
    EXPECT_DOUBLE_EQ(clock.Seconds(start + 101s), 21.0);
}

class DriverTest : public ::testing::Test {
protected:
    // Every test writes into a fresh temporary "out" folder and targets MP3. OutputFileDir keeps
    // its trailing slash.
    void SetUp() override {
        test::LoadEngineLibraries();
        std::filesystem::create_directories(m_dir.File("out"));
        m_settings.OutputFileDir = m_dir.File("out/");
        SelectOutputFormat(m_settings, *FindOutputFormat("MP3"), 2);
    }

    // Writes a 160x120 MPEG-4 video with MP3 audio of the given length and returns its full path.
    // Passing "mp4" as the format gives a second file with the same base name.
    std::string Fixture(const std::string& name, double seconds,
                        const std::string& format = "avi") {
        test::FixturePlan fixture;
        fixture.Format = format;
        fixture.VideoCodec = "mpeg4";
        fixture.AudioCodec = "libmp3lame";
        fixture.Width = 160;
        fixture.Height = 120;
        fixture.Seconds = seconds;
        test::WriteFixture(m_dir.File(name), fixture);
        return m_dir.File(name);
    }

    void Run(const std::vector<std::string>& files, bool join = false,
             const std::function<void(ConversionDriver&)>& onChanged = nullptr) {
        // Each call builds a fresh input list, engine and driver, so runs in one test share only
        // the settings and the output folder.
        InputList inputs;
        TFFmpegVCL engine;
        // Files that fail to load are logged here and never enter the run.
        inputs.AddFiles(engine.Probe(), files,
                        [this](const std::string& line) { m_log.push_back(line); });
        // A DVD title row is added after the files, so it is the last row of the run.
        if (m_dvdTitle) {
            inputs.AddDvdTitle(*m_dvdTitle);
        }
        ConversionDriver driver(engine, m_settings, join,
                                [this](const std::string& line) { m_log.push_back(line); });
        driver.SetProgramDir(MW_PROGRAM_DIR);
        bool finished = false;
        // OnChanged is always set; the test's callback, if any, receives the driver so it can read
        // rows or cancel.
        driver.OnChanged = [&] {
            if (onChanged) {
                onChanged(driver);
            }
        };
        driver.OnFinish = [&] { finished = true; };
        driver.StartRun(inputs);
        // The driver reports through the main thread, so the loop must keep processing it;
        // otherwise OnFinish could never fire.
        while (!finished) {
            m_mainThread.WaitAndProcess(std::chrono::milliseconds(10));
        }
        m_total = driver.RunTotalFiles();
        m_succeeded = driver.RunSucceeded();
        m_errors = driver.RunErrors();
        m_rows = driver.Rows();
        m_notConverted = driver.RunNotConverted();
        m_failed = driver.RunFailed();
        m_written = driver.RunWritten();
    }

    HeadlessMainThread m_mainThread;
    test::TempDir m_dir;
    UserSettings m_settings;
    std::vector<std::string> m_log;
    int m_total = 0;
    int m_succeeded = 0;
    int m_notConverted = 0;
    int m_failed = 0;
    std::vector<WrittenFile> m_written;
    std::vector<std::string> m_errors;
    std::vector<ConversionRow> m_rows;
    std::optional<DvdTitleChoice> m_dvdTitle;  // a title row after the files
};

// seen gathers every status shown during the run, proving the rows pass through both the waiting
// and the finished states.
TEST_F(DriverTest, ThreeFilesToMp3) {
    std::set<std::string> seen;
    Run({Fixture("a.avi", 0.5), Fixture("b.avi", 0.5), Fixture("c.avi", 0.5)}, false,
        [&](ConversionDriver& driver) {
            for (const ConversionRow& row : driver.Rows()) {
                seen.insert(row.Status);
            }
        });
    EXPECT_EQ(m_total, 3);
    EXPECT_EQ(m_succeeded, 3);
    EXPECT_TRUE(m_errors.empty());
    EXPECT_TRUE(seen.count("Waiting..."));
    EXPECT_TRUE(seen.count("Finish."));
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
        EXPECT_EQ(
            test::FFprobe(m_dir.File(std::string("out/") + name))["streams.stream.0.codec_name"],
            "mp3");
    }
}

TEST_F(DriverTest, UnreadableAndFailingFiles) {
    test::WriteTextFile(m_dir.File("broken.avi"), "no movie here");
    test::WriteTextFile(m_dir.File("words.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n");
    const std::string a = Fixture("a.avi", 0.5);
    InputList inputs;
    // broken.avi fails to load, so the run counts only the two fixtures.
    Run({a, m_dir.File("broken.avi"), Fixture("b.avi", 0.5)});
    EXPECT_EQ(m_total, 2);
    EXPECT_EQ(m_succeeded, 2);
    int loadErrors = 0;
    for (const std::string& line : m_log) {
        loadErrors += line.starts_with("File load error: ");
    }
    EXPECT_EQ(loadErrors, 1);

    // A subtitle file opens but holds nothing an MP3 can take: the task fails while running.
    Run({m_dir.File("words.srt")});
    EXPECT_EQ(m_total, 1);
    EXPECT_EQ(m_succeeded, 0);
    ASSERT_EQ(m_rows.size(), 1u);
    EXPECT_EQ(m_rows[0].Status, "Failed.");
    ASSERT_EQ(m_errors.size(), 1u);
    // Errors name the task by its 1-based position in the run, then its path, then the engine's
    // message.
    EXPECT_EQ(m_errors[0], "File (1): " + m_dir.File("words.srt") +
                               ": Output file #0 does not contain any stream");
}

TEST_F(DriverTest, ADvdTitleThatCannotBeReadIsAFailedRowOfTheRun) {
    DvdTitleChoice title;
    // The disc folder is never created, so reading the title must fail inside the run.
    title.Root = m_dir.File("disc/");
    title.TitleIndex = 1;
    title.ChapterTo = 2;
    m_dvdTitle = title;
    Run({Fixture("a.avi", 0.5)});
    EXPECT_EQ(m_total, 2);
    EXPECT_EQ(m_succeeded, 1);
    ASSERT_EQ(m_rows.size(), 2u);
    EXPECT_EQ(m_rows[1].Status, "Failed.");
    // TitleIndex 1 is shown as "Title: 2"; the error line also counts the title as the second
    // task.
    EXPECT_EQ(m_rows[1].Name, "DVD Root: " + title.Root + "; Title: 2");
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], "File (2): DVD Root: " + title.Root +
                               "; Title: 2: No DVD title(s) found. Maybe not a valid DVD.");
    // Nothing is made of the title, above all not a file named after its index.
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.File("out"))) {
        written.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(written, std::vector<std::string>{"a.mp3"});
}

TEST_F(DriverTest, CancelDuringTheSecondFile) {
    // The middle file runs 30 s so that the cancel lands while it is still converting.
    const std::vector<std::string> files = {Fixture("one.avi", 0.5), Fixture("two.avi", 30),
                                            Fixture("three.avi", 0.5)};
    bool cancelled = false;
    Run(files, false, [&](ConversionDriver& driver) {
        // This waits until all three rows exist and the second is past 5%. The flag makes sure
        // CancelRun is called only once, since OnChanged keeps firing afterwards.
        if (!cancelled && driver.Rows().size() == 3 &&
            driver.Rows()[1].State == RowState::Converting && driver.Percent() > 5) {
            cancelled = true;
            driver.CancelRun();
        }
    });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(m_total, 3);
    EXPECT_EQ(m_succeeded, 1);
    // Neither the file stopped nor the one never started failed: they were not converted.
    EXPECT_EQ(m_notConverted, 2);
    EXPECT_EQ(m_failed, 0);
    EXPECT_EQ(m_rows[1].State, RowState::Stopped);
    EXPECT_EQ(m_rows[1].Status, "Not converted.");
    EXPECT_EQ(m_rows[2].Status, "Not converted.");
    ASSERT_EQ(m_written.size(), 1u);
    EXPECT_EQ(m_written[0].Path, m_dir.File("out/one.mp3"));
    // The recorded size must match the file on disk.
    EXPECT_EQ(m_written[0].Bytes, std::filesystem::file_size(m_dir.File("out/one.mp3")));
    EXPECT_EQ(m_rows[0].Written, m_dir.File("out/one.mp3"));
    EXPECT_EQ(m_rows[1].Written, "");
    // The cancelled file leaves nothing, the one never started created nothing.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.File("out"))) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"one.mp3"});
    // The finished first file must be complete, about its full 0.5 s, and must decode without
    // errors.
    EXPECT_NEAR(std::stod(test::FFprobe(m_dir.File("out/one.mp3"))["format.duration"]), 0.5, 0.1);
    EXPECT_TRUE(test::DecodesCleanly(m_dir.File("out/one.mp3")));
}

// A pause holds the tasks and the run's clock; the resumed tasks lose and repeat nothing,
// and a stop still ends a paused run at once.
TEST_F(DriverTest, APauseHoldsTheRunWhichThenGoesOnWhole) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    const std::vector<std::string> files = {Fixture("long.avi", 60), Fixture("next.avi", 2)};
    TFFmpegVCL engine;
    // This engine drives the run directly, without the Run helper, so the test can pause and
    // resume it between steps.
    engine.SetProgressInterval(100);
    InputList inputs;
    inputs.AddFiles(engine.Probe(), files, [](const std::string&) {});
    ConversionDriver driver(engine, m_settings, false, [](const std::string&) {});
    bool finished = false;
    driver.OnFinish = [&] { finished = true; };
    // Stops when the run finishes or the predicate holds. A predicate that is always false
    // therefore waits for the end of the run.
    const auto processUntil = [&](const std::function<bool()>& done) {
        while (!finished && !done()) {
            m_mainThread.WaitAndProcess(std::chrono::milliseconds(10));
        }
    };
    const auto processFor = [&](Clock::duration span) {
        const Clock::time_point end = Clock::now() + span;
        processUntil([&] { return Clock::now() >= end; });
    };

    const Clock::time_point start = Clock::now();
    driver.StartRun(inputs);
    processUntil([&] { return driver.RunPercent() >= 10; });
    ASSERT_FALSE(finished);
    driver.PauseRun();
    EXPECT_TRUE(driver.RunPaused());
    EXPECT_TRUE(engine.TasksPaused());
    // What was under way when the pause came reaches the driver first.
    processFor(500ms);
    const int percent = driver.RunPercent();
    const double seconds = driver.RunSeconds();
    const std::string estimate = driver.Estimated();
    processFor(1500ms);
    EXPECT_FALSE(finished);
    // Over 1.5 s of pause, percent, run seconds and the estimate stay exactly the same.
    EXPECT_EQ(driver.RunPercent(), percent);
    EXPECT_EQ(driver.RunSeconds(), seconds);
    EXPECT_EQ(driver.Estimated(), estimate);
    driver.ResumeRun();
    processUntil([] { return false; });
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(driver.RunSucceeded(), 2);
    // The clock was held for at least 2 s of the pause, so run seconds trail wall time by more
    // than the 1.5 s margin.
    EXPECT_LT(driver.RunSeconds(), wall - 1.5);
    for (const auto& [name, duration] : {std::pair{"long.mp3", 60.0}, std::pair{"next.mp3", 2.0}}) {
        const std::string output = m_dir.File("out/") + name;
        // Full durations and clean decoding show that the paused task lost and repeated nothing.
        EXPECT_NEAR(std::stod(test::FFprobe(output).at("format.duration")), duration, 0.1) << name;
        EXPECT_TRUE(test::DecodesCleanly(output)) << name;
    }

    // The same driver and inputs are reused, so the flag must be reset before the second run.
    finished = false;
    driver.StartRun(inputs);
    processUntil([&] { return driver.RunPercent() >= 10; });
    ASSERT_FALSE(finished);
    driver.PauseRun();
    const Clock::time_point stop = Clock::now();
    driver.CancelRun();
    processUntil([] { return false; });
    // Cancelling a paused run must end it promptly and must release the engine's paused tasks.
    EXPECT_LT(Clock::now() - stop, 5s);
    EXPECT_FALSE(engine.TasksPaused());
    EXPECT_EQ(driver.RunSucceeded(), 0);
    EXPECT_EQ(driver.RunNotConverted(), 2);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.File("out"))) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    // Only the first run's two outputs remain; the cancelled run added no file.
    EXPECT_EQ(left, (std::vector<std::string>{"long.mp3", "next.mp3"}));
}

// Closing the window destroys the driver while two tasks report: nothing of the driver is
// called afterwards and no output is left half-written.
TEST_F(DriverTest, DestroyedWhileReportsAreUnderWay) {
    const std::vector<std::string> files = {Fixture("a.avi", 10), Fixture("b.avi", 10),
                                            Fixture("c.avi", 10)};
    TFFmpegVCL engine;
    InputList inputs;
    inputs.AddFiles(engine.Probe(), files, [](const std::string&) {});
    bool destroyed = false;
    auto driver = std::make_unique<ConversionDriver>(
        engine, m_settings, false, [&](const std::string&) { EXPECT_FALSE(destroyed); });
    driver->SetThreadCount(2);
    int reports = 0;
    driver->OnChanged = [&] {
        EXPECT_FALSE(destroyed);
        ++reports;
    };
    driver->StartRun(inputs);
    while (reports < 3) {
        m_mainThread.WaitAndProcess(std::chrono::milliseconds(10));
    }
    // The driver is destroyed while reports may still be queued. The flag is set afterwards, and
    // ProcessPending then runs that queued work, which must not reach the driver.
    driver.reset();
    destroyed = true;
    m_mainThread.ProcessPending();
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.File("out"))) {
        const std::string name = entry.path().filename().string();
        // A leading dot marks a half-written output. Every file left behind must be complete and
        // decode cleanly.
        EXPECT_NE(name.front(), '.') << name;
        EXPECT_TRUE(test::DecodesCleanly(entry.path().string())) << name;
    }
}

TEST_F(DriverTest, NamesStayUniqueWithinARunAndJoinsMakeOneFile) {
    // Both inputs map to a.mp3, so the second gets the numbered name a(1).mp3.
    Run({Fixture("a.avi", 0.5), Fixture("a.mp4", 0.5, "mp4")});
    EXPECT_EQ(m_succeeded, 2);
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("out/a.mp3")));
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("out/a(1).mp3")));

    // With join set, three rows make one task and one merged file.
    Run({Fixture("x.avi", 0.5), Fixture("y.avi", 0.5), Fixture("z.avi", 0.5)}, true);
    EXPECT_EQ(m_total, 1);
    EXPECT_EQ(m_succeeded, 1);
    EXPECT_EQ(m_rows.size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("out/Output_Merge.mp3")));

    // Nothing to convert: the run ends at once.
    Run({m_dir.File("missing.avi")});
    EXPECT_EQ(m_total, 0);
    EXPECT_EQ(m_succeeded, 0);
}

}  // namespace
}  // namespace mw
