// The wizard's pages: their texts and buttons, and what Next, Back and Exit do on each.
#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <filesystem>

#include "ApplicationTitle.h"
#include "Dialogs.h"
#include "DownloadPages.h"
#include "FormatPage.h"
#include "InputGrid.h"
#include "InputPage.h"
#include "Main.h"
#include "ModePage.h"
#include "ProgressPage.h"
#include "convert/ConversionDriver.h"
#include "core/UserFolder.h"
#include "core/UtilFuncs.h"
#include "youtube/DownloadRun.h"

namespace mw {

namespace {

// What the frame shows for one page: the title line, the captions of Next and Exit, and whether
// Next and Back can be pressed. RefreshPage fills the title's %1 and adds the access keys.
struct PageTexts {
    const char* Title;
    const char* Next;
    bool NextEnabled;
    bool BackEnabled;
    const char* Exit;
};

constexpr const char* kStep1Title =
    "Select the videos you want to convert. Use \"Move Up\" and \"Move Down\" to change the "
    "order.";
constexpr const char* kStep1JoinTitle =
    "Select the videos you want to join. Use \"Move Up\" and \"Move Down\" to change the "
    "order.";
constexpr const char* kFullFolderNotice =
    "Please give the output folder as a full path, such as ~/Videos or /home/you/Videos.";
constexpr const char* kFolderNotice =
    "Fail to create directory! Please check if output folder have the right format!";

// A join edition's pages speak of joining where the others speak of converting.
PageTexts TextsOf(WizardPage page, bool download, bool merge) {
    switch (page) {
        case WizardPage::Mode:
            return {"Welcome to %1! What do you want to do?", "Next", true, false, "Exit"};
        // In a download edition Step1 is reached from the mode page, so Back is enabled and Exit
        // reads Cancel. Otherwise Step1 is the start page and Exit quits.
        case WizardPage::Step1: {
            const char* title = merge ? kStep1JoinTitle : kStep1Title;
            return download ? PageTexts{title, "Next", true, true, "Cancel"}
                            : PageTexts{title, "Next", true, false, "Exit"};
        }
        case WizardPage::Step2:
            return {"Select an output mode and specify a path for the output files.",
                    merge ? "Join Now" : "Convert", true, true, "Cancel"};
        case WizardPage::Step3:
            // While a run is going on Step3 or Step6, Next and Back stay disabled and only Exit
            // (Cancel) acts.
            return {merge ? "Joining information." : "Conversion information.", "Next", false,
                    false, "Cancel"};
        case WizardPage::Step4:
            return {merge ? "The joining is finished." : "The conversion is finished.", "Finish",
                    true, false, "Exit"};
        case WizardPage::Step5:
            return {"Copy a YouTube link from your browser address bar and Paste here", "Download",
                    true, true, "Cancel"};
        case WizardPage::Step6:
            return {"Downloading information.", "Next", false, false, "Cancel"};
        case WizardPage::Step7:
            return {"The downloading is finished.", "Finish", true, false, "Exit"};
    }
    // Reached only for a value outside the enum, such as a stack index with no matching page.
    return {"", "Next", false, false, "Exit"};
}

// The access key a control's caption marks with "&" ("&&" is a plain ampersand), lower case;
// none when it marks none.
QChar AccessKeyOf(const QString& caption) {
    // The loop stops one character early because a trailing '&' marks nothing. For "Save &&
    // &Open", the "&&" is skipped by ++i, and the '&' before 'O' gives 'o'.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (caption[i + 1] != '&') {
                return caption[i + 1].toLower();
            }
            ++i;
        }
    }
    return {};
}

// The access keys the visible buttons of a page use.
QString AccessKeysOf(const QWidget& page) {
    QString keys;
    // findChildren searches every descendant, but only visible buttons reserve a key. A key used
    // only by a hidden button stays free for Next, Back and Exit.
    for (const QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
        const QChar key = AccessKeyOf(button->text());
        if (!key.isNull() && button->isVisibleTo(&page)) {
            keys += key;
        }
    }
    return keys;
}

// Marks the first letter of the caption that no other control uses, and takes it.
QString WithAccessKey(const QString& caption, QString& taken) {
    // For "Back" with taken "b", 'b' is skipped and 'a' is free, which gives "B&ack" and taken
    // "ba". When every letter is taken, the caption comes back unmarked.
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar key = caption[i].toLower();
        if (key.isLetterOrNumber() && !taken.contains(key)) {
            taken += key;
            return QString(caption).insert(i, '&');
        }
    }
    return caption;
}

