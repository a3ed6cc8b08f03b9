#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "UiSupport.h"
#include "core/UtilFuncs.h"
#include "formats/FormatCatalog.h"
#include "support/MediaFixture.h"
#include "support/Process.h"
#include "ui/ChoiceButton.h"
#include "ui/FinishPage.h"
#include "ui/FormatPage.h"
#include "ui/InputGrid.h"
#include "ui/InputPage.h"
#include "ui/ProgressPage.h"
#include "ui/Shutdown.h"

namespace mw {
namespace {

using test::Find;

// What page Step3 showed while a run went on.
struct RunObservation {
    // Statuses holds the status column (2) of every row in every sample, each distinct text once.
    std::set<QString> Statuses;
    std::vector<int> Percents;  // of the overall bar
    // The estimated overall time and the elapsed time, each change once.
    std::vector<std::pair<QString, QString>> Estimates;
    std::set<int> RowPercents;  // seen on the rows' own bars
    QStringList Titles;         // of the window, each change once
    // Rising counts only a step up from a value already above 0. [0, 40, 80] is rising because of
    // 40 to 80, but [0, 100] is not, so a run that jumps from nothing to done fails it.
    bool Rising() const {
        for (std::size_t i = 1; i < Percents.size(); ++i) {
            if (Percents[i] > Percents[i - 1] && Percents[i - 1] > 0) {
                return true;
            }
        }
        return false;
    }
};

class ConversionTest : public ::testing::Test {
protected:
    // The engine libraries must be loaded before any window or conversion is created.
    void SetUp() override { test::LoadEngineLibraries(); }

    // A .wav name gets PCM sound and any other name gets AAC. video adds a 160x120 MPEG-4 picture
    // at 10 fps. The file is written into the account's folder under name.
    std::string Fixture(const std::string& name, double seconds, bool video) {
        test::FixturePlan plan;
        plan.AudioCodec = name.ends_with(".wav") ? "pcm_s16le" : "aac";
        plan.VideoCodec = video ? "mpeg4" : "";
        plan.Width = 160;
        plan.Height = 120;
        plan.FrameRateNum = 10;
        plan.Seconds = seconds;
        const std::string path = m_account.Folder().File(name);
        test::WriteFixture(path, plan);
        return path;
    }

    // Adds the files, picks the format on page Step2 and starts the run.
    void StartRun(TFormMain& main, const std::vector<std::string>& files, const char* format) {
        // The progress interval is set before the run, so the samples taken by WaitForSummary see
        // progress change while the run goes on.
        main.Engine().SetProgressInterval(100);
        main.SetPage(WizardPage::Step1);
        main.Step1()->AddFiles(files);
        main.ActionNextExecute();
        // A failed ASSERT returns only from this helper, and the calling test goes on without a
        // started run.
        ASSERT_EQ(main.Page(), WizardPage::Step2);
        const OutputFormat& chosen = *FindOutputFormat(format);
        // The class button is clicked first, then the button of the format within that class.
        main.Step2()->ClassButton(chosen.Class)->click();
        main.Step2()->FormatButton(chosen)->click();
        main.Step2()->EditOutputDir()->setText(QString::fromStdString(OutputFolder()));
        main.ActionNextExecute();
        ASSERT_EQ(main.Page(), WizardPage::Step3);
    }

    // Each poll of WaitFor takes one sample. during runs after the sample, so a test can act in
    // the middle of the run. The samples are returned even if Step4 never came, with a failure
    // recorded.
    RunObservation WaitForSummary(TFormMain& main,
                                  const std::function<void(RunObservation&)>& during = {}) {
        RunObservation seen;
        const bool ended = test::WaitFor([&] {
            QTreeWidget& list = *main.Step3()->ListViewConverting();
            for (int row = 0; row < list.topLevelItemCount(); ++row) {
                seen.Statuses.insert(list.topLevelItem(row)->text(2));
            }
            const int percent = main.Step3()->ProgressBar()->value();
            if (seen.Percents.empty() || seen.Percents.back() != percent) {
                seen.Percents.push_back(percent);
            }
            const std::pair estimate{main.Step3()->LabelEstimated()->text(),
                                     Find<QLabel>(*main.Step3(), "LabelElapsed")->text()};
            // An estimate is kept only while Step3 is still shown and its label is not empty, and
            // a pair is stored only when it differs from the last.
            if (main.Page() == WizardPage::Step3 && !estimate.first.isEmpty() &&
                (seen.Estimates.empty() || seen.Estimates.back() != estimate)) {
                seen.Estimates.push_back(estimate);
            }
            for (int row = 0; row < list.topLevelItemCount(); ++row) {
                if (const QProgressBar* bar = main.Step3()->RowProgressBar(row)) {
                    seen.RowPercents.insert(bar->value());
                }
            }
            if (seen.Titles.isEmpty() || seen.Titles.back() != main.windowTitle()) {
                seen.Titles << main.windowTitle();
            }
            if (during) {
                during(seen);
            }
            return main.Page() == WizardPage::Step4;
        });
        EXPECT_TRUE(ended) << "the run did not end";
        return seen;
    }

