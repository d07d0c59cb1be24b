#include "app/features/price/price_chart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <iterator>

#include "app/theme.h"

namespace app {

using realprice::MonthPoint;

int months_with_deals(const std::vector<MonthPoint>& monthly) {
    int n = 0;
    for (const MonthPoint& m : monthly) n += m.count > 0;
    return n;
}

std::vector<long long> count_ticks(long long max_count) {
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
    for (long long t = 0;; t += step) {
        ticks.push_back(t);
        if (t >= top) break;
    }
    return ticks;
}

QWidget* make_monthly_chart(const std::vector<MonthPoint>& monthly, QWidget* parent) {
    if (months_with_deals(monthly) < 2) return nullptr;
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("월별 평균 매매가(억원)와 거래 건수"));
    chart->setTitleFont(ui_font(10, true));
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);

    QStringList categories;
    QString first_month, last_month;
    auto* counts = new QBarSet(QStringLiteral("거래 건수"));
    counts->setColor(QColor(QStringLiteral("#c9d6ea")));
    double max_price = 0, min_price = -1;
    long long max_count = 0;
    for (const MonthPoint& m : monthly) {
        const QString& label = m.month;
        // the month's number; the axis title names the period
        const bool dated = label.size() == 6;
        categories << (dated ? QString::number(label.mid(4, 2).toInt()) : label);
        if (dated) {
            const QString ym = label.mid(2, 2) + u'.' + label.mid(4, 2);
            if (first_month.isEmpty()) first_month = ym;
            last_month = ym;
        }
        const long long count = m.count;
        *counts << static_cast<double>(count);
        max_count = std::max(max_count, count);
        if (count > 0 && m.avg) {
            const double eok = static_cast<double>(*m.avg) / 1e8;
            max_price = std::max(max_price, eok);
            min_price = min_price < 0 ? eok : std::min(min_price, eok);
        }
    }
    auto* bars = new QBarSeries;
    bars->append(counts);
    chart->addSeries(bars);

    auto* x = new QBarCategoryAxis;
    x->append(categories);
    x->setLabelsFont(ui_font(8));
    x->setTitleText(QStringLiteral("월 (%1 ~ %2)").arg(first_month, last_month));
    x->setTitleFont(ui_font(8));
    chart->addAxis(x, Qt::AlignBottom);
    bars->attachAxis(x);
    const std::vector<long long> ticks = count_ticks(max_count);
    const auto tick_count = static_cast<int>(ticks.size());
    auto* y_count = new QValueAxis;
    y_count->setRange(0, static_cast<double>(ticks.back()));
    y_count->setTickType(QValueAxis::TicksFixed);
    y_count->setTickCount(tick_count);
    y_count->setLabelFormat(QStringLiteral("%d"));
    // The price axis draws the grid; the count axis's few ticks would cross it.
    y_count->setGridLineVisible(false);
    y_count->setTitleText(QStringLiteral("건"));
    chart->addAxis(y_count, Qt::AlignRight);
    bars->attachAxis(y_count);
    auto* y_price = new QValueAxis;
    const double pad = std::max(0.05, (max_price - min_price) * 0.15);
    y_price->setRange(std::max(0.0, min_price - pad), max_price + pad);
    y_price->setLabelFormat(QStringLiteral("%.2f"));
    y_price->setTitleText(QStringLiteral("억원"));
    chart->addAxis(y_price, Qt::AlignLeft);

    // The line in runs of consecutive months with deals; a lone month is a point.
    const QColor line_colour(QString::fromUtf8(ACCENT));
    bool first_series = true;
    auto add = [&](QXYSeries* s) {
        s->setColor(line_colour);
        s->setName(QStringLiteral("평균 매매가"));
        chart->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y_price);
        if (!first_series) {
            const auto markers = chart->legend()->markers(s);
            for (auto* marker : markers) marker->setVisible(false);
        }
        first_series = false;
    };
    QLineSeries* run = nullptr;
    std::vector<QPointF> points;
    auto close_run = [&] {
        if (points.size() >= 2) {
            run = new QLineSeries;
            for (const QPointF& p : points) run->append(p);
            run->setPointsVisible(true);
            add(run);
        } else if (points.size() == 1) {
            auto* dot = new QScatterSeries;
            dot->setMarkerSize(8);
            dot->append(points.front());
            add(dot);
        }
        points.clear();
    };
    int i = 0;
    for (const MonthPoint& m : monthly) {
        if (m.count > 0 && m.avg)
            points.emplace_back(i, static_cast<double>(*m.avg) / 1e8);
        else
            close_run();
        ++i;
    }
    close_run();

    auto* view = new QChartView(chart, parent);
    view->setObjectName(QStringLiteral("detail_monthly_chart"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedSize(460, 240);
    return view;
}

}  // namespace app
