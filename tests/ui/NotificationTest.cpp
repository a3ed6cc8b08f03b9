// The end of a run told on the desktop, and the output folder opened when done.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include "NotificationStandIn.h"
#include "UiSupport.h"
#include "formats/FormatCatalog.h"
#include "support/MediaFixture.h"
#include "ui/ChoiceButton.h"
#include "ui/FormatPage.h"
#include "ui/InputPage.h"
#include "ui/ProgressPage.h"

namespace mw {
namespace {

class RunEndTest : public ::testing::Test {
protected:
    void SetUp() override { test::LoadEngineLibraries(); }

    // Writes a two-second PCM sound-only fixture into the account's folder and returns its path;
    // the MP3 run converts it.
    std::string Song(const std::string& name) {
        test::FixturePlan plan;
        plan.AudioCodec = "pcm_s16le";
        plan.Seconds = 2;
        const std::string path = m_account.Folder().File(name);
        test::WriteFixture(path, plan);
        return path;
    }

    // A silent video: an MP3 can take nothing of it.
    std::string Silent(const std::string& name) {
        test::FixturePlan plan;
        plan.VideoCodec = "mpeg4";
        plan.Seconds = 1;
        const std::string path = m_account.Folder().File(name);
        test::WriteFixture(path, plan);
        return path;
    }

    // Converts the files to MP3 (optionally choosing on page Step3 first) up to the summary.
    void Convert(TFormMain& main, const std::vector<std::string>& files,
                 const std::function<void()>& onProgressPage = {}) {
        main.SetPage(WizardPage::Step1);
        main.Step1()->AddFiles(files);
        main.ActionNextExecute();
        // ASSERT_* in a void helper returns only from the helper, so the caller carries on after a
        // failed step.
        ASSERT_EQ(main.Page(), WizardPage::Step2);
        const OutputFormat& mp3 = *FindOutputFormat("MP3");
        main.Step2()->ClassButton(mp3.Class)->click();
        main.Step2()->FormatButton(mp3)->click();
        // Output goes to out/ under the account folder, the same path Folder() returns, which is
        // the folder the shell is expected to open.
        main.Step2()->EditOutputDir()->setText(QString::fromStdString(Folder()));
        main.ActionNextExecute();
        ASSERT_EQ(main.Page(), WizardPage::Step3);
        // Runs while page Step3 is shown and before the wait for the end, so a choice made there
        // applies to this run.
        if (onProgressPage) {
            onProgressPage();
        }
        // Step4 is reached once the run is over.
        ASSERT_TRUE(test::WaitFor([&] { return main.Page() == WizardPage::Step4; }));
    }

    std::string Folder() const { return m_account.Folder().Path() + "out/"; }

    test::UiAccount m_account;
};

TEST_F(RunEndTest, ANoticeWhenTheWindowIsNotActiveOpensTheFolder) {
    test::NotificationStandIn service;
    ASSERT_TRUE(service.Registered());
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    test::RecordingShell shell;
    // Another window has the keys: the user is elsewhere.
    windows.Log.show();
    windows.Log.activateWindow();
    QApplication::setActiveWindow(&windows.Log);
    // Activation goes through events, so the change is awaited rather than assumed.
    ASSERT_TRUE(test::WaitFor([&] { return !main.isActiveWindow(); }));

    Convert(main, {Song("one.wav"), Silent("two.mp4")});
    ASSERT_TRUE(test::WaitFor([&] { return !service.Received.empty(); }));
    const test::NotificationStandIn::Notice& notice = service.Received.front();
    EXPECT_EQ(notice.App, "MediaWizard");
    EXPECT_EQ(notice.Summary, "MediaWizard: The conversion is finished.");
    // The silent video is the one failure.
    EXPECT_EQ(notice.Body, "1 file converted, 1 file failed.");
    // Actions alternate key and label: a default action and the open-folder action, both labelled
    // Open folder.
    EXPECT_EQ(notice.Actions,
              (QStringList{"default", "Open folder", "open-folder", "Open folder"}));
    // Nothing is opened before an action is chosen.
    EXPECT_TRUE(shell.Opened.empty());

    // Choosing the action opens the output folder; another notice's action does nothing.
    service.InvokeAction(notice.Id + 100, "open-folder");
    service.InvokeAction(notice.Id, "open-folder");
    ASSERT_TRUE(test::WaitFor([&] { return !shell.Opened.empty(); }));
    // Exactly one path is recorded: the call with the unrelated id added nothing.
    EXPECT_EQ(shell.Opened, std::vector<std::string>{Folder()});

    // With the window active the summary is enough.
    main.ActionNextExecute();
    main.activateWindow();
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(test::WaitFor([&] { return main.isActiveWindow(); }));
    // Finish returned to Step1 with the list kept, so this converts the same two files again.
    Convert(main, {});
    // A condition that never holds makes WaitFor last the full 500 ms, which gives a second notice
    // time to arrive before the count is checked.
    test::WaitFor([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(service.Received.size(), 1u);
}

TEST_F(RunEndTest, TheOutputFolderOpensWhenDoneAsChosenAndTheChoiceIsKept) {
    const std::vector<std::string> files = {Song("one.wav")};
    {
        test::ProgramWindows windows(test::FullEdition());
        TFormMain& main = *windows.Main;
        test::RecordingShell shell;
        // The first run, with the box untouched, opens nothing. The second run checks the box on
        // Step3 and opens the folder at its end.
        Convert(main, files);
        EXPECT_TRUE(shell.Opened.empty());
        main.ActionNextExecute();
        Convert(main, {}, [&] {
            QCheckBox& box = *main.Step3()->CheckBoxOpenFolder();
            EXPECT_EQ(box.text(), "&Open the output folder when done");
            EXPECT_FALSE(box.isChecked());
            box.click();
        });
        EXPECT_EQ(shell.Opened, std::vector<std::string>{Folder()});
        main.close();
    }
    // New windows in the same account read the choice back from the stored settings.
    test::ProgramWindows windows(test::FullEdition());
    EXPECT_TRUE(windows.Main->Settings().OpenOutputFolderWhenFinished);
    // The box only reflects the setting once the page loads its options.
    windows.Main->Step3()->LoadOptions();
    EXPECT_TRUE(windows.Main->Step3()->CheckBoxOpenFolder()->isChecked());
}

}  // namespace
}  // namespace mw