// The folder exists afterwards, made with its parents when missing.
bool CreateFolder(const std::string& folder) {
    std::error_code error;
    // An empty name fails at once rather than being handed to the filesystem.
    if (folder.empty()) {
        return false;
    }
    // The error_code overload reports instead of throwing. Success is judged by is_directory, so a
    // folder that already existed counts, and a file at that path fails.
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

}  // namespace

WizardPage TFormMain::Page() const {
    // This needs the pages to be added to m_pages in enum order: Mode, Step1 … Step7.
    return static_cast<WizardPage>(m_pages->currentIndex());
}

void TFormMain::SetPage(WizardPage page) {
    // Setting the current index again would not emit currentChanged, so the texts of the same page
    // are refreshed directly.
    if (Page() == page) {
        RefreshPage();
    } else {
        m_pages->setCurrentIndex(static_cast<int>(page));
    }
}

void TFormMain::RefreshPage() {
    const PageTexts texts = TextsOf(Page(), m_edition.Download, m_edition.Merge);
    QString title = texts.Title;
    if (Page() == WizardPage::Mode) {
        title = title.arg(QString::fromStdString(m_edition.Name));
    } else if (Page() == WizardPage::Step4 && m_driver->RunCancelled()) {
        title = m_edition.Merge ? "The joining was cancelled." : "The conversion was cancelled.";
    }
    m_title->setText(title);
    // The current page's own buttons claim their keys first. Next, Back and Exit then take keys in
    // that order, so Next wins any clash among the three.
    QString taken = AccessKeysOf(*m_pages->currentWidget());
    m_actionNext->setText(WithAccessKey(texts.Next, taken));
    m_actionNext->setEnabled(texts.NextEnabled);
    m_actionBack->setText(WithAccessKey("Back", taken));
    m_actionBack->setEnabled(texts.BackEnabled);
    m_actionExit->setText(WithAccessKey(texts.Exit, taken));
    // Exit is never disabled because it is the only way to cancel on Step3 and Step6.
    m_actionExit->setEnabled(true);
}

void TFormMain::PageChanged() {
    // The first page of a mode is where its use begins, whichever way the wizard came there.
    if (Page() == WizardPage::Step1) {
        m_settings.LastMode = kConvertMode;
    } else if (Page() == WizardPage::Step5) {
        m_settings.LastMode = kDownloadMode;
    }
    // Called on every page change; a failure is logged here and shown only at quit.
    SaveChoicesOnTheWay();
}

// On Step1, Exit quits only when the edition has no download mode, because only then is Step1 the
// start page.
bool TFormMain::ExitQuits() const {
    switch (Page()) {
        case WizardPage::Mode:
        case WizardPage::Step4:
        case WizardPage::Step7:
            return true;
        case WizardPage::Step1:
            return !m_edition.Download;
        default:
            return false;
    }
}

void TFormMain::GoToStartPage() {
    // The page's first choice takes the keys: Enter leads on from there, never from a link of
    // the frame.
    if (m_edition.Download) {
        // A download edition starts on the mode choice; the others go straight to the input list.
        SetPage(WizardPage::Mode);
        m_modePage->FocusChoice();
    } else {
        SetPage(WizardPage::Step1);
        m_inputPage->Grid()->setFocus();
    }
}

void TFormMain::ClearInputsToStartPage() {
    m_inputs.Clear();
    m_inputPage->Refresh();
    GoToStartPage();
}

void TFormMain::GoToFormatPage() {
    SetPage(WizardPage::Step2);
    // The stored choices are applied each time the page is reached, so a class picked from the
    // sidebar on another page shows here.
    m_formatPage->ApplyFormatSelection();
}

void TFormMain::ChooseClassFromSidebar(FormatClass formatClass) {
    // The choice is stored at once; the format page shows it now when there is something to
    // convert, and otherwise when it is next reached.
    m_settings.OutputFormatClass = static_cast<std::uint8_t>(formatClass);
    // With no inputs, only the setting changes; the page stays where it is.
    if (m_inputs.Count() == 0) {
        return;
    }
    if (Page() == WizardPage::Step1) {
        GoToFormatPage();
    } else if (Page() == WizardPage::Step2) {
        // On Step2 the page switches class in place. On any other page the stored choice waits for
        // the next visit.
        m_formatPage->SelectFormatClass(formatClass);
    }
}