    // The list is in label order: total files, succeeded, failed.
    static QStringList Counts(TFormMain& main) {
        return {main.Step4()->LabelFinishTotalFiles()->text(),
                main.Step4()->LabelFinishSuccessed()->text(),
                main.Step4()->LabelFinishFailed()->text()};
    }

    // The outputs go to a nested folder under the account's folder, which every check of written
    // files reads.
    std::string OutputFolder() const { return m_account.Folder().Path() + "out/new/"; }

    test::UiAccount m_account;
};

TEST_F(ConversionTest, ThreeFilesToMp3) {
    const std::vector<std::string> files = {Fixture("one.mp4", 30, true),
                                            Fixture("two.m4a", 30, false),
                                            Fixture("three.wav", 30, false)};
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    test::ScriptedDialogs dialogs;
    QString countdownText;
    // The countdown label is read as the dialog opens. The dialog is then rejected, as Cancel
    // would, so no power-off follows.
    dialogs.OnModal = [&](QDialog& dialog) {
        countdownText = dynamic_cast<TFormShutdown&>(dialog).LabelTimeOut()->text();
        return int(QDialog::Rejected);
    };
    StartRun(main, files, "MP3");
    // Both post-progress options, chosen while the run goes on.
    main.Step3()->CheckBoxPlayASound()->click();
    main.Step3()->CheckBoxShutdown()->click();
    const RunObservation seen = WaitForSummary(main);

    EXPECT_TRUE(seen.Statuses.contains("Converting...")) << seen.Statuses.size();
    EXPECT_TRUE(seen.Rising());
    // The overall bar covers the whole run: it never goes back as the files change.
    EXPECT_TRUE(std::is_sorted(seen.Percents.begin(), seen.Percents.end()))
        << ::testing::PrintToString(seen.Percents);
    // The rows' own bars went through the files.
    EXPECT_TRUE(std::any_of(seen.RowPercents.begin(), seen.RowPercents.end(),
                            [](int percent) { return percent > 0 && percent < 100; }));
    // The estimate reads "estimating…" until the first measure, then moves by no more than
    // the time that passed (two seconds for the rounding of both shown times).
    ASSERT_FALSE(seen.Estimates.empty());
    EXPECT_EQ(seen.Estimates.front().first, "estimating\u2026");
    // seconds turns "H:MM:SS" into seconds: "0:01:05" gives 65. Any other text, such as the
    // "estimating" one, gives -1.
    const auto seconds = [](const QString& text) {
        const QStringList parts = text.split(':');
        return parts.size() == 3
                   ? parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt()
                   : -1;
    };
    std::optional<std::pair<int, int>> last;
    // Once a real estimate has been shown, "estimating" must not come back. Each later estimate
    // may move by at most the elapsed time since the last one, plus 2 s. Last (40, 5), then (37,
    // 8) passes, since |37 − 40| = 3 ≤ 8 − 5 + 2 = 5.
    for (const auto& [estimated, elapsed] : seen.Estimates) {
        if (seconds(estimated) < 0) {
            EXPECT_FALSE(last) << "estimating again after " << estimated.toStdString();
            continue;
        }
        if (last) {
            EXPECT_LE(std::abs(seconds(estimated) - last->first),
                      seconds(elapsed) - last->second + 2)
                << estimated.toStdString() << " at " << elapsed.toStdString();
        }
        last = {seconds(estimated), seconds(elapsed)};
    }
    EXPECT_EQ(Counts(main), (QStringList{"3", "3", "0"}));
    EXPECT_FALSE(main.Step4()->MemoErrorLog()->isVisibleTo(main.Step4()));
    EXPECT_FALSE(main.Step4()->LabelFinishCancelled()->isVisibleTo(main.Step4()));
    // The title bar follows the whole run: files done and the share of all three durations.
    const QRegularExpression progress(R"(^(\d+)% - ([0-3]) of 3 files done - MediaWizard$)");
    int lastPercent = 0;
    int lastDone = 0;
    int titledMidRun = 0;
    for (const QString& title : seen.Titles) {
        if (title == "MediaWizard") {
            continue;  // before the run started, and after it
        }
        const QRegularExpressionMatch match = progress.match(title);
        ASSERT_TRUE(match.hasMatch()) << title.toStdString();
        EXPECT_GE(match.captured(1).toInt(), lastPercent) << title.toStdString();
        EXPECT_GE(match.captured(2).toInt(), lastDone) << title.toStdString();
        lastPercent = match.captured(1).toInt();
        lastDone = match.captured(2).toInt();
        // Only titles strictly between 0% and 100% count, so a title seen only at 0% and 100%
        // fails the check below.
        titledMidRun += lastPercent > 0 && lastPercent < 100;
    }
    EXPECT_GT(titledMidRun, 0) << seen.Titles.join(" | ").toStdString();
    EXPECT_EQ(main.windowTitle(), "MediaWizard");
    EXPECT_EQ(Find<QLabel>(main, "LabelTitle")->text(), "The conversion is finished.");
    EXPECT_EQ(Find<QLabel>(main, "LabelFinishTitle1")->text(),
              "MediaWizard has finished the conversion.");
    QTreeWidget& list = *main.Step3()->ListViewConverting();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list.topLevelItem(row)->text(2), "Finish.");
        EXPECT_EQ(list.topLevelItem(row)->text(3), "100%");
    }
    // Each output must keep its 30 s source length to within 0.2 s.
    for (const char* name : {"one.mp3", "two.mp3", "three.mp3"}) {
        const auto probe = test::FFprobe(OutputFolder() + name);
        EXPECT_EQ(probe.at("format.format_name"), "mp3") << name;
        EXPECT_NEAR(std::stod(probe.at("format.duration")), 30.0, 0.2) << name;
    }
    // The sound of success, then the countdown, cancelled: no power-off.
    EXPECT_EQ(windows.Completion.Sounds,
              std::vector<std::string>{ProgramDir() + "sounds/done.wav"});
    EXPECT_EQ(countdownText, "Time left: 30");
    EXPECT_EQ(windows.Completion.PowerOffs, 0);

