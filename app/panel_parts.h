// The pieces the panels of the main window are made of: labels, choices and buttons
// with their object names, and the "조회기간(최근)" months choice.
#pragma once

#include <QString>
#include <QStringList>

class QBoxLayout;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QObject;
class QPushButton;
class QWidget;

namespace app {

class ChoiceBox;

inline QString qstr(const char* s) {
    return QString::fromUtf8(s);
}

// {first} followed by rest.
QStringList with_first(const QString& first, const QStringList& rest);

// A label, bold at bold_size points when given.
QLabel* make_label(const QString& text, QWidget* parent, int bold_size = 0);
// A plain-text label in the given colour (status texts come from workers and other sites).
QLabel* grey_label(const QString& text, const char* colour, QWidget* parent);
// A choice of the given values, the first chosen, chars characters wide.
ChoiceBox* make_choice(const QString& name, int chars, const QStringList& values, QWidget* parent,
                       bool editable = false);
QPushButton* make_button(const QString& text, const QString& name, QWidget* parent,
                         const char* style = nullptr);
// The "조회기간(최근)" choice of 3, 6 or 12 months as radio buttons added to row, 3 checked;
// the group's ids are the month counts, the buttons are named name_prefix + months.
QButtonGroup* months_choice(QObject* owner, QHBoxLayout* row, QWidget* parent,
                            const QString& name_prefix);
// The same radio buttons in the group only, for a row that places them itself.
QButtonGroup* months_choice(QObject* owner, QWidget* parent, const QString& name_prefix);

// A place in a row of a panel that takes controls from outside the panel (the features
// of the main window): each goes after the ones added before, at the place's position
// in the row, with the row's spacing and the row's widget as its parent.
class ControlSlot {
public:
    ControlSlot() = default;
    // The controls go into row from position `at` on.
    ControlSlot(QBoxLayout* row, int at) : row_(row), at_(at) {}
    void add(QWidget* control, int stretch = 0);
    // The widget that becomes the controls' parent.
    QWidget* panel() const;

private:
    QBoxLayout* row_ = nullptr;
    int at_ = 0;
};

}  // namespace app
