/*
 * Builds the labels, choices and buttons of the panels with a parent, which then owns them, and
 * lets outside code insert controls into a panel's row through ControlSlot.
 */
#include "app/panel_parts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/theme.h"
#include "app/widgets.h"

namespace app {

QStringList with_first(const QString& first, const QStringList& rest) {
    QStringList out{first};
    out += rest;
    return out;
}

QLabel* make_label(const QString& text, QWidget* parent, int bold_size) {
    auto* label = new QLabel(text, parent);
    // A size of 0 keeps the font the label has by default.
    if (bold_size > 0) label->setFont(ui_font(bold_size, true));
    return label;
}

QLabel* grey_label(const QString& text, const char* colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // QLabel would otherwise guess the format and render text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    set_text_colour(label, colour);
    return label;
}

ChoiceBox* make_choice(const QString& name, int chars, const QStringList& values, QWidget* parent,
                       bool editable) {
    auto* box = new ChoiceBox(parent, editable);
    box->setObjectName(name);
    box->addItems(values);
    // An empty list has no entry 0, so the box is left without a choice.
    box->setCurrentIndex(values.isEmpty() ? -1 : 0);
    set_char_width(box, chars);
    return box;
}

QPushButton* make_button(const QString& text, const QString& name, QWidget* parent,
                         const char* style) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    if (style) set_button_style(button, style);
    return button;
}

QButtonGroup* months_choice(QObject* owner, QHBoxLayout* row, QWidget* parent,
                            const QString& name_prefix) {
    QButtonGroup* group = months_choice(owner, parent, name_prefix);
    // buttons() lists them in the order they were added: 3, 6, 12.
    for (QAbstractButton* radio : group->buttons()) row->addWidget(radio);
    return group;
}

QButtonGroup* months_choice(QObject* owner, QWidget* parent, const QString& name_prefix) {
    // The owner holds the group, while the radio buttons belong to parent.
    auto* group = new QButtonGroup(owner);
    for (int months : {3, 6, 12}) {
        auto* radio = new QRadioButton(QStringLiteral("%1개월").arg(months), parent);
        radio->setObjectName(name_prefix + QString::number(months));
        // With the month count as id, checkedId() gives the months directly, such as 6 for "6개월".
        group->addButton(radio, months);
        radio->setChecked(months == 3);
    }
    return group;
}

void ControlSlot::add(QWidget* control, int stretch) {
    // The position moves on after each insert: a slot starting at 1 puts its first control at 1
    // and the second at 2, so they keep the order of the calls. The layout also makes the row's
    // widget the control's parent.
    row_->insertWidget(at_++, control, stretch);
}

// Needs a slot that was given a row; a default-constructed one holds a null row_, as the window's
// own slots do until build_ui() assigns them.
QWidget* ControlSlot::panel() const {
    return row_->parentWidget();
}

}  // namespace app
