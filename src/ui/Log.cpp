/*
 * Builds the log window and keeps two views of the log: m_lines holds every line ever added, while
 * the text box holds only the lines Shown accepts, and ShowLines rebuilds the box from m_lines
 * whenever the show-all box is toggled. Size and placement are restored on each show, once
 * SetSettingsFolder has given a folder, and written on close and through SavePlacement. The three
 * buttons sit in a fixed-height bottom panel and are re-centred by LayoutButtons on every show and
 * resize. Saving writes every stored line, shown or not, to a file the user picks.
 */
#include "Log.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "LogLines.h"
#include "Placements.h"
#include "core/Ini.h"
#include "core/Placement.h"

namespace mw {

namespace {

constexpr int kButtonWidth = 75;
constexpr int kButtonGap = 8;
constexpr int kPanelHeight = 40;
// The first size of the window, and also the screen size assumed when Qt reports no primary
// screen.
constexpr QSize kReadableSize(760, 420);
// The size inside the frame, kept beside the placement, whose size is the frame's.
constexpr std::string_view kClientWidthKey = "clientwidth";
constexpr std::string_view kClientHeightKey = "clientheight";

// Uses the primary screen's available area, so the bounds below never depend on a null screen.
QSize ScreenSpace() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : kReadableSize;
}

}  // namespace

TFormLog::TFormLog(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::WindowTitleHint) {
    setObjectName("FormLog");
    setWindowTitle("Log");
    setMinimumSize(265, 125);
    // The readable size, clipped to the screen: an available area of 1280x400 gives 760x400.
    resize(kReadableSize.boundedTo(ScreenSpace()));

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName("MemoLog");
    m_memo->setReadOnly(true);
    m_memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaking inside words as well lets a long path without spaces wrap, since the horizontal
    // scroll bar is switched off.
    m_memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_showAll = new QCheckBox("Show all library messages", this);
    m_showAll->setObjectName("CheckBoxShowAll");
    m_showAll->setContentsMargins(kButtonGap, kButtonGap / 2, kButtonGap, 0);

    m_panelBottom = new QWidget(this);
    m_panelBottom->setObjectName("PanelBottom");
    m_panelBottom->setFixedHeight(kPanelHeight);
    m_ok = new QPushButton("&OK", m_panelBottom);
    m_ok->setObjectName("ButtonOK");
    m_delete = new QPushButton("&Delete Log", m_panelBottom);
    m_delete->setObjectName("ButtonDelete");
    m_save = new QPushButton("&Save Log...", m_panelBottom);
    m_save->setObjectName("ButtonSave");
    // Each button is first centred vertically in the 40-pixel panel; Delete and Save are then set
    // 8 pixels apart to the right of OK, a group 3*75+2*8 = 241 pixels wide that LayoutButtons
    // later centres.
    for (QPushButton* button : {m_ok, m_delete, m_save}) {
        button->setFixedWidth(kButtonWidth);
        button->move(0, (kPanelHeight - button->sizeHint().height()) / 2);
    }
    m_delete->move(m_ok->x() + kButtonWidth + kButtonGap, m_ok->y());
    m_save->move(m_delete->x() + kButtonWidth + kButtonGap, m_ok->y());
    m_ok->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_memo);
    layout->addWidget(m_showAll);
    layout->addWidget(m_panelBottom);

    connect(m_ok, &QPushButton::clicked, this, &TFormLog::close);
    connect(m_delete, &QPushButton::clicked, this, &TFormLog::ButtonDeleteClick);
    connect(m_save, &QPushButton::clicked, this, &TFormLog::ButtonSaveClick);
    connect(m_showAll, &QCheckBox::toggled, this, &TFormLog::ShowLines);
}

// Every line is stored even when hidden, so ticking show-all later can still reveal it.
void TFormLog::AddLogLine(const QString& text) {
    m_lines << text;
    if (Shown(text)) {
        m_memo->appendPlainText(text);
    }
}

void TFormLog::ShowLog() {
    show();
    raise();
    activateWindow();
}

QStringList TFormLog::Lines() const {
    return m_lines;
}

QStringList TFormLog::ShownLines() const {
    const QString text = m_memo->toPlainText();
    // An empty box gives an empty list rather than the single empty string that split would
    // return.
    return text.isEmpty() ? QStringList() : text.split('\n');
}

bool TFormLog::Shown(const QString& line) const {
    return m_showAll->isChecked() || ShownByDefault(line);
}

