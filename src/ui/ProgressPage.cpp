/*
 * Builds the conversion page: a five-column file list, a status grid with the run's figures and a
 * pause button, and three post-run check boxes tied to UserSettings. Render takes everything from
 * a ConversionDriver on each call. It reuses list items by index, adds or deletes items until the
 * list matches the driver's rows, and attaches a per-row progress bar only while the progress
 * column is captioned "Progress". Clear blanks the figures before a run. LoadOptions copies the
 * stored settings into the boxes, and clicking a box writes back at once. The pause button only
 * emits PauseClicked; the driver's paused state sets its caption on the next Render.
 */
#include "ProgressPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "PageWidgets.h"
#include "convert/ConversionDriver.h"
#include "core/UserSettings.h"

namespace mw {

namespace {

// Creates a label owned by parent and gives it an object name, as the page's other named widgets
// have.
QLabel* Label(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

ProgressPage::ProgressPage(UserSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
    setObjectName("TabSheetStep3");
    m_list = new QTreeWidget(this);
    m_list->setObjectName("ListViewConverting");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHeaderLabels({"Name", "Duration", "Status", "Progress", "Path"});
    // The widths follow the five header labels in order (Name, Duration, Status, Progress, Path),
    // and the loop below reads exactly five entries.
    const int widths[] = {240, 80, 95, 95, 300};
    for (int column = 0; column < 5; ++column) {
        m_list->setColumnWidth(column, widths[column]);
    }
    // A whole duration stays readable in any font.
    const int duration = m_list->fontMetrics().horizontalAdvance("00:00:00.000") + 16;
    // Takes the wider of the preset 80 and the measured text plus 16 pixels of padding; text
    // measuring 90 pixels gives a 106-pixel column.
    m_list->setColumnWidth(1, std::max(widths[1], duration));
    m_list->setGeometry(0, 0, 540, 150);

    // The list ends at y 150, so the status group starts at 156; it is 148 high and ends at 304,
    // and the options group starts at 310.
    auto* status = Placed(new QGroupBox("Status", this), "GroupBoxStatus", {0, 156, 540, 148});
    auto* grid = new QGridLayout(status);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    m_currentFileTitle = Label("LabelCurrentFileTitle", "Current file:", status);
    m_currentFile = Label("LabelCurrentFile", "...", status);
    // A small minimum width lets the grid squeeze a long file name rather than widen the whole
    // group to fit it.
    m_currentFile->setMinimumWidth(10);
    m_estimated = Label("LabelEstimated", "", status);
    m_elapsed = Label("LabelElapsed", "", status);
    m_timeLeft = Label("LabelTimeLeft", "", status);
    m_progressText = Label("LabelProgress", "0%", status);
    m_progress = NewPercentBar("ProgressBar", status);
    grid->addWidget(m_currentFileTitle, 0, 0);
    grid->addWidget(m_currentFile, 0, 1, 1, 3);
    grid->addWidget(new QLabel("Estimated overall time:", status), 1, 0);
    grid->addWidget(m_estimated, 1, 1);
    grid->addWidget(new QLabel("Elapsed time:", status), 1, 2);
    grid->addWidget(m_elapsed, 1, 3);
    grid->addWidget(new QLabel("Time left:", status), 2, 0);
    grid->addWidget(m_timeLeft, 2, 1);
    grid->addWidget(new QLabel("Overall Progress:", status), 3, 0);
    grid->addWidget(m_progress, 3, 1, 1, 2);
    grid->addWidget(m_progressText, 3, 3);
    m_pause = new QPushButton("P&ause", status);
    m_pause->setObjectName("ButtonPause");
    m_pause->setEnabled(false);
    // Pause sits on the Time left row and spans the two right-hand columns, left-aligned.
    grid->addWidget(m_pause, 2, 2, 1, 2, Qt::AlignLeft);
    connect(m_pause, &QPushButton::clicked, this, &ProgressPage::PauseClicked);
    // Columns 1 and 3 hold values and take any spare width, while columns 0 and 2 keep to the
    // width of their captions.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* options = Placed(new QGroupBox("Post-Progress Options", this), "GroupBoxPostProgress",
                           {0, 310, 540, 106});
    auto* column = new QVBoxLayout(options);
    m_playSound = new QCheckBox("&Play a sound when conversion is finished", options);
    m_playSound->setObjectName("CheckBoxPlayASound");
    m_shutdown = new QCheckBox("&Shut down the computer after all tasks are finished", options);
    m_shutdown->setObjectName("CheckBoxShutdown");
    m_openFolder = new QCheckBox("&Open the output folder when done", options);
    m_openFolder->setObjectName("CheckBoxOpenFolder");
    column->addWidget(m_playSound);
    column->addWidget(m_shutdown);
    column->addWidget(m_openFolder);
    // A change counts at once, also for the run under way.
    connect(m_playSound, &QCheckBox::clicked, this,
            [this](bool checked) { m_settings.PlayASoundWhenFinished = checked; });
    connect(m_shutdown, &QCheckBox::clicked, this,
            [this](bool checked) { m_settings.ShutDownWhenFinished = checked; });
    connect(m_openFolder, &QCheckBox::clicked, this,
            [this](bool checked) { m_settings.OpenOutputFolderWhenFinished = checked; });
}

// setChecked does not emit clicked, so loading the boxes never writes back into the settings.
void ProgressPage::LoadOptions() {
    m_playSound->setChecked(m_settings.PlayASoundWhenFinished);
    m_shutdown->setChecked(m_settings.ShutDownWhenFinished);
    m_openFolder->setChecked(m_settings.OpenOutputFolderWhenFinished);
}

QProgressBar* ProgressPage::RowProgressBar(int row) const {
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    // Null when the row index is out of range or no bar was ever attached to that row, as in join
    // mode.
    return item ? qobject_cast<QProgressBar*>(m_list->itemWidget(item, 3)) : nullptr;
}

void ProgressPage::Render(const ConversionDriver& driver) {
    // The captions are set on every render because the driver changes them in join mode.
    m_list->headerItem()->setText(2, QString::fromStdString(driver.StatusColumnCaption()));
    m_list->headerItem()->setText(3, QString::fromStdString(driver.ProgressColumnCaption()));
    const auto& rows = driver.Rows();
    // Surplus items are taken from the end and deleted. Items that stay keep their index and their
    // attached bar widget.
    while (m_list->topLevelItemCount() > static_cast<int>(rows.size())) {
        delete m_list->takeTopLevelItem(m_list->topLevelItemCount() - 1);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(static_cast<int>(i));
        // An item is created only when the driver has more rows than the list.
        if (!item) {
            item = new QTreeWidgetItem(m_list);
        }
        const ConversionRow& row = rows[i];
        const std::string* texts[] = {&row.Name, &row.Duration, &row.Status, &row.Progress,
                                      &row.Path};
        for (int column = 0; column < 5; ++column) {
            item->setText(column, QString::fromStdString(*texts[column]));
        }
        // In join mode the column holds the aspect ratio.
        if (driver.ProgressColumnCaption() == "Progress") {
            ShowRowProgress(*item, row);
        }
    }
    // topLevelItem gives null for an index out of range, such as -1, and then nothing scrolls.
    if (const QTreeWidgetItem* current = m_list->topLevelItem(driver.CurrentTask())) {
        m_list->scrollToItem(current);
    }
    m_currentFileTitle->setText(QString::fromStdString(driver.CurrentFileTitle()));
    m_currentFile->setText(QString::fromStdString(driver.CurrentFile()));
    m_progress->setValue(driver.RunPercent());
    // The text reads the value back from the bar, which clamps it into 0–100, so the label and the
    // bar always agree.
    m_progressText->setText(QString::number(m_progress->value()) + "%");
    m_estimated->setText(QString::fromStdString(driver.Estimated()));
    m_elapsed->setText(QString::fromStdString(driver.Elapsed()));
    m_timeLeft->setText(driver.RunPaused() ? QString("paused")
                                           : QString::fromStdString(driver.TimeLeft()));
    m_pause->setEnabled(driver.Running());
    m_pause->setText(driver.RunPaused() ? "&Resume" : "P&ause");
}

// Each item gets its bar once, and later renders only update it. Its height is capped at the font
// height plus 2 so the row does not grow.
void ProgressPage::ShowRowProgress(QTreeWidgetItem& item, const ConversionRow& row) {
    auto* bar = qobject_cast<QProgressBar*>(m_list->itemWidget(&item, 3));
    if (!bar) {
        bar = new QProgressBar;
        bar->setRange(0, 100);
        bar->setMaximumHeight(m_list->fontMetrics().height() + 2);
        m_list->setItemWidget(&item, 3, bar);
    }
    // A negative Percent means no known share: the bar stays empty and shows the row's Progress
    // text instead of "%p%". For example, Percent -1 with Progress "Waiting" shows "Waiting" over
    // an empty bar.
    bar->setValue(std::max(row.Percent, 0));
    bar->setFormat(
        row.Percent < 0 ? QString::fromStdString(row.Progress.empty() ? "" : row.Progress) : "%p%");
}

void ProgressPage::Clear() {
    // Clearing the tree also removes the items' bar widgets, so the next Render creates fresh
    // ones.
    m_list->clear();
    // Nothing of the last run shows while the next one starts.
    m_progress->setValue(0);
    m_progressText->setText("0%");
    for (QLabel* label : {m_estimated, m_elapsed, m_timeLeft}) {
        label->clear();
    }
    m_currentFile->setText("...");
}

}  // namespace mw
