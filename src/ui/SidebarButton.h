#pragma once

#include "HoverButton.h"

namespace mw {

// A button over a row of the sidebar picture, which shows the row's caption: it only lights
// the row while the mouse is over it. The mouse is its only way in: the keyboard reaches the
// same choices on the pages.
class SidebarButton : public HoverButton {
    Q_OBJECT
public:
    SidebarButton(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace mw