    // The summary: the folder, every file written (each opens), the time and the size.
    FinishPage& summary = *main.Step4();
    test::RecordingShell shell;
    EXPECT_TRUE(summary.LabelOpenFolder()->text().contains(QString::fromStdString(OutputFolder())));
    // The signal is emitted as if the folder link were clicked, which opens the output folder
    // first.
    emit summary.LabelOpenFolder()->linkActivated("#");
    QListWidget& written = *summary.ListWrittenFiles();
    ASSERT_EQ(written.count(), 3);
    std::uintmax_t bytes = 0;
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(written.item(row)->text(),
                  QString("%1.mp3").arg(QStringList{"one", "two", "three"}[row]));
        bytes +=
            std::filesystem::file_size(OutputFolder() + written.item(row)->text().toStdString());
    }
    // Enter on row 1 opens two.mp3. A single click on the third row opens nothing, and only its
    // double click opens three.mp3, which makes three entries in all.
    written.setCurrentRow(1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&written, &enter);
    const QPoint third = written.visualItemRect(written.item(2)).center();
    QTest::mouseClick(written.viewport(), Qt::LeftButton, {}, third);
    QTest::mouseDClick(written.viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(shell.Opened, (std::vector<std::string>{OutputFolder(), OutputFolder() + "two.mp3",
                                                      OutputFolder() + "three.mp3"}));
    EXPECT_TRUE(
        QRegularExpression(R"(^0:00:\d\d$)").match(summary.LabelFinishTime()->text()).hasMatch())
        << summary.LabelFinishTime()->text().toStdString();
    // The label must be the total of the three files' sizes, shown in C locale with one decimal
    // and 1024-based units.
    EXPECT_EQ(summary.LabelFinishSize()->text(),
              QLocale::c().formattedDataSize(qint64(bytes), 1, QLocale::DataSizeTraditionalFormat));
    EXPECT_FALSE(summary.LabelFinishNotConverted()->isVisibleTo(&summary));

    // Finish keeps the list for another run, each row marked with what it became; Clear
    // empties it.
    main.ActionNextExecute();
    EXPECT_EQ(main.Page(), WizardPage::Step1);
    EXPECT_EQ(list.topLevelItemCount(), 0);
    ASSERT_EQ(main.Inputs().Count(), 3);
    QAbstractItemModel& rows = *main.Step1()->Grid()->model();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(rows.index(row, 0).data(InputGridModel::ConvertedRole).toString(),
                  QString::fromStdString(OutputFolder()) + written.item(row)->text());
        EXPECT_EQ(main.Inputs().Items()[std::size_t(row)].FileFullName, files[std::size_t(row)]);
    }
    // Clear empties both the input list and the grid's model.
    main.Step1()->ActionClear()->trigger();
    EXPECT_EQ(main.Inputs().Count(), 0);
    EXPECT_EQ(rows.rowCount(), 0);
}

