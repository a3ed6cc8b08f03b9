/*
 * Exercises the conversion engine TFFmpegVCL end to end on small clips written for each test.
 * EngineTest queues tasks with output files, starts them, and pumps a headless main thread until
 * the final termination report, the one with task index -1, has arrived; every report is kept in a
 * mutex-guarded list because workers may deliver them from their own threads. The tests cover
 * queue order and threading, the busy rule that locks the task list once a run begins, slot
 * limits, stopping part-way, file-descriptor use, the per-picture hook, stage-thread scheduling,
 * preview bitmaps, and handlers swapped or the engine destroyed mid-run.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "core/MainThread.h"
#include "engine/EngineError.h"
#include "engine/FFmpegVCL.h"
#include "engine/probe/AVProbe.h"
#include "support/Errors.h"
#include "support/MediaFixture.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace mw {
namespace {

using test::ErrorOf;

// An engine on a headless main thread that records every termination report.
class EngineTest : public ::testing::Test {
protected:
    // Each test starts from a one-second 160x120 AVI with video and audio, so a plain conversion
    // finishes in moments.
    void SetUp() override {
        test::LoadEngineLibraries();
        test::FixturePlan fixture;
        fixture.Format = "avi";
        fixture.VideoCodec = "mpeg4";
        fixture.AudioCodec = "libmp3lame";
        fixture.Width = 160;
        fixture.Height = 120;
        fixture.Seconds = 1;
        m_clip = m_dir.File("clip.avi");
        test::WriteFixture(m_clip, fixture);
        // Reports may come from worker threads, so the list is only touched under m_mutex, here
        // and in Reports.
        m_engine.SetOnTerminate([this](const TTerminateInfo& info) {
            std::lock_guard guard(m_mutex);
            m_reports.push_back(info);
        });
    }

    // Stops anything a failed test left running before the fixture's members are destroyed.
    void TearDown() override { m_engine.StopTasks(true); }

    // An empty input means the fixture clip. Failures are reported with the engine's message but
    // the index is still returned, so the caller goes on even with -1.
    int Queue(const std::string& output, const std::string& input = "") {
        const int index = m_engine.AddTask(input.empty() ? m_clip : input);
        EXPECT_GE(index, 0) << m_engine.LastErrorMessage();
        EXPECT_TRUE(m_engine.SetOutputFile(index, m_dir.File(output)))
            << m_engine.LastErrorMessage();
        return index;
    }

    // Returns a copy so callers can inspect reports while workers keep appending.
    std::vector<TTerminateInfo> Reports() {
        std::lock_guard guard(m_mutex);
        return m_reports;
    }

    // Done only once there are more reports than tasks and one of them is the final -1 report;
    // with three tasks that means four reports. There is no timeout, so a run that never ends
    // hangs the test.
    void WaitForFinalReport() {
        for (;;) {
            const std::vector<TTerminateInfo> reports = Reports();
            if (!reports.empty() && static_cast<int>(reports.size()) > m_engine.TaskCount()) {
                bool final = false;
                for (const TTerminateInfo& report : reports) {
                    final = final || report.TaskIndex == -1;
                }
                if (final) {
                    return;
                }
            }
            // Pumping the main thread is what delivers reports that the engine routes through it.
            m_mainThread.WaitAndProcess(std::chrono::milliseconds(10));
        }
    }

    HeadlessMainThread m_mainThread;
    test::TempDir m_dir;
    std::string m_clip;
    TFFmpegVCL m_engine;
    std::mutex m_mutex;
    std::vector<TTerminateInfo> m_reports;
};

TEST_F(EngineTest, OneAtATimeInQueueOrderEachInItsOwnThread) {
    for (int i = 0; i < 3; ++i) {
        Queue("out" + std::to_string(i) + ".mp3");
    }
    // Kernel thread ids: a finished worker is joined when the next one starts, so the next
    // may be given the same std::thread::id.
    std::mutex lock;
    std::map<int, std::set<pid_t>> threadsOfTask;
    std::vector<int> order;
    // Handlers then run on the worker threads themselves, so gettid inside them names the worker.
    m_engine.SetTriggerEventInMainThread(false);
    m_engine.SetOnProgress([&](PProgressInfo info) {
        std::lock_guard guard(lock);
        threadsOfTask[info->TaskIndex].insert(gettid());
        // A task is appended only when it differs from the last one, so interleaved progress would
        // show up as a repeated index.
        if (order.empty() || order.back() != info->TaskIndex) {
            order.push_back(info->TaskIndex);
        }
    });
    m_engine.StartTask(1);
    WaitForFinalReport();
    std::vector<int> terminated;
    for (const TTerminateInfo& report : Reports()) {
        terminated.push_back(report.TaskIndex);
        EXPECT_TRUE(report.Finished);
        EXPECT_FALSE(report.ErrorRaised) << report.ErrorMessage;
    }
    // Three task reports plus the final one.
    EXPECT_EQ(terminated.size(), 4u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    std::set<pid_t> all;
    for (const auto& [task, threads] : threadsOfTask) {
        // Each task ran on exactly one thread, never the test's own, and the three tasks used
        // three different threads.
        EXPECT_EQ(threads.size(), 1u);
        EXPECT_EQ(threads.count(gettid()), 0u);
        all.insert(threads.begin(), threads.end());
    }
    EXPECT_EQ(all.size(), 3u);
    // ClearTasks after the final report empties the list and ends the busy state.
    m_engine.ClearTasks();
    EXPECT_EQ(m_engine.TaskCount(), 0);
}

TEST_F(EngineTest, SynchronousRunReturnsAfterTheFinalReport) {
    Queue("a.mp3");
    Queue("b.mp3");
    std::set<std::thread::id> threads;
    // No lock is needed here: with StartTask(0) every handler runs on the calling thread, as the
    // last check confirms.
    m_engine.SetOnProgress([&](PProgressInfo) { threads.insert(std::this_thread::get_id()); });
    // Returns only after the whole run, so the reports can be read without pumping the main
    // thread.
    m_engine.StartTask(0);
    const std::vector<TTerminateInfo> reports = Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].TaskIndex, 0);
    EXPECT_EQ(reports[1].TaskIndex, 1);
    EXPECT_EQ(reports[2].TaskIndex, -1);
    EXPECT_EQ(threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
}

TEST_F(EngineTest, BusyRuleAndIndexErrors) {
    const int task = Queue("a.mp3");
    // ErrorOf yields the raised message, or "(no error)" when the call raises nothing;
    // out-of-range indexes name the index given.
    EXPECT_EQ(ErrorOf([&] { m_engine.SetOutputFile(5, m_dir.File("x.mp3")); }),
              "List index out of bounds (5)");
    EXPECT_EQ(ErrorOf([&] { m_engine.RemoveTask(-1); }), "List index out of bounds (-1)");
    // From here on the engine counts as working, and it stays so after the final report until
    // ClearTasks.
    m_engine.StartTask(1);
    EXPECT_EQ(ErrorOf([&] { m_engine.ClearTasks(); }), "Cannot ClearTasks while working.");
    WaitForFinalReport();
    EXPECT_EQ(ErrorOf([&] { m_engine.AddTask(m_clip); }), "Cannot AddTask while working.");
    EXPECT_EQ(ErrorOf([&] { m_engine.AddInputFile(task, m_clip); }),
              "Cannot AddInputFile while working.");
    EXPECT_EQ(ErrorOf([&] { m_engine.SetOutputFile(task, m_dir.File("b.mp3")); }),
              "Cannot SetOutputFile while working.");
    EXPECT_EQ(ErrorOf([&] { m_engine.RemoveTask(task); }), "Cannot RemoveTask while working.");
    EXPECT_EQ(ErrorOf([&] { m_engine.StartTask(1); }), "Cannot StartTask while working.");
    // ClearTasks is the one call allowed after the run, and it lifts the busy rule so AddTask
    // works again.
    EXPECT_EQ(ErrorOf([&] { m_engine.ClearTasks(); }), "(no error)");
    EXPECT_GE(m_engine.AddTask(m_clip), 0);
}

TEST_F(EngineTest, SlotLimitsRecordsAndMissingOutputs) {
    TInputOptions input;
    // AddTask fills the first input slot, so 19 more inputs reach the limit of 20.
    const int task = m_engine.AddTask(m_clip, &input);
    ASSERT_EQ(task, 0);
    EXPECT_EQ(input.FileName, m_clip);  // the one write-back into the caller's record
    for (int i = 1; i < 20; ++i) {
        ASSERT_TRUE(m_engine.AddInputFile(task, m_clip)) << i;
    }
    EXPECT_FALSE(m_engine.AddInputFile(task, m_clip));
    EXPECT_EQ(m_engine.LastErrorMessage(), "max input files 20 reached");
    for (int i = 0; i < 20; ++i) {
        TOutputOptions output;
        output.DisableVideo = true;
        ASSERT_TRUE(
            m_engine.SetOutputFile(task, m_dir.File("o" + std::to_string(i) + ".mp3"), &output))
            << m_engine.LastErrorMessage();
        EXPECT_EQ(output.FileName, m_dir.File("o" + std::to_string(i) + ".mp3"));
    }
    // The twenty-first output is refused with the limit named in the message.
    EXPECT_FALSE(m_engine.SetOutputFile(task, m_dir.File("o20.mp3")));
    EXPECT_EQ(m_engine.LastErrorMessage(), "max output files 20 reached");

    // A missing input fails AddTask at once with -1 and the path in the message.
    EXPECT_EQ(m_engine.AddTask(m_dir.File("missing.avi")), -1);
    EXPECT_EQ(m_engine.LastErrorMessage(),
              m_dir.File("missing.avi") + ": no such file or directory");
    const int orphan = m_engine.AddTask(m_clip);
    // An unknown extension leaves this task without any output.
    EXPECT_FALSE(m_engine.SetOutputFile(orphan, m_dir.File("out.unknownext")));
    // Removing task 0 shifts the orphan from index 1 to 0, so only the orphan runs.
    m_engine.RemoveTask(task);
    m_engine.StartTask(1);
    WaitForFinalReport();
    std::vector<TTerminateInfo> reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    // Sorted by descending index: the orphan's report (0) first, the final report (-1) last.
    std::sort(reports.begin(), reports.end(), [](const TTerminateInfo& a, const TTerminateInfo& b) {
        return a.TaskIndex > b.TaskIndex;
    });
    EXPECT_EQ(reports[0].TaskIndex, 0);
    EXPECT_TRUE(reports[0].ErrorRaised);
    EXPECT_FALSE(reports[0].Finished);
    EXPECT_EQ(reports[0].ErrorMessage, "At least one output file must be specified");
    EXPECT_EQ(reports[1].TaskIndex, -1);

    // A 50 ms request reads back as 100.
    m_engine.SetProgressInterval(50);
    EXPECT_EQ(m_engine.ProgressInterval(), 100);
}

TEST_F(EngineTest, StopWithOneRunningAndTwoWaiting) {
    // Twenty seconds of 640x480 encoded with libx264 keeps the first task running long enough to
    // be stopped.
    test::FixturePlan fixture;
    fixture.Format = "avi";
    fixture.VideoCodec = "mpeg4";
    fixture.Width = 640;
    fixture.Height = 480;
    fixture.Seconds = 20;
    const std::string longClip = m_dir.File("long.avi");
    test::WriteFixture(longClip, fixture);
    for (int i = 0; i < 3; ++i) {
        const int index = m_engine.AddTask(longClip);
        TOutputOptions output;
        output.VideoCodec = "libx264";
        ASSERT_TRUE(
            m_engine.SetOutputFile(index, m_dir.File("s" + std::to_string(i) + ".mp4"), &output));
    }
    std::atomic<bool> progressed{false};
    m_engine.SetOnProgress([&](PProgressInfo) { progressed = true; });
    m_engine.StartTask(1);
    // Waits for progress so that exactly one task is known to be under way when the stop comes.
    while (!progressed) {
        m_mainThread.WaitAndProcess(std::chrono::milliseconds(10));
    }
    m_engine.StopTasks(true);
    WaitForFinalReport();
    const std::vector<TTerminateInfo> reports = Reports();
    // Reports run in threads of their own and may arrive in any order.
    ASSERT_EQ(reports.size(), 4u);
    std::multiset<int> tasks;
    for (const TTerminateInfo& report : reports) {
        tasks.insert(report.TaskIndex);
        if (report.TaskIndex >= 0) {
            EXPECT_FALSE(report.Finished) << report.TaskIndex;
            EXPECT_FALSE(report.ErrorRaised) << report.ErrorMessage;
        }
    }
    // Stopped and never-started tasks each get one report, none of them finished or failed.
    EXPECT_EQ(tasks, (std::multiset<int>{-1, 0, 1, 2}));
    // The stopped output is removed, and the tasks that never started created nothing.
    m_engine.ClearTasks();
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, (std::set<std::string>{"clip.avi", "long.avi"}));
}

TEST_F(EngineTest, ManyShortTasksStoppedHalfWay) {
    test::FixturePlan fixture;
    // 200 tenth-of-a-second WAV tasks make tasks start and end rapidly, so the stop lands amid a
    // stream of task changes.
    fixture.Format = "wav";
    fixture.AudioCodec = "pcm_s16le";
    fixture.Seconds = 0.1;
    const std::string tone = m_dir.File("tone.wav");
    test::WriteFixture(tone, fixture);
    constexpr int kTasks = 200;
    for (int i = 0; i < kTasks; ++i) {
        const int index = m_engine.AddTask(tone);
        ASSERT_TRUE(m_engine.SetOutputFile(index, m_dir.File("t" + std::to_string(i) + ".wav")));
    }
    std::atomic<int> counted{0};
    std::atomic<bool> stopped{false};
    // Replaces the fixture's handler to also count task reports as they arrive.
    m_engine.SetOnTerminate([&](const TTerminateInfo& info) {
        std::lock_guard guard(m_mutex);
        m_reports.push_back(info);
        if (info.TaskIndex >= 0) {
            ++counted;
        }
    });
    m_engine.StartTask(2);
    while (counted < kTasks / 2) {
        m_mainThread.WaitAndProcess(std::chrono::milliseconds(1));
    }
    m_engine.StopTasks(true);
    stopped = true;
    WaitForFinalReport();
    const std::vector<TTerminateInfo> reports = Reports();
    std::map<int, int> perTask;
    int finalCount = 0;
    for (const TTerminateInfo& report : reports) {
        if (report.TaskIndex < 0) {
            ++finalCount;
        } else {
            ++perTask[report.TaskIndex];
        }
    }
    // The final report comes once, and every task, including those the stop kept from starting,
    // reports exactly once.
    EXPECT_EQ(finalCount, 1);
    ASSERT_EQ(perTask.size(), static_cast<std::size_t>(kTasks));
    for (const auto& [task, count] : perTask) {
        EXPECT_EQ(count, 1) << task;
    }
    EXPECT_EQ(counted.load(), kTasks);
    m_engine.ClearTasks();
}

// Counts this process's open descriptors; the iterator's own descriptor is counted on every call,
// so differences between calls still hold.
int OpenDescriptors() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator()));
}

TEST_F(EngineTest, QueuedTasksHoldNoFilesUntilTheyStart) {
    const int before = OpenDescriptors();
    constexpr int kTasks = 40;
    for (int i = 0; i < kTasks; ++i) {
        Queue("q" + std::to_string(i) + ".mp3");
    }
    // At most the task being set up last holds its input; nothing is created yet.
    EXPECT_LE(OpenDescriptors(), before + 1);
    // Queuing creates no output file; outputs appear only when their task runs.
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("q0.mp3")));
    // A file that vanishes while queued fails its own task with the reason.
    const std::string doomed = m_dir.File("doomed.avi");
    std::filesystem::copy_file(m_clip, doomed);
    // Queued as index 40, after tasks 0 to 39, which is what kTasks matches below.
    Queue("doomed.mp3", doomed);
    std::filesystem::remove(doomed);
    m_engine.StartTask(1);
    WaitForFinalReport();
    for (const TTerminateInfo& report : Reports()) {
        if (report.TaskIndex == kTasks) {
            EXPECT_FALSE(report.Finished);
            EXPECT_NE(report.ErrorMessage.find("doomed.avi"), std::string::npos);
        } else if (report.TaskIndex >= 0) {
            EXPECT_TRUE(report.Finished) << report.TaskIndex << ": " << report.ErrorMessage;
            EXPECT_EQ(report.OutputFiles, std::vector<std::string>{m_dir.File(
                                              "q" + std::to_string(report.TaskIndex) + ".mp3")});
        }
    }
    m_engine.ClearTasks();
    // Once the list is cleared, every descriptor the run opened is closed again.
    EXPECT_EQ(OpenDescriptors(), before);
    // The first and last queued outputs are checked as whole one-second MP3s.
    for (const char* name : {"q0.mp3", "q39.mp3"}) {
        const std::string path = m_dir.File(name);
        auto info = test::FFprobe(path);
        EXPECT_EQ(info["streams.stream.0.codec_name"], "mp3");
        EXPECT_NEAR(std::stod(info["format.duration"]), 1.0, 0.1);
        EXPECT_TRUE(test::DecodesCleanly(path));
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("doomed.mp3")));
}

TEST_F(EngineTest, CustomHookDrawsIntoEveryPicture) {
    const int index = m_engine.AddTask(m_clip);
    TOutputOptions output;
    output.VideoCodec = "ffv1";
    output.DisableAudio = true;
    // CustomHook makes the engine hand each decoded picture to the OnCustomHook handler before
    // encoding.
    output.CustomHook = true;
    ASSERT_TRUE(m_engine.SetOutputFile(index, m_dir.File("marked.mkv"), &output));
    std::atomic<int> hooked{0};
    std::thread::id hookThread;
    m_engine.SetOnCustomHook([&](PHookInfo info) {
        hookThread = std::this_thread::get_id();
        // The picture is 3 bytes per pixel in blue, green, red order; the loop paints a 16x16
        // square in the top-left corner blue.
        Bitmap& picture = *info->Picture;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                std::uint8_t* p = picture.Row(y) + 3 * x;
                p[0] = 255;  // blue
                p[1] = 0;
                p[2] = 0;
            }
        }
        ++hooked;
    });
    m_engine.StartTask(1);
    WaitForFinalReport();
    // Called once for each of the clip's 25 pictures, on a worker thread.
    EXPECT_EQ(hooked.load(), 25);
    EXPECT_NE(hookThread, std::this_thread::get_id());
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(m_dir.File("marked.mkv")));
    int pictures = 0;
    while (probe.DecodeNextFrame(-1)) {
        Bitmap picture;
        ASSERT_TRUE(probe.CopyToBitmap(picture));
        // Pixel (8,8) lies inside the painted square; the thresholds leave room for colour
        // conversion in the encoder.
        const std::uint8_t* marker = picture.Row(8) + 3 * 8;
        EXPECT_GT(marker[0], 200);
        EXPECT_LT(marker[2], 60);
        ++pictures;
    }
    EXPECT_EQ(pictures, 25);
    m_engine.ClearTasks();
}

// A task's stages run on threads of their own, each at the task's priority; the single-
// thread loop keeps every stage in the worker. The decoders wake up at once, the stages
// after them as batch work, which leaves a running decoder on its core.
TEST_F(EngineTest, EveryStageThreadRunsAtTheTasksPriority) {
    struct Scheduling {
        int Nice;
        int Policy;
    };
    // The stage threads of this process, by name, with their nice values and scheduling
    // classes.
    auto stageThreads = [] {
        std::multimap<std::string, Scheduling> found;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name.rfind("mw-", 0) != 0) {
                continue;
            }
            std::ifstream stat(task.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // The name in stat is in parentheses and may hold spaces, so parsing resumes two
            // characters past the last ')', at field 3.
            std::istringstream fields(line.substr(line.rfind(')') + 2));
            std::vector<std::string> field(42);
            for (int i = 3; i <= 41; ++i) {
                fields >> field[static_cast<std::size_t>(i)];
            }
            // Fields 19 and 41 of /proc/pid/stat are the nice value and the scheduling policy.
            found.emplace(name, Scheduling{std::stoi(field[19]), std::stoi(field[41])});
        }
        return found;
    };
    for (const bool stages : {true, false}) {
        SCOPED_TRACE(stages ? "stage threads" : "single-thread loop");
        m_reports.clear();
        const int index = m_engine.AddTask(m_clip);
        TOutputOptions output;
        output.VideoCodec = "mpeg4";
        output.AudioCodec = "libmp3lame";
        output.CustomHook = true;
        ASSERT_TRUE(m_engine.SetOutputFile(
            index, m_dir.File(std::string(stages ? "staged" : "single") + ".avi"), &output));
        // Halfway through, every stream has had packets and so every stage has started.
        std::mutex lock;
        int pictures = 0;
        std::multimap<std::string, Scheduling> seen;
        m_engine.SetOnCustomHook([&](PHookInfo) {
            std::lock_guard guard(lock);
            // Sampled at picture 12, about halfway, when every stage of both streams is running.
            if (++pictures == 12) {
                seen = stageThreads();
            }
        });
        m_engine.SetStageThreads(stages);
        // tpLowest shows up as nice 10 on every stage thread that was seen.
        m_engine.SetThreadPriority(tpLowest);
        m_engine.StartTask(1);
        WaitForFinalReport();
        // The task's report comes before the final one, so front() is the task's.
        ASSERT_TRUE(Reports().front().Finished) << Reports().front().ErrorMessage;
        std::multiset<std::string> names;
        for (const auto& [name, scheduling] : seen) {
            names.insert(name);
            EXPECT_EQ(scheduling.Nice, 10) << name;
            EXPECT_EQ(scheduling.Policy, name == "mw-decode" ? SCHED_OTHER : SCHED_BATCH) << name;
        }
        if (stages) {
            // A decoder and an encoder per stream, and a muxer; the filter graphs' own
            // worker threads carry the name of the stage that made them.
            EXPECT_EQ(names.count("mw-decode"), 2u);
            EXPECT_EQ(names.count("mw-encode"), 2u);
            EXPECT_GE(names.count("mw-filter"), 2u);
            EXPECT_EQ(names.count("mw-mux"), 1u);
        } else {
            // With stage threads off, no "mw-" thread exists at all.
            EXPECT_TRUE(names.empty());
        }
        m_engine.ClearTasks();
    }
    // After ClearTasks every stage thread has ended.
    EXPECT_TRUE(stageThreads().empty());
}

TEST_F(EngineTest, PreviewBitmapsAndTheirLimits) {
    m_engine.SetPreview(true);
    // Preview stays off without a window, while PreviewBitmap alone still delivers pictures to the
    // handler.
    EXPECT_FALSE(m_engine.Preview());  // no window to show it in
    m_engine.SetPreviewBitmap(true);
    const int copy = m_engine.AddTask(m_clip);
    TOutputOptions copyOptions;
    copyOptions.VideoCodec = "copy";
    copyOptions.DisableAudio = true;
    ASSERT_TRUE(m_engine.SetOutputFile(copy, m_dir.File("copy.avi"), &copyOptions));
    Queue("preview.avi");
    std::vector<TPreviewInfo> previews;
    m_engine.SetOnPreviewBitmap([&](const TPreviewInfo& info) {
        EXPECT_EQ(info.Picture->Width, 160);
        previews.push_back(info);
    });
    m_engine.StartTask(1);
    WaitForFinalReport();
    // The copy task is refused, since a stream copied without decoding has no pictures to preview.
    bool refused = false;
    for (const TTerminateInfo& report : Reports()) {
        refused = refused || (report.TaskIndex == 0 &&
                              report.ErrorMessage ==
                                  "-vcodec copy and PostHooks are incompatible (frames are not "
                                  "decoded)");
    }
    EXPECT_TRUE(refused);
    ASSERT_FALSE(previews.empty());
    // Previews come only from the task that decodes, at the clip's width of 160.
    EXPECT_EQ(previews.front().TaskIndex, 1);
    m_engine.ClearTasks();
}

// The desktop program replaces handlers and toggles the preview on the main thread while
// workers deliver reports, and destroys the engine in the middle of a run. No handler may
// run once the engine is gone, and the outputs are whole or absent.
TEST_F(EngineTest, HandlersReplacedAndEngineDestroyedWhileReportsAreUnderWay) {
    // A separate engine that the test can destroy while its workers still run; the fixture engine
    // stays idle.
    auto engine = std::make_unique<TFFmpegVCL>();
    std::atomic<bool> destroyed{false};
    std::atomic<int> progress{0};
    std::atomic<int> hooked{0};
    const auto onProgress = [&](PProgressInfo) {
        EXPECT_FALSE(destroyed.load());
        ++progress;
    };
    const auto onHook = [&](PHookInfo) {
        EXPECT_FALSE(destroyed.load());
        ++hooked;
    };
    const auto onTerminate = [&](const TTerminateInfo&) { EXPECT_FALSE(destroyed.load()); };
    engine->SetProgressInterval(100);
    engine->SetOnTerminate(onTerminate);
    for (const char* name : {"one.mkv", "two.mkv", "three.mkv"}) {
        const int index = engine->AddTask(m_clip);
        ASSERT_GE(index, 0) << engine->LastErrorMessage();
        TOutputOptions output;
        output.VideoCodec = "ffv1";
        output.DisableAudio = true;
        output.CustomHook = true;
        ASSERT_TRUE(engine->SetOutputFile(index, m_dir.File(name), &output))
            << engine->LastErrorMessage();
    }
    engine->StartTask(2);
    // Replaced for a while: until a few pictures were hooked, or for a bounded number of rounds.
    for (int round = 0; round < 2000 && (hooked.load() < 10 || progress.load() == 0); ++round) {
        engine->SetOnProgress(onProgress);
        // Odd rounds clear the hook handler and even rounds set it, so workers keep finding it
        // present and then absent.
        engine->SetOnCustomHook(round % 2 ? nullptr : std::function<void(PHookInfo)>(onHook));
        engine->SetOnPreviewBitmap(
            round % 3 ? nullptr
                      : std::function<void(const TPreviewInfo&)>([](const TPreviewInfo&) {}));
        engine->SetPreviewBitmap(round % 2 == 0);
        // Both onTerminate and nullptr alternate too, so a report may find either state.
        engine->SetOnTerminate(round % 2 ? nullptr : std::function(onTerminate));
        m_mainThread.WaitAndProcess(std::chrono::milliseconds(1));
    }
    // destroyed is set only after reset, so any handler that runs once the engine is gone fails
    // its check.
    engine.reset();
    destroyed = true;
    // Drains whatever the workers had queued for the main thread; none of it may reach a handler.
    m_mainThread.ProcessPending();
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.File(""))) {
        const std::string name = entry.path().filename().string();
        // No file whose name starts with a dot may remain after the engine is destroyed.
        EXPECT_NE(name.front(), '.') << name;
        // Any output still present must be whole: it decodes cleanly and holds all 25 packets.
        if (name.ends_with(".mkv")) {
            EXPECT_TRUE(test::DecodesCleanly(entry.path().string())) << name;
            EXPECT_EQ(test::FFprobe(entry.path().string(),
                                    {"-count_packets"})["streams.stream.0.nb_read_packets"],
                      "25")
                << name;
        }
    }
}

}  // namespace
}  // namespace mw
