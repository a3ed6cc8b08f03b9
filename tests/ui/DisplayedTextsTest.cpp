/*
 * Checks that no text shown by the main window or the failed-add report contains any word from the
 * list, compared without regard to letter case. ShownTexts gathers label, button, group-title and
 * drop-down texts, and the test first opens the download page and turns the quality check box off
 * so that the quality label's default-encoding text is among them.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include "UiSupport.h"
#include "ui/AddFailed.h"
#include "ui/DownloadPages.h"
#include "ui/Main.h"

namespace mw {
namespace {

// Every text a window shows in its labels, buttons, group titles and drop-down lists.
QStringList ShownTexts(const QWidget& window) {
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        texts << label->text();
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        texts << button->text();
    }
    for (const QGroupBox* group : window.findChildren<QGroupBox*>()) {
        texts << group->title();
    }
    for (const QComboBox* list : window.findChildren<QComboBox*>()) {
        // Every row of a drop-down counts, not only the one on show, so choices the user has to
        // open the list to see are checked too.
        for (int row = 0; row < list->count(); ++row) {
            texts << list->itemText(row);
        }
    }
    return texts;
}

TEST(DisplayedTexts, NoWindowShowsAMisspeltWord) {
    const QStringList misspelt = {"Successed", "Sterro",   "Defatult", "releavant",
                                  "Hight",     "Nindendo", "currunt"};
    test::UiAccount account;
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    // The quality label shows the default encoding while the preference is off.
    main.Step5()->LoadDownloadPage();
    main.Step5()->CheckBoxYouTubeQuality()->click();
    TFormFailedAddFile report({"/tmp/broken.avi"}, "MediaWizard", &main);

    const QStringList texts = ShownTexts(main) + ShownTexts(report);
    // This keeps the test from passing on too few texts: if the page setup above did not take
    // effect, the label text is missing and the test stops here.
    ASSERT_TRUE(texts.contains("[Default Quality - HQ5]"));
    for (const QString& text : texts) {
        for (const QString& word : misspelt) {
            // Each match is reported with the whole text it was found in, and the loops go on, so
            // one run lists every matching text.
            EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive)) << text.toStdString();
        }
    }
}

}  // namespace
}  // namespace mw
