/*
 * A fixed-size dialog for reordering the YouTube quality preference, which is held by reference.
 * FillList rebuilds the rows from the order, one per known type. Up and Down move rows in the
 * widget only, while Best Available and Default assign a preset to the referenced order and refill
 * the list. accept writes the rows' order back into the referenced order by mapping each row's tag
 * to its type number. EditQualityOrder centres the dialog on the main window and reports whether
 * it was accepted.
 */
#include "YouTubeHQ.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "Dialogs.h"
#include "PageWidgets.h"

namespace mw {

namespace {

constexpr const char* kOrderNote =
    "This list is an order of preference: each download tries the qualities from the top "
    "down until one works. Best Available first tries the largest picture the site has "
    "(VP9 or AV1 in WebM or MKV where it has no H.264 that large).";

// What today's site gives for a type: the file of that size it serves whole, or its
// picture up to that height merged with its sound.
QString TodaysSize(const QualityType& type) {
    // The text after the first 'x' is the height, so "1280x720" gives "720". Without an 'x', npos
    // plus 1 wraps to 0 and the whole text is used.
    const std::string video(type.Video);
    const std::string height = video.substr(video.find('x') + 1);
    // The "[HQ18]" type is the one shown as a single whole file, and every other type is shown as
    // merged.
    if (type.Tag == "[HQ18]") {
        return QString("%1p, one file").arg(QString::fromStdString(height));
    }
    return QString("up to %1p, merged").arg(QString::fromStdString(height));
}

}  // namespace

TFormYouTubeHQ::TFormYouTubeHQ(QualityPreference& order, QWidget* parent)
    : QDialog(parent), m_order(order) {
    setObjectName("FormYouTubeHQ");
    setWindowTitle("Prefer YouTube high quality");
    // A fixed dialog border with a close box only.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(570, 300);

    m_list = Placed(new QTreeWidget(this), "ListViewYouTubeHQ", {10, 10, 440, 240});
    m_list->setHeaderLabels({"Type", "Format", "Video", "Audio", "Today's site"});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setColumnWidth(0, 70);
    m_list->setColumnWidth(1, 60);
    m_list->setColumnWidth(2, 80);
    m_list->setColumnWidth(3, 60);
    auto* note = Placed(new QLabel(kOrderNote, this), "LabelYouTubeHQNote", {10, 254, 550, 40});
    note->setWordWrap(true);

    auto* up = Placed(new QPushButton("&Up", this), "ButtonUp", {460, 10, 100, 28});
    auto* down = Placed(new QPushButton("&Down", this), "ButtonDown", {460, 44, 100, 28});
    auto* best =
        Placed(new QPushButton("&Best Available", this), "ButtonBestAvailable", {460, 90, 100, 28});
    auto* preset = Placed(new QPushButton("&Default", this), "ButtonDefault", {460, 124, 100, 28});
    auto* ok = Placed(new QPushButton("&OK", this), "ButtonOK", {460, 188, 100, 28});
    auto* cancel = Placed(new QPushButton("&Cancel", this), "ButtonCancel", {460, 222, 100, 28});
    ok->setDefault(true);
    // A step of -1 moves the selected row up one place, and +1 moves it down.
    connect(up, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveSelected(1); });
    connect(best, &QPushButton::clicked, this, [this] {
        m_order = kBestAvailableQualityOrder;
        FillList();
    });
    connect(preset, &QPushButton::clicked, this, [this] {
        m_order = kDefaultQualityOrder;
        FillList();
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    FillList();
}

// Rows follow the order's entries, with the tag in column 0; accept reads that tag to get the type
// back.
void TFormYouTubeHQ::FillList() {
    m_list->clear();
    for (const std::uint8_t entry : m_order) {
        // A stored value outside the table has no row.
        if (const QualityType* type = QualityTypeOf(entry)) {
            m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{
                QString::fromUtf8(type->Tag.data(), type->Tag.size()),
                QString::fromUtf8(type->Format.data(), type->Format.size()),
                QString::fromUtf8(type->Video.data(), type->Video.size()),
                QString::fromUtf8(type->Audio.data(), type->Audio.size()), TodaysSize(*type)}));
        }
    }
}

void TFormYouTubeHQ::MoveSelected(int step) {
    QTreeWidgetItem* item = m_list->currentItem();
    // A move needs a current item that is also selected.
    if (item == nullptr || !item->isSelected()) {
        return;
    }
    const int from = m_list->indexOfTopLevelItem(item);
    const int to = from + step;
    // Moves past either end are ignored; the first row moved up gives to = -1.
    if (to < 0 || to >= m_list->topLevelItemCount()) {
        return;
    }
    // The same item is taken out and reinserted, then made current and selected again, so repeated
    // Up presses keep moving it.
    m_list->takeTopLevelItem(from);
    m_list->insertTopLevelItem(to, item);
    m_list->setCurrentItem(item);
    item->setSelected(true);
    m_list->scrollToItem(item);
    m_list->setFocus();
}

void TFormYouTubeHQ::accept() {
    // Rows beyond those shown keep their entries: values outside the table have no row.
    for (int row = 0; row < m_list->topLevelItemCount() && row < kQualityTypeCount; ++row) {
        // Each row's tag text is mapped back to its type number, and the row count is capped at
        // kQualityTypeCount.
        m_order[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(
            QualityTypeOfTag(m_list->topLevelItem(row)->text(0).toStdString()));
    }
    QDialog::accept();
}

bool EditQualityOrder(QualityPreference& order, QWidget& mainWindow) {
    TFormYouTubeHQ dialog(order, &mainWindow);
    const QRect main = mainWindow.frameGeometry();
    // Centres on the main window's frame. A frame at left 100 and 1000 wide with the 570-wide
    // dialog puts the dialog at x = 100 + 215 = 315.
    dialog.move(main.left() + (main.width() - dialog.width()) / 2,
                main.top() + (main.height() - dialog.height()) / 2);
    return ExecModal(dialog) == QDialog::Accepted;
}

}  // namespace mw