TEST_F(ConversionTest, FailingFileShowsTheErrorMemo) {
    // The last file is a silent video: its task has no stream to write into an MP3.
    test::FixturePlan silent;
    silent.VideoCodec = "mpeg4";
    silent.Seconds = 1;
    const std::string three = m_account.Folder().File("three.mp4");
    test::WriteFixture(three, silent);
    const std::vector<std::string> files = {Fixture("one.m4a", 5, false),
                                            Fixture("two.m4a", 5, false), three};
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    StartRun(main, files, "MP3");
    WaitForSummary(main);

    // Three files, two converted and one failed. The memo numbers the failed file from 1, here
    // "File (3)", then its path and its error.
    EXPECT_EQ(Counts(main), (QStringList{"3", "2", "1"}));
    QPlainTextEdit& memo = *main.Step4()->MemoErrorLog();
    EXPECT_TRUE(memo.isVisibleTo(main.Step4()));
    // The memo names the file that failed, with its error.
    EXPECT_TRUE(memo.toPlainText().startsWith(QString::fromStdString("File (3): " + three + ": ")))
        << memo.toPlainText().toStdString();
    EXPECT_FALSE(main.Step4()->LabelFinishCancelled()->isVisibleTo(main.Step4()));
    EXPECT_EQ(main.Step3()->ListViewConverting()->topLevelItem(2)->text(2), "Failed.");
}

