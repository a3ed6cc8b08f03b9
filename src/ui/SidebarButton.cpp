/*
 * Draws a sidebar button as nothing at rest and as a translucent white rounded rectangle while
 * hovered or pressed. Its paintEvent draws no caption text.
 */
#include "SidebarButton.h"

#include <QPainter>

namespace mw {

SidebarButton::SidebarButton(const QString& caption, QWidget* parent) : HoverButton(parent) {
    setText(caption);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void SidebarButton::paintEvent(QPaintEvent*) {
    if (!Hovered() && !isDown()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Pressed uses alpha 90 and hover alone uses 50, so a press shows brighter than a hover.
    painter.setBrush(QColor(255, 255, 255, isDown() ? 90 : 50));
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
}

}  // namespace mw
