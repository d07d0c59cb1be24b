// The monthly chart of the price detail window: the model and the scene it draws (axes,
// bars, line runs and lone points, thinned month labels, legend) for series written out
// by hand, and the real widget's hover tooltip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QToolTip>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "app/features/price/price_chart.h"
#include "app/features/price/price_chart_p.h"
#include "realprice/molit.h"

// Readable failures for the geometry.
void PrintTo(const QPointF& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}
void PrintTo(const QRectF& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << " " << r.width() << "x" << r.height() << ")";
}

namespace {

namespace pc = app::price_chart;
using Month = realprice::MonthPoint;

// January 2 deals, February none, March 1, April 4.
const std::vector<Month> GAPS = {{"202501", 2, 900000000},
                                 {"202502", 0, std::nullopt},
                                 {"202503", 1, 950000000},
                                 {"202504", 4, 980000000}};

std::vector<QRectF> rects(const std::vector<pc::Text>& texts) {
    std::vector<QRectF> out;
    out.reserve(texts.size());
    for (const pc::Text& t : texts) out.push_back(t.rect);
    return out;
}
QStringList strings(const std::vector<pc::Text>& texts) {
    QStringList out;
    for (const pc::Text& t : texts) out << t.text;
    return out;
}

app::MonthlyChart* chart_of(const std::vector<Month>& months, QWidget* parent) {
    return qobject_cast<app::MonthlyChart*>(app::make_monthly_chart(months, parent));
}

}  // namespace

// The count axis: whole-number ticks from 0, each label once, the top at or above the
// highest count, at most five steps.
TEST(PriceChart, TheCountAxisHasWholeNumberTicks) {
    const struct {
        long long max_count;
        std::vector<long long> ticks;
    } cases[] = {
        {0, {0, 1}},
        {1, {0, 1}},
        {2, {0, 1, 2}},
        {3, {0, 1, 2, 3}},
        {5, {0, 1, 2, 3, 4, 5}},
        {7, {0, 2, 4, 6, 8}},
        {12, {0, 5, 10, 15}},
        {100, {0, 20, 40, 60, 80, 100}},
        {101, {0, 50, 100, 150}},
    };
    for (const auto& c : cases) EXPECT_EQ(app::count_ticks(c.max_count), c.ticks) << c.max_count;
}

// The price axis (in 만원): round steps of 1, 2 or 5 times a power of ten, at most five,
// covering the span; its labels in 억 with two decimals or in 만원.
TEST(PriceChart, ThePriceAxisHasRoundTicksInEokOrManwon) {
    const struct {
        long long low, high;
        std::vector<long long> ticks;
    } cases[] = {
        {88800, 99200, {85000, 90000, 95000, 100000}},
        {89250, 95750, {88000, 90000, 92000, 94000, 96000}},
        {2500, 4000, {2500, 3000, 3500, 4000}},
        {0, 123456, {0, 50000, 100000, 150000}},
        {0, 1, {0, 1}},
        {5, 5, {5, 6}},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::price_ticks(c.low, c.high), c.ticks) << c.low;

    EXPECT_EQ(pc::price_tick_label(95000, pc::PriceUnit::Eok), "9.50");
    EXPECT_EQ(pc::price_tick_label(100000, pc::PriceUnit::Eok), "10.00");
    EXPECT_EQ(pc::price_tick_label(12000, pc::PriceUnit::Eok), "1.20");
    EXPECT_EQ(pc::price_tick_label(4500, pc::PriceUnit::Manwon), "4,500");
}

// The tooltip of a month: the month, the average in 억 and 만원, the count.
TEST(PriceChart, TheTooltipOfAMonthGivesItsAverageAndCount) {
    const struct {
        long long won;
        const char* words;
    } prices[] = {
        {950000000, "9억 5,000만원"}, {900000000, "9억원"},          {45000000, "4,500만원"},
        {912345678, "9억 1,235만원"}, {1234500000000, "12,345억원"}, {3000, "3,000원"},
    };
    for (const auto& c : prices) EXPECT_EQ(pc::price_words(c.won), c.words) << c.won;

    const struct {
        Month month;
        const char* tip;
    } months[] = {
        {{"202503", 1, 950000000}, "2025년 3월\n평균 매매가 9억 5,000만원\n거래 1건"},
        {{"202502", 0, std::nullopt}, "2025년 2월\n거래 없음"},
        {{"202512", 12, 45000000}, "2025년 12월\n평균 매매가 4,500만원\n거래 12건"},
    };
    for (const auto& c : months) EXPECT_EQ(pc::month_tooltip(c.month), c.tip);
}

