// Pages Step6 and Step7: a download run under way and its summary.
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "DownloadPages.h"
#include "PageWidgets.h"
#include "core/Platform.h"
#include "core/UserSettings.h"

namespace mw {

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

DownloadProgressPage::DownloadProgressPage(QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheetStep6");
    m_list = new QTreeWidget(this);
    m_list->setObjectName("ListViewURLDownload");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHeaderLabels({"Name", "Status", "Size", "Speed", "Progress", "URL"});
    m_list->setGeometry(0, 0, 540, 200);
    // Widths are set for five columns only; URL, the last column, is left to the header's
    // stretching of its last section.
    for (const auto& [column, width] : {std::pair{0, 150}, {1, 120}, {2, 60}, {3, 80}, {4, 60}}) {
        m_list->setColumnWidth(column, width);
    }

    auto* status = new QGroupBox("Status", this);
    status->setGeometry(0, 210, 540, 200);
    auto* grid = new QGridLayout(status);
    int row = 0;
    // Adds a caption in column 0 and a "..." value spanning columns 1–2 on the current grid row,
    // then moves row on, so the progress row below lands on the next free row.
    const auto valueLabel = [&](const char* caption, const char* name) {
        grid->addWidget(new QLabel(caption, status), row, 0);
        auto* value = new QLabel("...", status);
        value->setObjectName(name);
        grid->addWidget(value, row++, 1, 1, 2);
        return value;
    };
    m_currentFile = valueLabel("Current file:", "LabelURLCurrentFile");
    m_status = valueLabel("Status:", "LabelURLStatus");
    m_speed = valueLabel("Speed:", "LabelSpeed");
    m_elapsed = valueLabel("Elapsed time:", "LabelURLElapsedTime");
    m_timeLeft = valueLabel("Time left:", "LabelURLTimeLeft");
    m_qualityLabel = valueLabel("Quality:", "LabelQuality");
    grid->addWidget(new QLabel("Progress:", status), row, 0);
    // The bar takes column 1 and the percent text column 2, which is why the value labels above
    // span both columns.
    m_progress = NewPercentBar("ProgressBarDownload", status);
    grid->addWidget(m_progress, row, 1);
    m_percent = new QLabel("0%", status);
    m_percent->setObjectName("LabelProgressBarDownload");
    grid->addWidget(m_percent, row, 2);
    // Column 1 takes all spare width, so the captions and the percent text stay narrow.
    grid->setColumnStretch(1, 1);
}

void DownloadProgressPage::Attach(const DownloadRun& run) {
    // Only the address is kept, so the run must stay alive for as long as the page is notified
    // about it.
    m_run = &run;
}

void DownloadProgressPage::Clear() {
    // Empties the rows and shows whatever a default-constructed DownloadStatus holds in every
    // status label and in the bar.
    m_list->clear();
    SetStatusTexts({});
}

void DownloadProgressPage::RunChanged() {
    // Updates that arrive with nothing attached, or after the run stopped, are ignored, so the
    // last rows stay until Clear.
    if (m_run == nullptr || !m_run->Running()) {
        return;
    }
    const std::vector<DownloadItem>& rows = m_run->Rows();
    // The list is built when the run starts: one row per link with its first texts.
    if (m_list->topLevelItemCount() != static_cast<int>(rows.size())) {
        m_list->clear();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            m_list->addTopLevelItem(new QTreeWidgetItem);
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DownloadItem& row = rows[i];
        QTreeWidgetItem* item = m_list->topLevelItem(static_cast<int>(i));
        // A finished row tells what was saved, a failed one why it failed.
        const std::string& detail = row.Reason.empty() ? row.Obtained : row.Reason;
        const std::string status = detail.empty() ? row.Status : row.Status + " " + detail;
        const QString texts[] = {Text(row.Name),  Text(status),       Text(row.Size),
                                 Text(row.Speed), Text(row.Progress), Text(row.URL)};
        // Only changed cells are written, which avoids repaints for the many texts that stay the
        // same on each update.
        for (int column = 0; column < 6; ++column) {
            if (item->text(column) != texts[column]) {
                item->setText(column, texts[column]);
            }
        }
        // A reason longer than its column reads in full as the row's tip.
        item->setToolTip(1, texts[1]);
    }
    SetStatusTexts(m_run->Status());
}

void DownloadProgressPage::AttemptFailed(std::size_t row, const std::string& reason) {
    // Log lines go out only when a listener is set and the row is within the attached run's rows;
    // any other report is dropped without a line.
    if (OnLogLine && m_run != nullptr && row < m_run->Rows().size()) {
        OnLogLine(
            QString("Download failed: %1 (%2): %3")
                .arg(Text(m_run->Rows()[row].Name), Text(m_run->Status().Quality), Text(reason)));
    }
}

void DownloadProgressPage::ResolverReport(std::size_t row, const std::string& line) {
    if (OnLogLine && m_run != nullptr && row < m_run->Rows().size()) {
        OnLogLine(QString("%1: %2").arg(Text(m_run->Rows()[row].Name), Text(line)));
    }
}

void DownloadProgressPage::RunEnded() {
    // The page only forwards the end; it keeps its rows and status as they are.
    if (OnRunEnded) {
        OnRunEnded();
    }
}

void DownloadProgressPage::SetStatusTexts(const DownloadStatus& status) {
    m_currentFile->setText(Text(status.CurrentFile));
    m_status->setText(Text(status.Status));
    m_speed->setText(Text(status.Speed));
    m_elapsed->setText(Text(status.ElapsedTime));
    m_timeLeft->setText(Text(status.TimeLeft));
    m_qualityLabel->setText(Text(status.Quality));
    // Percent drives both the bar and the text; for example, 42 sets the bar to 42 and the label
    // to "42%".
    m_progress->setValue(status.Percent);
    m_percent->setText(QString("%1%").arg(status.Percent));
}

DownloadFinishPage::DownloadFinishPage(const UserSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
    setObjectName("TabSheetStep7");
    m_title1 = NewHeadingLabel("LabelFinishedDownloading1", this);
    // The count values copy the heading label's font.
    const QFont bold = m_title1->font();

    auto* summary = new QGroupBox("Summary", this);
    summary->setGeometry(18, 54, 300, 110);
    auto* grid = new QGridLayout(summary);
    int row = 0;
    const auto countLabel = [&](const char* caption, const char* name) {
        grid->addWidget(new QLabel(caption, summary), row, 0);
        auto* value = new QLabel("0", summary);
        value->setObjectName(name);
        value->setFont(bold);
        grid->addWidget(value, row++, 1);
        return value;
    };
    m_total = countLabel("Total files:", "LabelURLTotalFiles");
    m_succeeded = countLabel("Succeeded:", "LabelURLSucedded");
    m_failed = countLabel("Failed:", "LabelURLFailed");
    auto* openFolder = NewLinkLabel("LabelURLOpenFolder", "Open folder", this);
    openFolder->setGeometry(18, 176, 200, 22);
    // The folder is read from the settings at click time, so later changes to OutputURLDir are
    // followed.
    connect(openFolder, &QLabel::linkActivated, this,
            [this] { OpenWithShell(m_settings.OutputURLDir); });
    m_convert = Placed(new QPushButton("Convert the downloaded file(s) now! ", this),
                       "ButtonConvertDownloaded", {18, 210, 280, 32});
    m_failures = new QLabel(this);
    m_failures->setObjectName("LabelURLFailures");
    m_failures->setWordWrap(true);
    // Plain text keeps a failure reason that contains markup characters from being shown as rich
    // text.
    m_failures->setTextFormat(Qt::PlainText);
    m_failures->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_failures->setGeometry(18, 250, 510, 110);

    m_title2 = new QLabel(this);
    m_title2->setObjectName("LabelFinishedDownloading2");
    m_title2->setWordWrap(true);
    m_title2->setGeometry(18, 366, 510, 44);
}

void DownloadFinishPage::SetTitle(const QString& title) {
    m_title1->setText(QString("%1 has finished the downloading.").arg(title));
    m_title2->setText(FinishHint(title));
}

void DownloadFinishPage::ShowRun(const DownloadRun& run) {
    // The three counts come straight from the run's own totals, not from counting rows here.
    m_total->setText(QString::number(run.Total()));
    m_succeeded->setText(QString::number(run.Succeeded()));
    m_failed->setText(QString::number(run.Failed()));
    // Nothing saved, nothing to convert.
    m_convert->setEnabled(!run.DownloadedFiles().empty());
    QStringList failures;
    // Each row with a non-empty Reason adds one "name: reason" line, in row order; with no
    // failures the label is left empty.
    for (const DownloadItem& row : run.Rows()) {
        if (!row.Reason.empty()) {
            failures << QString("%1: %2").arg(Text(row.Name), Text(row.Reason));
        }
    }
    m_failures->setText(failures.join('\n'));
}

}  // namespace mw
