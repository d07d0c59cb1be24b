/*
 * Sends the table's rows to a statistics worker and writes the estimates back as they arrive.
 * run_check() fills three lists with one entry per row: rows_ identifies the row, before_ keeps
 * its old estimate and answered_ tells whether an answer has been handled. The request has the
 * same order, so one index fits all of them and the reply. Partial replies go through apply(); the
 * run then closes through ended(), failed() or stop_check(), which settle the rows still
 * unanswered and call finish(). Rows are looked up again at each write, since the table may have
 * changed.
 */
#include "app/features/salestats/expected_price_feature.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "app/dialogs.h"
#include "app/panel_parts.h"
#include "app/results_model.h"
#include "app/theme.h"
#include "search/sale_stats.h"
#include "search/sale_stats_client.h"
#include "search/sale_stats_job.h"

namespace app {

namespace {

using search::stats::worker::ItemRequest;
using search::stats::worker::Reply;
using Status = upkeep::ExpectedPrice::Status;

const char* const BUTTON_TEXT = "예상낙찰가(참고) 확인";
const char* const STOP_TEXT = "중지";

// The province of an address as the court site prints it: its first word.
QString province_of(const QString& address) {
    // "서울특별시 강남구 역삼동" gives "서울특별시", and an empty address gives an empty text. Trimming comes
    // first because a leading blank would make the first section empty.
    return address.trimmed().section(QLatin1Char(' '), 0, 0);
}

// Values the row lacks are sent as an empty text or as 0, so each row still yields a request item
// and the indexes stay in step.
ItemRequest item_request(const search::AuctionItem& i) {
    return {i.법원.value_or(QString()), province_of(i.소재지), i.용도.value_or(QString()),
            i.감정가.value_or(0)};
}

}  // namespace

ExpectedPriceFeature::ExpectedPriceFeature() = default;
ExpectedPriceFeature::~ExpectedPriceFeature() = default;

search::stats::SaleStatsClient* ExpectedPriceFeature::client() const {
    return client_.data();
}

void ExpectedPriceFeature::install(FeatureContext& context) {
    context_ = &context;
    QWidget* w = context.parent_window();
    client_ = new search::stats::SaleStatsClient(w);
    client_->setObjectName(QStringLiteral("expected_price_client"));
    connect(client_, &search::stats::SaleStatsClient::partial, this,
            [this](const Reply& reply) { apply(reply); });
    connect(client_, &search::stats::SaleStatsClient::succeeded, this,
            &ExpectedPriceFeature::ended);
    connect(client_, &search::stats::SaleStatsClient::failed, this, &ExpectedPriceFeature::failed);
    // One button: the check when none runs, "중지" while one does (the row has no room
    // for a second).
    button_ = context.add_button(Place::CheckRowTail, QString::fromUtf8(BUTTON_TEXT),
                                 QStringLiteral("expected_price_button"));
    progress_ = new QProgressBar(w);
    progress_->setObjectName(QStringLiteral("expected_price_progress"));
    progress_->setTextVisible(false);
    progress_->setFixedSize(80, 14);
    progress_->hide();
    context.add_widget(Place::CheckRowTail, progress_);
    status_ = grey_label(QString(), STATUS_GREY, w);
    status_->setObjectName(QStringLiteral("expected_price_status_lbl"));
    // The status takes the room the row has left and wraps there: it never widens the
    // window.
    status_->setWordWrap(true);
    // Ignored makes the layout disregard the label's width hint, so a long status cannot push the
    // row wider.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    context.add_widget(Place::CheckRowTail, status_, 1);
    connect(button_, &QPushButton::clicked, this, [this] {
        // The button's meaning is decided from the client's state at the click, not from its
        // caption. client_ turns null once the main window has deleted the client.
        if (client_ && client_->running())
            stop_check();
        else
            run_check();
    });
}

// The tooltip repeats the text, so it can be read in full where the label has little room.
void ExpectedPriceFeature::show_status(const QString& text) {
    status_->setText(text);
    status_->setToolTip(text);
}

void ExpectedPriceFeature::run_check() {
    ResultsModel& model = *context_->results();
    if (model.row_count() == 0) {
        dialogs().info(context_->parent_window(), QStringLiteral("안내"),
                       QStringLiteral("먼저 검색을 실행해서 결과를 확인하세요."));
        return;
    }
    // Must come before the lists are cleared: a running job's answers are still matched to them by
    // index.
    if (!client_ || client_->running()) return;
    search::stats::worker::Request request;
    rows_.clear();
    before_.clear();
    for (int r = 0; r < model.row_count(); ++r) {
        const search::AuctionItem& item = model.item(r);
        request.items.push_back(item_request(item));
        rows_.push_back({r, item.사건번호.value_or(QString()), item.소재지});
        // The old estimate has to be saved before the next line replaces it, or stop_check() would
        // have nothing to give back.
        before_.push_back(model.row(r).expected);
        model.set_expected(r, upkeep::ExpectedPrice{});
    }
    // Sized to rows_ and reset for each run, so no answer of an earlier run counts as handled.
    answered_.assign(rows_.size(), false);
    button_->setText(QString::fromUtf8(STOP_TEXT));
    progress_->setRange(0, static_cast<int>(rows_.size()));
    progress_->setValue(0);
    progress_->show();
    show_status(QStringLiteral("0/%1 확인 중...").arg(rows_.size()));
    client_->start(request);
}

// Finds where a row of the run stands now, or nullopt if it has left the table. The original index
// is tried first, which is quick and keeps two identical rows apart while the table has not moved;
// after that the first row with the same case number and address is taken. The texts are compared
// as run_check() stored them, untrimmed.
std::optional<int> ExpectedPriceFeature::find_row(const RowKey& key) const {
    const ResultsModel& m = *context_->results();
    const auto same = [&](int r) {
        const search::AuctionItem& item = m.item(r);
        return item.사건번호.value_or(QString()) == key.case_no && item.소재지 == key.address;
    };
    if (key.row < m.row_count() && same(key.row)) return key.row;
    for (int r = 0; r < m.row_count(); ++r)
        if (same(r)) return r;
    return std::nullopt;
}

void ExpectedPriceFeature::apply(const Reply& reply) {
    ResultsModel& model = *context_->results();
    int done = 0;
    // Bounded by both lists, so a reply of another length than the run cannot index outside rows_
    // or answered_.
    for (size_t i = 0; i < reply.results.size() && i < rows_.size(); ++i) {
        const auto& result = reply.results[i];
        if (!result) continue;
        // Counted before the answered_ test, so the bar shows all the answers in this reply, not
        // just the new ones. If one reply holds answers 0 and 1 and the next 0, 1 and 2, the
        // second sets the bar to 3 but writes only row 2.
        ++done;
        if (answered_[i]) continue;
        // Marked even when the row is no longer in the table, so the answer still counts as done
        // and is not looked up again.
        answered_[i] = true;
        const std::optional<int> row = find_row(rows_[i]);
        if (!row) continue;
        upkeep::ExpectedPrice e;
        if (result->ok) {
            e.status = Status::Estimated;
            e.estimate = result->estimate;
        } else {
            e.status = Status::Failed;
            e.reason = result->error;
        }
        model.set_expected(*row, e);
    }
    progress_->setValue(done);
    if (client_ && client_->running())
        show_status(QStringLiteral("%1/%2 확인 중...").arg(done).arg(rows_.size()));
}

void ExpectedPriceFeature::ended(const Reply& reply) {
    // The last answers are applied first; otherwise the loop further down would mark their rows as
    // failed.
    apply(reply);
    int figures = 0, few = 0, failures = 0;
    for (const auto& r : reply.results) {
        // An answer with ok set but no price counts as too few cases, not as a failure.
        if (!r || !r->ok)
            ++failures;
        else if (r->estimate.price)
            ++figures;
        else
            ++few;
    }
    // Rows the worker left without an answer (a run that failed as a whole) failed.
    ResultsModel& model = *context_->results();
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (answered_[i]) continue;
        if (const std::optional<int> row = find_row(rows_[i]))
            model.set_expected(*row, upkeep::ExpectedPrice{Status::Failed, {}, reply.error});
    }
    QString status = QStringLiteral(
                         "예상낙찰가 확인 완료: 계산 %1 · 사례부족 %2 · 실패 %3 (%4건) · "
                         "통계 조회 %5회, 저장분 %6회")
                         .arg(figures)
                         .arg(few)
                         .arg(failures)
                         .arg(rows_.size())
                         .arg(reply.requests)
                         .arg(reply.cached);
    if (reply.skipped_rows > 0) status += QStringLiteral(" · 건너뛴 행 %1").arg(reply.skipped_rows);
    finish(status);
}

