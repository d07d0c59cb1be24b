/*
 * Draws monthly average prices as a line and deal counts as bars, in three stages. make_model
 * derives labels, ticks and line pieces from the data once; make_scene places them in pixels for a
 * given size and measured text sizes; paintEvent paints the result. The price axis on the left and
 * the count axis on the right share the plot but have separate scales. Hovering works from the
 * same layout, with month_at as the inverse of month_x. make_monthly_chart is the entry point and
 * may decline to make a chart.
 */
#include "app/features/price/price_chart.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/features/price/price_chart_p.h"
#include "app/features/price/realprice_texts.h"
#include "app/theme.h"

namespace app {

using realprice::MonthPoint;

// Each comparison adds 0 or 1. A month counts by its deals alone, even when it has no average.
int months_with_deals(const std::vector<MonthPoint>& monthly) {
    int n = 0;
    for (const MonthPoint& m : monthly) n += m.count > 0;
    return n;
}

// Ticks from 0 in the smallest step of the series 1, 2, 5, 10, 20, 50 and so on that needs at most
// five intervals. For 12 deals, step 1 needs 12 and step 2 needs 6, so step 5 is taken with its 3:
// 0, 5, 10, 15.
std::vector<long long> count_ticks(long long max_count) {
    // At least 1, so that months without deals still give the ticks 0 and 1 and the axis has a
    // length.
    const long long top = std::max<long long>(max_count, 1);
    long long step = 1;
    for (long long power = 1;; power *= 10) {
        const long long candidates[] = {power, 2 * power, 5 * power};
        const auto* fits = std::find_if(std::begin(candidates), std::end(candidates),
                                        [&](long long c) { return (top + c - 1) / c <= 5; });
        if (fits != std::end(candidates)) {
            step = *fits;
            break;
        }
    }
    std::vector<long long> ticks;
    // Stops at the first tick that reaches top, so the tallest bar fits under the last tick.
    for (long long t = 0;; t += step) {
        ticks.push_back(t);
        if (t >= top) break;
    }
    return ticks;
}

namespace price_chart {
namespace {

constexpr double MARGIN = 6;
constexpr double GAP = 4;        // between a tick label and its axis
constexpr double LABEL_GAP = 6;  // between two month labels
constexpr double MAX_BAR_WIDTH = 24;
constexpr double LEGEND_SAMPLE = 16;  // the line sample's length
constexpr double LEGEND_BOX = 10;     // the bar sample's side
constexpr double LEGEND_SPACE = 14;   // between the two legend entries
constexpr long long MANWON_PER_EOK = 10000;

// Tests the length only. Callers take the first four characters as the year and the next two as
// the month, and show a text of another length unchanged.
bool dated(const QString& month) {
    return month.size() == 6;
}

}  // namespace

// Uses the same step series as count_ticks, but starts at the multiple of the step at or below low
// instead of at 0. For 23000 to 31500, step 1000 needs 9 intervals; step 2000 runs from 22000 to
// 32000 in 5 and is taken.
std::vector<long long> price_ticks(long long low, long long high) {
    low = std::max<long long>(low, 0);
    // Keeps the range from being empty, so there are at least two ticks and value_y does not
    // divide by zero.
    high = std::max(high, low + 1);
    for (long long power = 1;; power *= 10) {
        for (const long long step : {power, 2 * power, 5 * power}) {
            const long long first = low / step * step;
            const long long last = (high + step - 1) / step * step;
            // Counted after both ends are rounded outwards, since the rounding can add intervals.
            if ((last - first) / step > 5) continue;
            std::vector<long long> ticks;
            for (long long t = first; t <= last; t += step) ticks.push_back(t);
            return ticks;
        }
    }
}

// Takes 만원: 22000 becomes 2.20 in 억, or goes through money() unscaled.
QString price_tick_label(long long manwon, PriceUnit unit) {
    if (unit == PriceUnit::Eok)
        return QString::number(static_cast<double>(manwon) / MANWON_PER_EOK, 'f', 2);
    return money(manwon);
}

QString price_words(long long won) {
    // Rounds to the nearest 만원, half upwards: 123,456,789 won becomes 12346, which splits into 1억
    // and 2346만.
    const long long manwon = (won + 5000) / 10000;
    const long long eok = manwon / MANWON_PER_EOK;
    const long long rest = manwon % MANWON_PER_EOK;
    if (eok > 0 && rest > 0) return QStringLiteral("%1억 %2만원").arg(money(eok), money(rest));
    if (eok > 0) return QStringLiteral("%1억원").arg(money(eok));
    if (rest > 0) return QStringLiteral("%1만원").arg(money(rest));
    // Amounts below 5,000 won round to zero 만원, so the unrounded won are shown instead.
    return money_won(won);
}

QString month_tooltip(const MonthPoint& month) {
    // 202403 reads as 2024년 3월; toInt drops the leading zero of the month.
    QString text = dated(month.month) ? QStringLiteral("%1년 %2월")
                                            .arg(month.month.left(4))
                                            .arg(month.month.mid(4, 2).toInt())
                                      : month.month;
    if (month.count <= 0) return text + QStringLiteral("\n거래 없음");
    if (month.avg) text += QStringLiteral("\n평균 매매가 ") + price_words(*month.avg);
    return text + QStringLiteral("\n거래 %1건").arg(month.count);
}

Model make_model(const std::vector<MonthPoint>& monthly) {
    Model model;
    model.months = monthly;
    QString first_month, last_month;
    long long max_count = 0;
    double min_price = 0, max_price = 0;
    bool priced = false;
    // Indexes of neighbouring months that have a price. Each finished run becomes one unbroken
    // piece of the line: prices in months 0, 1 and 3 give the runs {0, 1} and {3}.
    std::vector<int> run;
    auto close_run = [&] {
        // Several months in a row without a price call this repeatedly; the check keeps empty runs
        // out of the model.
        if (!run.empty()) model.runs.push_back(run);
        run.clear();
    };
    for (int i = 0; i < static_cast<int>(monthly.size()); ++i) {
        const MonthPoint& m = monthly[i];
        model.month_labels << (dated(m.month) ? QString::number(m.month.mid(4, 2).toInt())
                                              : m.month);
        if (dated(m.month)) {
            // 202403 becomes 24.03. Months in another form do not take part in the period text.
            const QString ym = m.month.mid(2, 2) + u'.' + m.month.mid(4, 2);
            if (first_month.isEmpty()) first_month = ym;
            last_month = ym;
        }
        max_count = std::max(max_count, m.count);
        // Every index in a run has an average; make_scene relies on this when it reads avg without
        // a check.
        if (m.count > 0 && m.avg) {
            const double manwon = static_cast<double>(*m.avg) / 10000;
            min_price = priced ? std::min(min_price, manwon) : manwon;
            max_price = priced ? std::max(max_price, manwon) : manwon;
            priced = true;
            run.push_back(i);
        } else {
            close_run();
        }
    }
    // No gap follows the last month, so a run that reaches it is closed here or its line would be
    // missing.
    close_run();
    model.empty = model.runs.empty();
    model.count_ticks = count_ticks(max_count);
    if (model.empty) {
        // Placeholder ticks, because the unit below is chosen from the last tick.
        model.price.ticks = price_ticks(0, 1);
    } else {
        // Room above and below the line, at least 500만원 each way.
        const double pad = std::max(500.0, (max_price - min_price) * 0.15);
        // Prices from 20000 to 30000 get a pad of 1500, so 18500 to 31500 is asked for and the
        // ticks run from 15000 to 35000 in steps of 5000. A low end below zero is raised to 0 by
        // price_ticks.
        model.price.ticks = price_ticks(static_cast<long long>(std::floor(min_price - pad)),
                                        static_cast<long long>(std::ceil(max_price + pad)));
    }
    // The highest tick decides for the whole axis, so labels do not mix units: with a top tick of
    // 10000, the tick 5000 reads 0.50.
    model.price.unit =
        model.price.ticks.back() >= MANWON_PER_EOK ? PriceUnit::Eok : PriceUnit::Manwon;
    for (const long long t : model.price.ticks)
        model.price.labels << price_tick_label(t, model.price.unit);
    model.price_unit =
        model.price.unit == PriceUnit::Eok ? QStringLiteral("억원") : QStringLiteral("만원");
    model.title = QStringLiteral("월별 평균 매매가(%1)와 거래 건수").arg(model.price_unit);
    model.period = QStringLiteral("월 (%1 ~ %2)").arg(first_month, last_month);
    return model;
}

QRectF plot_area(QSizeF size, const TextSizes& text) {
    // Two text lines stay free above the plot: the upper holds the units, and the lower makes room
    // for the top tick labels, which reach half a line above the plot.
    const double top = MARGIN + text.title_height + 2 + 2 * text.line_height;
    // legend, period and month labels under the plot
    const double bottom = size.height() - MARGIN - 3 * text.line_height - 2 - GAP;
    const double left = MARGIN + text.price_label_width + GAP;
    const double right = size.width() - MARGIN - text.count_label_width - GAP;
    return {QPointF(left, top), QPointF(right, bottom)};
}

// The middle of the month's slot: 12 months on 360 pixels have slots of 30, so month 0 sits 15
// from the left edge. A count of 0 is treated as 1 to avoid dividing by zero.
double month_x(int index, int count, const QRectF& plot) {
    return plot.left() + (index + 0.5) * plot.width() / std::max(count, 1);
}

// Gives -1 outside the plot; the right edge already counts as outside. With 12 months on 360
// pixels, 95 pixels in gives 3.17, so month 3.
int month_at(double x, int count, const QRectF& plot) {
    if (count <= 0 || x < plot.left() || x >= plot.right()) return -1;
    const int i = static_cast<int>((x - plot.left()) * count / plot.width());
    // Guards against rounding that lifts an x just inside the right edge to count.
    return std::min(i, count - 1);
}

double value_y(double value, Span axis, const QRectF& plot) {
    // Pixel y grows downwards, so the low end lies at the bottom: 25 on an axis from 0 to 100 in a
    // plot 200 high is 50 above the bottom. The two ends must differ, which both tick functions
    // ensure.
    return plot.bottom() - (value - axis.low) / (axis.high - axis.low) * plot.height();
}

// Every how many months a label fits. A label 12 wide plus the gap of 6 needs 18; slots of 10 give
// 1.8, so every second month is labelled. The result is at least 1, because make_scene's loop
// would not advance with 0.
int label_stride(double slot_width, double widest_label) {
    if (slot_width <= 0) return 1;
    return std::max(1, static_cast<int>(std::ceil((widest_label + LABEL_GAP) / slot_width)));
}

Scene make_scene(const Model& model, QSizeF size, const TextSizes& text) {
    Scene scene;
    scene.plot = plot_area(size, text);
    // Without prices just the plot rectangle is filled in; paintEvent writes a message instead of
    // drawing the scene.
    if (model.empty) return scene;
    const QRectF& plot = scene.plot;
    const double lh = text.line_height;
    const int n = static_cast<int>(model.months.size());

    const Span prices{static_cast<double>(model.price.ticks.front()),
                      static_cast<double>(model.price.ticks.back())};
    for (std::size_t i = 0; i < model.price.ticks.size(); ++i) {
        const double y = value_y(static_cast<double>(model.price.ticks[i]), prices, plot);
        scene.grid.push_back(y);
        scene.price_labels.push_back({QRectF(MARGIN, y - lh / 2, text.price_label_width, lh),
                                      model.price.labels[static_cast<int>(i)],
                                      Qt::AlignRight | Qt::AlignVCenter});
    }
    // Starts at 0, so bar heights are in proportion to the counts.
    const Span counts{0, static_cast<double>(model.count_ticks.back())};
    for (const long long t : model.count_ticks) {
        const double y = value_y(static_cast<double>(t), counts, plot);
        scene.count_labels.push_back(
            {QRectF(plot.right() + GAP, y - lh / 2, text.count_label_width, lh), QString::number(t),
             Qt::AlignLeft | Qt::AlignVCenter});
    }

    const double slot = plot.width() / std::max(n, 1);
    const int stride = label_stride(slot, text.month_label_width);
    const double label_y = plot.bottom() + GAP;
    // The same width that label_stride reserves per label, so neighbouring label boxes do not
    // overlap.
    const double label_width = text.month_label_width + LABEL_GAP;
    for (int i = 0; i < n; i += stride) {
        const double x = month_x(i, n, plot);
        scene.month_labels.push_back({QRectF(x - label_width / 2, label_y, label_width, lh),
                                      model.month_labels[i], Qt::AlignCenter});
    }

    // 60% of the slot up to the cap: slots of 30 give bars of 18, slots of 120 give 24.
    const double bar_width = std::min(slot * 0.6, MAX_BAR_WIDTH);
    for (int i = 0; i < n; ++i) {
        const MonthPoint& m = model.months[i];
        if (m.count <= 0) continue;
        const double top = value_y(static_cast<double>(m.count), counts, plot);
        scene.bars.emplace_back(month_x(i, n, plot) - bar_width / 2, top, bar_width,
                                plot.bottom() - top);
    }
    for (const std::vector<int>& run : model.runs) {
        std::vector<QPointF> points;
        for (const int i : run) {
            const double manwon = static_cast<double>(*model.months[i].avg) / 10000;
            points.emplace_back(month_x(i, n, plot), value_y(manwon, prices, plot));
        }
        // A single month has no neighbour to join, so it goes to the separate points, which
        // paintEvent draws as slightly larger dots.
        if (points.size() == 1)
            scene.points.push_back(points.front());
        else
            scene.lines.push_back(std::move(points));
    }

    const double width = size.width();
    scene.title = {QRectF(MARGIN, MARGIN, width - 2 * MARGIN, text.title_height), model.title,
                   Qt::AlignCenter};
    const double units_y = MARGIN + text.title_height + 2;
    scene.price_unit = {QRectF(MARGIN, units_y, width / 2 - MARGIN, lh), model.price_unit,
                        Qt::AlignLeft | Qt::AlignVCenter};
    scene.count_unit = {QRectF(width / 2, units_y, width / 2 - MARGIN, lh), QStringLiteral("건"),
                        Qt::AlignRight | Qt::AlignVCenter};
    const double period_y = label_y + lh;
    scene.period = {QRectF(MARGIN, period_y, width - 2 * MARGIN, lh), model.period,
                    Qt::AlignCenter};

    const double legend_y = period_y + lh + 2;
    // The sum of the steps that x takes below; both must change together, or the legend is no
    // longer centred.
    const double legend_width = LEGEND_SAMPLE + GAP + text.legend_line_width + LEGEND_SPACE +
                                LEGEND_BOX + GAP + text.legend_count_width;
    double x = (width - legend_width) / 2;
    const double mid = legend_y + lh / 2;
    scene.legend_line = QLineF(x, mid, x + LEGEND_SAMPLE, mid);
    x += LEGEND_SAMPLE + GAP;
    scene.legend_line_text = {QRectF(x, legend_y, text.legend_line_width, lh),
                              QStringLiteral("평균 매매가"), Qt::AlignLeft | Qt::AlignVCenter};
    x += text.legend_line_width + LEGEND_SPACE;
    scene.legend_bar = QRectF(x, mid - LEGEND_BOX / 2, LEGEND_BOX, LEGEND_BOX);
    x += LEGEND_BOX + GAP;
    scene.legend_count_text = {QRectF(x, legend_y, text.legend_count_width, lh),
                               QStringLiteral("거래 건수"), Qt::AlignLeft | Qt::AlignVCenter};
    return scene;
}

}  // namespace price_chart

namespace {

namespace pc = price_chart;

const QColor BAR_FILL(0xc9, 0xd6, 0xea);
const QColor BAR_EDGE(0xa9, 0xbc, 0xd9);
const QColor GRID(0xe3, 0xe6, 0xea);
const QColor AXIS(0xb0, 0xb4, 0xba);
const QColor TEXT(0x44, 0x44, 0x44);
const QColor HOVER(0xee, 0xf2, 0xf8);

QFont title_font() {
    return ui_font(10, true);
}
QFont small_font() {
    return ui_font(8);
}

double widest(const QFontMetricsF& metrics, const QStringList& texts) {
    double w = 0;
    for (const QString& t : texts) w = std::max(w, metrics.horizontalAdvance(t));
    // Rounded up, so that the widest text is not cut by a fraction of a pixel.
    return std::ceil(w);
}

// Has to use the fonts of paintEvent and the label texts of make_scene, since the label boxes get
// exactly these sizes.
pc::TextSizes measure(const pc::Model& model) {
    const QFontMetricsF title(title_font());
    const QFontMetricsF small(small_font());
    QStringList counts;
    for (const long long t : model.count_ticks) counts << QString::number(t);
    pc::TextSizes sizes;
    sizes.title_height = std::ceil(title.height());
    sizes.line_height = std::ceil(small.height());
    sizes.price_label_width = widest(small, model.price.labels);
    sizes.count_label_width = widest(small, counts);
    sizes.month_label_width = widest(small, model.month_labels);
    sizes.legend_line_width = widest(small, {QStringLiteral("평균 매매가")});
    sizes.legend_count_width = widest(small, {QStringLiteral("거래 건수")});
    return sizes;
}

void draw(QPainter& p, const pc::Text& text) {
    p.drawText(text.rect, text.align, text.text);
}

}  // namespace

MonthlyChart::MonthlyChart(const std::vector<MonthPoint>& monthly, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<pc::Model>(pc::make_model(monthly))) {
    // Without tracking, Qt sends move events only while a mouse button is held, and hovering would
    // show nothing.
    setMouseTracking(true);
    setFixedSize(460, 260);
}

MonthlyChart::~MonthlyChart() = default;

const pc::Model& MonthlyChart::model() const {
    return *model_;
}

pc::Scene MonthlyChart::scene() const {
    // Computed anew at each call from the model, the size and the fonts, so painting and hovering
    // agree on where the months are.
    return pc::make_scene(*model_, QSizeF(size()), measure(*model_));
}

void MonthlyChart::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    if (model_->empty) {
        p.setFont(ui_font(10));
        p.setPen(QColor(QString::fromUtf8(MUTED)));
        p.drawText(rect(), Qt::AlignCenter, QString::fromUtf8(pc::EMPTY_TEXT));
        return;
    }
    const pc::Scene s = scene();
    const QRectF& plot = s.plot;
    const int n = static_cast<int>(model_->months.size());
    // Filled before everything else in the plot, so that the grid, bars and line lie on top of the
    // highlight.
    if (hovered_ >= 0) {
        const double slot = plot.width() / n;
        p.fillRect(QRectF(plot.left() + hovered_ * slot, plot.top(), slot, plot.height()), HOVER);
    }
    p.setPen(QPen(GRID, 1));
    for (const double y : s.grid) p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    p.setPen(QPen(BAR_EDGE, 1));
    p.setBrush(BAR_FILL);
    for (const QRectF& bar : s.bars) p.drawRect(bar);
    p.setPen(QPen(AXIS, 1));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.topLeft(), plot.bottomLeft());
    p.drawLine(plot.topRight(), plot.bottomRight());

    const QColor accent(QString::fromUtf8(ACCENT));
    p.setPen(QPen(accent, 2));
    // Removes the bar brush before the line pieces are drawn; the dots after them get the accent
    // colour as fill and no outline.
    p.setBrush(Qt::NoBrush);
    for (const std::vector<QPointF>& line : s.lines)
        p.drawPolyline(line.data(), static_cast<int>(line.size()));
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    for (const std::vector<QPointF>& line : s.lines)
        for (const QPointF& point : line) p.drawEllipse(point, 3, 3);
    for (const QPointF& point : s.points) p.drawEllipse(point, 4, 4);

    // The dots were drawn without a pen, and text needs one to be visible.
    p.setPen(TEXT);
    p.setFont(title_font());
    draw(p, s.title);
    p.setFont(small_font());
    for (const pc::Text& t : s.price_labels) draw(p, t);
    for (const pc::Text& t : s.count_labels) draw(p, t);
    for (const pc::Text& t : s.month_labels) draw(p, t);
    draw(p, s.price_unit);
    draw(p, s.count_unit);
    draw(p, s.period);
    draw(p, s.legend_line_text);
    draw(p, s.legend_count_text);
    p.setPen(QPen(accent, 2));
    p.drawLine(s.legend_line);
    p.setPen(QPen(BAR_EDGE, 1));
    p.setBrush(BAR_FILL);
    p.drawRect(s.legend_bar);
}

