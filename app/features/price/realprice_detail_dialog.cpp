/*
 * Opens a separate window for one address, draws its heading at once and fills the body when two
 * ministry lookups, run one after the other on a background thread, come back together. The
 * constructor starts the thread; lookups_done takes out the waiting line and lets the two render
 * methods append to body_, so the order of their calls is the order on screen. The thread works on
 * its own copy of the request and touches no widget. A counter shared by the windows tells how
 * many of these threads have not ended.
 */
#include "app/features/price/realprice_detail_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <atomic>

#include "app/background_work.h"
#include "app/dialogs.h"
#include "app/features/price/price_chart.h"
#include "app/features/price/realprice_texts.h"
#include "app/panel_parts.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "realprice/molit.h"

namespace app {

namespace {

// Atomic because the window thread raises it while background threads lower it.
std::atomic<int> g_running{0};

// Plain text, so that an address or a ministry message with < or & in it is shown as it stands.
// The width is an upper limit that makes long text wrap; a null colour keeps the label's default.
QLabel* wrapped(const QString& text, QWidget* parent, const char* colour, int width) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setMaximumWidth(width);
    if (colour) set_text_colour(l, colour);
    return l;
}

}  // namespace

// The base class gets Qt::Window, so the widget is a window of its own although the parent still
// owns it and deletes it with itself. From here on only request_ may be read, since the parameter
// has been moved from.
RealpriceDetailDialog::RealpriceDetailDialog(QWidget* parent, DetailRequest request)
    : QWidget(parent, Qt::Window), request_(std::move(request)) {
    setObjectName(QStringLiteral("realprice_detail"));
    // Closing destroys the object, so a pointer kept by the opener is dead after that.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString shown = display_address(request_.address, request_.complex_name);
    setWindowTitle(QStringLiteral("실거래가 상세 - %1").arg(shown));
    resize(520, 560);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(4);
    auto* title = wrapped(shown, content, nullptr, 480);
    title->setObjectName(QStringLiteral("detail_address_lbl"));
    title->setFont(ui_font(12, true));
    v->addWidget(title);
    QString info = QStringLiteral("물건종류: %1").arg(request_.type.value_or(QString()));
    // Rounded for display alone, 84.96 shows as 85.0㎡; the query below gets the exact area.
    if (request_.area)
        info += QStringLiteral(" / 면적: %1㎡").arg(*request_.area, 0, 'f', 1);
    else
        info += QStringLiteral(" (면적 미지정 — 전체 면적 평균)");
    info += QStringLiteral(" / 최근 %1개월").arg(request_.months);
    auto* info_lbl = grey_label(info, STATUS_GREY, content);
    info_lbl->setObjectName(QStringLiteral("detail_info_lbl"));
    v->addWidget(info_lbl);
    v->addSpacing(8);
    auto* body = new QWidget(content);
    body->setObjectName(QStringLiteral("detail_body"));
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(4);
    waiting_ = grey_label(QStringLiteral("조회 중..."), STATUS_GREY, body);
    body_->addWidget(waiting_);
    v->addWidget(body);
    v->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // The thread holds only its request and the way back; a window closed early gets
    // nothing, and the thread still runs to its end.
    ++g_running;
    // The count is already up before the thread is started, so lookups_running cannot miss a
    // lookup that has not reached its first step.
    const Handoff back(this);
    // request_ is copied into r because the window may be gone while the lookups run. For the same
    // reason the window pointer is only passed on to the posted call and must not be used in the
    // thread itself.
    run_in_background([back, this, r = request_] {
        // Lowers the count whichever way the function is left. Declared first, it is destroyed
        // last, so the count drops after the answers were posted, though they may not be drawn
        // yet.
        struct Done {
            ~Done() { --g_running; }
        } done;
        realprice::PriceQuery query;
        query.address = r.address;
        query.area = r.area;
        query.complex_name = r.complex_name;
        realprice::AddressPrices result = realprice::lookup_by_address(query, r.type, r.months);
        // The breakdown is of the complex alone: the address and the named complex.
        realprice::PriceQuery complex;
        // The area is not passed on, as the table compares the sizes of the complex with each
        // other.
        complex.address = r.address;
        complex.complex_name = r.complex_name;
        realprice::Lookup<realprice::AreaBreakdown> breakdown =
            realprice::fetch_complex_area_breakdown(complex, r.months, r.type);
        // One post for both answers, so the body is drawn in one go and results_drawn is emitted
        // once for them.
        back.post([this, result = std::move(result), breakdown = std::move(breakdown)] {
            lookups_done(result, breakdown);
        });
    });
}

RealpriceDetailDialog::~RealpriceDetailDialog() = default;

int RealpriceDetailDialog::lookups_running() {
    return g_running.load();
}

// The waiting line is deleted first, which also takes it out of the layout, so the figures start
// at the top of the body. drawn_ is set before the signal so that a slot asking drawn() gets true.
void RealpriceDetailDialog::lookups_done(
    const realprice::AddressPrices& result,
    const realprice::Lookup<realprice::AreaBreakdown>& breakdown) {
    delete waiting_;
    waiting_ = nullptr;
    render_realprice_result(result);
    render_area_breakdown(breakdown);
    drawn_ = true;
    emit results_drawn();
}

