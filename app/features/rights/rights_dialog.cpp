/*
 * Builds the rights window as one scrolled column and keeps it working. The constructor lays out
 * the facts, the shortcuts, the baseline date, the tenant rows, the results area and the two
 * calculation sections from top to bottom. An analysis reads the baseline and the rows afresh from
 * their fields, hands them to rights::analyze_tenants and rebuilds the results area from the
 * answer. The distribution section reads the same rows through a callback, and its computed
 * figures are kept so that later analyses can fill in amounts the judgement left open. Separately,
 * the document shortcut runs one job at a time, and each of its three end signals resets the
 * button and the busy indicator.
 */
#include "app/features/rights/rights_dialog.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>
#include <algorithm>

#include "app/busy_indicator.h"
#include "app/dialogs.h"
#include "app/panel_parts.h"
#include "app/theme.h"
#include "platform/service_addresses.h"
#include "platform/typed_input.h"
#include "rights/rights_client.h"
#include "rights/rights_job.h"

namespace app {

using rights::JudgedTenant;
using rights::Tenant;

namespace {

constexpr int WRAP_PX = 660;
constexpr int FRAME_WRAP_PX = 636;
// One notch of the mouse wheel over the body scrolls by one unit.
constexpr int WHEEL_UNIT_PX = 20;

// A label for text that comes from outside (the court site, the user): never rich text.
QLabel* plain_label(const QString& text, QWidget* parent, int point_size = 9, bool bold = false,
                    const char* colour = nullptr, int wrap_px = WRAP_PX) {
    auto* label = new QLabel(text, parent);
    // A QLabel guesses the format by default, so a remark or a typed name that looks like markup
    // would be rendered as such. Fixing the format shows the characters as they came.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Wrapped labels take the width the layout gives them (the window's 720 pixels
    // leave about wrap_px); a fixed maximum here would let Qt size their height for
    // another width and clip the last line.
    (void)wrap_px;
    label->setFont(ui_font(point_size, bold));
    // The colour goes straight into a style sheet, so it has to be a valid colour text; the
    // callers pass literals. Null keeps the theme's colour.
    if (colour) label->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromUtf8(colour)));
    return label;
}

// Formats a JSON figure of the facts as won. Integers are grouped directly, and a float counts
// only when it has no fraction: 52000000.0 is shown like 52000000, while 0.5 gives the dash. Null,
// text and other kinds of value also end at the dash, so a missing figure never reads as zero.
QString amount_text(const platform::Json& v) {
    if (v.is_number_integer() || v.is_number_unsigned())
        return rights::with_thousands(v.get<long long>()) + QStringLiteral("원");
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (d == static_cast<double>(static_cast<long long>(d)) && d > -1e18 && d < 1e18)
            return rights::with_thousands(static_cast<long long>(d)) + QStringLiteral("원");
    }
    return QStringLiteral("-");
}

// A date from the court site ("20261221") as the window shows dates (2026-12-21).
QString site_date_or_dash(const std::optional<QString>& t) {
    // No value and an empty text both become the dash, so the conversion only sees a text with
    // something in it.
    return t && !t->isEmpty() ? platform::site_date_text(*t) : QStringLiteral("-");
}

// The widths of the tenant table's columns, shared by the header and every row.
struct TenantColumns {
    int name, date, dividend, deposit, rent;
};

// Measures the columns with throwaway widgets made as children of the given parent, so that they
// are sized in its surroundings. They live on the stack and detach from the parent when the
// function returns. The header and the rows call this separately and line up only as long as both
// fix their widths from its result.
TenantColumns tenant_columns(QWidget* parent) {
    QLineEdit probe(parent);
    probe.hide();
    TenantColumns c{};
    c.name = char_width_pixels(&probe, 10);
    // The 10 must match the width that add_tenant_row passes for its date fields; otherwise the
    // column is measured for a different field than the one placed in it.
    DateField date(parent, 10);
    date.hide();
    c.date = date.sizeHint().width();
    QLabel label(parent);
    label.setFont(ui_font(9, true));
    // The check box column must also hold its bold heading. If the heading measures 60 pixels and
    // eight characters 56, the column becomes 68, the heading plus its 8 pixels of air.
    c.dividend = std::max(char_width_pixels(&label, 8),
                          label.fontMetrics().horizontalAdvance(QStringLiteral("배당요구")) + 8);
    c.deposit = char_width_pixels(&probe, 14);
    c.rent = char_width_pixels(&probe, 10);
    return c;
}

}  // namespace

