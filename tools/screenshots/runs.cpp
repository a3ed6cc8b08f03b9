// Photographs the wizard through whole runs, for looking at them:
// mw-run-screenshots <output folder> <media file>...
// A conversion to AVI held at about 40 % (paused, then going on), its summary, a cancelled
// run's summary with the input page it leaves, a join's summary and the log window. Settings
// go to a temporary configuration folder.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>

#include "convert/CompletionActions.h"
#include "core/EditionConfig.h"
#include "formats/FormatCatalog.h"
#include "ui/ApplicationTitle.h"
#include "ui/ChoiceButton.h"
#include "ui/Dialogs.h"
#include "ui/FormatPage.h"
#include "ui/InputPage.h"
#include "ui/Log.h"
#include "ui/Main.h"
#include "ui/ProgressPage.h"
#include "ui/QtMainThread.h"

namespace {

// Completion hooks that do nothing: no sound is played, and power-off returns an empty string.
class QuietCompletion : public mw::CompletionPlatform {
public:
    void PlaySound(const std::string&) override {}
    std::string PowerOff() override { return {}; }
};

// Answers Yes to every question (the cancel's).
class YesToAll : public mw::DialogResponder {
public:
    // Every question is answered Yes, which confirms the cancel asked for during the second run;
    // any modal dialog is rejected, and file and folder requests get no choice.
    QMessageBox::StandardButton Message(const mw::MessageRequest&) override {
        return QMessageBox::Yes;
    }
    int Modal(QDialog&) override { return QDialog::Rejected; }
    std::vector<std::string> OpenFiles(const mw::FileRequest&) override { return {}; }
    std::optional<std::string> SaveFile(const mw::FileRequest&) override { return {}; }
    std::optional<std::string> Folder(const QString&, const std::string&) override { return {}; }
};

// Set by Save when a picture cannot be written; main then exits with 1.
bool g_saveFailed = false;

void Save(QWidget& window, const QString& file) {
    // Pending events are handled first, so that the latest state is painted before grab takes the
    // picture.
    QCoreApplication::processEvents();
    if (!window.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        g_saveFailed = true;
        return;
    }
    std::printf("%s\n", qPrintable(file));
}

// Polls done, handling events for up to 50 ms between checks; it returns only once done is true.
void WaitUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// From the input page to a started run to AVI into `folder`.
void StartRun(mw::TFormMain& main, const std::vector<std::string>& media, const QString& folder) {
    // Going back to the input page and clearing it makes each run convert exactly the given media,
    // whatever the previous run left.
    main.SetPage(mw::WizardPage::Step1);
    main.Step1()->ActionClear()->trigger();
    main.Step1()->AddFiles(media);
    main.ActionNextExecute();
    main.Step2()->EditOutputDir()->setText(folder);
    main.Step2()->ClassButton(mw::FormatClass::Video)->click();
    main.Step2()->FormatButton(*mw::FindOutputFormat("AVI"))->click();
    // The second Next leaves the format page and starts the conversion.
    main.ActionNextExecute();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle("Fusion");
    mw::QtMainThread mainThread;
    if (argc < 3) {
        std::fprintf(stderr, "usage: mw-run-screenshots <output folder> <media file>...\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(".")) {
        std::fprintf(stderr, "cannot create the folder %s\n", argv[1]);
        return 1;
    }
    const std::vector<std::string> media(argv + 2, argv + argc);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QuietCompletion completion;
    // The converted files go inside the temporary folder, so they are removed with it.
    const QString folder = config.filePath("out/");

    // The first pass makes the paused, finished, cancelled, input and log pictures; the second,
    // with Merge set, makes one join summary.
    for (const bool join : {false, true}) {
        mw::EditionConfig edition = mw::LoadEditionConfig(mw::EditionFilePath());
        edition.Merge = join;
        mw::ApplyEditionTitle(edition);
        mw::TFormLog log;
        mw::TFormMain main(edition, log, completion);
        main.move(0, 0);
        main.show();
        main.Engine().SetProgressInterval(100);
        const auto shot = [&](const char* name) { Save(main, out.filePath(name)); };
        if (join) {
            StartRun(main, media, folder);
            WaitUntil([&] { return main.Page() == mw::WizardPage::Step4; });
            shot("join-summary.png");
            main.close();
            continue;
        }

        StartRun(main, media, folder);
        // Also stops at the summary, so short media that finish before 40 % still reach the
        // pictures, which then show the summary.
        WaitUntil([&] {
            return main.Step3()->ProgressBar()->value() >= 40 ||
                   main.Page() == mw::WizardPage::Step4;
        });
        // The first click pauses and the second resumes, with a picture after each.
        main.Step3()->ButtonPause()->click();
        shot("run-paused-40.png");
        main.Step3()->ButtonPause()->click();
        shot("run-40.png");
        WaitUntil([&] { return main.Page() == mw::WizardPage::Step4; });
        shot("summary-finished.png");

        YesToAll yes;
        // The answers stay in force until the end of this pass, covering the cancel question
        // below.
        const mw::ScopedDialogResponder answers(yes);
        main.ActionNextExecute();
        StartRun(main, media, folder);
        WaitUntil([&] {
            return main.Step3()->ProgressBar()->value() >= 30 ||
                   main.Page() == mw::WizardPage::Step4;
        });
        // Exit during the run asks to cancel, is answered Yes, and the wizard goes on to the
        // summary.
        main.ActionExitExecute();
        WaitUntil([&] { return main.Page() == mw::WizardPage::Step4; });
        shot("summary-cancelled.png");
        main.ActionNextExecute();
        shot("input-after-run.png");

        // The log window is shown at the corner and photographed on its own.
        log.ShowLog();
        log.move(0, 0);
        Save(log, out.filePath("log-window.png"));
        log.hide();
        main.close();
    }
    return g_saveFailed ? 1 : 0;
}
