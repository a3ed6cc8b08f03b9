/*
 * Checks the wizard window of the desktop program page by page: titles and button captions, where
 * Next, Back and Exit lead, and the questions and notices they raise. It also covers the layout
 * that editions and skins choose, start-up errors, the help menu and the stored window placement.
 * Each case builds an edition from test::FullEdition, changes a few fields, opens ProgramWindows
 * in a fresh UiAccount and drives TFormMain through its actions. ScriptedDialogs answers and
 * records message boxes. Many cases are tables of rows looped under SCOPED_TRACE, so a failure
 * names its row.
 */
#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "UiSupport.h"
#include "core/EditionTable.h"
#include "core/Ini.h"
#include "formats/FormatCatalog.h"
#include "ui/ChoiceButton.h"
#include "ui/FormatPage.h"
#include "ui/ImageButton.h"
#include "ui/InputGrid.h"
#include "ui/InputPage.h"
#include "ui/ModePage.h"

namespace mw {
namespace {

using test::Find;

// The expected look of one page, for an edition with or without the download and merge features.
struct PageRow {
    bool Download;
    bool Merge;
    WizardPage Page;
    const char* Title;
    const char* Next;
    bool NextEnabled;
    bool BackEnabled;
    const char* Exit;
};

// The two Step1 titles differ only in "convert" versus "join".
constexpr const char* kStep1Title =
    "Select the videos you want to convert. Use \"Move Up\" and \"Move Down\" to change the "
    "order.";
constexpr const char* kStep1JoinTitle =
    "Select the videos you want to join. Use \"Move Up\" and \"Move Down\" to change the "
    "order.";

// Back is enabled on Step1 only when the download feature puts the mode page before it. Step3 and
// Step6 disable both Next and Back. The mode page and the finished pages caption their third
// button Exit instead of Cancel.
TEST(Wizard, TitleAndButtonsOfEveryPage) {
    const PageRow rows[] = {
        {true, false, WizardPage::Mode, "Welcome to MediaWizard! What do you want to do?", "Next",
         true, false, "Exit"},
        {true, false, WizardPage::Step1, kStep1Title, "Next", true, true, "Cancel"},
        {false, false, WizardPage::Step1, kStep1Title, "Next", true, false, "Exit"},
        {true, true, WizardPage::Step1, kStep1JoinTitle, "Next", true, true, "Cancel"},
        {false, true, WizardPage::Step1, kStep1JoinTitle, "Next", true, false, "Exit"},
        {true, false, WizardPage::Step2,
         "Select an output mode and specify a path for the output files.", "Convert", true, true,
         "Cancel"},
        {true, true, WizardPage::Step2,
         "Select an output mode and specify a path for the output files.", "Join Now", true, true,
         "Cancel"},
        {true, false, WizardPage::Step3, "Conversion information.", "Next", false, false, "Cancel"},
        {true, true, WizardPage::Step3, "Joining information.", "Next", false, false, "Cancel"},
        {true, false, WizardPage::Step4, "The conversion is finished.", "Finish", true, false,
         "Exit"},
        {true, true, WizardPage::Step4, "The joining is finished.", "Finish", true, false, "Exit"},
        {true, false, WizardPage::Step5,
         "Copy a YouTube link from your browser address bar and Paste here", "Download", true, true,
         "Cancel"},
        {true, false, WizardPage::Step6, "Downloading information.", "Next", false, false,
         "Cancel"},
        {true, false, WizardPage::Step7, "The downloading is finished.", "Finish", true, false,
         "Exit"},
    };
    for (const PageRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "page " << static_cast<int>(row.Page) << " download "
                                          << row.Download << " merge " << row.Merge);
        // A fresh account per row keeps stored settings from one row out of the next.
        test::UiAccount account;
        EditionConfig edition = test::FullEdition();
        edition.Download = row.Download;
        edition.Merge = row.Merge;
        test::ProgramWindows windows(edition);
        // SetPage jumps straight to the page, so the look is checked without the steps that
        // normally lead there.
        windows.Main->SetPage(row.Page);
        TFormMain& main = *windows.Main;
        EXPECT_EQ(Find<QLabel>(main, "LabelTitle")->text(), row.Title);
        const auto* next = Find<ImageButton>(main, "ButtonNext");
        const auto* back = Find<ImageButton>(main, "ButtonBack");
        const auto* exit = Find<ImageButton>(main, "ButtonExit");
        // The captions as they read; their access keys are tested with the keyboard.
        const auto caption = [](const ImageButton* button) {
            // A caption stored as "&Back", for example, reads "Back".
            return QString(button->text()).remove('&');
        };
        EXPECT_EQ(caption(next), row.Next);
        EXPECT_EQ(next->isEnabled(), row.NextEnabled);
        EXPECT_EQ(caption(back), "Back");
        EXPECT_EQ(back->isEnabled(), row.BackEnabled);
        EXPECT_EQ(caption(exit), row.Exit);
        // Exit stays enabled on every page.
        EXPECT_TRUE(exit->isEnabled());
    }
}

TEST(Wizard, StartPageFollowsTheDownloadFeature) {
    for (const bool download : {true, false}) {
        test::UiAccount account;
        EditionConfig edition = test::FullEdition();
        edition.Download = download;
        test::ProgramWindows windows(edition);
        // With download the wizard starts on the mode page; without it, on the input page.
        EXPECT_EQ(windows.Main->Page(), download ? WizardPage::Mode : WizardPage::Step1);
        EXPECT_EQ(windows.Main->windowTitle(), "MediaWizard");
    }
}

TEST(Wizard, ModeLeadsToDownloadOrToTheInputPage) {
    test::UiAccount account;
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    // On a first start the download choice is checked, so Next leads to Step5.
    main.ActionNextExecute();
    EXPECT_EQ(main.Page(), WizardPage::Step5);
    test::ScriptedDialogs dialogs;
    // Leaving Step5 asks a question, and the scripted Yes lets Back return to Mode.
    dialogs.Answers = {QMessageBox::Yes};
    main.ActionBackExecute();
    EXPECT_EQ(main.Page(), WizardPage::Mode);
    // Clicking the picture checks its choice.
    QTest::mouseClick(Find<QLabel>(main, "ImageConvertVideo"), Qt::LeftButton);
    EXPECT_TRUE(main.Mode()->RadioButtonConvertVideo()->isChecked());
    main.ActionNextExecute();
    EXPECT_EQ(main.Page(), WizardPage::Step1);
}

TEST(Wizard, TheModePageStartsOnTheModeLastUsed) {
    test::UiAccount account;
    const std::string settings = account.ConfigFolder() + "MediaWizard/system.dat";
    // One start in which a mode is chosen and Next pressed, then the window is closed.
    const auto startAndChoose = [&](bool convert) {
        test::ProgramWindows windows(test::FullEdition());
        TFormMain& main = *windows.Main;
        main.Mode()->CheckChoice(convert);
        main.ActionNextExecute();
        EXPECT_EQ(main.Page(), convert ? WizardPage::Step1 : WizardPage::Step5);
        main.close();
    };
    const auto checkedOnStart = [] {
        test::ProgramWindows windows(test::FullEdition());
        const ModePage& mode = *windows.Main->Mode();
        // Exactly one of the two choices is checked.
        EXPECT_NE(mode.RadioButtonDownloadVideo()->isChecked(),
                  mode.RadioButtonConvertVideo()->isChecked());
        return mode.RadioButtonConvertVideo()->isChecked() ? "convert" : "download";
    };
    EXPECT_STREQ(checkedOnStart(), "download");
    startAndChoose(true);
    // Going on with convert stores 1; going on with download stores 0.
    EXPECT_EQ(Ini(settings).ReadInteger("System", "LastMode", -1), 1);
    EXPECT_STREQ(checkedOnStart(), "convert");
    // Starting without going on changes nothing.
    EXPECT_STREQ(checkedOnStart(), "convert");
    startAndChoose(false);
    EXPECT_EQ(Ini(settings).ReadInteger("System", "LastMode", -1), 0);
    EXPECT_STREQ(checkedOnStart(), "download");

    // Files opened from the desktop are a use of the convert mode.
    {
        test::ProgramWindows windows(test::FullEdition());
        // The windows close at the end of the block without Next being pressed.
        windows.Main->OpenFiles({test::Media().Song});
    }
    EXPECT_STREQ(checkedOnStart(), "convert");
    // A value the program never writes stands for download.
    Ini(settings).WriteInteger("System", "LastMode", 7);
    EXPECT_STREQ(checkedOnStart(), "download");
}

// One question case: the edition, the page, which button is pressed, the question expected, the
// answer given, and the page, list state and visibility expected afterwards.
struct QuestionRow {
    bool Download;
    WizardPage Page;
    bool Exit;  // else Back
    const char* Question;
    bool Yes;
    WizardPage After;
    bool ListEmptied;
    bool Closed;
};

TEST(Wizard, QuestionsActOnlyOnYes) {
    // With download on, Yes on Step1 or Step2 cancels back to Mode and empties the list; with it
    // off, Step2 returns to Step1 and Exit on Step1 quits. Step5 keeps the list. Step3 and Step6
    // ask to cancel the job, and the mode and finished pages ask to quit. No never changes the
    // page, the list or the window.
    const QuestionRow rows[] = {
        {true, WizardPage::Step1, false, "Are you sure to cancel and go back?", true,
         WizardPage::Mode, true, false},
        {true, WizardPage::Step1, false, "Are you sure to cancel and go back?", false,
         WizardPage::Step1, false, false},
        {true, WizardPage::Step1, true, "Are you sure to cancel?", true, WizardPage::Mode, true,
         false},
        {true, WizardPage::Step1, true, "Are you sure to cancel?", false, WizardPage::Step1, false,
         false},
        {false, WizardPage::Step1, true, "Are you sure to quit now?", true, WizardPage::Step1,
         false, true},
        {false, WizardPage::Step1, true, "Are you sure to quit now?", false, WizardPage::Step1,
         false, false},
        {true, WizardPage::Step2, true, "Are you sure to cancel?", true, WizardPage::Mode, true,
         false},
        {false, WizardPage::Step2, true, "Are you sure to cancel?", true, WizardPage::Step1, true,
         false},
        {true, WizardPage::Step2, true, "Are you sure to cancel?", false, WizardPage::Step2, false,
         false},
        {true, WizardPage::Step5, true, "Are you sure to cancel?", true, WizardPage::Mode, false,
         false},
        {true, WizardPage::Step5, false, "Are you sure to cancel and go back?", false,
         WizardPage::Step5, false, false},
        {true, WizardPage::Step3, true, "Do you really want to cancel the conversion?", false,
         WizardPage::Step3, false, false},
        {true, WizardPage::Step6, true, "Do you really want to cancel the downloading?", false,
         WizardPage::Step6, false, false},
        {true, WizardPage::Mode, true, "Are you sure to quit now?", false, WizardPage::Mode, false,
         false},
        {true, WizardPage::Mode, true, "Are you sure to quit now?", true, WizardPage::Mode, false,
         true},
        {true, WizardPage::Step4, true, "Are you sure to quit now?", false, WizardPage::Step4,
         false, false},
        {true, WizardPage::Step7, true, "Are you sure to quit now?", true, WizardPage::Step7, false,
         true},
    };
    for (const QuestionRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.Question << " on page "
                                          << static_cast<int>(row.Page) << " yes " << row.Yes);
        test::UiAccount account;
        EditionConfig edition = test::FullEdition();
        edition.Download = row.Download;
        test::ProgramWindows windows(edition);
        TFormMain& main = *windows.Main;
        // Every row starts with one file, so an emptied list counts 0 against 1.
        main.Step1()->AddFiles({test::Media().Video});
        main.SetPage(row.Page);
        test::ScriptedDialogs dialogs;
        // Only one answer is scripted, and exactly one question is expected.
        dialogs.Answers = {row.Yes ? QMessageBox::Yes : QMessageBox::No};
        if (row.Exit) {
            main.ActionExitExecute();
        } else {
            main.ActionBackExecute();
        }
        ASSERT_EQ(dialogs.Messages.size(), 1u);
        const MessageRequest& asked = dialogs.Messages.front();
        EXPECT_EQ(asked.Text, row.Question);
        EXPECT_EQ(asked.Caption, "MediaWizard");
        EXPECT_EQ(asked.Icon, QMessageBox::Question);
        EXPECT_EQ(asked.Buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(main.Page(), row.After);
        EXPECT_EQ(main.Inputs().Count(), row.ListEmptied ? 0 : 1);
        // Rows that close end with the window hidden.
        EXPECT_EQ(main.isVisible(), !row.Closed);
    }
}

TEST(Wizard, AltF4AsksTheExitQuestion) {
    test::UiAccount account;
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    // The key goes to the active window, so main is made active first.
    QApplication::setActiveWindow(&main);
    test::ScriptedDialogs dialogs;
    QTest::keyClick(&main, Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(dialogs.Texts(), QStringList{"Are you sure to quit now?"});
    EXPECT_TRUE(main.isVisible());
}

TEST(Wizard, AClosingAskedByTheSystemAsksWhereExitQuits) {
    // The page, the questions expected, the answer given and whether the close goes ahead.
    struct CloseRow {
        WizardPage Page;
        QStringList Asked;
        bool Yes;
        bool Closed;
    };
    // Alt+F4 reaches a window through the window manager as a request to close it.
    const CloseRow rows[] = {
        {WizardPage::Mode, {"Are you sure to quit now?"}, false, false},
        {WizardPage::Mode, {"Are you sure to quit now?"}, true, true},
        {WizardPage::Step4, {"Are you sure to quit now?"}, false, false},
        {WizardPage::Step2, {}, false, true},
    };
    // Step2 closes at once without a question, while Mode and Step4 ask to quit and close only on
    // Yes.
    for (const CloseRow& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "page " << static_cast<int>(row.Page) << " yes " << row.Yes);
        test::UiAccount account;
        test::ProgramWindows windows(test::FullEdition());
        TFormMain& main = *windows.Main;
        main.SetPage(row.Page);
        test::ScriptedDialogs dialogs;
        dialogs.Answers = {row.Yes ? QMessageBox::Yes : QMessageBox::No};
        // Marked as coming from outside the program, delivered the way the test library
        // delivers its keys.
        QCloseEvent request;
        // Marking the event spontaneous is what separates a close requested by the system from the
        // program's own close().
        QSpontaneKeyEvent::setSpontaneous(&request);
        // notify delivers the event synchronously, so the questions and the accepted flag can be
        // read straight afterwards.
        QCoreApplication::instance()->notify(&main, &request);
        EXPECT_EQ(dialogs.Texts(), row.Asked);
        // An accepted event means the window closes.
        EXPECT_EQ(request.isAccepted(), row.Closed);
    }
    // Closing from the program itself (the title bar's button) asks nothing when idle.
    test::UiAccount account;
    test::ProgramWindows windows(test::FullEdition());
    test::ScriptedDialogs dialogs;
    Find<ImageButton>(*windows.Main, "ButtonClose")->click();
    EXPECT_TRUE(dialogs.Messages.empty());
    EXPECT_FALSE(windows.Main->isVisible());
}

TEST(Wizard, NoticesKeepThePage) {
    test::UiAccount account;
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    main.SetPage(WizardPage::Step1);
    test::ScriptedDialogs dialogs;
    // Next on an empty input page raises the first notice and stays on the page.
    main.ActionNextExecute();
    EXPECT_EQ(main.Page(), WizardPage::Step1);

    main.Step1()->AddFiles({test::Media().Song});
    main.ActionNextExecute();
    ASSERT_EQ(main.Page(), WizardPage::Step2);
    // A folder below a file can never be made.
    const std::string blocker = account.Folder().File("blocker");
    test::WriteTextFile(blocker, "x");
    main.Step2()->EditOutputDir()->setText(QString::fromStdString(blocker + "/out"));
    main.ActionNextExecute();
    // The folder cannot be made, so the page stays and the second notice is raised.
    EXPECT_EQ(main.Page(), WizardPage::Step2);
    // A relative folder would land wherever the program happened to be started.
    main.Step2()->EditOutputDir()->setText("Videos");
    main.ActionNextExecute();
    EXPECT_EQ(main.Page(), WizardPage::Step2);
    // Nothing was created in the working folder.
    EXPECT_FALSE(std::filesystem::exists("Videos"));
    // The home sign is the home folder, shown in full.
    main.Step2()->EditOutputDir()->setText("~/Converted");
    // ReadFormatSelection rewrites the field with the home folder expanded and a trailing slash:
    // HOME=/home/u gives /home/u/Converted/. No Next is pressed here, so no notice follows.
    main.Step2()->ReadFormatSelection();
    EXPECT_EQ(main.Step2()->EditOutputDir()->text().toStdString(),
              std::string(std::getenv("HOME")) + "/Converted/");

    main.SetPage(WizardPage::Step5);
    // Next with no link raises the last notice.
    main.ActionNextExecute();
    EXPECT_EQ(main.Page(), WizardPage::Step5);

    // Four notices in the order they were raised; the ~ folder added none.
    EXPECT_EQ(dialogs.Texts(),
              (QStringList{
                  "Please add the video files you want to convert",
                  "Fail to create directory! Please check if output folder have the right format!",
                  "Please give the output folder as a full path, such as ~/Videos or "
                  "/home/you/Videos.",
                  "Please Copy & Paste the YouTube video links you want to download."}));
    for (const MessageRequest& notice : dialogs.Messages) {
        EXPECT_EQ(notice.Icon, QMessageBox::Information);
        EXPECT_EQ(notice.Buttons, QMessageBox::Ok);
    }
}

TEST(Wizard, FinishReturnsToTheInputPageWithTheListKept) {
    test::UiAccount account;
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    main.Step1()->AddFiles({test::Media().Video, test::Media().Song});
    main.SetPage(WizardPage::Step4);
    main.ActionNextExecute();
    // Finish on Step4 returns to Step1 with both files still in the list and in the grid.
    EXPECT_EQ(main.Page(), WizardPage::Step1);
    EXPECT_EQ(main.Inputs().Count(), 2);
    EXPECT_EQ(main.Step1()->Grid()->model()->rowCount(), 2);
}

// An edition with only the given format keys switched on, whether the class buttons should show,
// and the expected top of the format pages.
struct LayoutRow {
    const char* Name;
    std::vector<const char*> Formats;  // edition keys switched on
    bool ClassButtons;
    int FormatPageTop;
};

TEST(Wizard, FormatAndClassButtonsFollowTheEdition) {
    const LayoutRow rows[] = {
        {"no format", {}, false, 172},
        {"one class", {"WAV", "MP3", "FLAC"}, false, 120},
        {"three classes", {"AVI", "IPOD", "MP3"}, true, 172},
    };
    for (const LayoutRow& row : rows) {
        SCOPED_TRACE(row.Name);
        test::UiAccount account;
        EditionConfig edition = test::FullEdition();
        edition.VideoFormats.fill(false);
        edition.DeviceFormats.fill(false);
        edition.AudioFormats.fill(false);
        for (const char* key : row.Formats) {
            const OutputFormat* format = FindOutputFormat(key);
            // Each format's Index is its slot in its class's switch array.
            const auto slot = static_cast<std::size_t>(format->Index);
            switch (format->Class) {
                case FormatClass::Video:
                    edition.VideoFormats[slot] = true;
                    break;
                case FormatClass::Device:
                    edition.DeviceFormats[slot] = true;
                    break;
                case FormatClass::Audio:
                    edition.AudioFormats[slot] = true;
                    break;
            }
        }
        test::ProgramWindows windows(edition);
        FormatPage& page = *windows.Main->Step2();
        // The pages move up to 120 only when exactly one class has formats; with none, or with
        // three classes, the top stays at 172.
        EXPECT_EQ(page.PageControlToFormat()->y(), row.FormatPageTop);
        for (FormatClass formatClass :
             {FormatClass::Video, FormatClass::Device, FormatClass::Audio}) {
            EXPECT_EQ(page.ClassButton(formatClass)->isVisibleTo(&page), row.ClassButtons);
        }
        if (row.ClassButtons) {
            EXPECT_EQ(page.ClassButton(FormatClass::Video)->pos(), QPoint(18, 135));
            EXPECT_EQ(page.ClassButton(FormatClass::Device)->pos(), QPoint(189, 135));
            // The class buttons sit 171 pixels apart, all at y 135.
            EXPECT_EQ(page.ClassButton(FormatClass::Audio)->pos(), QPoint(360, 135));
        }
        // Enabled buttons take the cells in catalogue order; the others are hidden.
        int cell = 0;
        for (const OutputFormat& format : OutputFormatsOf(FormatClass::Audio)) {
            ChoiceButton* button = page.FormatButton(format);
            const bool shown = button->isVisibleTo(button->parentWidget());
            const bool wanted =
                std::find_if(row.Formats.begin(), row.Formats.end(), [&](const char* key) {
                    return key == format.EditionKey;
                }) != row.Formats.end();
            EXPECT_EQ(shown, wanted) << format.Name;
            if (wanted) {
                // Cells run 64 pixels apart from x 10, so the third enabled audio button sits at x
                // 138, whatever lies between them in the catalogue.
                EXPECT_EQ(button->pos(), QPoint(10 + cell * 64, 5)) << format.Name;
                ++cell;
            }
        }
    }
}

TEST(Wizard, NineVideoButtonsWrapOntoASecondRow) {
    test::UiAccount account;
    test::ProgramWindows windows(test::FullEdition());
    FormatPage& page = *windows.Main->Step2();
    // (520 - 10 - 2) div 62 = 8 columns: 3GP starts the second row.
    EXPECT_EQ(page.FormatButton(*FindOutputFormat("MOV"))->pos(), QPoint(10 + 7 * 64, 5));
    // MOV, in column 7, sits at 10 + 7 × 64 = 458; the second row starts 60 pixels lower, at y 65.
    EXPECT_EQ(page.FormatButton(*FindOutputFormat("3GP"))->pos(), QPoint(10, 65));
}

TEST(Wizard, LoadDvdMovesTheAddButton) {
    for (const bool dvd : {true, false}) {
        test::UiAccount account;
        EditionConfig edition = test::FullEdition();
        edition.DVD = dvd;
        test::ProgramWindows windows(edition);
        InputPage& page = *windows.Main->Step1();
        // With DVD, Add and Add Folder each move down 32 pixels.
        EXPECT_EQ(Find<QWidget>(page, "ButtonAdd")->y(), dvd ? 40 : 8);
        EXPECT_EQ(Find<QWidget>(page, "ButtonAddFolder")->y(), dvd ? 72 : 40);
        EXPECT_EQ(Find<QWidget>(page, "ButtonAddDVD")->isVisibleTo(&page), dvd);
        // The page's Load DVD action is shown only with DVD as well.
        EXPECT_EQ(page.ActionLoadDVD()->isVisible(), dvd);
    }
}

// Skin and resource numbers, with the expected positions of the close button, Next, the page stack
// and the title, and the window size.
struct SkinRow {
    const char* Skin;
    const char* Res;
    QPoint Close;
    QPoint Next;
    QPoint Pages;
    QPoint Title;
    QSize Window;
};

TEST(Wizard, SkinsPlaceTheFrameControls) {
    // Skins 0 and 2 differ only in Next's y (510 and 513) and the pages' x (203 and 198); skin 1
    // has a larger 824x610 window.
    const SkinRow rows[] = {
        {"0", "0", {728, 4}, {522, 510}, {203, 74}, {24, 43}, {760, 550}},
        {"1", "1", {794, 3}, {495, 566}, {240, 110}, {252, 70}, {824, 610}},
        {"2", "2", {728, 4}, {522, 513}, {198, 74}, {24, 43}, {760, 550}},
        // Any other number keeps the designed layout.
        {"3", "0", {728, 4}, {522, 510}, {203, 74}, {24, 43}, {760, 550}},
    };
    for (const SkinRow& row : rows) {
        SCOPED_TRACE(row.Skin);
        test::UiAccount account;
        EditionConfig edition = test::FullEdition();
        edition.Skin = row.Skin;
        edition.Res = row.Res;
        test::ProgramWindows windows(edition);
        TFormMain& main = *windows.Main;
        EXPECT_EQ(Find<QWidget>(main, "ButtonClose")->pos(), row.Close);
        EXPECT_EQ(Find<QWidget>(main, "ButtonNext")->pos(), row.Next);
        EXPECT_EQ(Find<QWidget>(main, "PageControlMain")->pos(), row.Pages);
        EXPECT_EQ(Find<QWidget>(main, "LabelTitle")->pos(), row.Title);
        EXPECT_EQ(main.size(), row.Window);
        // The fuchsia corners of the picture are not part of the window.
        EXPECT_FALSE(main.mask().contains(QPoint(0, 0)));
        // The middle of the window, (380, 275) for 760x550, lies inside the mask.
        EXPECT_TRUE(main.mask().contains(QPoint(row.Window.width() / 2, row.Window.height() / 2)));
    }
}

TEST(Wizard, StartUpErrorsAreShownAndEndTheSequence) {
    struct ErrorRow {
        const char* Skin;
        const char* Res;
        const char* Message;
    };
    // A skin that is not a number fails to parse; resources numbered 9 fail on toplogo.png, which
    // the error names.
    const ErrorRow rows[] = {
        {"x", "0", "'x' is not a valid integer value"},
        {"0", "9", "toplogo.png"},
    };
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.Message);
        test::UiAccount account;
        test::ScriptedDialogs dialogs;
        EditionConfig edition = test::FullEdition();
        edition.Skin = row.Skin;
        edition.Res = row.Res;
        test::ProgramWindows windows(edition);
        // Exactly one message, whose text contains the row's fragment.
        ASSERT_EQ(dialogs.Messages.size(), 1u);
        EXPECT_TRUE(dialogs.Messages.front().Text.contains(row.Message))
            << dialogs.Messages.front().Text.toStdString();
        // The start-up ends there: no window without its pictures and controls.
        EXPECT_TRUE(windows.Main->StartupFailed());
        EXPECT_FALSE(windows.Main->isVisible());
        // The settings were never read, so nothing is written at close either.
        EXPECT_TRUE(windows.Main->SettingsFolder().empty());
        windows.Main->close();
        // No settings file exists even after the close.
        EXPECT_FALSE(std::filesystem::exists(account.ConfigFolder() + "MediaWizard/system.dat"));
    }
}