// chars is the number of date characters to make room for, not the final width: 10 gives an entry
// of 12 characters, with the calendar button's 24 pixels beside it. Typing is not checked here;
// whoever uses the field reads the text and judges it.
DateField::DateField(QWidget* parent, int chars) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    entry_ = new QLineEdit(this);
    entry_->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    // Room for the placeholder, whose letters are wider than the digits of a date.
    set_char_width(entry_, chars + 2);
    auto* button = new QPushButton(QStringLiteral("▾"), this);
    button->setObjectName(QStringLiteral("date_pick_button"));
    button->setFixedWidth(24);
    button->setToolTip(QStringLiteral("달력에서 고르기"));
    row->addWidget(entry_);
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, &DateField::pick);
}

QString DateField::text() const {
    return entry_->text();
}

void DateField::set_text(const QString& text) {
    entry_->setText(text);
}

// Shows a calendar in a popup menu below the field. popup() returns at once, so the choice arrives
// later through the clicked connection, and the menu deletes itself on closing together with the
// calendar and the action it owns.
void DateField::pick() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* calendar = new QCalendarWidget(menu);
    // A text that cannot be read as a date is no error here: the calendar just stays on its own
    // default, the current day.
    if (const platform::Result<QDate> now = platform::read_date(text()); now)
        calendar->setSelectedDate(*now);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(calendar);
    menu->addAction(action);
    // The menu is the context object, so the connection ends with it. The chosen day replaces
    // whatever was typed, and the menu is closed by hand because a click inside an embedded widget
    // does not trigger the action.
    connect(calendar, &QCalendarWidget::clicked, menu, [this, menu](const QDate& d) {
        set_text(d.toString(QStringLiteral("yyyy-MM-dd")));
        menu->close();
    });
    menu->popup(mapToGlobal(QPoint(0, height())));
}

