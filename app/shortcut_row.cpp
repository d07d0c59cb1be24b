/*
 * Lays out an empty row whose button slot sits before the stretch, keeping added buttons packed at
 * the left.
 */
#include "app/shortcut_row.h"

#include <QHBoxLayout>

namespace app {

ShortcutRow::ShortcutRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shortcut_row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(6);
    buttons_ = ControlSlot(row, 0);
    row->addStretch(1);
}

}  // namespace app