TEST_F(ConversionTest, CancelDuringTheSecondFile) {
    const std::vector<std::string> files = {Fixture("one.wav", 5, false),
                                            Fixture("two.wav", 120, false),
                                            Fixture("three.wav", 5, false)};
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    test::ScriptedDialogs dialogs;
    // Every modal dialog is accepted, so the shutdown countdown is let run out and a power-off is
    // tried.
    dialogs.OnModal = [](QDialog&) { return int(QDialog::Accepted); };
    windows.Completion.Refusal = "Access denied";
    StartRun(main, files, "MP3");
    main.Step3()->CheckBoxPlayASound()->click();
    main.Step3()->CheckBoxShutdown()->click();
    bool cancelled = false;
    // The second file lasts 120 s, so there is time to see it converting. The flag makes the
    // cancel happen once: Yes to the question, then the exit action.
    WaitForSummary(main, [&](RunObservation&) {
        QTreeWidgetItem* second = main.Step3()->ListViewConverting()->topLevelItem(1);
        if (!cancelled && second && second->text(2) == "Converting...") {
            cancelled = true;
            dialogs.Answers = {QMessageBox::Yes};
            main.ActionExitExecute();
        }
    });
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(dialogs.Texts().front(), "Do you really want to cancel the conversion?");
    // The files the cancel stopped, or that never began, were not converted: none failed.
    EXPECT_EQ(Counts(main), (QStringList{"3", "1", "0"}));
    EXPECT_EQ(main.Step4()->LabelFinishNotConverted()->text(), "2");
    EXPECT_TRUE(main.Step4()->LabelFinishNotConverted()->isVisibleTo(main.Step4()));
    QTreeWidget& list = *main.Step3()->ListViewConverting();
    EXPECT_EQ(list.topLevelItem(1)->text(2), "Not converted.");
    EXPECT_EQ(list.topLevelItem(2)->text(2), "Not converted.");
    // A cancelled run plays the fail sound rather than the done sound.
    EXPECT_EQ(windows.Completion.Sounds,
              std::vector<std::string>{ProgramDir() + "sounds/fail.wav"});
    // The countdown ran out: the machine is switched off through the platform only, and its
    // refusal is told.
    EXPECT_EQ(windows.Completion.PowerOffs, 1);
    const QString refused = "The computer could not be shut down: Access denied";
    EXPECT_EQ(dialogs.Texts().back(), refused);
    EXPECT_TRUE(windows.Log.Lines().contains(refused));

    // The summary says the run was cancelled, not that it finished, above the counts, and
    // names what was left, numbered from 1.
    QLabel& cancelledLine = *main.Step4()->LabelFinishCancelled();
    EXPECT_TRUE(cancelledLine.isVisibleTo(main.Step4()));
    EXPECT_EQ(cancelledLine.text(), "The conversion was cancelled.");
    EXPECT_FALSE(main.Step4()->LabelFinishTitle()->isVisibleTo(main.Step4()));
    EXPECT_EQ(Find<QLabel>(main, "LabelTitle")->text(), "The conversion was cancelled.");
    // The cancelled line must lie above the total-files label: its y position in Step4's
    // coordinates must be smaller.
    EXPECT_LT(cancelledLine.mapTo(main.Step4(), QPoint()).y(),
              main.Step4()->LabelFinishTotalFiles()->mapTo(main.Step4(), QPoint()).y());
    EXPECT_EQ(main.Step4()->MemoErrorLog()->toPlainText(),
              QString::fromStdString("File (2): " + files[1] +
                                     ": cancelled before it was finished\nFile (3): " + files[2] +
                                     ": not started, not converted"));
    ASSERT_EQ(main.Step4()->ListWrittenFiles()->count(), 1);
    EXPECT_EQ(main.Step4()->ListWrittenFiles()->item(0)->text(), "one.mp3");
}

TEST_F(ConversionTest, AShutdownFromTheSettingsFileIsNotTaken) {
    const std::string settings = m_account.ConfigFolder() + "MediaWizard/system.dat";
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    // The stored shutdown choice is set to 1 before the program starts, to check that the choice
    // is not taken from the file.
    test::WriteTextFile(settings, "[System]\nShutDownWhenFinished=1\n");
    const std::vector<std::string> files = {Fixture("one.wav", 2, false)};
    {
        test::ProgramWindows windows(test::FullEdition());
        TFormMain& main = *windows.Main;
        test::ScriptedDialogs dialogs;
        int countdowns = 0;
        dialogs.OnModal = [&](QDialog&) {
            ++countdowns;
            return int(QDialog::Accepted);
        };
        StartRun(main, files, "MP3");
        // The box is unchecked on Step3 even though the file says 1, so no countdown opens and no
        // power-off follows.
        EXPECT_FALSE(main.Step3()->CheckBoxShutdown()->isChecked());
        WaitForSummary(main);
        EXPECT_EQ(countdowns, 0);
        EXPECT_EQ(windows.Completion.PowerOffs, 0);
        // Closing inside the scope writes the settings before the windows are destroyed, so the
        // file can be read below.
        main.close();
    }
    // The key is still written, in the same form.
    EXPECT_NE(test::ReadTextFile(settings).find("ShutDownWhenFinished=0"), std::string::npos)
        << test::ReadTextFile(settings);
}

TEST_F(ConversionTest, TheRowBeingConvertedStaysInView) {
    std::vector<std::string> files;
    // Eleven 1 s files are followed by a 30 s last one. The list then holds more rows than the
    // view shows, and the long last file leaves time for the list to scroll to its row.
    for (int i = 0; i < 11; ++i) {
        files.push_back(Fixture("short" + std::to_string(i) + ".wav", 1, false));
    }
    files.push_back(Fixture("last.wav", 30, false));
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    StartRun(main, files, "MP3");
    WaitForSummary(main);
    EXPECT_EQ(Counts(main), (QStringList{"12", "12", "0"}));
    QTreeWidget& list = *main.Step3()->ListViewConverting();
    // After the run, the last row (index 11) must lie wholly inside the viewport, and the first
    // row must be scrolled above its top (a negative top).
    const QRect last = list.visualItemRect(list.topLevelItem(11));
    EXPECT_TRUE(last.top() >= 0 && last.bottom() < list.viewport()->height());
    EXPECT_LT(list.visualItemRect(list.topLevelItem(0)).top(), 0);
}

