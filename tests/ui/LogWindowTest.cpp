/*
 * Checks the log window both on its own and inside the program's windows. The tests cover its
 * frame and the centred row of buttons, the confirmation before deleting, and saving to a file,
 * including a file that cannot be written. They also cover placement and size stored in system.dat
 * in the settings folder and pulled back onto the screen, wrapping of long lines, and hiding
 * library lines by level. Library lines have the form "#thread.level: text", and levels 5 and
 * above are hidden until the show-all box is checked. Lines and ShownLines read the full store and
 * the filtered view.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <atomic>
#include <thread>

#include "UiSupport.h"
#include "core/Ini.h"
#include "engine/FFmpegLogger.h"

namespace mw {
namespace {

TEST(LogWindow, FrameAndButtons) {
    TFormLog log;
    EXPECT_EQ(log.windowTitle(), "Log");
    EXPECT_TRUE(log.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(log.minimumSize(), QSize(265, 125));
    EXPECT_EQ(log.ButtonOK()->text(), "&OK");
    EXPECT_TRUE(log.ButtonOK()->isDefault());
    EXPECT_EQ(log.ButtonDelete()->text(), "&Delete Log");
    EXPECT_EQ(log.ButtonSave()->text(), "&Save Log...");
    for (const int width : {455, 300, 900}) {
        log.resize(width, 182);
        log.show();
        QCoreApplication::processEvents();
        // One group of three 75-pixel buttons 8 apart, centred in the panel.
        const int panel = log.ButtonOK()->parentWidget()->width();
        // 241 is three 75-pixel buttons plus two gaps of 8. With integer division the group starts
        // 120 pixels left of the panel's centre.
        EXPECT_EQ(log.ButtonOK()->x(), panel / 2 - 241 / 2) << width;
        // 83 is a button's 75 plus the 8-pixel gap.
        EXPECT_EQ(log.ButtonDelete()->x(), log.ButtonOK()->x() + 83);
        EXPECT_EQ(log.ButtonSave()->x(), log.ButtonDelete()->x() + 83);
    }
}

TEST(LogWindow, DeleteAsksAndDisablesSavingForGood) {
    TFormLog log;
    log.AddLogLine("first");
    log.AddLogLine("second");
    test::ScriptedDialogs dialogs;
    // The answers are used in order: Cancel and No keep the lines, and the third press gets Yes.
    dialogs.Answers = {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Yes};
    for (int press = 0; press < 2; ++press) {
        log.ButtonDelete()->click();
        EXPECT_EQ(log.Lines(), (QStringList{"first", "second"}));
        EXPECT_TRUE(log.ButtonSave()->isEnabled());
    }
    log.ButtonDelete()->click();
    EXPECT_TRUE(log.Lines().isEmpty());
    // Once the log is deleted, saving stays off even after new lines are added.
    EXPECT_FALSE(log.ButtonSave()->isEnabled());
    log.AddLogLine("later");
    EXPECT_FALSE(log.ButtonSave()->isEnabled());

    const MessageRequest& asked = dialogs.Messages.front();
    EXPECT_EQ(asked.Text, "Really delete log file?");
    EXPECT_EQ(asked.Caption, "Delete log?");
    EXPECT_EQ(asked.Icon, QMessageBox::Question);
    EXPECT_EQ(asked.Buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

TEST(LogWindow, SaveWritesEveryLine) {
    test::TempDir dir;
    TFormLog log;
    log.AddLogLine("File load error: one");
    log.AddLogLine("#42.5: two");
    test::ScriptedDialogs dialogs;
    dialogs.SaveAs = dir.File("run.log");
    log.ButtonSave()->click();
    // Each line is written with its own trailing newline, in the order the lines were added.
    EXPECT_EQ(test::ReadTextFile(dir.File("run.log")), "File load error: one\n#42.5: two\n");
    ASSERT_EQ(dialogs.FileRequests.size(), 1u);
    EXPECT_EQ(dialogs.FileRequests[0].Filter,
              "Log-Files (*.log)|*.log|Text-Files (*.txt)|*.txt|All Files (*.*)|*.*");
    EXPECT_EQ(dialogs.FileRequests[0].DefaultSuffix, "log");

    // A file that cannot be written: the user is told and the lines stay.
    dialogs.SaveAs = dir.File("missing/run.log");
    log.ButtonSave()->click();
    // Only one message is expected, since the first, successful save showed none.
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_TRUE(dialogs.Messages[0].Text.contains("missing/run.log"));
    EXPECT_EQ(log.Lines().size(), 2);
}

TEST(LogWindow, PlacementIsRestoredOnScreen) {
    test::TempDir dir;
    TFormLog log;
    log.SetSettingsFolder(dir.Path());
    // Small enough for the position to fit on the test screen as it is.
    log.resize(455, 182);
    log.show();
    log.move(70, 60);
    // Closing stores the window's position in system.dat under FormLog.
    log.close();
    EXPECT_FALSE(log.isVisible());
    Ini ini(dir.File("system.dat"));
    EXPECT_EQ(ini.ReadInteger("FormLog", "x", -1), 70);
    EXPECT_EQ(ini.ReadInteger("FormLog", "y", -1), 60);

    // The move to 0,0 is overridden: showing the window again puts it back at the stored 70,60.
    log.move(0, 0);
    log.show();
    EXPECT_EQ(log.pos(), QPoint(70, 60));
    log.close();
    // An x of 5000 lies off screen, so the window is pulled back until its frame's right edge
    // meets the available width.
    ini.WriteInteger("FormLog", "x", 5000);
    log.show();
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    EXPECT_EQ(log.x(), screen - log.frameGeometry().width());
}

TEST(LogWindow, OpensReadableAndKeepsItsSizeAndPlace) {
    test::TempDir dir;
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    {
        TFormLog log;
        log.SetSettingsFolder(dir.Path());
        log.show();
        // The first opening, with nothing stored, is 760 by 420, cut to the available screen size.
        EXPECT_EQ(log.size(), QSize(760, 420).boundedTo(screen));
        log.resize(600, 300);
        log.move(40, 30);
        log.close();
    }
    {
        TFormLog log;
        log.SetSettingsFolder(dir.Path());
        log.show();
        EXPECT_EQ(log.size(), QSize(600, 300));
        EXPECT_EQ(log.pos(), QPoint(40, 30));
        log.close();
    }
    // A size stored for a larger screen is cut to this one.
    Ini(dir.File("system.dat")).WriteInteger("FormLog", "clientwidth", 5000);
    TFormLog log;
    log.SetSettingsFolder(dir.Path());
    log.show();
    EXPECT_EQ(log.size(), QSize(screen.width(), 300));
}

TEST(LogWindow, LongLinesWrapInsteadOfScrollingSideways) {
    TFormLog log;
    log.resize(400, 300);
    log.show();
    log.AddLogLine("#3.4: " + QString("word ").repeated(60));
    log.AddLogLine("#3.3: /" + QString("folder").repeated(60) + "/clip.mp4");
    QCoreApplication::processEvents();
    const QPlainTextEdit& memo = *log.MemoLog();
    // A maximum of 0 means nothing scrolls sideways. The second line has no spaces at all and must
    // still wrap onto more than one line.
    EXPECT_EQ(memo.horizontalScrollBar()->maximum(), 0);
    for (int block = 0; block < 2; ++block) {
        EXPECT_GT(memo.document()->findBlockByNumber(block).layout()->lineCount(), 1) << block;
    }
}

TEST(LogWindow, LibraryMessagesBelowWarningsOnlyOnDemand) {
    struct LineRow {
        const char* Text;
        bool ShownByDefault;
    };
    const LineRow rows[] = {
        {"#9.1: panic", true},           {"#9.3: an error", true},
        {"#9.4: a warning", true},       {"#9.5: some information", false},
        {"#9.6: verbose detail", false}, {"#9.7: debugging", false},
        {"File load error: x", true},    {"#x.7: not a library line", true},
    };
    TFormLog log;
    QStringList all;
    QStringList important;
    for (const LineRow& row : rows) {
        log.AddLogLine(row.Text);
        all << row.Text;
        if (row.ShownByDefault) {
            important << row.Text;
        }
    }
    QCheckBox& showAll = *log.CheckBoxShowAll();
    EXPECT_EQ(showAll.text(), "Show all library messages");
    EXPECT_FALSE(showAll.isChecked());
    // Hidden lines are only filtered from view: Lines still holds all of them.
    EXPECT_EQ(log.ShownLines(), important);
    EXPECT_EQ(log.Lines(), all);

    showAll.setChecked(true);
    EXPECT_EQ(log.ShownLines(), all);
    // A line added while the box is checked shows at once.
    log.AddLogLine("#9.7: later");
    EXPECT_EQ(log.ShownLines().last(), "#9.7: later");

    showAll.setChecked(false);
    EXPECT_EQ(log.ShownLines(), important);
    // Unchecking hides the low levels again without dropping anything from the store.
    EXPECT_EQ(log.Lines().size(), all.size() + 1);
}

TEST(LogWindow, LibraryMessagesCarryThreadAndLevel) {
    test::UiAccount account;
    test::ProgramWindows windows(test::FullEdition());
    // Atomic, since the worker writes it while the main thread reads it in the loop below.
    std::atomic<std::uint32_t> threadId{0};
    std::thread worker([&] {
        threadId = CurrentThreadId();
        TFFLogger::Instance().Log(nullptr, llInfo, "hello from a worker");
    });
    // Events are processed in 20 ms slices until both the thread id and the worker's line have
    // arrived.
    while (threadId == 0 || windows.Log.Lines().filter("hello from a worker").isEmpty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    worker.join();
    // The line carries the worker's thread id, and level 5 for llInfo.
    EXPECT_TRUE(
        windows.Log.Lines().contains(QString("#%1.5: hello from a worker").arg(threadId.load())));
}

}  // namespace
}  // namespace mw