TEST(Wizard, CompactAndSimpleAboutEditions) {
    struct EditionRowCase {
        const char* Name;
        bool Compact;
        const char* MoreTools;
    };
    std::vector<EditionRowCase> cases = {{"MediaWizard", false, "more free tools..."},
                                         {"An Unknown Edition", false, "more free tools..."}};
    // The compact and simple-about cases come from EditionRows, so their names follow that table;
    // the c_str pointers stay valid because rows outlives the loop.
    const auto rows = EditionRows();
    const auto compact = std::find_if(rows.begin(), rows.end(),
                                      [](const EditionRow& row) { return row.CompactWindow; });
    const auto simple = std::find_if(rows.begin(), rows.end(), [](const EditionRow& row) {
        return row.SimpleAbout && !row.CompactWindow;
    });
    ASSERT_NE(compact, rows.end());
    ASSERT_NE(simple, rows.end());
    cases.push_back({compact->Name.c_str(), true, nullptr});
    cases.push_back({simple->Name.c_str(), false, "more tools..."});
    ASSERT_EQ(cases.size(), 4u);
    for (const EditionRowCase& row : cases) {
        SCOPED_TRACE(row.Name);
        test::UiAccount account;
        EditionConfig edition = test::FullEdition();
        edition.Name = row.Name;
        test::ProgramWindows windows(edition);
        // Pending events are handled before visibility and texts are checked.
        QCoreApplication::processEvents();
        TFormMain& main = *windows.Main;
        for (const char* name : {"LabelVersion", "LabelMoreTools", "ButtonHelp", "ButtonLog"}) {
            // A compact edition hides the version label, the more-tools label and the help and log
            // buttons; other editions show them.
            EXPECT_EQ(Find<QWidget>(main, name)->isVisibleTo(&main), !row.Compact) << name;
        }
        // The version text is the same in every edition, whether it is shown or hidden.
        EXPECT_EQ(Find<QLabel>(main, "LabelVersion")->text(), "Version: 1.0.0");
        if (row.MoreTools) {
            EXPECT_EQ(Find<QLabel>(main, "LabelMoreTools")->text(), row.MoreTools);
        }
    }
}

