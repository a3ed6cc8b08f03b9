/*
 * Builds the Step4 page that sums up a finished conversion or join run reported by a
 * ConversionDriver. SetTitle fixes the wording once for the edition. ShowSummary then fills the
 * page from the driver's run results: it picks the finished or the cancelled headline, writes the
 * counts, time and size, and lists the failures in a read-only box that shows only when there are
 * any. It also lists the files written, each row keeping its full path under a data role, and
 * activating a row by double click or Enter opens that path.
 */
#include "FinishPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <tuple>
#include <utility>

#include "PageWidgets.h"
#include "convert/ConversionDriver.h"
#include "core/Platform.h"
#include "core/UserSettings.h"
#include "core/UtilFuncs.h"

namespace mw {

namespace {

// The role under which each written-file row stores its full path; the row text itself is only the
// file name.
constexpr int kPathRole = Qt::UserRole;

// Enter opens the current row as a double click does.
class WrittenFilesList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Return and Enter activate the current row. Other keys, or Enter with no current row,
        // fall through to the normal handling.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
            emit itemActivated(currentItem());
            return;
        }
        QListWidget::keyPressEvent(event);
    }
};

// Why a file of the run was not written.
QString ReasonOf(const FailedTask& failed, bool cancelled) {
    // A recorded error message always wins; otherwise the text depends on whether the run was
    // cancelled and, if so, whether this file had started.
    if (!failed.Error.empty()) {
        return QString::fromStdString(failed.Error);
    }
    if (!cancelled) {
        return "not finished, without a message";
    }
    return failed.Started ? "cancelled before it was finished" : "not started, not converted";
}

}  // namespace

FinishPage::FinishPage(const UserSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
    setObjectName("TabSheetStep4");
    m_title1 = NewHeadingLabel("LabelFinishTitle1", this);
    const QFont bold = m_title1->font();
    m_cancelled = new QLabel("The conversion was cancelled.", this);
    m_cancelled->setObjectName("LabelFinishCancelled");
    m_cancelled->setFont(bold);
    // The cancelled line takes the title's exact place, and ShowSummary shows only one of the two.
    m_cancelled->setGeometry(m_title1->geometry());
    m_cancelled->hide();

    auto* outcome = new QWidget(this);
    outcome->setGeometry(18, 40, 510, 322);
    auto* column = new QVBoxLayout(outcome);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    // Counts on the left, the run's time and size on the right.
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(2);
    // Puts a caption at (row, at) and a bold value at (row, at + 1) and returns both, so the Not
    // converted row can hide its caption along with its value.
    const auto value = [&](int row, int at, const QString& caption, const char* name) {
        auto* shown = new QLabel(caption, outcome);
        grid->addWidget(shown, row, at);
        auto* valueLabel = new QLabel("0", outcome);
        valueLabel->setObjectName(name);
        valueLabel->setFont(bold);
        grid->addWidget(valueLabel, row, at + 1);
        return std::pair{shown, valueLabel};
    };
    m_total = value(0, 0, "Total files:", "LabelFinishTotalFiles").second;
    m_succeeded = value(1, 0, "Succeeded:", "LabelFinishSuccessed").second;
    m_failed = value(2, 0, "Failed:", "LabelFinishFailed").second;
    std::tie(m_notConvertedCaption, m_notConverted) =
        value(3, 0, "Not converted:", "LabelFinishNotConverted");
    m_time = value(0, 2, "Time taken:", "LabelFinishTime").second;
    m_size = value(1, 2, "Size written:", "LabelFinishSize").second;
    // Stretching both value columns splits the spare width between the left and right halves of
    // the grid.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    column->addLayout(grid);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel("Output folder:", outcome));
    m_openFolder = NewLinkLabel("LabelOpenFolder", "", outcome);
    // A small minimum width lets a long folder path shrink instead of widening the page;
    // ShowSummary puts the full path in the tooltip.
    m_openFolder->setMinimumWidth(10);
    connect(m_openFolder, &QLabel::linkActivated, this,
            [this] { OpenWithShell(m_settings.OutputFileDir); });
    folderRow->addWidget(m_openFolder, 1);
    column->addLayout(folderRow);

    auto* filesCaption = new QLabel("Files written (double-click or Enter opens one):", outcome);
    column->addWidget(filesCaption);
    m_files = new WrittenFilesList(outcome);
    m_files->setObjectName("ListWrittenFiles");
    // A double click activates the row (or a single click, where the desktop is set so).
    connect(m_files, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { OpenWritten(item); });
    // Stretch 2 against the error box's 1 gives the file list two thirds of the spare height when
    // both are shown.
    column->addWidget(m_files, 2);

    m_errors = new QPlainTextEdit(outcome);
    m_errors->setObjectName("MemoErrorLog");
    m_errors->setReadOnly(true);
    m_errors->hide();
    column->addWidget(m_errors, 1);

    m_title2 = new QLabel(this);
    m_title2->setObjectName("LabelFinishTitle2");
    m_title2->setWordWrap(true);
    m_title2->setGeometry(18, 370, 510, 44);
}

