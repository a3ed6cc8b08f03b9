#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "UiSupport.h"
#include "formats/FormatCatalog.h"
#include "support/MediaFixture.h"
#include "support/Process.h"
#include "support/VideoSite.h"
#include "ui/ChoiceButton.h"
#include "ui/DownloadPages.h"
#include "ui/FinishPage.h"
#include "ui/FormatPage.h"
#include "ui/ModePage.h"
#include "ui/YouTubeHQ.h"
#include "youtube/DownloadList.h"
#include "youtube/DownloadRun.h"

namespace mw {
namespace {

using test::Find;
using test::MediaAnswer;
using test::VideoSite;

// The site is the proxy of the test process, so the window's transfers reach it.
[[maybe_unused]] const VideoSite& g_site = VideoSite::Instance();

// Processing events lets the window react to the clipboard change before the caller checks
// anything; the paste action's enabled state follows the clipboard, as the first test shows.
void SetClipboardText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QCoreApplication::processEvents();
}

QStringList ListTexts(const QListWidget& list) {
    QStringList texts;
    for (int row = 0; row < list.count(); ++row) {
        texts << list.item(row)->text();
    }
    return texts;
}

// Reads every column of one top-level row; the row must exist, because topLevelItem returns null
// past the end.
QStringList RowTexts(const QTreeWidget& list, int row) {
    QStringList texts;
    for (int column = 0; column < list.columnCount(); ++column) {
        texts << list.topLevelItem(row)->text(column);
    }
    return texts;
}

class DownloadTest : public ::testing::Test {
protected:
    // Runs once per suite, before any test builds its windows.
    static void SetUpTestSuite() { test::LoadEngineLibraries(); }
    // The site serves the clip file itself, so a saved download can be compared byte for byte with
    // Flv().
    static MediaAnswer FlvAnswer() { return MediaAnswer::OfFile(test::SiteClip()); }
    static std::string Flv() { return test::SiteClip(); }

    // If Next from Mode does not land on Step5, the ASSERT fails the setup and gtest skips the
    // test body, which would otherwise act on the wrong page.
    void SetUp() override {
        m_windows = std::make_unique<test::ProgramWindows>(test::FullEdition());
        Main().SetPage(WizardPage::Mode);
        Main().ActionNextExecute();
        ASSERT_EQ(Main().Page(), WizardPage::Step5);
        Page().EditURLOutput()->setText(QString::fromStdString(Folder()));
    }
    // Destroys the windows and everything in them at the end of each test, so nothing carries over
    // into the next test.
    void TearDown() override { m_windows.reset(); }

    TFormMain& Main() { return *m_windows->Main; }
    DownloadPage& Page() { return *Main().Step5(); }
    QListWidget& Links() { return *Page().ListViewInputURL(); }
    // The trailing slash lets the folder act both as the output field's text and as a prefix for
    // saved names, as in Folder() + "Tom & Jerry_ live_.flv".
    std::string Folder() const { return m_account.Folder().Path() + "videos/"; }
    VideoSite& Site() { return VideoSite::Instance(); }

    // Keyboard shortcuts and focus reach only the active window; WaitFor polls until the window
    // system reports the main window active.
    void Activate() {
        Main().activateWindow();
        QApplication::setActiveWindow(&Main());
        ASSERT_TRUE(test::WaitFor([&] { return Main().isActiveWindow(); }));
    }

    // Pastes the lines with the list's Ctrl+V, as the user does.
    void PasteLines(const QString& text) {
        SetClipboardText(text);
        Links().setFocus();
        QTest::keyClick(&Links(), Qt::Key_V, Qt::ControlModifier);
    }

    // Returns the total, succeeded and failed counts, in that order, as label texts; for example
    // {"2", "1", "1"} after one saved and one failed link.
    QStringList Counts() {
        return {Find<QLabel>(Main(), "LabelURLTotalFiles")->text(),
                Find<QLabel>(Main(), "LabelURLSucedded")->text(),
                Find<QLabel>(Main(), "LabelURLFailed")->text()};
    }