TEST_F(ConversionTest, JoinEditionMakesOneFile) {
    const std::vector<std::string> files = {Fixture("a.mp4", 2, true), Fixture("b.mp4", 3, true),
                                            Fixture("c.mp4", 2, true)};
    EditionConfig edition = test::FullEdition();
    // With Merge set, all inputs are joined into one output, so the run counts one file, not
    // three.
    edition.Merge = true;
    test::ProgramWindows windows(edition);
    TFormMain& main = *windows.Main;
    StartRun(main, files, "AVI");
    WaitForSummary(main);

    EXPECT_EQ(Counts(main), (QStringList{"1", "1", "0"}));
    EXPECT_EQ(Find<QLabel>(main, "LabelTitle")->text(), "The joining is finished.");
    EXPECT_EQ(Find<QLabel>(main, "LabelFinishTitle1")->text(),
              "MediaWizard has finished the joining.");
    QTreeWidget& list = *main.Step3()->ListViewConverting();
    EXPECT_EQ(list.headerItem()->text(2), "Width x Height");
    EXPECT_EQ(list.headerItem()->text(3), "Aspect Ratio");
    EXPECT_EQ(main.Step3()->LabelCurrentFileTitle()->text(), "Output file:");
    ASSERT_EQ(list.topLevelItemCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list.topLevelItem(row)->text(2), "160x120");
        EXPECT_EQ(list.topLevelItem(row)->text(3), "4:3");
        // Every row names the same output file. Its length is the sum of the inputs, 2 + 3 + 2 = 7
        // s, to within 0.2 s.
        EXPECT_EQ(list.topLevelItem(row)->text(4),
                  QString::fromStdString(OutputFolder() + "Output_Merge.avi"));
    }
    const auto probe = test::FFprobe(OutputFolder() + "Output_Merge.avi");
    EXPECT_NEAR(std::stod(probe.at("format.duration")), 7.0, 0.2);
    ASSERT_EQ(main.Step4()->ListWrittenFiles()->count(), 1);
    EXPECT_EQ(main.Step4()->ListWrittenFiles()->item(0)->text(), "Output_Merge.avi");
    // Every row went into the one file.
    main.ActionNextExecute();
    ASSERT_EQ(main.Inputs().Count(), 3);
    for (const InputItem& item : main.Inputs().Items()) {
        EXPECT_EQ(item.ConvertedTo, OutputFolder() + "Output_Merge.avi");
    }
}

TEST_F(ConversionTest, ChoicesSurviveARestart) {
    const std::vector<std::string> files = {Fixture("clip.mp4", 1, true)};
    const OutputFormat& iphone = *FindOutputFormat("IPHONE");
    {
        test::ProgramWindows windows(test::FullEdition());
        TFormMain& main = *windows.Main;
        main.SetPage(WizardPage::Step1);
        main.Step1()->AddFiles(files);
        main.ActionNextExecute();
        main.Step2()->ClassButton(FormatClass::Device)->click();
        main.Step2()->FormatButton(iphone)->click();
        // Preset row 2 of the chosen format is picked, then stored when the window closes at the
        // end of this scope.
        main.Step2()->PresetList(iphone)->setCurrentIndex(2);
        main.Step2()->EditOutputDir()->setText(QString::fromStdString(OutputFolder()));
        main.ActionNextExecute();
        WaitForSummary(main);
        main.close();
    }
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    // The second window reads the values the first one stored.
    EXPECT_EQ(main.Settings().OutputFormatClass, 1);
    EXPECT_EQ(main.Settings().OutputDeviceFormat, 1);
    EXPECT_EQ(main.Settings().OutputiPhonePreset, 2);
    main.SetPage(WizardPage::Step1);
    main.Step1()->AddFiles(files);
    main.ActionNextExecute();
    FormatPage& page = *main.Step2();
    // The chosen class and format are the disabled buttons.
    EXPECT_FALSE(page.ClassButton(FormatClass::Device)->isEnabled());
    EXPECT_TRUE(page.ClassButton(FormatClass::Video)->isEnabled());
    EXPECT_FALSE(page.FormatButton(iphone)->isEnabled());
    EXPECT_TRUE(page.FormatButton(*FindOutputFormat("IPOD"))->isEnabled());
    EXPECT_EQ(page.PresetList(iphone)->currentIndex(), 2);
    EXPECT_EQ(page.EditOutputDir()->text().toStdString(), OutputFolder());
    // Every other list shows its stored row: the defaults here.
    EXPECT_EQ(page.PresetList(*FindOutputFormat("WMV"))->currentIndex(), 16);
}

