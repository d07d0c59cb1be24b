// A date editor that takes a date typed whole over it.
//
// QDateEdit edits one section at a time: a section filled with its last digit hands the
// cursor to the next one by itself, and a separator typed then moves it once more, so
// "2028-02-15" typed from the year lands its month in the day; and digits typed over
// the whole selected text leave the year as it was. DateEdit swallows the separator
// that follows such a hand-over (whichever of "-", ".", "/" or a blank is typed) and
// starts at the first section when the whole text is selected, so "2028-02-15",
// "2028.02.15" and "20280215" typed over any date give 2028-02-15. The calendar pops
// up from its button; the range is QDateEdit's own (no maximum of ours).
#pragma once

#include <QDateEdit>

namespace app {

class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    DateEdit(const QDate& date, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // The last digit filled a section and moved on to the next one.
    bool handed_over_ = false;
};

}  // namespace app