// Answers already written stay; only the unanswered rows become failures, with the message as
// their reason.
void ExpectedPriceFeature::failed(const QString& message) {
    ResultsModel& model = *context_->results();
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (answered_[i]) continue;
        if (const std::optional<int> row = find_row(rows_[i]))
            model.set_expected(*row, upkeep::ExpectedPrice{Status::Failed, {}, message});
    }
    finish(message);
}

void ExpectedPriceFeature::stop_check() {
    if (!client_ || !client_->running()) return;
    // The last reply is applied before anything is restored, so answers that came in just before
    // the stop are kept. If 4 of 10 rows are answered by then, the other 6 get their old estimates
    // back and the status reads "중지됨: 4/10건 확인".
    if (const std::optional<Reply> last = client_->stop()) apply(*last);
    ResultsModel& model = *context_->results();
    int done = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (answered_[i]) {
            ++done;
            continue;
        }
        // before_[i] may be nullopt, which gives the row back its state of having no estimate.
        if (const std::optional<int> row = find_row(rows_[i])) model.set_expected(*row, before_[i]);
    }
    finish(QStringLiteral("중지됨: %1/%2건 확인").arg(done).arg(rows_.size()));
}

// The common end of a finished, failed or stopped run. It comes after the rows are written, so
// refresh_selection() runs on their final values.
void ExpectedPriceFeature::finish(const QString& status) {
    progress_->hide();
    button_->setText(QString::fromUtf8(BUTTON_TEXT));
    show_status(status);
    context_->refresh_selection();
}

}  // namespace app