TEST_F(ConversionTest, ClosingDuringARunAsksFirst) {
    // A 60 s file leaves time to answer the close question while the run is still going.
    const std::vector<std::string> files = {Fixture("long.wav", 60, false)};
    test::ProgramWindows windows(test::FullEdition());
    TFormMain& main = *windows.Main;
    test::ScriptedDialogs dialogs;
    StartRun(main, files, "MP3");
    main.Step3()->CheckBoxPlayASound()->click();
    const auto converting = [&] {
        QTreeWidgetItem* row = main.Step3()->ListViewConverting()->topLevelItem(0);
        return row && row->text(2) == "Converting...";
    };
    ASSERT_TRUE(test::WaitFor(converting));

    // No: the run goes on to its end and its summary.
    dialogs.Answers = {QMessageBox::No};
    main.close();
    EXPECT_EQ(dialogs.Texts(), QStringList{"Do you really want to cancel the conversion?"});
    EXPECT_TRUE(main.isVisible());
    WaitForSummary(main);
    EXPECT_EQ(Counts(main), (QStringList{"1", "1", "0"}));
    const auto probe = test::FFprobe(OutputFolder() + "long.mp3");
    EXPECT_NEAR(std::stod(probe.at("format.duration")), 60.0, 0.2);

    // Yes: the window closes in the middle of a second run, without a summary.
    main.ActionNextExecute();
    main.Step1()->ActionClear()->trigger();
    dialogs.Messages.clear();
    StartRun(main, files, "MP3");
    ASSERT_TRUE(test::WaitFor(converting));
    dialogs.Answers = {QMessageBox::Yes};
    main.close();
    EXPECT_EQ(dialogs.Texts(), QStringList{"Do you really want to cancel the conversion?"});
    // Processing events lets the accepted close take effect before visibility is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(main.Page(), WizardPage::Step3);
    // Only the first run's sound was played: the closed second run plays none.
    EXPECT_EQ(windows.Completion.Sounds.size(), 1u);
    // The stopped second output is not left behind, neither half written nor under a
    // temporary name: the folder holds the first run's file alone.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(OutputFolder())) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"long.mp3"});
}

// The countdown starts at 30, and each call of the timer handler takes one off. At 0 the dialog is
// not yet accepted (result 0); one more tick while shown accepts it. Escape, Return and Enter each
// reject a fresh dialog and hide it.
TEST(ShutdownWindow, CountsDownAndEndsOnEveryKey) {
    test::UiAccount account;
    TFormShutdown form(nullptr);
    EXPECT_EQ(form.windowTitle(), "Shutdown");
    EXPECT_TRUE(Find<QLabel>(form, "LabelShutdownDescription")
                    ->text()
                    .endsWith("\nwill shutdown the computer."));
    EXPECT_EQ(form.LabelTimeOut()->text(), "Time left: 30");
    EXPECT_EQ(form.ButtonCancel()->text(), "&Cancel");
    for (int tick = 0; tick < 30; ++tick) {
        form.TimerShutdownTimer();
    }
    EXPECT_EQ(form.LabelTimeOut()->text(), "Time left: 0");
    EXPECT_EQ(form.result(), 0);
    form.show();
    form.TimerShutdownTimer();
    EXPECT_EQ(form.result(), QDialog::Accepted);

    for (const int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        TFormShutdown keyed(nullptr);
        keyed.show();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&keyed, &press);
        EXPECT_EQ(keyed.result(), QDialog::Rejected) << key;
        EXPECT_FALSE(keyed.isVisible());
    }
}

}  // namespace
}  // namespace mw