// Copies item and info, so the caller's objects need not outlive the window. The order of
// construction matters: rows_layout_ has to be attached before the first tenant row is added, and
// the bid review takes the finished distribution section.
RightsAnalysisDialog::RightsAnalysisDialog(QWidget* parent,
                                           const rights::worker::RightsRequest& item,
                                           const rights::RightsInfo& info,
                                           const CaseFigures& figures)
    : QDialog(parent), item_(item), info_(info) {
    // Closing deletes the window, so it must be created with new, and a pointer to it must not be
    // used after it was closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("rights_analysis_dialog"));
    setWindowTitle(QStringLiteral("권리분석 - %1").arg(item_.사건번호));
    resize(720, 760);
    setMinimumSize(640, 480);
    document_client_ = new rights::DocumentClient(this);
    // The client reports an end through one of these three signals, and each path goes through
    // end_document_job. A new way for the job to end needs the same call, or the button would stay
    // disabled.
    connect(document_client_, &rights::DocumentClient::succeeded, this,
            &RightsAnalysisDialog::open_document);
    connect(document_client_, &rights::DocumentClient::failed, this,
            [this](const QString& message, const QString& details) {
                end_document_job();
                document_failed(message, details);
            });
    connect(document_client_, &rights::DocumentClient::timed_out, this,
            [this](const QString& message) {
                end_document_job();
                dialogs().error(this, QStringLiteral("시간 초과"), message);
            });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("rights_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->verticalScrollBar()->setSingleStep(WHEEL_UNIT_PX);
    // Wheel events over the body arrive at the viewport, not at the scroll area. Qt asks the
    // filter installed last first, so eventFilter sees them before the scroll area's own handling.
    scroll->viewport()->installEventFilter(this);
    scroll_ = scroll;
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(14, 12, 14, 12);
    body->setSpacing(8);

    build_facts(body);

    // The notice.
    body->addWidget(plain_label(
        QStringLiteral(
            "⚠ 등기부등본 원본과 매각물건명세서(임차인현황)는 대법원 사이트가 유료·복사방지로 "
            "제공해서 자동으로 가져올 수 없습니다. 아래는 위 정보와 직접 입력하신 임차인 정보를 "
            "바탕으로 한 참고용 계산이며, 최종 입찰 전 반드시 등기부등본·매각물건명세서를 직접 "
            "확인하고 필요하면 법률 전문가와 상담하세요."),
        content, 9, false, "#a83232"));

    // The shortcuts.
    auto* shortcuts = new QHBoxLayout;
    document_button_ = make_button(QStringLiteral("매각물건명세서 바로보기"),
                                   QStringLiteral("document_button"), content);
    auto* registry = make_button(QStringLiteral("인터넷등기소 열기(등기부등본 열람·발급)"),
                                 QStringLiteral("registry_button"), content);
    document_busy_ = new BusyIndicator(content, BusyIndicator::Cancel::Without, 80);
    document_busy_->setObjectName(QStringLiteral("document_busy"));
    shortcuts->addWidget(document_button_);
    shortcuts->addWidget(registry);
    shortcuts->addWidget(document_busy_, 1);
    body->addLayout(shortcuts);
    connect(document_button_, &QPushButton::clicked, this,
            &RightsAnalysisDialog::open_document_viewer);
    connect(registry, &QPushButton::clicked, this, &RightsAnalysisDialog::open_registry_office);

    // The baseline.
    auto* baseline_row = new QHBoxLayout;
    baseline_row->addWidget(make_label(QStringLiteral("말소기준권리일:"), content, 10));
    baseline_ = date_widget(content, 12);
    baseline_->setObjectName(QStringLiteral("baseline_field"));
    // The estimate only prefills the field. run_analysis reads the field and not info_, so a date
    // corrected by the user is the one that counts; without an estimate the field starts empty and
    // must be filled in.
    if (info_.선순위담보권_추정일)
        baseline_->set_text(info_.선순위담보권_추정일->toString(QStringLiteral("yyyy-MM-dd")));
    baseline_row->addWidget(baseline_);
    baseline_row->addWidget(
        grey_label(QStringLiteral("(자동으로 찾은 값 — 등기부등본으로 꼭 확인 후 필요하면 직접 "
                                  "수정하세요)"),
                   "#888888", content),
        1);
    body->addLayout(baseline_row);

    // The tenants.
    body->addWidget(
        make_label(QStringLiteral("임차인 정보 (매각물건명세서를 직접 보고 입력)"), content, 11));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    const TenantColumns cols = tenant_columns(content);
    const auto head = [&](const char* text, int width) {
        QLabel* l = make_label(QString::fromUtf8(text), content, 9);
        l->setFixedWidth(width);
        header->addWidget(l);
    };
    head("이름", cols.name);
    head("전입일자", cols.date);
    head("확정일자(선택)", cols.date);
    head("배당요구", cols.dividend);
    head("보증금(원)", cols.deposit);
    head("월세(상가)", cols.rent);
    header->addStretch(1);
    body->addLayout(header);
    rows_layout_ = new QVBoxLayout;
    rows_layout_->setSpacing(4);
    body->addLayout(rows_layout_);
    // The window opens with one empty row. Left untouched it is skipped on reading, so an analysis
    // then gives the message for a vacant property.
    add_tenant_row();

    auto* add =
        make_button(QStringLiteral("+ 임차인 추가"), QStringLiteral("add_tenant_button"), content);
    auto* run = make_button(QStringLiteral("분석하기"), QStringLiteral("analyze_button"), content,
                            "Detail.TButton");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(run);
    buttons->addStretch(1);
    body->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] { add_tenant_row(); });
    connect(run, &QPushButton::clicked, this, &RightsAnalysisDialog::run_analysis);

    results_ = new QWidget(content);
    results_->setObjectName(QStringLiteral("results_area"));
    results_layout_ = new QVBoxLayout(results_);
    results_layout_->setContentsMargins(0, 4, 0, 0);
    results_layout_->setSpacing(6);
    body->addWidget(results_);

    // The section gets a callback instead of a list, so it reads the rows as they stand when it
    // asks. No value means that a text was refused and the user has already been warned.
    distribution_ =
        new DistributionSection(content, figures, [this] { return distribution_tenants(); });
    body->addWidget(distribution_);
    // Keeps a copy of the new distribution and, if an analysis is already on show, repeats it so
    // that the open amounts are replaced by the computed ones.
    connect(
        distribution_, &DistributionSection::computed, this,
        [this](const distribution::Distribution& d) {
            distribution_result_ = d;
            // Without results on show the user has not asked for an analysis yet, so none appears
            // by itself. The baseline is checked first because run_analysis would otherwise answer
            // the distribution's signal with a warning about that field.
            if (!result_texts().isEmpty() && parse_date(baseline_).kind == DateInput::Kind::Date)
                run_analysis();
        });
    bid_review_ = new BidReviewSection(content, figures, distribution_);
    body->addWidget(bid_review_);
    body->addStretch(1);
}

