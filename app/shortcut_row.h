// The row of outside-site shortcuts under the sale-date range: the features add their
// buttons, each asking for its site with the selected item.
#pragma once

#include <QWidget>

#include "app/panel_parts.h"

namespace app {

class ShortcutRow : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutRow(QWidget* parent);

    // The place of the buttons, left to right.
    ControlSlot& buttons_slot() { return buttons_; }

private:
    ControlSlot buttons_;
};

}  // namespace app
