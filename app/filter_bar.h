// The filter bar over the results table: what to keep in view (text in the address or
// the case number, 유찰 at least N, 최저가율 at most N %, a minimum-price range, tags to
// include or exclude, 시세 대비 at most N %), how many rows are in view of how many
// ("표시 42건 / 전체 228건"), "초기화" and "내보내기".
//
// Every change of a control sets the view's filter (ResultsView::set_filter) at once;
// the rows stay in the model. An amount that cannot be read (platform::read_amount)
// sets no bound and the count line says why instead, naming the field.
#pragma once

#include <QString>
#include <QWidget>

#include "upkeep/row_filter.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace app {

class ResultsView;

// "표시 42건 / 전체 228건".
QString shown_count_text(int shown, int total);

class FilterBar : public QWidget {
    Q_OBJECT
public:
    FilterBar(ResultsView* view, QWidget* parent);

    // The filter the controls say.
    upkeep::RowFilter filter() const;
    // The count line's text (or the refusal of an amount).
    QString count_text() const;
    QPushButton* export_button() const { return export_; }

    // The controls (for the window's tests and screenshots).
    QLineEdit* text_field() const { return text_; }
    QSpinBox* fail_count_field() const { return fails_; }
    QSpinBox* min_rate_field() const { return rate_; }
    QLineEdit* price_from_field() const { return price_from_; }
    QLineEdit* price_to_field() const { return price_to_; }
    QSpinBox* market_ratio_field() const { return ratio_; }
    // Checks or clears a tag in the include (or the exclude) menu.
    void set_tag(const QString& tag, bool include, bool checked);

    // Clears every control: every row in view.
    void reset();

signals:
    void export_requested();

private:
    void apply();
    void update_count();

    ResultsView* view_;
    QLineEdit* text_;
    QSpinBox* fails_;
    QSpinBox* rate_;
    QLineEdit* price_from_;
    QLineEdit* price_to_;
    QToolButton* include_;
    QToolButton* exclude_;
    QSpinBox* ratio_;
    QLabel* count_;
    QPushButton* export_;
    QString refusal_;
};

}  // namespace app