// Months map to equal slots across the plot; a label is written every so many months that
// labels keep a gap of 6 between them.
TEST(PriceChart, MonthsMapToSlotsAndLabelsAreThinnedToFit) {
    const QRectF plot(40, 56, 400, 150);
    EXPECT_DOUBLE_EQ(pc::month_x(0, 4, plot), 90);
    EXPECT_DOUBLE_EQ(pc::month_x(3, 4, plot), 390);
    const struct {
        double x;
        int count;
        int month;
    } hits[] = {
        {39.9, 4, -1}, {40, 4, 0},   {139.9, 4, 0}, {140, 4, 1},
        {439.9, 4, 3}, {440, 4, -1}, {200, 0, -1},
    };
    for (const auto& c : hits) EXPECT_EQ(pc::month_at(c.x, c.count, plot), c.month) << c.x;

    const struct {
        double slot, widest;
        int stride;
    } strides[] = {{100, 8, 1}, {14, 8, 1}, {13, 8, 2}, {11, 12, 2}, {5, 12, 4}, {0, 8, 1}};
    for (const auto& c : strides)
        EXPECT_EQ(pc::label_stride(c.slot, c.widest), c.stride) << c.slot << " " << c.widest;
}

// The model: the line in runs of months with deals (a lone month is a point, no run
// crosses a month without deals), the axes and the texts; 만원 below 1억.
TEST(PriceChart, TheModelOfASeries) {
    const pc::Model gaps = pc::make_model(GAPS);
    EXPECT_FALSE(gaps.empty);
    EXPECT_EQ(gaps.runs, (std::vector<std::vector<int>>{{0}, {2, 3}})) << "no point for February";
    EXPECT_EQ(gaps.month_labels, (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(gaps.count_ticks, (std::vector<long long>{0, 1, 2, 3, 4}));
    EXPECT_EQ(gaps.price.unit, pc::PriceUnit::Eok);
    EXPECT_EQ(gaps.price.ticks, (std::vector<long long>{85000, 90000, 95000, 100000}));
    EXPECT_EQ(gaps.price.labels, (QStringList{"8.50", "9.00", "9.50", "10.00"}));
    EXPECT_EQ(gaps.title, "월별 평균 매매가(억원)와 거래 건수");
    EXPECT_EQ(gaps.price_unit, "억원");
    EXPECT_EQ(gaps.period, "월 (25.01 ~ 25.04)");

    const pc::Model cheap = pc::make_model({{"202511", 1, 30000000}, {"202512", 2, 35000000}});
    EXPECT_EQ(cheap.runs, (std::vector<std::vector<int>>{{0, 1}}));
    EXPECT_EQ(cheap.price.unit, pc::PriceUnit::Manwon);
    EXPECT_EQ(cheap.price.labels, (QStringList{"2,500", "3,000", "3,500", "4,000"}));
    EXPECT_EQ(cheap.title, "월별 평균 매매가(만원)와 거래 건수");
    EXPECT_EQ(cheap.price_unit, "만원");
    EXPECT_EQ(cheap.period, "월 (25.11 ~ 25.12)");
    EXPECT_EQ(cheap.month_labels, (QStringList{"11", "12"}));

    const pc::Model none =
        pc::make_model({{"202501", 0, std::nullopt}, {"202502", 0, std::nullopt}});
    EXPECT_TRUE(none.empty);
    EXPECT_TRUE(none.runs.empty());
    EXPECT_TRUE(pc::make_model({}).empty);
}

// The scene of the series with a gap at 460 × 260 with given text sizes: every bar, the
// line, the lone point, the grid and each text where it belongs.
TEST(PriceChart, TheSceneAtAGivenSize) {
    pc::TextSizes text;
    text.title_height = 20;
    text.line_height = 14;
    text.price_label_width = 30;
    text.count_label_width = 10;
    text.month_label_width = 8;
    text.legend_line_width = 60;
    text.legend_count_width = 50;
    const pc::Scene s = pc::make_scene(pc::make_model(GAPS), QSizeF(460, 260), text);

    EXPECT_EQ(s.plot, QRectF(40, 56, 400, 150));
    ASSERT_EQ(s.grid.size(), 4u);
    const double grid[] = {206, 156, 106, 56};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(s.grid[i], grid[i]) << i;
    EXPECT_EQ(strings(s.price_labels), (QStringList{"8.50", "9.00", "9.50", "10.00"}));
    EXPECT_EQ(rects(s.price_labels),
              (std::vector<QRectF>{
                  {6, 199, 30, 14}, {6, 149, 30, 14}, {6, 99, 30, 14}, {6, 49, 30, 14}}));
    EXPECT_EQ(strings(s.count_labels), (QStringList{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(rects(s.count_labels), (std::vector<QRectF>{{444, 199, 10, 14},
                                                          {444, 161.5, 10, 14},
                                                          {444, 124, 10, 14},
                                                          {444, 86.5, 10, 14},
                                                          {444, 49, 10, 14}}));
    EXPECT_EQ(strings(s.month_labels), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(rects(s.month_labels),
              (std::vector<QRectF>{
                  {83, 210, 14, 14}, {183, 210, 14, 14}, {283, 210, 14, 14}, {383, 210, 14, 14}}));
    // no bar for February
    EXPECT_EQ(s.bars,
              (std::vector<QRectF>{{78, 131, 24, 75}, {278, 168.5, 24, 37.5}, {378, 56, 24, 150}}));
    EXPECT_EQ(s.points, (std::vector<QPointF>{{90, 156}}));
    EXPECT_EQ(s.lines, (std::vector<std::vector<QPointF>>{{{290, 106}, {390, 76}}}));

    EXPECT_EQ(s.title.rect, QRectF(6, 6, 448, 20));
    EXPECT_EQ(s.title.text, "월별 평균 매매가(억원)와 거래 건수");
    EXPECT_EQ(s.price_unit.rect, QRectF(6, 28, 224, 14));
    EXPECT_EQ(s.price_unit.text, "억원");
    EXPECT_EQ(s.count_unit.rect, QRectF(230, 28, 224, 14));
    EXPECT_EQ(s.count_unit.text, "건");
    EXPECT_EQ(s.period.rect, QRectF(6, 224, 448, 14));
    EXPECT_EQ(s.period.text, "월 (25.01 ~ 25.04)");
    EXPECT_EQ(s.legend_line, QLineF(151, 247, 167, 247));
    EXPECT_EQ(s.legend_line_text.rect, QRectF(171, 240, 60, 14));
    EXPECT_EQ(s.legend_line_text.text, "평균 매매가");
    EXPECT_EQ(s.legend_bar, QRectF(245, 242, 10, 10));
    EXPECT_EQ(s.legend_count_text.rect, QRectF(259, 240, 50, 14));
    EXPECT_EQ(s.legend_count_text.text, "거래 건수");

    const pc::Scene empty =
        pc::make_scene(pc::make_model({{"202501", 0, std::nullopt}}), QSizeF(460, 260), text);
    EXPECT_TRUE(empty.bars.empty() && empty.lines.empty() && empty.points.empty());
    EXPECT_TRUE(empty.grid.empty() && empty.month_labels.empty());
}

// On the chart itself, a month of one deal gives the count axis 0 and 1 and nothing
// between; the grid is the price axis's.
TEST(PriceChart, TheChartsCountAxisUsesTheTicks) {
    QWidget parent;
    const std::vector<Month> months = {{"202501", 1, 900000000}, {"202502", 1, 950000000}};
    app::MonthlyChart* chart = chart_of(months, &parent);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->objectName(), "detail_monthly_chart");
    EXPECT_EQ(chart->model().count_ticks, (std::vector<long long>{0, 1}));
    const pc::Scene s = chart->scene();
    ASSERT_EQ(strings(s.count_labels), (QStringList{"0", "1"}));
    EXPECT_DOUBLE_EQ(s.count_labels[0].rect.center().y(), s.plot.bottom());
    EXPECT_DOUBLE_EQ(s.count_labels[1].rect.center().y(), s.plot.top());
    EXPECT_EQ(strings(s.price_labels), (QStringList{"8.80", "9.00", "9.20", "9.40", "9.60"}));
    ASSERT_EQ(s.grid.size(), 5u) << "the grid is the price axis's";
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(s.grid[i], s.price_labels[i].rect.center().y()) << i;
}

TEST(PriceChart, AChartOnlyWithTwoMonthsOfDealsAndGapsForEmptyMonths) {
    QWidget parent;
    const std::vector<Month> one_month = {{"202501", 0, std::nullopt}, {"202502", 3, 900000000}};
    EXPECT_EQ(app::make_monthly_chart(one_month, &parent), nullptr);
    EXPECT_EQ(app::make_monthly_chart({}, &parent), nullptr);

    app::MonthlyChart* chart = chart_of(GAPS, &parent);
    ASSERT_NE(chart, nullptr);
    const pc::Model& model = chart->model();
    // the bars of the counts, a lone point for January, a line over March and April
    std::vector<long long> counts;
    for (const Month& m : model.months) counts.push_back(m.count);
    EXPECT_EQ(counts, (std::vector<long long>{2, 0, 1, 4}));
    EXPECT_EQ(model.runs, (std::vector<std::vector<int>>{{0}, {2, 3}})) << "no point for February";
    const pc::Scene s = chart->scene();
    EXPECT_EQ(s.bars.size(), 3u);
    ASSERT_EQ(s.points.size(), 1u);
    EXPECT_DOUBLE_EQ(s.points[0].x(), pc::month_x(0, 4, s.plot));
    ASSERT_EQ(s.lines.size(), 1u);
    ASSERT_EQ(s.lines[0].size(), 2u);
    EXPECT_DOUBLE_EQ(s.lines[0][0].x(), pc::month_x(2, 4, s.plot));
    EXPECT_DOUBLE_EQ(s.lines[0][1].x(), pc::month_x(3, 4, s.plot));
    EXPECT_LT(s.lines[0][1].y(), s.lines[0][0].y()) << "April's average is above March's";
}

// Three years of months: the labels are thinned, evenly, and none overlaps the next.
TEST(PriceChart, TheLabelsOfManyMonthsDoNotOverlap) {
    QWidget parent;
    std::vector<Month> months;
    for (int y = 2023; y <= 2025; ++y)
        for (int m = 1; m <= 12; ++m)
            months.push_back({QStringLiteral("%1%2").arg(y).arg(m, 2, 10, QChar(u'0')), 1,
                              900000000 + m * 10000000LL});
    app::MonthlyChart* chart = chart_of(months, &parent);
    ASSERT_NE(chart, nullptr);
    const pc::Scene s = chart->scene();
    ASSERT_GE(s.month_labels.size(), 2u);
    EXPECT_LT(s.month_labels.size(), 36u);
    EXPECT_EQ(s.month_labels[0].text, "1");
    const double step = s.month_labels[1].rect.left() - s.month_labels[0].rect.left();
    for (std::size_t i = 1; i < s.month_labels.size(); ++i) {
        EXPECT_FALSE(s.month_labels[i].rect.intersects(s.month_labels[i - 1].rect)) << i;
        EXPECT_NEAR(s.month_labels[i].rect.left() - s.month_labels[i - 1].rect.left(), step, 1e-6);
    }
    EXPECT_EQ(s.lines.size(), 1u);
    EXPECT_EQ(s.lines[0].size(), 36u);
}

// Hovering a month of the real widget highlights it and shows its tooltip; leaving the
// plot takes both away.
TEST(PriceChart, HoveringAMonthShowsItsTooltip) {
    app::MonthlyChart* chart = chart_of(GAPS, nullptr);
    ASSERT_NE(chart, nullptr);
    const std::unique_ptr<app::MonthlyChart> owner(chart);
    chart->show();
    const QRectF plot = chart->scene().plot;
    auto move_to = [&](QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
    };
    move_to(QPointF(pc::month_x(2, 4, plot), plot.center().y()));
    EXPECT_EQ(chart->hovered_month(), 2);
    EXPECT_EQ(QToolTip::text(), "2025년 3월\n평균 매매가 9억 5,000만원\n거래 1건");
    move_to(QPointF(pc::month_x(1, 4, plot), plot.bottom() - 1));
    EXPECT_EQ(chart->hovered_month(), 1);
    EXPECT_EQ(QToolTip::text(), "2025년 2월\n거래 없음");
    move_to(QPointF(pc::month_x(1, 4, plot), 1));
    EXPECT_EQ(chart->hovered_month(), -1);
}
