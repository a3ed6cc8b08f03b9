/*
 * Drives the wizard of a running program through page changes and the start of a run, and after
 * each step reads the settings file afresh to see what was stored at that moment. Stored() rereads
 * system.dat in the account's config folder on every call. ChooseWav brings the wizard to page
 * Step2 with one song added and WAV chosen. Each case compares values before and after the step
 * that should write them.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include "UiSupport.h"
#include "core/Ini.h"
#include "formats/FormatCatalog.h"
#include "support/MediaFixture.h"
#include "ui/ChoiceButton.h"
#include "ui/FormatPage.h"
#include "ui/InputPage.h"
#include "ui/ProgressPage.h"

namespace mw {
namespace {

// The choices of a program that is still running, as its settings file holds them.
class SettingsSavingTest : public ::testing::Test {
protected:
    Ini Stored() const { return Ini(m_account.ConfigFolder() + "MediaWizard/system.dat"); }

    // Adds a file and chooses WAV on page Step2.
    void ChooseWav(TFormMain& main) {
        main.SetPage(WizardPage::Step1);
        main.Step1()->AddFiles({test::Media().Song});
        main.ActionNextExecute();
        ASSERT_EQ(main.Page(), WizardPage::Step2);
        const OutputFormat& wav = *FindOutputFormat("WAV");
        main.Step2()->ClassButton(FormatClass::Audio)->click();
        main.Step2()->FormatButton(wav)->click();
    }

    test::UiAccount m_account;
};

TEST_F(SettingsSavingTest, APageChangeSavesEveryChoiceAndThePlacements) {
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    ChooseWav(main);
    main.move(40, 30);
    // Before the page change, the class value the test expects for this choice is not yet in the
    // file.
    EXPECT_NE(Stored().ReadInteger("System", "OutputFormatClass", -1), 2);

    // A question raised on the way back goes to the scripted dialogs rather than a real box.
    test::ScriptedDialogs dialogs;
    main.ActionBackExecute();
    ASSERT_EQ(main.Page(), WizardPage::Step1);
    const Ini stored = Stored();
    // Leaving the page writes the format choices, the position set by move() and a section for the
    // log window.
    EXPECT_EQ(stored.ReadInteger("System", "OutputFormatClass", -1), 2);
    EXPECT_EQ(stored.ReadInteger("System", "OutputAudioFormat", -1), 0);
    EXPECT_EQ(stored.ReadInteger("Form", "x", -1), 40);
    EXPECT_EQ(stored.ReadInteger("Form", "y", -1), 30);
    EXPECT_TRUE(stored.SectionExists("FormLog"));
    // Going back leaves the window open.
    EXPECT_TRUE(main.isVisible());
}

// The encoding choices of a picture format are the user's too, and come back with the page.
TEST_F(SettingsSavingTest, TheEncodingChoicesAreKept) {
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    ChooseWav(main);
    FormatPage& page = *main.Step2();
    EXPECT_FALSE(page.CopyWhatFits()->isVisibleTo(&page));  // sound alone is always encoded
    page.ClassButton(FormatClass::Video)->click();
    page.FormatButton(*FindOutputFormat("MKV"))->click();
    ASSERT_TRUE(page.CopyWhatFits()->isVisibleTo(&page));
    // MKV offers the copy box, and it starts checked.
    EXPECT_TRUE(page.CopyWhatFits()->isChecked());
    page.CopyWhatFits()->click();
    page.TargetSize()->setValue(25);

    test::ScriptedDialogs dialogs;
    main.ActionBackExecute();
    const Ini stored = Stored();
    // The unchecked copy box is stored as AlwaysEncode = true.
    EXPECT_TRUE(stored.ReadBool("System", "AlwaysEncode", false));
    EXPECT_EQ(stored.ReadInteger("System", "TargetSizeMB", -1), 25);
    // Coming back to Step2 through Next shows the stored choices on the same page object.
    main.ActionNextExecute();
    EXPECT_FALSE(page.CopyWhatFits()->isChecked());
    EXPECT_EQ(page.TargetSize()->value(), 25);
}

TEST_F(SettingsSavingTest, ARunSavesTheChoicesItStartsWith) {
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    ChooseWav(main);
    const std::string folder = m_account.Folder().Path() + "out/";
    main.Step2()->EditOutputDir()->setText(QString::fromStdString(folder));
    std::optional<bool> soundAtStart;
    // Reads the file at the moment the run starts.
    QObject::connect(&main, &TFormMain::RunStarted, [&] {
        soundAtStart = Stored().ReadBool("System", "PlayASoundWhenFinished", false);
    });
    main.ActionNextExecute();
    ASSERT_EQ(main.Page(), WizardPage::Step3);
    // Chosen after the page changed, before the run begins.
    main.Step3()->CheckBoxPlayASound()->click();
    ASSERT_TRUE(test::WaitFor([&] { return soundAtStart.has_value(); }));
    // The sound choice made on Step3 after the page change is already stored when the run starts.
    EXPECT_TRUE(*soundAtStart);
    EXPECT_EQ(Stored().ReadString("System", "OutputFileDir", ""), folder);
    // Waits for the run to end on Step4, so it finishes inside the case.
    EXPECT_TRUE(test::WaitFor([&] { return main.Page() == WizardPage::Step4; }));
}

}  // namespace
}  // namespace mw