void FinishPage::SetTitle(const QString& title, bool join) {
    // The title fills %1 in the edition's wording; join selects the joining texts for both the
    // finished and the cancelled line.
    m_finishedText =
        QString(join ? "%1 has finished the joining." : "%1 has finished the conversion.")
            .arg(title);
    m_title1->setText(m_finishedText);
    m_cancelled->setText(join ? "The joining was cancelled." : "The conversion was cancelled.");
    m_title2->setText(FinishHint(title));
}

void FinishPage::ShowSummary(const ConversionDriver& driver) {
    const bool cancelled = driver.RunCancelled();
    // Only one of the two headline labels is visible at a time.
    m_title1->setVisible(!cancelled);
    m_cancelled->setVisible(cancelled);

    QStringList lines;
    for (const FailedTask& failed : driver.RunFailures()) {
        // Driver rows count from 0 and are shown from 1; for example, Row 0 reads "File (1): name:
        // reason".
        lines << QString("File (%1): %2: %3")
                     .arg(failed.Row + 1)
                     .arg(QString::fromStdString(failed.File), ReasonOf(failed, cancelled));
    }
    m_errors->setPlainText(lines.join('\n'));
    // The error box takes space only when there is at least one failure.
    m_errors->setVisible(!lines.isEmpty());

    m_total->setText(QString::number(driver.RunTotalFiles()));
    m_succeeded->setText(QString::number(driver.RunSucceeded()));
    m_failed->setText(QString::number(driver.RunFailed()));
    m_notConverted->setText(QString::number(driver.RunNotConverted()));
    // The Not converted caption and value show only after a cancelled run.
    m_notConvertedCaption->setVisible(cancelled);
    m_notConverted->setVisible(cancelled);
    m_time->setText(QString::fromStdString(FormatTimeOfDay(driver.RunSeconds())));
    // The C locale and the traditional format give base-1024 units with one decimal; for example,
    // 1536 bytes reads "1.5 KB".
    m_size->setText(QLocale::c().formattedDataSize(static_cast<qint64>(driver.RunBytes()), 1,
                                                   QLocale::DataSizeTraditionalFormat));

    const QString folder = QString::fromStdString(m_settings.OutputFileDir);
    // The folder is HTML-escaped because it goes inside a link tag, so characters such as & in the
    // path show as typed.
    m_openFolder->setText(QString("<a href=\"#\">%1</a>").arg(folder.toHtmlEscaped()));
    m_openFolder->setToolTip(folder);
    m_files->clear();
    for (const WrittenFile& written : driver.RunWritten()) {
        auto* item =
            new QListWidgetItem(QString::fromStdString(ExtractFileName(written.Path)), m_files);
        item->setData(kPathRole, QString::fromStdString(written.Path));
        item->setToolTip(QString::fromStdString(written.Path));
    }
    if (m_files->count() > 0) {
        // Making the first row current lets Enter open it without a click first.
        m_files->setCurrentRow(0);
    }
}

void FinishPage::OpenWritten(const QListWidgetItem* item) const {
    // A null item does nothing.
    if (item) {
        OpenWithShell(item->data(kPathRole).toString().toStdString());
    }
}

}  // namespace mw
