// What the monthly chart draws, as plain values: the model of a series of months (which
// months form the line, which stand alone as points, the axes' ticks and labels, the
// texts) and the scene at a given size and text sizes (where each bar, line, point, grid
// line and text goes). The widget measures its fonts, asks for the scene and paints it;
// nothing in here touches a painter, so the geometry is checked without pixels.
#pragma once

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <vector>

#include "realprice/molit.h"

namespace app::price_chart {

// Shown in place of the chart for a series without a month of deals.
inline constexpr const char* EMPTY_TEXT = "표시할 거래가 없습니다";

// The price axis's unit: 억원 once the axis reaches 1억, 만원 below.
enum class PriceUnit { Eok, Manwon };

struct PriceAxis {
    PriceUnit unit = PriceUnit::Eok;
    // In 만원, ascending from the axis's bottom to its top, evenly spaced.
    std::vector<long long> ticks;
    QStringList labels;  // one per tick
};

// The chart of a series of months, whatever its size.
struct Model {
    std::vector<realprice::MonthPoint> months;  // oldest first, as given
    QStringList month_labels;                   // one per month: its number, "1" to "12"
    // Runs of consecutive months with deals (indices into months); a run of one month is
    // a lone point, the line never crosses a month without deals.
    std::vector<std::vector<int>> runs;
    std::vector<long long> count_ticks;  // count_ticks of the highest monthly count
    PriceAxis price;
    QString title;       // "월별 평균 매매가(억원)와 거래 건수"
    QString price_unit;  // "억원" or "만원", over the price axis
    QString period;      // "월 (25.01 ~ 25.04)", under the month labels
    bool empty = true;   // no month has deals
};

Model make_model(const std::vector<realprice::MonthPoint>& monthly);

// The price axis's ticks (in 만원) covering low to high: from a multiple of the step at or
// below low to one at or above high, the step the smallest of 1, 2 or 5 times a power of
// ten that needs at most five steps.
std::vector<long long> price_ticks(long long low, long long high);
// A price tick's label: 억 with two decimals ("9.50") or 만원 with separators ("4,500").
QString price_tick_label(long long manwon, PriceUnit unit);
// A price in words, to the nearest 만원: "9억 5,000만원", "9억원", "4,500만원".
QString price_words(long long won);
// The hover tooltip of a month: "2025년 3월", then "평균 매매가 9억 5,000만원" and
// "거래 1건", or "거래 없음" for a month without deals.
QString month_tooltip(const realprice::MonthPoint& month);

// The sizes of the texts as the widget's fonts measure them.
struct TextSizes {
    double title_height = 0;        // the bold title's line
    double line_height = 0;         // a line of the small texts
    double price_label_width = 0;   // the widest price tick label
    double count_label_width = 0;   // the widest count tick label
    double month_label_width = 0;   // the widest month label
    double legend_line_width = 0;   // "평균 매매가"
    double legend_count_width = 0;  // "거래 건수"
};

struct Text {
    QRectF rect;
    QString text;
    int align = 0;  // Qt::Alignment flags within rect
};

// Where everything goes at one size.
struct Scene {
    QRectF plot;               // the area of bars and line
    std::vector<double> grid;  // the y of each horizontal grid line: the price ticks'
    std::vector<Text> price_labels;
    std::vector<Text> count_labels;
    std::vector<Text> month_labels;           // after thinning
    std::vector<QRectF> bars;                 // one per month with deals, in order
    std::vector<std::vector<QPointF>> lines;  // the runs of two months or more
    std::vector<QPointF> points;              // the lone months
    Text title, price_unit, count_unit, period;
    QLineF legend_line;  // the line's sample
    Text legend_line_text;
    QRectF legend_bar;  // the bars' sample
    Text legend_count_text;
};

// The scene of a model that has deals (an empty model gets only the plot area).
Scene make_scene(const Model& model, QSizeF size, const TextSizes& text);

// The plot area for a size and text sizes.
QRectF plot_area(QSizeF size, const TextSizes& text);
// Month i of count is the slot i of count equal slots across the plot; its centre.
double month_x(int index, int count, const QRectF& plot);
// The month whose slot holds x, or -1 outside the plot's width.
int month_at(double x, int count, const QRectF& plot);

struct Span {
    double low = 0;
    double high = 1;
};
// The y of a value on an axis whose span runs from the plot's bottom to its top.
double value_y(double value, Span axis, const QRectF& plot);

// Every how many months a label is written so labels of the widest width keep a gap
// between them in slots of slot_width: 1 when they fit.
int label_stride(double slot_width, double widest_label);

}  // namespace app::price_chart