void MonthlyChart::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    int month = -1;
    if (!model_->empty) {
        const QRectF plot = scene().plot;
        const int n = static_cast<int>(model_->months.size());
        // month_at checks x alone, so the height is checked here; over the title, labels or legend
        // the month stays -1.
        if (at.y() >= plot.top() && at.y() <= plot.bottom()) month = pc::month_at(at.x(), n, plot);
    }
    set_hovered(month);
    if (month >= 0)
        QToolTip::showText(event->globalPosition().toPoint(),
                           pc::month_tooltip(model_->months[month]), this);
    else
        QToolTip::hideText();
}

void MonthlyChart::leaveEvent(QEvent* /*event*/) {
    // No move event arrives once the mouse is outside, so the last highlight would otherwise stay.
    set_hovered(-1);
    QToolTip::hideText();
}

void MonthlyChart::set_hovered(int month) {
    // Moves within one month's slot leave the picture as it is, so they ask for no repaint.
    if (month == hovered_) return;
    hovered_ = month;
    update();
}

QWidget* make_monthly_chart(const std::vector<MonthPoint>& monthly, QWidget* parent) {
    // One month makes no trend, so callers must expect nullptr. Deals are counted here, not
    // averages: months with deals but no average still get a chart, which then shows the empty
    // text.
    if (months_with_deals(monthly) < 2) return nullptr;
    auto* chart = new MonthlyChart(monthly, parent);
    chart->setObjectName(QStringLiteral("detail_monthly_chart"));
    return chart;
}

}  // namespace app