// Turns the lines of realprice_lines into labels in their order. The chart is made first and held
// back until the second heading, the jeonse one, which puts it under the sale lines.
void RealpriceDetailDialog::render_realprice_result(const realprice::AddressPrices& result) {
    QWidget* parent = body_->parentWidget();
    // The monthly chart goes right under the sale figures, in view without scrolling.
    QWidget* chart = nullptr;
    if (const realprice::Lookup<realprice::SaleStats>& sale = result.sale;
        sale.ok() && sale.result->monthly)
        chart = make_monthly_chart(*sale.result->monthly, parent);
    // The numbers run through the whole body, not per heading: with all figures there, 0 is the
    // sale, 1 the jeonse, 2 the deposit and 3 the monthly rent.
    int figure = 0;
    int headings = 0;
    for (const DetailLine& line : realprice_lines(result, request_.months)) {
        switch (line.kind) {
            case DetailLine::Heading: {
                if (++headings == 2 && chart) {
                    body_->addSpacing(8);
                    body_->addWidget(chart);
                    // Marks the chart as placed, so the check after the loop does not add it
                    // again.
                    chart = nullptr;
                }
                auto* h = make_label(line.text, parent, 11);
                body_->addSpacing(6);
                body_->addWidget(h);
                break;
            }
            case DetailLine::Figure: {
                auto* l = new ClickableLabel(line.text, parent);
                l->setObjectName(QStringLiteral("detail_figure_%1").arg(figure++));
                l->setTextFormat(Qt::PlainText);
                l->setWordWrap(true);
                l->setMaximumWidth(440);
                set_text_colour(l, ACCENT);
                l->setCursor(Qt::PointingHandCursor);
                // Copies, because the click comes long after this call and references to locals
                // would dangle.
                const QString address = request_.address;
                const std::optional<QString> type = request_.type;
                connect(l, &ClickableLabel::clicked, this,
                        [address, type] { copy_and_open(address, price_map_url(type)); });
                body_->addWidget(l);
                break;
            }
            case DetailLine::Message:
                body_->addWidget(wrapped(line.text, parent, MUTED, 440));
                break;
            case DetailLine::Footer:
                body_->addSpacing(8);
                body_->addWidget(wrapped(line.text, parent, MUTED, 440));
                break;
        }
    }
    // Reached with a chart only if the lines had fewer than two headings. Left out of the layout,
    // the chart would still be a child of the body and lie over its top corner.
    if (chart) body_->addWidget(chart);
}

// Adds nothing for a failed breakdown or for fewer than two sizes, where there is nothing to
// compare; a failure is not reported here.
void RealpriceDetailDialog::render_area_breakdown(
    const realprice::Lookup<realprice::AreaBreakdown>& breakdown) {
    if (!breakdown.ok()) return;
    const std::vector<realprice::AreaGroup>& groups = breakdown.result->groups;
    if (groups.size() < 2) return;
    QWidget* parent = body_->parentWidget();
    body_->addSpacing(10);
    body_->addWidget(make_label(
        QStringLiteral("%1 평형별 매매 시세").arg(breakdown.result->complex_name), parent, 11));
    auto* table = new QTableWidget(static_cast<int>(groups.size()), 5, parent);
    table->setObjectName(QStringLiteral("detail_breakdown_table"));
    table->setHorizontalHeaderLabels({QStringLiteral("면적"), QStringLiteral("건수"),
                                      QStringLiteral("최저"), QStringLiteral("평균"),
                                      QStringLiteral("최고")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    // The widths add up to 420, the number used for the fixed width below; change both together.
    const int widths[] = {70, 50, 100, 100, 100};
    for (int c = 0; c < 5; ++c) table->setColumnWidth(c, widths[c]);
    int row = 0;
    for (const realprice::AreaGroup& g : groups) {
        // The row counter is captured by reference, so a call writes to the row the loop has
        // reached. The table takes ownership of the item.
        auto cell = [&](int col, const QString& text, Qt::Alignment align) {
            auto* item = new QTableWidgetItem(text);
            item->setTextAlignment(align | Qt::AlignVCenter);
            table->setItem(row, col, item);
        };
        cell(0, QStringLiteral("%1㎡").arg(g.area, 0, 'f', 1), Qt::AlignHCenter);
        cell(1, QString::number(g.prices.count), Qt::AlignHCenter);
        cell(2, money(g.prices.min), Qt::AlignRight);
        cell(3, money(g.prices.avg), Qt::AlignRight);
        cell(4, money(g.prices.max), Qt::AlignRight);
        ++row;
    }
    // Without scroll bars the table must be as large as its content, so its height is summed from
    // the header, the rows and the frame on both sides. The outer scroll area does the scrolling.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
    for (int r = 0; r < table->rowCount(); ++r) height += table->rowHeight(r);
    table->setFixedHeight(height);
    table->setFixedWidth(420 + 2 * table->frameWidth());
    body_->addWidget(table);
}

}  // namespace app