    // Declared before m_windows, so when the fixture is destroyed the account outlives the
    // windows.
    test::UiAccount m_account;
    std::unique_ptr<test::ProgramWindows> m_windows;
};

TEST_F(DownloadTest, PasteFollowsTheClipboardAndAsksAboutEachRefusedLine) {
    QAction& paste = *Page().ActionURLPaste();
    auto* button = Find<QPushButton>(Page(), "ButtonURLPaste");
    // Both the action and its button must be disabled while the clipboard is empty.
    QGuiApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    EXPECT_FALSE(paste.isEnabled());
    EXPECT_FALSE(button->isEnabled());
    // An image with no text must also leave paste disabled; the clipboard takes ownership of the
    // QMimeData.
    auto* picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(picture);
    QCoreApplication::processEvents();
    EXPECT_FALSE(paste.isEnabled());
    SetClipboardText("some text");
    EXPECT_TRUE(paste.isEnabled());
    EXPECT_TRUE(button->isEnabled());

    Activate();
    const QString a = QString::fromStdString(VideoSite::Link("a"));
    const QString b = QString::fromStdString(VideoSite::Link("b"));
    struct Case {
        QString Clipboard;
        QMessageBox::StandardButton Answer;
        QStringList Asked;
        QStringList Links;
    };
    // The cases run in order on the same list, so each expected list includes what earlier cases
    // left: the first adds a and b (the "\r\n" splits lines like "\n"), the second adds nothing,
    // and the third appends its two lines.
    const Case cases[] = {
        {a + "\r\nhttp://example.com/x\n" + b,
         QMessageBox::Ok,
         {QString::fromStdString(NotALinkMessage("http://example.com/x"))},
         {a, b}},
        // Cancel stops the paste: the line after the duplicate is not taken.
        {b + "\n  " + a + "\n" + a.toUpper(),
         QMessageBox::Cancel,
         {QString::fromStdString(DuplicateLinkMessage(b.toStdString()))},
         {a, b}},
        // Letter case and leading spaces make other links.
        {"  " + a + "\n" + a.toUpper(), QMessageBox::Ok, {}, {a, b, "  " + a, a.toUpper()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Clipboard.toStdString());
        test::ScriptedDialogs dialogs;
        dialogs.Answers = {c.Answer};
        PasteLines(c.Clipboard);
        // Each refused line asks one question, so the recorded texts must equal Asked, in order.
        EXPECT_EQ(dialogs.Texts(), c.Asked);
        for (const MessageRequest& asked : dialogs.Messages) {
            EXPECT_EQ(asked.Caption, "MediaWizard");
            EXPECT_EQ(asked.Icon, QMessageBox::Information);
            EXPECT_EQ(asked.Buttons, QMessageBox::Ok | QMessageBox::Cancel);
        }
        EXPECT_EQ(ListTexts(Links()), c.Links);
    }
    // The list's pop-up menu offers the same paste.
    QAction* menuPaste = Find<QAction>(Page(), "MenuPaste");
    EXPECT_EQ(menuPaste->shortcut(), QKeySequence("Ctrl+V"));
    SetClipboardText(QString::fromStdString(VideoSite::Link("c")));
    menuPaste->trigger();
    // Five links: the three cases left four, and c is new.
    EXPECT_EQ(Links().count(), 5);
}

TEST_F(DownloadTest, RemoveSelectsTheLinkInItsPlaceAndDoubleClickOpensIt) {
    QStringList five;
    for (const char* id : {"r1", "r2", "r3", "r4", "r5"}) {
        five << QString::fromStdString(VideoSite::Link(id));
    }
    Activate();
    SetClipboardText(five.join('\n'));
    Page().ActionURLPaste()->trigger();
    ASSERT_EQ(Links().count(), 5);
    QAction& remove = *Page().ActionURLRemove();
    // With no current row, Remove stays disabled.
    EXPECT_FALSE(remove.isEnabled());

    Links().setCurrentRow(4);
    EXPECT_TRUE(remove.isEnabled());
    // Removing the last row (4) leaves no row in its place, so the new last row, 3, becomes
    // current and selected.
    remove.trigger();
    EXPECT_EQ(ListTexts(Links()), five.mid(0, 4));
    EXPECT_EQ(Links().currentRow(), 3);
    EXPECT_TRUE(Links().currentItem()->isSelected());

    Links().setCurrentRow(1);
    // The pop-up menu's Delete acts like Remove: after row 1 goes, r3 moves into that place,
    // becomes current, and focus stays in the list.
    Find<QAction>(Page(), "MenuDelete")->trigger();
    EXPECT_EQ(ListTexts(Links()), (QStringList{five[0], five[2], five[3]}));
    EXPECT_EQ(Links().currentItem()->text(), five[2]);
    EXPECT_TRUE(Links().hasFocus());

    {
        test::RecordingShell shell;
        QListWidgetItem* item = Links().item(0);
        const QRect place = Links().visualItemRect(item);
        // The single click makes the item current first; the double click at the same point then
        // opens its link through the recording shell, which stores it in Opened.
        QTest::mouseClick(Links().viewport(), Qt::LeftButton, {}, place.center());
        QTest::mouseDClick(Links().viewport(), Qt::LeftButton, {}, place.center());
        EXPECT_EQ(shell.Opened, std::vector<std::string>{five[0].toStdString()});
    }

    auto* empty = Find<QPushButton>(Page(), "ButtonURLEmpty");
    EXPECT_TRUE(empty->isEnabled());
    empty->click();
    EXPECT_EQ(Links().count(), 0);
    // Once the list is empty, both Empty and Remove are disabled.
    EXPECT_FALSE(empty->isEnabled());
    EXPECT_FALSE(remove.isEnabled());
}

TEST_F(DownloadTest, TheQualityDialogArrangesTheOrderItTries) {
    auto* check = Page().CheckBoxYouTubeQuality();
    auto* label = Find<QLabel>(Page(), "LabelYouTubeQuality");
    auto* config = Find<QPushButton>(Page(), "ButtonYouTubeQualityConfig");
    ASSERT_TRUE(check->isChecked());
    // A new user starts with the best-available order.
    const QString defaultLabel =
        "Prefer: [HQ37] > [HQ22] > [HQ35] > [HQ18] > [HQ6] > [HQ34] > [HQ13] > [HQ17]";
    EXPECT_EQ(label->text(), defaultLabel);
    // Turning the preference off shows the default-quality text and disables the configure button;
    // turning it back on restores the order and the button.
    check->click();
    EXPECT_EQ(label->text(), "[Default Quality - HQ5]");
    EXPECT_FALSE(config->isEnabled());
    check->click();
    EXPECT_TRUE(config->isEnabled());
    EXPECT_EQ(label->text(), defaultLabel);

    const auto tags = [](QTreeWidget& list) {
        QStringList rows;
        for (int row = 0; row < list.topLevelItemCount(); ++row) {
            rows << list.topLevelItem(row)->text(0);
        }
        return rows;
    };
    const auto press = [](QDialog& dialog, const char* name) {
        Find<QPushButton>(dialog, name)->click();
    };
    test::ScriptedDialogs dialogs;
    // Up on the first row and Down on the last change nothing; Up on the second swaps.
    dialogs.OnModal = [&](QDialog& dialog) {
        const QRect main = Main().frameGeometry();
        // The dialog must be centered on the main window's frame, with integer halves of the size
        // difference.
        EXPECT_EQ(dialog.pos(), QPoint(main.left() + (main.width() - dialog.width()) / 2,
                                       main.top() + (main.height() - dialog.height()) / 2));
        EXPECT_EQ(dialog.windowTitle(), "Prefer YouTube high quality");
        QTreeWidget& list = *dynamic_cast<TFormYouTubeHQ&>(dialog).ListViewYouTubeHQ();
        // Each row tells what today's site gives for it, and one line what the list means.
        EXPECT_EQ(RowTexts(list, 0),
                  (QStringList{"[HQ37]", "MP4", "1920x1080", "Stereo", "up to 1080p, merged"}));
        EXPECT_EQ(RowTexts(list, 3),
                  (QStringList{"[HQ18]", "MP4", "480x360", "Stereo", "360p, one file"}));
        EXPECT_TRUE(Find<QLabel>(dialog, "LabelYouTubeHQNote")
                        ->text()
                        .startsWith("This list is an order of preference: each download tries "
                                    "the qualities from the top down until one works."));
        const QStringList before = tags(list);
        // Up on row 0 and Down on row 7, the last of eight, must leave the whole tag list
        // unchanged.
        list.setCurrentItem(list.topLevelItem(0));
        press(dialog, "ButtonUp");
        list.setCurrentItem(list.topLevelItem(7));
        press(dialog, "ButtonDown");
        EXPECT_EQ(tags(list), before);
        // Up on row 1 moves [HQ22] to row 0 and keeps it as the current item.
        list.setCurrentItem(list.topLevelItem(1));
        press(dialog, "ButtonUp");
        EXPECT_EQ(list.currentItem()->text(0), "[HQ22]");
        EXPECT_EQ(list.indexOfTopLevelItem(list.currentItem()), 0);
        dialog.accept();
        return int(QDialog::Accepted);
    };
    config->click();
    // The accepted swap is saved in the settings at once, and the label is rebuilt in the new
    // order.
    EXPECT_EQ(Main().Settings().PreferYouTube, (QualityPreference{3, 7, 2, 1, 0, 6, 4, 5}));
    EXPECT_EQ(label->text(),
              "Prefer: [HQ22] > [HQ37] > [HQ35] > [HQ18] > [HQ6] > [HQ34] > [HQ13] > [HQ17]");

    // The preset takes effect at once: Cancel keeps it, the label shows it only later.
    dialogs.OnModal = [&](QDialog& dialog) {
        press(dialog, "ButtonBestAvailable");
        EXPECT_EQ(tags(*dynamic_cast<TFormYouTubeHQ&>(dialog).ListViewYouTubeHQ()).front(),
                  "[HQ37]");
        dialog.reject();
        return int(QDialog::Rejected);
    };
    config->click();
    // The preset was saved although the dialog was rejected, yet the label keeps the earlier order
    // until the check box is turned off and on again.
    EXPECT_EQ(Main().Settings().PreferYouTube, kBestAvailableQualityOrder);
    EXPECT_TRUE(label->text().startsWith("Prefer: [HQ22]"));
    check->click();
    check->click();
    EXPECT_TRUE(label->text().startsWith("Prefer: [HQ37] > [HQ22]"));
}

TEST_F(DownloadTest, FromPastedLinksToAConvertedSong) {
    // One quality answers not found and the other's answer is held back until Release, so the test
    // can see the fall-through message before any file arrives.
    Site().Add(
        {"flow1",
         "Tom &amp; Jerry: live?",
         {{"18", MediaAnswer::Of(MediaAnswer::Kind::NotFound)}, {"35", FlvAnswer().HeldBack()}}});
    Activate();
    test::ScriptedDialogs dialogs;
    // One Ok answers the question about the non-link line. The missing video's link is still a
    // valid link, so it is added, which gives two links.
    dialogs.Answers = {QMessageBox::Ok};
    PasteLines(QString::fromStdString(VideoSite::Link("flow1") + "\nhttp://example.com/other\n" +
                                      VideoSite::Link("flowmissing")));
    ASSERT_EQ(Links().count(), 2);
    ASSERT_EQ(dialogs.Messages.size(), 1U);

    Main().ActionNextExecute();
    ASSERT_EQ(Main().Page(), WizardPage::Step6);
    EXPECT_EQ(Find<QLabel>(Main(), "LabelTitle")->text(), "Downloading information.");
    QTreeWidget& rows = *Main().Step6()->ListViewURLDownload();
    ASSERT_EQ(rows.topLevelItemCount(), 2);
    // The waiting row shows its link in the first column and zero counters.
    EXPECT_EQ(RowTexts(rows, 1),
              (QStringList{QString::fromStdString(VideoSite::Link("flowmissing")), "Waiting...",
                           "0 KB", "0 KB/s", "0%", "..."}));
    // The third quality's answer is held until the label has told of the second's failure.
    ASSERT_TRUE(test::WaitFor([&] {
        return Find<QLabel>(Main(), "LabelQuality")->text() == "[HQ22] failed, try next: [HQ35]";
    }));
    Site().Release();
    QStringList firstRow;
    // The progress rows are cleared when the run ends, so the first row is copied on each poll
    // while both rows still exist, and the last copy is checked.
    ASSERT_TRUE(test::WaitFor([&] {
        if (rows.topLevelItemCount() == 2) {
            firstRow = RowTexts(rows, 0);
        }
        return Main().Page() == WizardPage::Step7;
    }));
    // The title's "&" shows once; the status tells the quality saved.
    EXPECT_EQ(firstRow.mid(0, 2), (QStringList{"Tom & Jerry: live?", "Finish. [HQ35]"}));
    // Column 5 holds the address the file was fetched from, which carries the site's token for
    // flow1.
    EXPECT_EQ(firstRow[5],
              QString::fromStdString("http://www.youtube.com/get_video?video_id=flow1&&t=" +
                                     VideoSite::Token("flow1") + "&"));
    EXPECT_EQ(Find<QLabel>(Main(), "LabelTitle")->text(), "The downloading is finished.");
    EXPECT_EQ(Counts(), (QStringList{"2", "1", "1"}));
    // Finishing empties both the link list and the progress rows and resets the quality label.
    EXPECT_EQ(Links().count(), 0);
    EXPECT_EQ(rows.topLevelItemCount(), 0);
    EXPECT_EQ(Find<QLabel>(Main(), "LabelQuality")->text(), "...");
    // In the saved name ":" and "?" became "_", while the "&" decoded from "&amp;" stayed.
    const std::string saved = Folder() + "Tom & Jerry_ live_.flv";
    EXPECT_EQ(test::FolderNames(Folder()), std::vector<std::string>{"Tom & Jerry_ live_.flv"});
    // The saved file must equal the served clip byte for byte and must also decode without errors.
    EXPECT_TRUE(test::ReadTextFile(saved) == test::ReadTextFile(Flv()));
    EXPECT_TRUE(test::DecodesCleanly(saved));

    // The hand-off makes the saved file the only input on Step1, with a duration already probed.
    Find<QPushButton>(Main(), "ButtonConvertDownloaded")->click();
    ASSERT_EQ(Main().Page(), WizardPage::Step1);
    ASSERT_EQ(Main().Inputs().Count(), 1);
    EXPECT_EQ(Main().Inputs().Items()[0].FileFullName, saved);
    // rfind at position 0 checks that the duration text starts with the given prefix.
    EXPECT_EQ(Main().Inputs().Items()[0].Duration.rfind("Duration: 00:00:01", 0), 0U);

    Main().ActionNextExecute();
    ASSERT_EQ(Main().Page(), WizardPage::Step2);
    const OutputFormat& mp3 = *FindOutputFormat("MP3");
    // Picks MP3's class button first, then the MP3 button within that class.
    Main().Step2()->ClassButton(mp3.Class)->click();
    Main().Step2()->FormatButton(mp3)->click();
    const std::string out = m_account.Folder().Path() + "songs/";
    Main().Step2()->EditOutputDir()->setText(QString::fromStdString(out));
    Main().ActionNextExecute();
    ASSERT_EQ(Main().Page(), WizardPage::Step3);
    // Step3 runs the conversion; the page moves on to Step4 when the conversion has ended.
    ASSERT_TRUE(test::WaitFor([&] { return Main().Page() == WizardPage::Step4; }));
    const std::string song = out + "Tom & Jerry_ live_.mp3";
    ASSERT_EQ(test::FolderNames(out), std::vector<std::string>{"Tom & Jerry_ live_.mp3"});
    const auto probe = test::FFprobe(song, {"-count_packets"});
    EXPECT_EQ(probe.at("streams.stream.0.codec_name"), "mp3");
    // The output must have no second stream: the song is audio only.
    EXPECT_EQ(probe.count("streams.stream.1.codec_name"), 0U);
    EXPECT_GT(std::stoi(probe.at("streams.stream.0.nb_read_packets")), 30);
    // The song must last about one second, as the clip does (Duration 00:00:01 above), within 0.15
    // s.
    EXPECT_NEAR(std::stod(probe.at("format.duration")), 1.0, 0.15);
    EXPECT_TRUE(test::DecodesCleanly(song));
}

TEST_F(DownloadTest, CancelAsksAndCountsTheUnfinishedAsFailed) {
    Site().Add({"ui1", "First", {{"", FlvAnswer()}}});
    // 50 << 20 bytes, 50 MiB, sent slowly, keeps the second download running long enough to cancel
    // it midway.
    Site().Add({"ui2", "Slow", {{"", MediaAnswer::Of(MediaAnswer::Kind::Slow, 50 << 20)}}});
    Site().Add({"ui3", "Third", {{"", FlvAnswer()}}});
    SetClipboardText(QString::fromStdString(VideoSite::Link("ui1") + "\n" + VideoSite::Link("ui2") +
                                            "\n" + VideoSite::Link("ui3")));
    Page().ActionURLPaste()->trigger();
    // Turns off the quality preference; the last check of the test finds that choice saved.
    Page().CheckBoxYouTubeQuality()->click();
    Main().ActionNextExecute();
    ASSERT_EQ(Main().Page(), WizardPage::Step6);
    auto* status = Find<QLabel>(Main(), "LabelURLStatus");
    ASSERT_TRUE(test::WaitFor([&] {
        // Two names in the folder mean the first file is finished and the slow one has started.
        return test::FolderNames(Folder()).size() == 2 && status->text() == "Downloading...";
    }));
    EXPECT_EQ(Find<QLabel>(Main(), "LabelURLCurrentFile")->text(), "Slow");
    EXPECT_NE(Find<QLabel>(Main(), "LabelURLElapsedTime")->text(), "...");

    test::ScriptedDialogs dialogs;
    dialogs.Answers = {QMessageBox::No};
    Main().ActionExitExecute();
    EXPECT_EQ(dialogs.Texts(), QStringList{"Do you really want to cancel the downloading?"});
    // After No, the short wait gives a wrongly started cancel time to show as a page change.
    QTest::qWait(100);
    EXPECT_EQ(Main().Page(), WizardPage::Step6);

    dialogs.Answers = {QMessageBox::Yes};
    Main().ActionExitExecute();
    ASSERT_TRUE(test::WaitFor([&] { return Main().Page() == WizardPage::Step7; }));
    // Of three links one was saved; the slow one cut short and the third never started both count
    // as failed, and the partial file is gone.
    EXPECT_EQ(Counts(), (QStringList{"3", "1", "2"}));
    EXPECT_EQ(test::FolderNames(Folder()), std::vector<std::string>{"First.flv"});
    EXPECT_FALSE(Main().Settings().PreferYouTubeQuality);
}

TEST_F(DownloadTest, ClosingTheWindowStopsTheDownloadWithoutASummary) {
    Site().Add({"closing", "Closing", {{"", MediaAnswer::Of(MediaAnswer::Kind::Slow, 50 << 20)}}});
    SetClipboardText(QString::fromStdString(VideoSite::Link("closing")));
    Page().ActionURLPaste()->trigger();
    Page().CheckBoxYouTubeQuality()->click();
    Main().ActionNextExecute();
    // One name in the folder means the slow transfer has started writing.
    ASSERT_TRUE(test::WaitFor([&] { return test::FolderNames(Folder()).size() == 1; }));
    // Closing asks first, as closing during a conversion does; No keeps the download going.
    test::ScriptedDialogs dialogs;
    dialogs.Answers = {QMessageBox::No};
    Main().close();
    EXPECT_TRUE(Main().isVisible());
    // This question says "download", while cancelling from the page says "downloading".
    EXPECT_EQ(dialogs.Texts(), QStringList{"Do you really want to cancel the download?"});
    EXPECT_EQ(test::FolderNames(Folder()).size(), 1U);
    dialogs.Answers = {QMessageBox::Yes};
    Main().close();
    EXPECT_FALSE(Main().isVisible());
    // Two questions in all and no summary: the page stays Step6, and the partial file is deleted.
    EXPECT_EQ(dialogs.Messages.size(), 2U);
    EXPECT_EQ(Main().Page(), WizardPage::Step6);
    EXPECT_TRUE(test::FolderNames(Folder()).empty());
}

TEST_F(DownloadTest, ClosingTheWindowKillsAYtDlpStillResolving) {
    test::TempDir bin;
    const std::string pidFile = bin.File("pid");
    // This yt-dlp comes first on PATH and writes its pid, then exec replaces it with sleep in the
    // same process, so the pid names the process that must be ended.
    test::WriteTextFile(bin.File("yt-dlp"),
                        "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 30\n");
    ::chmod(bin.File("yt-dlp").c_str(), 0755);
    const test::ScopedEnv path("PATH", bin.Path() + ":/usr/bin:/bin");
    SetClipboardText(QString::fromStdString(VideoSite::Link("uiresolving")));
    Page().ActionURLPaste()->trigger();
    Main().ActionNextExecute();
    ASSERT_TRUE(test::WaitFor([&] { return !test::ReadTextFile(pidFile).empty(); }));
    // The pid is the file's first line, without its newline.
    const std::string pid =
        test::ReadTextFile(pidFile).substr(0, test::ReadTextFile(pidFile).find('\n'));
    test::ScriptedDialogs dialogs;
    dialogs.Answers = {QMessageBox::Yes};
    Main().close();
    EXPECT_FALSE(Main().isVisible());
    EXPECT_EQ(dialogs.Texts(), QStringList{"Do you really want to cancel the download?"});
    EXPECT_EQ(Main().Page(), WizardPage::Step6);
    // Neither running nor left as a zombie: ps knows no such process.
    EXPECT_EQ(test::RunProcess({"ps", "-o", "pid=,stat=", "-p", pid}).Out, "");
}

TEST_F(DownloadTest, TheHandOffNeedsADownloadedFile) {
    // A video with no answers makes the site reply 404, so the only link fails.
    Site().Add({"uinone", "None", {}});
    SetClipboardText(QString::fromStdString(VideoSite::Link("uinone")));
    Page().ActionURLPaste()->trigger();
    Page().CheckBoxYouTubeQuality()->click();
    Main().ActionNextExecute();
    ASSERT_TRUE(test::WaitFor([&] { return Main().Page() == WizardPage::Step7; }));
    EXPECT_EQ(Counts(), (QStringList{"1", "0", "1"}));
    // The summary says why the link failed, and there is nothing to convert.
    EXPECT_EQ(Find<QLabel>(Main(), "LabelURLFailures")->text(), "None: HTTP status 404");
    auto* convert = Find<QPushButton>(Main(), "ButtonConvertDownloaded");
    // The convert button is disabled, so the click below must do nothing: no message, the same
    // page and no inputs.
    EXPECT_FALSE(convert->isEnabled());
    test::ScriptedDialogs dialogs;
    convert->click();
    EXPECT_TRUE(dialogs.Messages.empty());
    EXPECT_EQ(Main().Page(), WizardPage::Step7);
    EXPECT_EQ(Main().Inputs().Count(), 0);
}

}  // namespace
}  // namespace mw
