/*
 * Shows the input list as a list view of 90-pixel tiles whose rows can be reordered by dragging.
 * InputGridModel reads rows straight from the list it references, but builds the thumbnails only
 * in Reset, so Reset has to run after each change to the list before the view asks for a new row's
 * picture. InputTileDelegate paints each tile from the model's roles: the picture or an icon, four
 * text lines, a tick for converted rows, and the selection and focus frames. NextGrid follows a
 * left-button press and turns motion past the drag distance into a drag with a drop line. On
 * release it emits RowDragged and leaves the actual move to whoever listens.
 */
#include "InputGrid.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <functional>

#include "dvd/DvdTitles.h"
#include "engine/common/Bitmap.h"

namespace mw {

namespace {

// The fixed tile height that sizeHint returns. The 88-pixel picture box plus its 1-pixel top
// offset fits inside it.
constexpr int kRowHeight = 90;
constexpr QSize kPictureBox(128, 88);
constexpr int kTextLeft = 136;
constexpr int kTextWidth = 280;
constexpr int kLineTops[] = {0, 33, 49, 65};
constexpr int kPathWidth = 255;

// The picture in the shape it is shown in: an anamorphic one is stored squeezed, and its
// display aspect (0 when the file gives none) widens or narrows it again.
QPixmap FittedPicture(const Bitmap& bitmap, float displayAspect) {
    if (bitmap.Empty()) {
        return {};
    }
    // This QImage wraps the bitmap's pixel buffer as 3-byte blue-green-red pixels without copying
    // it. The scaled() call below makes an independent image, so the returned pixmap does not
    // depend on the bitmap afterwards.
    const QImage image(bitmap.Pixels.data(), bitmap.Width, bitmap.Height, bitmap.Stride(),
                       QImage::Format_BGR888);
    QSize shape(bitmap.Width, bitmap.Height);
    if (displayAspect > 0) {
        // Only the width changes. For example, a stored 720x576 picture with aspect 1.778 becomes
        // 1024x576. The max keeps the width at least 1 for a tiny aspect.
        shape.setWidth(std::max(1, qRound(bitmap.Height * displayAspect)));
    }
    // The target size is first fitted into 128x88 keeping its ratio (1024x576 gives 128x72). The
    // image is then stretched to exactly that size, which ignores its stored ratio so that the
    // anamorphic correction takes effect.
    return QPixmap::fromImage(image.scaled(shape.scaled(kPictureBox, Qt::KeepAspectRatio),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

InputGridModel::InputGridModel(const InputList& list, QObject* parent)
    : QAbstractListModel(parent), m_list(list) {}

int InputGridModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invisible root has rows, and any valid parent has none.
    return parent.isValid() ? 0 : m_list.Count();
}

QVariant InputGridModel::data(const QModelIndex& index, int role) const {
    // Rejects rows past the list's current count. Such rows can exist when the list shrank before
    // Reset ran.
    if (!index.isValid() || index.row() >= m_list.Count()) {
        return {};
    }
    const InputItem& item = m_list.Items()[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(item.FileFullName);
        case Qt::ToolTipRole:
            return item.ConvertedTo.empty()
                       ? QString::fromStdString(item.FileFullName)
                       : QString::fromStdString(item.FileFullName + "\nConverted to " +
                                                item.ConvertedTo);
        // Returns an invalid QVariant when nothing was converted. The delegate tests isValid to
        // decide whether to draw the converted mark.
        case ConvertedRole:
            return item.ConvertedTo.empty() ? QVariant()
                                            : QVariant(QString::fromStdString(item.ConvertedTo));
        case LineRole:
            // A file's first line is its shortened path; a DVD title's is its own text.
            return item.Dvd
                       ? QVariant(QString::fromStdString(dvd::DvdRowCaption(*item.Dvd).FileMinName))
                       : QVariant();
        case LineRole + 1:
            return QString::fromStdString(item.Duration);
        case LineRole + 2:
            return QString::fromStdString(item.BitRate);
        case LineRole + 3:
            return QString::fromStdString(item.Dimension);
        // The order of the checks matters: a DVD title always gets the disc icon, a file without
        // video gets the notes icon, and only the remaining rows use the per-row thumbnail.
        case ThumbnailRole:
            if (item.Dvd) {
                return DvdIcon();
            }
            return item.AudioIcon ? AudioIcon()
                                  : m_thumbnails[static_cast<std::size_t>(index.row())];
        default:
            return {};
    }
}

void InputGridModel::Reset() {
    // Between these two calls the view drops its cached indexes. The thumbnails are rebuilt in row
    // order, one per item. An empty bitmap yields a null pixmap, which paint replaces with a dark
    // box.
    beginResetModel();
    m_thumbnails.clear();
    for (const InputItem& item : m_list.Items()) {
        m_thumbnails.push_back(FittedPicture(item.Thumbnail, item.AspectRatio));
    }
    endResetModel();
}

namespace {

// A rounded tile in a gradient with a white figure on it, for rows without a picture.
QPixmap IconTile(QColor top, QColor bottom, const std::function<void(QPainter&)>& figure) {
    QPixmap picture(kPictureBox);
    // The pixmap starts transparent so the corners outside the rounded tile show the row's own
    // background.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, kPictureBox.height());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // The 120x84 tile is inset by 4 and 2 pixels inside the 128x88 box, matching the inset of the
    // dark placeholder in paint.
    painter.drawRoundedRect(QRectF(4, 2, 120, 84), 10, 10);
    // The figure is drawn over the tile with the pen still off. The figure sets its own brush.
    figure(painter);
    return picture;
}

// A row the last run converted: a green tick on its picture and, at the right of its
// duration line, the name of the file written.
void PaintConvertedMark(QPainter& painter, const QRect& row, const QRect& pictureBox,
                        const QString& output, const QFont& font) {
    const QColor green(0x1e, 0x8e, 0x3e);
    // The 20x20 badge sits 4 pixels inside the bottom-right corner of the picture box.
    const QRect badge(pictureBox.right() - 24, pictureBox.bottom() - 24, 20, 20);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(green);
    painter.drawEllipse(badge);
    painter.drawPolyline(QPolygonF({QPointF(badge.left() + 5, badge.top() + 10),
                                    QPointF(badge.left() + 9, badge.top() + 14),
                                    QPointF(badge.left() + 15, badge.top() + 6)}));
    QFont marked = font;
    marked.setBold(true);
    painter.setFont(marked);
    painter.setPen(green);
    const QFontMetrics metrics(marked);
    const int left = row.left() + kTextLeft + 165;
    const QRect box(left, row.top() + kLineTops[1], row.right() - left - 8, metrics.height());
    // Only the part after the last slash is kept; for example "/out/clip.mp4" shows as "✓
    // clip.mp4". A long name is then shortened in its middle to fit the box.
    const QString text = QString::fromUtf8("\u2713 ") + output.section('/', -1);
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideMiddle, box.width()));
}

}  // namespace

QPixmap InputGridModel::AudioIcon() {
    // This is a function-local static, so the tile is painted once on the first call and the same
    // pixmap is returned after that.
    static const QPixmap icon =
        IconTile(QColor(0x3b, 0xb0, 0xa4), QColor(0x13, 0x80, 0x76), [](QPainter& painter) {
            painter.setBrush(Qt::white);
            // A pair of beamed notes.
            painter.drawEllipse(QRectF(38, 52, 18, 13));
            painter.drawEllipse(QRectF(70, 46, 18, 13));
            painter.drawRect(QRectF(51, 22, 5, 37));
            painter.drawRect(QRectF(83, 16, 5, 37));
            painter.drawPolygon(
                QPolygonF({QPointF(51, 22), QPointF(88, 16), QPointF(88, 24), QPointF(51, 30)}));
        });
    return icon;
}

QPixmap InputGridModel::DvdIcon() {
    static const QPixmap icon =
        IconTile(QColor(0x4f, 0x6d, 0xc8), QColor(0x2a, 0x3f, 0x8a), [](QPainter& painter) {
            // A disc with its hole.
            QRadialGradient shine(QPointF(58, 38), 40);
            shine.setColorAt(0, QColor(0xf4, 0xf6, 0xfb));
            shine.setColorAt(1, QColor(0xb9, 0xc4, 0xdc));
            painter.setBrush(shine);
            painter.drawEllipse(QPointF(64, 44), 34, 34);
            painter.setBrush(QColor(0x2a, 0x3f, 0x8a));
            painter.drawEllipse(QPointF(64, 44), 7, 7);
        });
    return icon;
}

void InputTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // The save here and the restore at the end keep this row's pen, font and brush changes from
    // reaching the next row the view paints.
    painter->save();
    const QRect row = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        painter->fillRect(row, m_accent.lighter(165));
    } else if (index.row() % 2 == 1) {
        painter->fillRect(row, QColor(0xf5, 0xf7, 0xfa));
    }
    const QPixmap picture = index.data(InputGridModel::ThumbnailRole).value<QPixmap>();
    const QRect pictureBox(row.left(), row.top() + 1, kPictureBox.width(), kPictureBox.height());
    if (picture.isNull()) {
        // A row with no picture gets a dark box the size of the icon tiles.
        painter->fillRect(pictureBox.adjusted(4, 2, -4, -2), QColor(0x2b, 0x32, 0x3c));
    } else {
        // The picture is centred in the box and nudged 1 pixel right and down. A 128x72 thumbnail
        // therefore lands about 8 pixels below the box top.
        const QPoint origin =
            pictureBox.center() - QPoint(picture.width() / 2, picture.height() / 2);
        painter->drawPixmap(origin + QPoint(1, 1), picture);
    }
    if (selected) {
        // An accent frame round the tinted tile, and a bar at its left edge over the picture.
        painter->setPen(QPen(m_accent, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(row).adjusted(1, 1, -1, -1));
        painter->fillRect(QRect(row.left(), row.top(), 5, row.height()), m_accent);
    }

    for (int line = 0; line < 4; ++line) {
        QFont font = option.font;
        font.setBold(line == 0);
        painter->setFont(font);
        const QRect box(row.left() + kTextLeft, row.top() + kLineTops[line] + (line == 0 ? 8 : 0),
                        kTextWidth, painter->fontMetrics().height());
        painter->setPen(line == 0 ? QColor(0x1d, 0x2b, 0x3e) : QColor(0x4a, 0x57, 0x68));
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                          TileLine(index, line, painter->fontMetrics()));
    }
    if (const QVariant converted = index.data(InputGridModel::ConvertedRole); converted.isValid()) {
        PaintConvertedMark(*painter, row, pictureBox, converted.toString(), option.font);
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(m_accent.darker(130), 1, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(row.adjusted(4, 4, -5, -5));
    }
    // A 1-pixel separator is drawn along the bottom of every row.
    painter->setPen(QColor(0xe3, 0xe8, 0xef));
    painter->drawLine(row.bottomLeft(), row.bottomRight());
    painter->restore();
}

QString InputTileDelegate::TileLine(const QModelIndex& index, int line,
                                    const QFontMetrics& metrics) {
    if (line == 0) {
        // A DVD title's own caption is shortened in the middle to the path width, without any path
        // handling.
        if (const QVariant own = index.data(InputGridModel::LineRole); own.isValid()) {
            return metrics.elidedText(own.toString(), Qt::ElideMiddle, kPathWidth);
        }
        const std::string full = index.data(Qt::DisplayRole).toString().toStdString();
        // ShortenPath is given a test that says whether a candidate string fits in kPathWidth in
        // this font. The elision that follows covers any result that still does not fit.
        const QString path = QString::fromStdString(ShortenPath(full, [&](const std::string& text) {
            return metrics.horizontalAdvance(QString::fromStdString(text)) <= kPathWidth;
        }));
        return metrics.elidedText(path, Qt::ElideRight, kPathWidth);
    }
    return metrics.elidedText(index.data(InputGridModel::LineRole + line).toString(),
                              Qt::ElideRight, kTextWidth);
}

QSize InputTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Every tile is 416x90, and this constant size is what setUniformItemSizes in the grid relies
    // on.
    return {kTextLeft + kTextWidth, kRowHeight};
}