TEST(Wizard, HelpMenuEntriesAndPlace) {
    test::UiAccount account;
    EditionConfig edition = test::FullEdition();
    edition.Skin = "2";
    edition.Res = "2";
    test::ProgramWindows windows(edition);
    QCoreApplication::processEvents();
    TFormMain& main = *windows.Main;
    QStringList captions;
    for (const QAction* entry : main.PopupMenuHelp()->actions()) {
        captions << (entry->isSeparator() ? "-" : entry->text());
    }
    // In a Qt menu, a double ampersand in an action's text shows as one literal '&'.
    EXPECT_EQ(captions,
              (QStringList{"Help Content", "How Tos && Tutorial Videos...", "-", "Home Page...",
                           "More Free Tools...", "-", "Check for Updates...",
                           "Contact Technical Support...", "-", "About"}));
    // The first entry answers F1.
    EXPECT_EQ(main.PopupMenuHelp()->actions().front()->shortcut(), QKeySequence(Qt::Key_F1));
    // Skin 2 opens the menu 5 pixels right of the button, below it.
    main.move(100, 50);
    Find<ImageButton>(main, "ButtonHelp")->click();
    EXPECT_TRUE(main.PopupMenuHelp()->isVisible());
    // With the window at (100, 50), this is (145, 593).
    EXPECT_EQ(main.PopupMenuHelp()->pos(), QPoint(100 + 40 + 5, 50 + 513 + 30));
    main.PopupMenuHelp()->hide();
}

