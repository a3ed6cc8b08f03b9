/*
 * Drives the main wizard window by keys alone and checks the Tab order on each page, that access
 * keys are not shared, what Enter, Space and Escape do, where the focus sits on the start page,
 * and one whole conversion. Activate must run before any key so the window takes keystrokes. Press
 * then sends each key to the focused control, or to the window when nothing has the focus. TabTo
 * and TabRound walk the Tab chain with a cap on presses, so a broken chain fails the test instead
 * of looping. Each table row builds its own account and windows, so rows share no state.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <set>

#include "UiSupport.h"
#include "support/MediaFixture.h"
#include "support/Process.h"
#include "ui/ChoiceButton.h"
#include "ui/FinishPage.h"
#include "ui/FormatPage.h"
#include "ui/InputPage.h"
#include "ui/ModePage.h"
#include "ui/ProgressPage.h"

namespace mw {
namespace {

using test::Find;

// The window as the user has it: shown, active and taking the keys.
void Activate(TFormMain& main) {
    // Both requests are made, and the wait then checks that activation took. An ASSERT failing
    // inside this void helper returns only from the helper, and the calling test goes on.
    main.activateWindow();
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(test::WaitFor([&] { return main.isActiveWindow(); }));
}

QWidget* Focus(TFormMain& main) {
    // Falls back to the window, so Press and objectName always have a target even when no control
    // holds the focus.
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : &main;
}

// A key as the keyboard gives it: to the control with the focus.
void Press(TFormMain& main, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focus(main), key, modifiers);
}

// Presses Tab until the named control has the focus; false when it was never reached.
bool TabTo(TFormMain& main, const QString& name) {
    // The name is checked before each press, so a control that already has the focus takes no Tab.
    // The cap of 60 ends the walk when the name is not in the chain.
    for (int presses = 0; presses < 60; ++presses) {
        if (Focus(main)->objectName() == name) {
            return true;
        }
        Press(main, Qt::Key_Tab);
    }
    return false;
}

// One round of Tab through the window, from the first control after the title bar's close
// button back to it.
QStringList TabRound(TFormMain& main) {
    // The round starts on ButtonClose and stops when Tab comes back to it, so the list ends with
    // ButtonClose, just as FrameControls does.
    Find<QWidget>(main, "ButtonClose")->setFocus(Qt::TabFocusReason);
    QStringList names;
    // A chain that never returns to ButtonClose yields 80 names, and the comparison with the
    // expected list then fails.
    for (int presses = 0; presses < 80; ++presses) {
        Press(main, Qt::Key_Tab);
        names << Focus(main)->objectName();
        if (names.back() == "ButtonClose") {
            break;
        }
    }
    return names;
}

// Every control a mouse could press now: shown, enabled and taking the focus from Tab.
std::set<QString> PressableControls(TFormMain& main) {
    std::set<QString> names;
    for (QWidget* widget : main.findChildren<QWidget*>()) {
        // isVisible drops the controls of hidden pages. A widget with a focus proxy hands its
        // focus on, so Tab lands on the proxy's name instead and that widget is left out.
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
            !widget->focusProxy()) {
            names.insert(widget->objectName());
        }
    }
    return names;
}

// Gives the frame's controls in the order Tab reaches them after the page's own. For example,
// FrameControls(false, true) gives LabelMoreTools, ButtonHelp, ButtonLog, ButtonNext, ButtonExit,
// ButtonMin and ButtonClose.
QStringList FrameControls(bool back, bool next) {
    QStringList names = {"LabelMoreTools", "ButtonHelp", "ButtonLog"};
    if (back) {
        names << "ButtonBack";
    }
    if (next) {
        names << "ButtonNext";
    }
    return names << "ButtonExit"
                 << "ButtonMin"
                 << "ButtonClose";
}

// Back and Next say whether those frame buttons are in the page's Tab chain.
struct ChainRow {
    WizardPage Page;
    QStringList PageControls;  // in Tab order
    bool Back;
    bool Next;
};

TEST(Keyboard, TabReachesEveryControlInReadingOrder) {
    const ChainRow rows[] = {
        // Of a group of choices Tab reaches the checked one; the pictures choose as well.
        {WizardPage::Mode,
         {"ImageDownloadVideo", "ImageConvertVideo", "RadioButtonDownloadVideo"},
         false,
         true},
        // The grid takes the focus with its first row: what needs a selection follows.
        {WizardPage::Step1,
         {"NextGrid", "ButtonAddDVD", "ButtonAdd", "ButtonAddFolder", "ButtonDelete", "ButtonClear",
          "ButtonMoveDown", "ButtonPlay"},
         true,
         true},
        {WizardPage::Step2,
         {"EditOutputDir", "ButtonSelectDir", "ButtonToFormatDevice", "ButtonToFormatAudio",
          "ButtonFormatMP4", "ButtonFormatFLV", "ButtonFormatSWF", "ButtonFormatMPEG",
          "ButtonFormatRM", "ButtonFormatWMV", "ButtonFormatMOV", "ButtonFormat3GP",
          "ButtonFormatMKV", "ButtonFormatWEBM", "ImageComboBoxAVIPresets", "CheckBoxCopyWhatFits",
          "SpinEditTargetSize"},
         true,
         true},
        {WizardPage::Step3,
         {"ListViewConverting", "CheckBoxPlayASound", "CheckBoxShutdown", "CheckBoxOpenFolder"},
         false,
         false},
        {WizardPage::Step4, {"LabelOpenFolder", "ListWrittenFiles"}, false, true},
        {WizardPage::Step5,
         {"ListViewInputURL", "EditURLOutput", "ButtonURLSelect", "CheckBoxYouTubeQuality"},
         true,
         true},
        {WizardPage::Step7, {"LabelURLOpenFolder", "ButtonConvertDownloaded"}, false, true},
    };
    for (const ChainRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "page " << static_cast<int>(row.Page));
        // A fresh account and set of windows for every row, so no page sees what the page before
        // it left behind.
        test::UiAccount account;
        test::ProgramWindows windows(test::FullEdition());
        TFormMain& main = *windows.Main;
        Activate(main);
        main.SetPage(WizardPage::Step1);
        // Two files are added first, so the pages have input to work on and Step1's grid has rows.
        main.Step1()->AddFiles({test::Media().Video, test::Media().Song});
        // Step2 is first reached through the Next action on the loaded list, and SetPage below
        // then sets it again.
        if (row.Page == WizardPage::Step2) {
            main.ActionNextExecute();
        }
        main.SetPage(row.Page);
        const QStringList round = TabRound(main);
        // Compares the exact order, the page's controls followed by the frame's.
        EXPECT_EQ(round, row.PageControls + FrameControls(row.Back, row.Next));
        const std::set<QString> visited(round.begin(), round.end());
        // Compared as sets, this catches a control that can be pressed but that Tab never reaches,
        // and a control Tab reaches that is not pressable.
        EXPECT_EQ(visited, PressableControls(main));
    }
}

TEST(Keyboard, EveryButtonOfAPageHasItsOwnAccessKey) {
    struct EditionRow {
        bool Download;
        bool Dvd;
        bool Merge;
    };
    // Three feature sets, since which buttons are shown, and so which letters they compete for,
    // depends on them.
    const EditionRow editions[] = {{true, true, false}, {false, false, true}, {true, false, false}};
    for (const EditionRow& edition : editions) {
        test::UiAccount account;
        EditionConfig config = test::FullEdition();
        config.Download = edition.Download;
        config.DVD = edition.Dvd;
        config.Merge = edition.Merge;
        test::ProgramWindows windows(config);
        TFormMain& main = *windows.Main;
        // Walks every page from the first value through Step7.
        for (int page = 0; page <= static_cast<int>(WizardPage::Step7); ++page) {
            SCOPED_TRACE(::testing::Message() << "page " << page << " download " << edition.Download
                                              << " dvd " << edition.Dvd);
            main.SetPage(static_cast<WizardPage>(page));
            std::map<QChar, QString> owners;
            for (const QAbstractButton* button : main.findChildren<QAbstractButton*>()) {
                // mnemonic gives the Alt+letter from an "&" in the caption, and an empty sequence
                // when the caption has none.
                const QKeySequence key = QKeySequence::mnemonic(button->text());
                // Hidden buttons are skipped: only the shown ones compete for a letter.
                if (!button->isVisible() || key.isEmpty()) {
                    continue;
                }
                // The last character of "Alt+N", lowercased, so "&Next" and "&next" count as the
                // same key.
                const QChar letter = key.toString().back().toLower();
                EXPECT_FALSE(owners.contains(letter))
                    << button->objectName().toStdString() << " and " << owners[letter].toStdString()
                    << " share Alt+" << QString(letter).toStdString();
                owners[letter] = button->objectName();
            }
            // Whatever letters the page's buttons take, these three must still each keep a key of
            // their own.
            for (const char* name : {"ButtonBack", "ButtonNext", "ButtonExit"}) {
                const QString caption = Find<QAbstractButton>(main, name)->text();
                EXPECT_FALSE(QKeySequence::mnemonic(caption).isEmpty())
                    << name << " " << caption.toStdString();
            }
        }
    }
}

TEST(Keyboard, AccessKeysPressTheFrameButtons) {
    test::UiAccount account;
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    Activate(main);
    EXPECT_EQ(Find<QAbstractButton>(main, "ButtonNext")->text(), "&Next");
    // Convert is checked so that Next leads to Step1; the download choice leads to Step5.
    main.Mode()->RadioButtonConvertVideo()->setChecked(true);
    Press(main, Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(test::WaitFor([&] { return main.Page() == WizardPage::Step1; }));
    // Step1 keeps C for Clear: Cancel takes its first free letter.
    EXPECT_EQ(Find<QAbstractButton>(main, "ButtonExit")->text(), "Canc&el");
    // Scripted before the press, so the cancel question is answered Yes and the wizard goes back
    // to Mode.
    test::ScriptedDialogs dialogs;
    dialogs.Answers = {QMessageBox::Yes};
    Press(main, Qt::Key_E, Qt::AltModifier);
    ASSERT_TRUE(test::WaitFor([&] { return main.Page() == WizardPage::Mode; }));
    EXPECT_EQ(dialogs.Texts(), QStringList{"Are you sure to cancel?"});
}

// One key pressed on one control of one page, with the page and dialogs expected afterwards.
struct KeyRow {
    WizardPage Page;
    const char* Focus;  // the control the key goes to
    Qt::Key Key;
    WizardPage After;
    QStringList Asked;  // the texts of the dialogs shown, answered No or OK
    bool OpenDialog;    // the open-file dialog was asked for
};

TEST(Keyboard, EnterMeansNextAndEscapeMeansExit) {
    const KeyRow rows[] = {
        {WizardPage::Mode, "RadioButtonDownloadVideo", Qt::Key_Enter, WizardPage::Step5, {}, false},
        // A picture is pressed as by the mouse: it checks its choice.
        {WizardPage::Mode, "ImageConvertVideo", Qt::Key_Space, WizardPage::Mode, {}, false},
        {WizardPage::Mode,
         "ButtonHelp",
         Qt::Key_Escape,
         WizardPage::Mode,
         {"Are you sure to quit now?"},
         false},
        // A focused push button is what Enter presses.
        {WizardPage::Step1, "ButtonAdd", Qt::Key_Return, WizardPage::Step1, {}, true},
        {WizardPage::Step1,
         "ButtonBack",
         Qt::Key_Return,
         WizardPage::Step1,
         {"Are you sure to cancel and go back?"},
         false},
        {WizardPage::Step1, "ButtonClear", Qt::Key_Space, WizardPage::Step1, {}, false},
        // Lists and text boxes keep Enter.
        {WizardPage::Step1, "NextGrid", Qt::Key_Return, WizardPage::Step1, {}, false},
        {WizardPage::Step2, "EditOutputDir", Qt::Key_Return, WizardPage::Step2, {}, false},
        {WizardPage::Step2,
         "EditOutputDir",
         Qt::Key_Escape,
         WizardPage::Step2,
         {"Are you sure to cancel?"},
         false},
        {WizardPage::Step4,
         "ButtonExit",
         Qt::Key_Space,
         WizardPage::Step4,
         {"Are you sure to quit now?"},
         false},
        {WizardPage::Step4,
         "ButtonHelp",
         Qt::Key_Escape,
         WizardPage::Step4,
         {"Are you sure to quit now?"},
         false},
    };
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "page " << static_cast<int>(row.Page) << " "
                                          << row.Focus << " key " << row.Key);
        test::UiAccount account;
        test::ProgramWindows windows(test::FullEdition());
        TFormMain& main = *windows.Main;
        Activate(main);
        main.SetPage(WizardPage::Step1);
        main.Step1()->AddFiles({test::Media().Song});
        if (row.Page == WizardPage::Step2) {
            main.ActionNextExecute();
        }
        main.SetPage(row.Page);
        // Scripted only after the setup, so only the dialogs raised by the key itself are counted.
        test::ScriptedDialogs dialogs;
        Find<QWidget>(main, row.Focus)->setFocus(Qt::TabFocusReason);
        // The row stops here if the focus did not land, since the key would then go to some other
        // control.
        ASSERT_EQ(Focus(main)->objectName(), row.Focus);
        Press(main, row.Key);
        EXPECT_EQ(main.Page(), row.After);
        EXPECT_EQ(dialogs.Texts(), row.Asked);
        EXPECT_EQ(dialogs.FileRequests.size(), row.OpenDialog ? 1u : 0u);
        // A quit or cancel question answered No must leave the window open.
        EXPECT_TRUE(main.isVisible());
    }
}

TEST(Keyboard, TheStartPageTakesTheKeysWithItsFirstChoice) {
    struct StartRow {
        bool Download;
        const char* Focus;
        WizardPage AfterEnter;
    };
    const StartRow rows[] = {
        {true, "RadioButtonDownloadVideo", WizardPage::Step5},
        // The list keeps Enter; nothing is opened from it.
        {false, "NextGrid", WizardPage::Step1},
    };
    for (const StartRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "download " << row.Download);
        test::UiAccount account;
        EditionConfig edition = test::FullEdition();
        edition.Download = row.Download;
        test::ProgramWindows windows(edition);
        TFormMain& main = *windows.Main;
        Activate(main);
        // Right after activation the focus is on the start page's first choice: the download radio
        // button, or the grid when the edition has no download.
        EXPECT_EQ(Focus(main)->objectName(), QString(row.Focus));
        test::RecordingShell shell;
        test::ScriptedDialogs dialogs;
        Press(main, Qt::Key_Return);
        EXPECT_EQ(main.Page(), row.AfterEnter);
        // Enter on the grid opens nothing through the shell and asks nothing.
        EXPECT_EQ(shell.Opened, std::vector<std::string>{});
        EXPECT_EQ(dialogs.Texts(), QStringList{});

        // Back at the start page after a round, the keys are there again.
        test::ScriptedDialogs yes;
        yes.Answers = {QMessageBox::Yes};
        // Exit from Step2 with Yes returns to the start page, which is Mode or Step1 depending on
        // the edition, and the focus must be back on the first choice.
        main.SetPage(WizardPage::Step2);
        main.ActionExitExecute();
        ASSERT_EQ(main.Page(), row.Download ? WizardPage::Mode : WizardPage::Step1);
        EXPECT_EQ(Focus(main)->objectName(), QString(row.Focus));
    }
}

TEST(Keyboard, ChoosingAClassLeavesTheFolderBoxAlone) {
    test::UiAccount account;
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    Activate(main);
    main.SetPage(WizardPage::Step1);
    main.Step1()->AddFiles({test::Media().Song});
    main.ActionNextExecute();
    FormatPage& page = *main.Step2();
    ASSERT_TRUE(TabTo(main, "ButtonToFormatAudio"));
    // Space on the audio class moves the focus to its formats. WAV comes first because MP3,
    // already chosen, is passed over.
    Press(main, Qt::Key_Space);
    // The formats of the class come next; MP3, the chosen one, is passed over.
    EXPECT_EQ(Focus(main)->objectName(), "ButtonFormatWAV");
    // The folder box text has no selection left in it: changing the class did not touch the box.
    EXPECT_FALSE(page.EditOutputDir()->hasSelectedText());
    Press(main, Qt::Key_Space);
    // Space on WAV chooses it and moves the focus to that format's preset list.
    EXPECT_EQ(Focus(main), page.PresetList(*FindOutputFormat("WAV")));
    EXPECT_EQ(main.Settings().OutputAudioFormat, 0);
    // With the mouse the choice takes no focus at all.
    page.EditOutputDir()->setFocus(Qt::MouseFocusReason);
    page.ClassButton(FormatClass::Device)->click();
    EXPECT_EQ(Focus(main), page.EditOutputDir());
    EXPECT_FALSE(page.EditOutputDir()->hasSelectedText());
}

TEST(Keyboard, AWholeConversionWithoutTheMouse) {
    // The engine libraries are loaded before the windows are built, since this test runs a real
    // conversion.
    test::LoadEngineLibraries();
    test::UiAccount account;
    test::FixturePlan plan;
    // A 120-second mpeg4/aac clip at 160 by 120 is written into the account folder as the input.
    plan.AudioCodec = "aac";
    plan.VideoCodec = "mpeg4";
    plan.Width = 160;
    plan.Height = 120;
    plan.Seconds = 120;
    const std::string clip = account.Folder().File("clip.mp4");
    test::WriteFixture(clip, plan);

    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    main.Engine().SetProgressInterval(100);
    Activate(main);
    test::ScriptedDialogs dialogs;
    // The open dialog returns the clip, so pressing Add puts exactly one file in the list.
    dialogs.FilesToOpen = {clip};

    ASSERT_TRUE(TabTo(main, "ImageConvertVideo"));
    Press(main, Qt::Key_Space);
    EXPECT_EQ(Focus(main), main.Mode()->RadioButtonConvertVideo());
    Press(main, Qt::Key_Return);
    ASSERT_EQ(main.Page(), WizardPage::Step1);

    ASSERT_TRUE(TabTo(main, "ButtonAdd"));
    Press(main, Qt::Key_Space);
    ASSERT_EQ(main.Inputs().Count(), 1);
    ASSERT_TRUE(TabTo(main, "ButtonNext"));
    Press(main, Qt::Key_Return);
    ASSERT_EQ(main.Page(), WizardPage::Step2);

    // The output folder, typed in.
    const std::string folder = account.Folder().Path() + "typed/";
    ASSERT_TRUE(TabTo(main, "EditOutputDir"));
    // Reaching the box by Tab selects its text, so the typed path replaces the old folder instead
    // of being appended to it.
    EXPECT_TRUE(main.Step2()->EditOutputDir()->hasSelectedText());
    QTest::keyClicks(Focus(main), QString::fromStdString(folder));
    ASSERT_TRUE(TabTo(main, "ButtonToFormatAudio"));
    Press(main, Qt::Key_Space);
    ASSERT_EQ(Focus(main)->objectName(), "ButtonFormatWAV");
    Press(main, Qt::Key_Space);
    // Enter from the preset list means Convert.
    Press(main, Qt::Key_Return);
    ASSERT_EQ(main.Page(), WizardPage::Step3);

    // Space on Pause holds the run, and again lets it go on.
    ASSERT_TRUE(test::WaitFor([&] { return main.Step3()->ProgressBar()->value() > 0; }));
    ASSERT_TRUE(TabTo(main, "ButtonPause"));
    Press(main, Qt::Key_Space);
    EXPECT_EQ(main.Step3()->ButtonPause()->text(), "&Resume");
    EXPECT_EQ(main.Step3()->LabelTimeLeft()->text(), "paused");
    EXPECT_TRUE(main.Engine().TasksPaused());
    Press(main, Qt::Key_Space);
    EXPECT_FALSE(main.Engine().TasksPaused());
    // Escape asks to cancel; No lets the run go on to its end.
    Press(main, Qt::Key_Escape);
    EXPECT_EQ(dialogs.Texts().back(), "Do you really want to cancel the conversion?");
    ASSERT_TRUE(test::WaitFor([&] { return main.Page() == WizardPage::Step4; }));
    // The summary shows one file done and no cancelled label.
    EXPECT_EQ(main.Step4()->LabelFinishSuccessed()->text(), "1");
    EXPECT_FALSE(main.Step4()->LabelFinishCancelled()->isVisible());

    // The output name is the typed folder plus the input's base name with the new extension:
    // "…/typed/" and "clip.wav".
    const std::string output = folder + "clip.wav";
    const auto probe = test::FFprobe(output);
    EXPECT_EQ(probe.at("format.format_name"), "wav");
    EXPECT_EQ(probe.at("streams.stream.0.codec_type"), "audio");
    // The duration must be within 0.2 s of the clip's 120 s.
    EXPECT_NEAR(std::stod(probe.at("format.duration")), 120.0, 0.2);
    // ffmpeg decodes the whole file into the null muxer, and exit code 0 shows it decodes without
    // errors.
    EXPECT_EQ(test::RunProcess({"ffmpeg", "-v", "error", "-i", output, "-f", "null", "-"}).ExitCode,
              0);

    // The file written opens from the summary's list with Enter.
    test::RecordingShell shell;
    ASSERT_TRUE(TabTo(main, "ListWrittenFiles"));
    Press(main, Qt::Key_Return);
    EXPECT_EQ(shell.Opened, std::vector<std::string>{output});
    EXPECT_EQ(main.Page(), WizardPage::Step4);

    // Finish with the keyboard leads back to the list, kept for another run; Clear empties it.
    ASSERT_TRUE(TabTo(main, "ButtonNext"));
    // On the summary page Next reads "&Finish". Pressing it goes to Step1 with the input list
    // still filled.
    EXPECT_EQ(Find<QAbstractButton>(main, "ButtonNext")->text(), "&Finish");
    Press(main, Qt::Key_Return);
    EXPECT_EQ(main.Page(), WizardPage::Step1);
    EXPECT_EQ(main.Inputs().Count(), 1);
    ASSERT_TRUE(TabTo(main, "ButtonClear"));
    Press(main, Qt::Key_Space);
    EXPECT_EQ(main.Inputs().Count(), 0);
}

}  // namespace
}  // namespace mw