// The document client is a child: its job ends (and takes its worker down) with the window.
RightsAnalysisDialog::~RightsAnalysisDialog() = default;

// Replaces the scroll area's own wheel step, which depends on the system's lines per notch, with a
// fixed one. Only wheel events of the viewport are taken; everything else goes to QDialog.
bool RightsAnalysisDialog::eventFilter(QObject* watched, QEvent* event) {
    if (scroll_ && watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // Qt reports 120 per notch, positive when the wheel turns away from the user. A delta of
        // 240 is two notches and lowers the bar's value by 40, which moves the view up; setValue
        // keeps the result within the bar's range.
        const int notches = wheel->angleDelta().y() / 120;
        if (notches != 0) {
            QScrollBar* bar = scroll_->verticalScrollBar();
            bar->setValue(bar->value() - notches * bar->singleStep());
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Fills the facts frame from info_ once; nothing updates it afterwards. Missing figures and dates
// show a dash and missing senior rights a note, while the estimate, the remarks and the risk words
// are left out altogether when there are none.
void RightsAnalysisDialog::build_facts(QVBoxLayout* body) {
    auto* frame = new QFrame(body->parentWidget());
    frame->setObjectName(QStringLiteral("facts_frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    // The selector names the object because QLabel is itself a QFrame: a plain QFrame rule would
    // draw the border around every label inside as well. It has to match the object name set
    // above.
    frame->setStyleSheet(
        QStringLiteral("QFrame#facts_frame { border: 1px solid #c8ccd4; border-radius: 3px; "
                       "background: #ffffff; }"));
    auto* f = new QVBoxLayout(frame);
    f->setContentsMargins(10, 8, 10, 10);
    f->setSpacing(4);
    f->addWidget(plain_label(QStringLiteral("자동으로 가져온 정보"), frame, 11, true, nullptr,
                             FRAME_WRAP_PX));
    f->addWidget(plain_label(QStringLiteral("감정가: %1   최저매각가: %2   매각기일: %3")
                                 .arg(amount_text(info_.감정가), amount_text(info_.최저매각가),
                                      site_date_or_dash(info_.매각기일)),
                             frame, 9, false, nullptr, FRAME_WRAP_PX));
    f->addWidget(plain_label(QStringLiteral("선순위 담보권 설정일자(원문):"), frame, 9, true,
                             nullptr, FRAME_WRAP_PX));
    QLabel* raw = plain_label(
        info_.선순위담보권_원문.isEmpty() ? QStringLiteral("(정보 없음)") : info_.선순위담보권_원문,
        frame, 9, false, "#3060a0", FRAME_WRAP_PX);
    raw->setObjectName(QStringLiteral("senior_rights_text"));
    f->addWidget(raw);
    if (info_.선순위담보권_추정일) {
        QLabel* est =
            plain_label(QStringLiteral("→ 이 중 가장 이른 날짜(추정): %1")
                            .arg(info_.선순위담보권_추정일->toString(QStringLiteral("yyyy-MM-dd"))),
                        frame, 9, true, "#a83232", FRAME_WRAP_PX);
        est->setObjectName(QStringLiteral("estimate_label"));
        f->addWidget(est);
    }
    f->addWidget(
        plain_label(QStringLiteral("배당요구종기: %1").arg(site_date_or_dash(info_.배당요구종기)),
                    frame, 9, true, nullptr, FRAME_WRAP_PX));
    if (!info_.물건특이사항.isEmpty()) {
        f->addWidget(plain_label(QStringLiteral("물건 특이사항(법원 기재 원문):"), frame, 9, true,
                                 nullptr, FRAME_WRAP_PX));
        f->addWidget(plain_label(info_.물건특이사항, frame, 9, false, nullptr, FRAME_WRAP_PX));
    }
    if (!info_.위험키워드.isEmpty()) {
        QLabel* risk = plain_label(QStringLiteral("⚠ 위 특이사항에서 감지된 위험 키워드: ") +
                                       info_.위험키워드.join(QStringLiteral(", ")),
                                   frame, 10, true, "#c0392b", FRAME_WRAP_PX);
        risk->setObjectName(QStringLiteral("risk_label"));
        f->addWidget(risk);
    }
    body->addWidget(frame);
}

DateField* RightsAnalysisDialog::date_widget(QWidget* parent, int chars) {
    return new DateField(parent, chars);
}

// Builds an empty row, appends it to the layout and to rows_, and returns the stored entry. The
// reference holds only until rows_ changes again, since adding or removing a row can move the
// entries.
RightsAnalysisDialog::TenantRow& RightsAnalysisDialog::add_tenant_row() {
    // A nested layout finds its widget through the layout that holds it, here the scrolled
    // content. This relies on rows_layout_ having been added to the body already.
    QWidget* parent = rows_layout_->parentWidget() ? rows_layout_->parentWidget() : results_;
    TenantRow r;
    r.row = new QWidget(parent);
    r.row->setObjectName(QStringLiteral("tenant_row"));
    auto* h = new QHBoxLayout(r.row);
    h->setContentsMargins(0, 0, 0, 0);
    const TenantColumns cols = tenant_columns(r.row);
    r.name = new QLineEdit(r.row);
    r.name->setObjectName(QStringLiteral("tenant_name"));
    r.name->setFixedWidth(cols.name);
    r.move_in = date_widget(r.row, 10);
    r.move_in->setObjectName(QStringLiteral("tenant_move_in"));
    r.confirmed = date_widget(r.row, 10);
    r.confirmed->setObjectName(QStringLiteral("tenant_confirmed"));
    r.confirmed->set_text(QString());
    // The fixed widths together with the zero margins and the trailing stretch, the same as in the
    // header, keep every field under its heading.
    r.move_in->setFixedWidth(cols.date);
    r.confirmed->setFixedWidth(cols.date);
    r.dividend = new QCheckBox(r.row);
    r.dividend->setObjectName(QStringLiteral("tenant_dividend"));
    r.dividend->setChecked(true);
    r.dividend->setFixedWidth(cols.dividend);
    r.deposit = new QLineEdit(r.row);
    r.deposit->setObjectName(QStringLiteral("tenant_deposit"));
    r.deposit->setPlaceholderText(QStringLiteral("예: 5천만"));
    r.deposit->setFixedWidth(cols.deposit);
    r.rent = new QLineEdit(r.row);
    r.rent->setObjectName(QStringLiteral("tenant_rent"));
    r.rent->setPlaceholderText(QStringLiteral("없으면 비움"));
    r.rent->setFixedWidth(cols.rent);
    r.remove = new QPushButton(QStringLiteral("－"), r.row);
    r.remove->setObjectName(QStringLiteral("tenant_remove"));
    set_char_width(r.remove, 3);
    h->addWidget(r.name);
    h->addWidget(r.move_in);
    h->addWidget(r.confirmed);
    h->addWidget(r.dividend);
    h->addWidget(r.deposit);
    h->addWidget(r.rent);
    h->addWidget(r.remove);
    h->addStretch(1);
    rows_layout_->addWidget(r.row);
    // The handler identifies the row by its widget. An index would go wrong as soon as an earlier
    // row is removed, and r is a local that is gone by the time of the click.
    QWidget* row_widget = r.row;
    connect(r.remove, &QPushButton::clicked, this,
            [this, row_widget] { remove_tenant_row(row_widget); });
    rows_.push_back(r);
    return rows_.back();
}

// Looks the row up by its widget; an unknown widget changes nothing. Even the last row may be
// removed, after which the analysis treats the property as vacant.
void RightsAnalysisDialog::remove_tenant_row(QWidget* row) {
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        if (it->row != row) continue;
        rows_layout_->removeWidget(row);
        row->hide();
        // The call comes from the clicked signal of a button inside this very row, so deleting the
        // row at once would destroy the sender while it is still emitting. It is hidden first
        // because the deletion waits for the event loop.
        row->deleteLater();
        rows_.erase(it);
        // erase has invalidated the iterator, so the loop must not go on.
        return;
    }
}

// Keeps an empty field apart from an unreadable one because the callers treat them differently: a
// tenant's dates may be empty, the baseline may not. Blanks alone count as empty, and problem is
// filled only for Invalid.
RightsAnalysisDialog::DateInput RightsAnalysisDialog::parse_date(const DateField* field) {
    const QString text = field->text();
    if (text.trimmed().isEmpty()) return {DateInput::Kind::Empty, {}, {}};
    const platform::Result<QDate> d = platform::read_date(text);
    if (!d) return {DateInput::Kind::Invalid, {}, d.message()};
    return {DateInput::Kind::Date, *d, {}};
}

// Reads the rows in window order and stops at the first text that is refused, so one attempt gives
// at most one warning. No value means refused; an empty list is a valid answer and means no
// tenants. The analysis and the distribution both read through here, so they apply the same rules.
std::optional<std::vector<RightsAnalysisDialog::TenantInput>>
RightsAnalysisDialog::read_tenant_rows() {
    using Kind = DateInput::Kind;
    const auto refuse_date = [this](const QString& field, const DateField* entry,
                                    const DateInput& reading) {
        dialogs().warning(this, QStringLiteral("입력 오류"),
                          platform::date_refusal(field, entry->text(), reading.problem));
    };
    // An empty amount is none.
    const auto amount = [this](const QString& field,
                               const QLineEdit* entry) -> std::optional<long long> {
        // Zero is a real value here, unlike the missing value for a refused text, so a blank
        // deposit or rent does not stop the reading.
        if (entry->text().trimmed().isEmpty()) return 0;
        const platform::Result<long long> typed = platform::read_amount(entry->text());
        if (!typed) {
            dialogs().warning(this, QStringLiteral("입력 오류"),
                              platform::amount_refusal(field, entry->text(), typed.message()));
            return std::nullopt;
        }
        return *typed;
    };
    std::vector<TenantInput> tenants;
    for (const TenantRow& r : rows_) {
        const QString name = r.name->text().trimmed();
        if (name.isEmpty() && r.move_in->text().trimmed().isEmpty()) continue;
        // A row with a move-in date but no name gets the placeholder name, which then also stands
        // in the warnings and the results.
        const QString shown = name.isEmpty() ? QString::fromUtf8(rights::NO_NAME) : name;
        const DateInput move_in = parse_date(r.move_in);
        if (move_in.kind == Kind::Invalid) {
            refuse_date(QStringLiteral("'%1' 전입일자").arg(shown), r.move_in, move_in);
            return std::nullopt;
        }
        const DateInput confirmed = parse_date(r.confirmed);
        if (confirmed.kind == Kind::Invalid) {
            refuse_date(QStringLiteral("'%1' 확정일자").arg(shown), r.confirmed, confirmed);
            return std::nullopt;
        }
        const std::optional<long long> deposit =
            amount(QStringLiteral("'%1' 보증금").arg(shown), r.deposit);
        if (!deposit) return std::nullopt;
        const std::optional<long long> rent =
            amount(QStringLiteral("'%1' 월세").arg(shown), r.rent);
        if (!rent) return std::nullopt;
        TenantInput t;
        t.tenant.이름 = shown;
        // An empty date leaves the tenant's field as it was constructed; only a date that was read
        // is assigned.
        if (move_in.kind == Kind::Date) t.tenant.전입일자 = move_in.date;
        if (confirmed.kind == Kind::Date) t.tenant.확정일자 = confirmed.date;
        t.tenant.배당요구 = r.dividend->isChecked();
        t.tenant.보증금 = *deposit;
        t.rent = *rent;
        tenants.push_back(t);
    }
    return tenants;
}

// Translates the rows into the distribution's own tenant type, keeping their order. show_results
// compares the two lists position by position, so the order must stay that of the rows.
std::optional<std::vector<distribution::Tenant>> RightsAnalysisDialog::distribution_tenants() {
    const std::optional<std::vector<TenantInput>> rows = read_tenant_rows();
    if (!rows) return std::nullopt;
    std::vector<distribution::Tenant> out;
    for (const TenantInput& r : *rows) {
        distribution::Tenant t;
        t.name = r.tenant.이름;
        t.move_in = r.tenant.전입일자;
        t.confirmed = r.tenant.확정일자;
        t.deposit = r.tenant.보증금;
        t.monthly_rent = r.rent;
        t.demanded = r.tenant.배당요구;
        out.push_back(t);
    }
    return out;
}

// Checks the baseline before the rows, so a missing baseline is reported first. It is also called
// from the distribution's computed signal, not just from the button.
void RightsAnalysisDialog::run_analysis() {
    using Kind = DateInput::Kind;
    const DateInput base = parse_date(baseline_);
    if (base.kind == Kind::Invalid) {
        dialogs().warning(this, QStringLiteral("입력 오류"),
                          platform::date_refusal(QStringLiteral("말소기준권리일"),
                                                 baseline_->text(), base.problem));
        return;
    }
    if (base.kind == Kind::Empty) {
        dialogs().warning(this, QStringLiteral("입력 필요"),
                          QStringLiteral("말소기준권리일을 입력해주세요."));
        return;
    }
    const std::optional<std::vector<TenantInput>> rows = read_tenant_rows();
    if (!rows) return;
    std::vector<Tenant> tenants;
    for (const TenantInput& r : *rows) tenants.push_back(r.tenant);
    // The old results go only now, after every input was accepted. Clearing earlier would leave an
    // empty area behind a refused text.
    clear_results();
    if (tenants.empty()) {
        QLabel* empty =
            plain_label(QStringLiteral("임차인이 없으면(공실) 인수할 임차보증금이 없습니다."),
                        results_, 10, true);
        results_layout_->addWidget(empty);
        return;
    }
    show_results(rights::analyze_tenants(base.date, tenants));
}

// Appends one box per tenant and then the total; it does not clear, so the caller must have
// emptied the area. An amount comes from the judgement if it gives one, else from the
// distribution, else it stays open and the total is marked as incomplete.
void RightsAnalysisDialog::show_results(const std::vector<JudgedTenant>& judged) {
    long long total = 0;
    bool partial = false;
    // The distribution's figures stand for the tenants whose amount depends on it, when it
    // was computed for the same tenants.
    const distribution::Distribution* d =
        distribution_result_ && distribution_result_->tenants.size() == judged.size()
            ? &*distribution_result_
            : nullptr;
    for (std::size_t k = 0; k < judged.size(); ++k) {
        const JudgedTenant& j = judged[k];
        auto* box = new QFrame(results_);
        box->setObjectName(QStringLiteral("tenant_result"));
        box->setFrameShape(QFrame::StyledPanel);
        box->setStyleSheet(QStringLiteral(
            "QFrame#tenant_result { border: 1px solid #d5d9e0; border-radius: 3px; background: "
            "#fbfbfc; }"));
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(8, 6, 8, 6);
        QString amount;
        QString note = j.설명;
        if (j.인수금액) {
            amount = rights::with_thousands(*j.인수금액) + QStringLiteral("원");
            // Both kinds of known amount go into the total. With 30000000 from the judgement and
            // 12000000 from the distribution it is 42000000; a third tenant without a figure adds
            // nothing but sets partial, which appends the remark to the total line.
            total += *j.인수금액;
        } else if (d && d->tenants[k].name == j.tenant.이름) {
            amount = rights::with_thousands(d->tenants[k].taken_over) +
                     QStringLiteral("원 (배당 시뮬레이션 기준)");
            total += d->tenants[k].taken_over;
            note = QStringLiteral(
                "배당 시뮬레이션에서 이 임차인이 받지 못하는 보증금이 인수금액입니다 "
                "(아래 배당표 참고).");
        } else {
            amount = QStringLiteral("배당순위에 따라 달라짐 (참고용)");
            partial = true;
        }
        v->addWidget(plain_label(
            QStringLiteral("%1 — 대항력: %2  /  인수금액: %3")
                .arg(j.tenant.이름,
                     j.대항력 == true ? QStringLiteral("있음") : QStringLiteral("없음"), amount),
            box, 10, true, nullptr, FRAME_WRAP_PX));
        v->addWidget(plain_label(note, box, 9, false, "#555555", FRAME_WRAP_PX));
        results_layout_->addWidget(box);
    }
    QString line = QStringLiteral("확정 인수금액 합계: %1원").arg(rights::with_thousands(total));
    if (partial)
        line += QStringLiteral(
            " (배당순위 확인이 필요한 항목은 제외 — 참고용 별도 표시된 금액까지 더하면 더 커질 수 "
            "있습니다)");
    QLabel* sum = plain_label(line, results_, 11, true, "#a83232");
    sum->setObjectName(QStringLiteral("total_label"));
    results_layout_->addWidget(sum);
}

// takeAt hands the layout item over but leaves its widget alive, so the item is deleted here and
// the widget separately. The widgets are hidden at once, since they would otherwise remain visible
// until the event loop deletes them.
void RightsAnalysisDialog::clear_results() {
    while (QLayoutItem* item = results_layout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Walks the layout rather than the children of results_, so widgets that clear_results has already
// taken out but that still await deletion are not counted. Labels placed directly give their text,
// and a tenant's box gives those of its own labels: one tenant yields three texts, the heading,
// the note and the total. The computed handler uses an empty list as the sign that no analysis is
// on show.
QStringList RightsAnalysisDialog::result_texts() const {
    QStringList out;
    for (int i = 0; i < results_layout_->count(); ++i) {
        QWidget* w = results_layout_->itemAt(i)->widget();
        if (!w) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            out << l->text();
            continue;
        }
        for (QLabel* l : w->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) out << l->text();
    }
    return out;
}

void RightsAnalysisDialog::open_registry_office() {
    dialogs().open_url(platform::service_base("iros"));
}

void RightsAnalysisDialog::open_document_viewer() {
    // The button is disabled during a job, but the method is public and can be called without it,
    // so a second start is stopped here too.
    if (document_client_->running()) return;
    // The busy state is set before the start, so an end reported straight away would still come
    // after it and undo it.
    document_button_->setEnabled(false);
    document_busy_->start(QStringLiteral("여는 중... (몇 초 걸릴 수 있습니다)"));
    document_client_->start(
        rights::worker::DocumentRequest{item_.사건번호, item_.소재지, item_.법원});
}

void RightsAnalysisDialog::open_document(const rights::DocumentUrl& document) {
    // Resets the button and the indicator before the address is looked at, so both the refusal and
    // the opening leave the shortcut ready for another try.
    end_document_job();
    // The address found by the job is checked against the court site's base. Without a value
    // nothing is opened, and the user is sent to the site's own search instead.
    const std::optional<QString> address =
        rights::viewer_address(document.url, platform::service_base("court_auction"));
    if (!address) {
        document_failed(QStringLiteral(
            "문서 창의 주소가 법원경매정보 사이트의 주소가 아니어서 열지 않았습니다."));
        return;
    }
    dialogs().open_url(*address);
}

void RightsAnalysisDialog::set_document_job_kind(const jobs::WorkerJobKind& kind) {
    // Overwrites the kind inside the existing client, so the signal connections made in the
    // constructor stay in force.
    document_client_->job_kind() = kind;
}

// Undoes what open_document_viewer set before the start; the two have to be changed together.
void RightsAnalysisDialog::end_document_job() {
    document_button_->setEnabled(true);
    document_busy_->finish();
}

// Adds the advice to search on the site by hand to whatever went wrong. The details stay a
// separate argument and are empty when the address was refused, since only the client's failed
// signal brings any.
void RightsAnalysisDialog::document_failed(const QString& error, const QString& details) {
    dialogs().error_with_details(
        this, QStringLiteral("열기 실패"),
        QStringLiteral("%1\n\n법원경매정보 사이트(%2)에서 직접 검색해주세요.")
            .arg(error, platform::service_host("court_auction")),
        details);
}

}  // namespace app