TEST(Wizard, FirstStartCentresAndLaterStartsRestoreThePlacement) {
    test::UiAccount account;
    const std::string settings = account.ConfigFolder() + "MediaWizard/system.dat";
    {
        test::ProgramWindows windows(test::FullEdition());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // On an 800x600 screen, such as the offscreen one, the 760x550 window centres at (20, 25).
        EXPECT_EQ(windows.Main->pos(),
                  QPoint((screen.width() - 760) / 2, (screen.height() - 550) / 2));
        // The settings file is written during the first start.
        EXPECT_TRUE(std::filesystem::exists(settings));
        // The new position is stored when the windows close at the end of the block.
        windows.Main->move(40, 30);
    }
    Ini ini(settings);
    EXPECT_EQ(ini.ReadInteger("Form", "x", -1), 40);
    EXPECT_EQ(ini.ReadInteger("Form", "y", -1), 30);
    // An x far past the screen is brought back to the available width minus 760, while y 30 is
    // kept.
    ini.WriteInteger("Form", "x", 5000);
    test::ProgramWindows again(test::FullEdition());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(again.Main->pos(), QPoint(screen.width() - 760, 30));
}

TEST(Wizard, OpeningAndClosingTwentyTimes) {
    test::UiAccount account;
    // Twenty windows are made, filled and closed in one account, and each close hides its window.
    for (int i = 0; i < 20; ++i) {
        test::ProgramWindows windows(test::FullEdition());
        windows.Main->Step1()->AddFiles({test::Media().Video});
        windows.Main->close();
        EXPECT_FALSE(windows.Main->isVisible());
    }
}

}  // namespace
}  // namespace mw