void TFormMain::ActionNextExecute() {
    switch (Page()) {
        case WizardPage::Mode:
            // If neither radio button is checked, Next does nothing.
            if (m_modePage->RadioButtonDownloadVideo()->isChecked()) {
                SetPage(WizardPage::Step5);
                m_downloadPage->LoadDownloadPage();
            } else if (m_modePage->RadioButtonConvertVideo()->isChecked()) {
                SetPage(WizardPage::Step1);
            }
            break;
        case WizardPage::Step1:
            if (m_inputs.Count() > 0) {
                GoToFormatPage();
            } else {
                ShowNotice(this, "Please add the video files you want to convert");
            }
            break;
        case WizardPage::Step2:
            // The page's selection is read first; the folder checks below then use
            // m_settings.OutputFileDir.
            m_formatPage->ReadFormatSelection();
            if (!FullUserFolder(m_settings.OutputFileDir)) {
                ShowNotice(this, kFullFolderNotice);
            } else if (CreateFolder(m_settings.OutputFileDir)) {
                // Pending events are handled before the progress page is shown. StartRun is queued
                // so that it runs only after this handler has returned and Step3 is current.
                QCoreApplication::processEvents();
                m_progressPage->Clear();
                SetPage(WizardPage::Step3);
                m_progressPage->LoadOptions();
                QMetaObject::invokeMethod(this, &TFormMain::StartRun, Qt::QueuedConnection);
            } else {
                ShowNotice(this, kFolderNotice);
            }
            break;
        case WizardPage::Step4:
            // The list stays for another run: "Clear" on its page empties it.
            m_progressPage->Clear();
            // The inputs are kept, so the same list can be run again with other choices.
            SetPage(WizardPage::Step1);
            m_inputPage->Grid()->setFocus();
            break;
        case WizardPage::Step5:
            // The page's text is stored first so that Links() below sees what was just pasted.
            m_downloadPage->StoreDownloadPage();
            if (m_downloadPage->Links().empty()) {
                ShowNotice(this,
                           "Please Copy & Paste the YouTube video links you want to download.");
            } else if (!CreateFolder(m_settings.OutputURLDir)) {
                ShowNotice(this, kFolderNotice);
            } else {
                // Step6 is made current before the run starts, so its first reports land on the
                // visible page.
                SetPage(WizardPage::Step6);
                StartDownloadRun();
            }
            break;
        case WizardPage::Step7:
            // The links and progress rows are cleared so that the next download starts empty.
            m_downloadPage->ClearLinks();
            m_downloadProgressPage->Clear();
            GoToStartPage();
            break;
        // Next is disabled on these pages, so nothing is done here.
        case WizardPage::Step3:
        case WizardPage::Step6:
            break;
    }
}

void TFormMain::ActionBackExecute() {
    switch (Page()) {
        case WizardPage::Step1:
            // Going back from Step1 discards the input list after asking.
            if (AskQuestion(this, "Are you sure to cancel and go back?")) {
                ClearInputsToStartPage();
            }
            break;
        case WizardPage::Step2:
            // Back from Step2 keeps the inputs and the stored choices.
            SetPage(WizardPage::Step1);
            break;
        case WizardPage::Step5:
            if (AskQuestion(this, "Are you sure to cancel and go back?")) {
                m_downloadPage->ClearLinks();
                GoToStartPage();
            }
            break;
        default:
            break;
    }
}

void TFormMain::ActionExitExecute() {
    if (ExitQuits()) {
        if (AskQuestion(this, kQuitQuestion)) {
            // close() goes through closeEvent, as a close by the window manager does.
            close();
        }
        return;
    }
    switch (Page()) {
        // Step1 reaches this switch only in a download edition, because otherwise ExitQuits has
        // already returned true.
        case WizardPage::Step1:
        case WizardPage::Step2:
            if (AskQuestion(this, "Are you sure to cancel?")) {
                ClearInputsToStartPage();
            }
            break;
        case WizardPage::Step3:
            if (AskQuestion(this, kCancelConversionQuestion)) {
                m_driver->CancelRun();
                // The page stays on Step3; RefreshPage picks up the cancelled state.
                RefreshPage();
            }
            break;
        case WizardPage::Step5:
            if (AskQuestion(this, "Are you sure to cancel?")) {
                m_downloadPage->ClearLinks();
                GoToStartPage();
            }
            break;
        case WizardPage::Step6:
            // The run ends through its own path once the transfer has stopped.
            if (AskQuestion(this, "Do you really want to cancel the downloading?") &&
                m_downloadRun) {
                // The null check guards against a run that was never created.
                m_downloadRun->Cancel();
            }
            break;
        default:
            break;
    }
}

}  // namespace mw