NextGrid::NextGrid(QWidget* parent) : QListView(parent) {
    setObjectName("NextGrid");
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    // The delegate is parented to the grid, so it lives exactly as long as the grid.
    m_delegate = new InputTileDelegate(this);
    setItemDelegate(m_delegate);
}

void NextGrid::SetAccent(const QColor& accent) {
    m_delegate->SetAccent(accent);
    viewport()->update();
}

int NextGrid::TargetRow(const QPoint& position) const {
    // A point below the last row targets the last row. For example, with 5 rows it gives 4, and
    // with no model it gives -1.
    const QModelIndex index = indexAt(position);
    if (index.isValid()) {
        return index.row();
    }
    return model() ? model()->rowCount() - 1 : -1;
}

void NextGrid::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first so that the press still selects the row.
    QListView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only a left press on an existing row can start a drag. Any other press stores -1.
    m_pressedRow = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    m_pressPosition = event->position().toPoint();
    m_dragging = false;
}

void NextGrid::mouseMoveEvent(QMouseEvent* event) {
    // Without a drag candidate, or once the left button is up, the view's default move handling
    // runs instead.
    if (m_pressedRow < 0 || !(event->buttons() & Qt::LeftButton)) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const QPoint position = event->position().toPoint();
    // The drag begins only after the pointer travels the platform's drag distance, so a click with
    // slight jitter stays a click.
    if (!m_dragging &&
        (position - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
    if (m_dragging) {
        // The drop row is recomputed on every move and the viewport repainted, which moves the
        // drop line with the pointer.
        m_dropRow = TargetRow(position);
        viewport()->update();
    }
}

void NextGrid::mouseReleaseEvent(QMouseEvent* event) {
    // The drag state is read before it is cleared below.
    const bool dropped = m_dragging && event->button() == Qt::LeftButton;
    const int from = m_pressedRow;
    const int to = TargetRow(event->position().toPoint());
    m_dragging = false;
    m_pressedRow = -1;
    m_dropRow = -1;
    viewport()->unsetCursor();
    viewport()->update();
    QListView::mouseReleaseEvent(event);
    // Emits only when a real drag ends on a different row. A plain click, or a drop back on the
    // pressed row, changes nothing.
    if (dropped && from >= 0 && to >= 0 && from != to) {
        emit RowDragged(from, to);
    }
}

void NextGrid::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // An empty model shows the hint in the middle of the viewport and never draws a drop line.
    if (model() && model()->rowCount() == 0) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect(), Qt::AlignCenter, EmptyHint());
        return;
    }
    if (!m_dragging || m_dropRow < 0 || !model()) {
        return;
    }
    // A line where the dragged row will land.
    const QRect target = visualRect(model()->index(m_dropRow, 0));
    // Dragging down draws the line under the target and dragging up draws it above. For example,
    // pressing row 1 and hovering row 3 draws it at the bottom of row 3.
    const int y = m_dropRow > m_pressedRow ? target.bottom() : target.top();
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
    painter.drawLine(0, y, viewport()->width(), y);
}

}  // namespace mw