// Rebuilds the whole view from m_lines with the current filter, then scrolls to the end so the
// newest line stays in sight.
void TFormLog::ShowLines() {
    QStringList shown;
    for (const QString& line : m_lines) {
        if (Shown(line)) {
            shown << line;
        }
    }
    m_memo->setPlainText(shown.join('\n'));
    m_memo->moveCursor(QTextCursor::End);
}

void TFormLog::LayoutButtons() {
    // geometry().right() is inclusive, hence the +1. In a 540-pixel panel the 241-pixel group puts
    // OK at 270-120 = 150, Delete at 233 and Save at 316.
    const int groupWidth = m_save->geometry().right() + 1 - m_ok->x();
    m_ok->move(m_panelBottom->width() / 2 - groupWidth / 2, m_ok->y());
    m_delete->move(m_ok->geometry().right() + 1 + kButtonGap, m_ok->y());
    m_save->move(m_delete->geometry().right() + 1 + kButtonGap, m_ok->y());
}

void TFormLog::SavePlacement() {
    if (m_settingsFolder.empty()) {
        return;
    }
    SaveWindowPlacement(*this, kLogPlacementSection, m_settingsFolder);
    // When maximized, the normal geometry's size is stored, so a later restore does not take the
    // screen-filling size as the normal one.
    const QSize client = isMaximized() ? normalGeometry().size() : size();
    // The client size is written to the same section as the placement, in the same file.
    Ini(PlacementFile("", m_settingsFolder))
        .WriteStrings(kLogPlacementSection, {{kClientWidthKey, std::to_string(client.width())},
                                             {kClientHeightKey, std::to_string(client.height())}});
}

void TFormLog::RestoreSize() {
    // Missing keys read as 0, and a zero in either dimension leaves the size unchanged. A stored
    // size is clipped to the screen and then raised to the minimum: 3000x100 on a 1920x1040 area
    // gives 1920x125.
    const Ini ini(PlacementFile("", m_settingsFolder));
    const QSize stored(ini.ReadInteger(kLogPlacementSection, kClientWidthKey, 0),
                       ini.ReadInteger(kLogPlacementSection, kClientHeightKey, 0));
    if (stored.width() > 0 && stored.height() > 0) {
        resize(stored.boundedTo(ScreenSpace()).expandedTo(minimumSize()));
    }
}

void TFormLog::showEvent(QShowEvent* event) {
    if (!m_settingsFolder.empty()) {
        // The stored size is applied first and the saved placement after it; the buttons are then
        // centred for the resulting width.
        RestoreSize();
        RestoreWindowPlacement(*this, kLogPlacementSection, m_settingsFolder);
    }
    LayoutButtons();
    QDialog::showEvent(event);
}

void TFormLog::closeEvent(QCloseEvent* event) {
    // A failure to write the placement is shown to the user but does not stop the close.
    try {
        SavePlacement();
    } catch (const std::exception& error) {
        ShowErrorText(this, QString::fromStdString(error.what()));
    }
    QDialog::closeEvent(event);
}

void TFormLog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutButtons();
}

void TFormLog::ButtonDeleteClick() {
    const auto answer =
        ShowCustomDialog(this, "Really delete log file?", "Delete log?", DialogKind::Confirmation,
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // No and Cancel both leave the log untouched; only Yes clears the view and the stored lines
    // together.
    if (answer == QMessageBox::Yes) {
        m_memo->clear();
        m_lines.clear();
        // Once the log was emptied, it is never saved again in this run.
        m_save->setEnabled(false);
    }
}

// A cancelled file choice does nothing. The file receives Lines(), hidden library messages
// included, one per line in text mode.
void TFormLog::ButtonSaveClick() {
    FileRequest request;
    request.Caption = "Save Log";
    request.Filter = "Log-Files (*.log)|*.log|Text-Files (*.txt)|*.txt|All Files (*.*)|*.*";
    request.DefaultSuffix = "log";
    const std::optional<std::string> path = ChooseSaveFile(this, request);
    if (!path) {
        return;
    }
    QFile file(QString::fromStdString(*path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        ShowErrorText(this, QString("Cannot save the log to %1: %2")
                                .arg(QString::fromStdString(*path), file.errorString()));
        return;
    }
    QTextStream out(&file);
    for (const QString& line : Lines()) {
        out << line << '\n';
    }
    out.flush();
    // The stream's status catches failed writes, and file.flush hands Qt's buffer to the system;
    // either failure is reported with the path.
    if (out.status() != QTextStream::Ok || !file.flush()) {
        ShowErrorText(this, QString("Cannot save the log to %1: %2")
                                .arg(QString::fromStdString(*path), file.errorString()));
    }
}

}  // namespace mw
