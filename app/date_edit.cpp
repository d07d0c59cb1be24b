/*
 * Adjusts the key handling of QDateEdit so that a whole date can be typed in one go. Each key
 * press leaves a flag telling whether a digit moved the cursor to another section, and the next
 * key press reads it.
 */
#include "app/date_edit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace app {
namespace {

bool is_separator(const QString& text) {
    return text == QStringLiteral("-") || text == QStringLiteral(".") ||
           text == QStringLiteral("/") || text == QStringLiteral(" ");
}

}  // namespace

DateEdit::DateEdit(const QDate& date, QWidget* parent) : QDateEdit(date, parent) {
    setCalendarPopup(true);
}

void DateEdit::focusInEvent(QFocusEvent* event) {
    handed_over_ = false;
    QDateEdit::focusInEvent(event);
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool digit = text.size() == 1 && text[0].isDigit();
    // With year first, the last digit of "2028" already moves to the month, so the "-" after it is
    // dropped here; without a hand-over it reaches QDateEdit.
    if (is_separator(text) && handed_over_) {
        handed_over_ = false;
        event->accept();
        return;
    }
    const QLineEdit* line = lineEdit();
    const bool all_selected = line->hasSelectedText() && line->selectedText() == line->text();
    const bool at_start = !line->hasSelectedText() && line->cursorPosition() == 0;
    if (digit && (all_selected || at_start)) setSelectedSection(sectionAt(0));
    const int section = currentSectionIndex();
    QDateEdit::keyPressEvent(event);
    handed_over_ = digit && currentSectionIndex() != section;
}

}  // namespace app
