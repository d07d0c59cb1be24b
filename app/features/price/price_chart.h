// The monthly chart of the detail window: for the comparable sales the sale figures
// were made of (SaleStats::monthly of a fetch_stats answer, oldest month first), the
// average price per month as a line and the number of deals per month as bars, over
// the whole period. Months without deals are gaps in the line, not zeros; a month with
// deals next to none with deals is a point. The count axis (right) has whole-number ticks
// only (count_ticks) and no grid lines of its own: the grid is the price axis's (left,
// in 억원, or in 만원 for prices under 1억). Month labels are thinned so they never
// overlap; a legend names the line and the bars; hovering a month shows its month,
// average and count. Drawn by our own widget (the geometry in price_chart_p.h).
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "realprice/molit.h"

namespace app {

namespace price_chart {
struct Model;
struct Scene;
}  // namespace price_chart

// The months of the series that have deals.
int months_with_deals(const std::vector<realprice::MonthPoint>& monthly);

// The ticks of the count axis for the highest monthly count: whole numbers from 0 by a
// step of 1, 2 or 5 times a power of ten, at most five steps, the last at or above
// max_count (0 and 1 for a count below 1).
std::vector<long long> count_ticks(long long max_count);

// The chart widget of a series; without a month of deals it shows price_chart::EMPTY_TEXT.
class MonthlyChart : public QWidget {
    Q_OBJECT

public:
    explicit MonthlyChart(const std::vector<realprice::MonthPoint>& monthly,
                          QWidget* parent = nullptr);
    ~MonthlyChart() override;

    const price_chart::Model& model() const;
    // What is drawn at the widget's current size with its fonts.
    price_chart::Scene scene() const;
    // The month under the pointer (highlighted, its tooltip shown), or -1.
    int hovered_month() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void set_hovered(int month);

    std::unique_ptr<price_chart::Model> model_;
    int hovered_ = -1;
};

// The chart (a MonthlyChart named "detail_monthly_chart"), or nullptr when fewer than
// two months have deals.
QWidget* make_monthly_chart(const std::vector<realprice::MonthPoint>& monthly, QWidget* parent);

}  // namespace app
