/*
 * Runs the land-use check over the results table and writes each answer into the rows that carry
 * its address. A run starts in run_facility_check, which records the rows, their earlier verdicts
 * and the distinct addresses, then hands the addresses to the client. The client's partial outputs
 * refresh the cells, and a run ends through its succeeded, failed or timed_out signal or through
 * the stop button. All four ends go through finish_run, which makes the controls ready for the
 * next run. The recorded rows stay until the next run replaces them, so install must come first
 * and runs must not overlap.
 */
#include "app/features/facility/facility_feature.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

#include "app/busy_indicator.h"
#include "app/dialogs.h"
#include "app/features/facility/facility_feature_p.h"
#include "app/panel_parts.h"
#include "app/results_model.h"
#include "app/theme.h"
#include "jobs/failure_texts.h"
#include "landuse/facility_client.h"
#include "landuse/land_use.h"
#include "landuse/land_use_job.h"
#include "platform/debug_log.h"

namespace app {

namespace {

// Shared by the whole process and read when a run starts, so a change affects the next run and not
// one already going on.
std::optional<double> g_time_limit_override;

const QString CHECKING = QStringLiteral("확인 중...");
const QString FAILED = QStringLiteral("조회실패");

// A missing key and a value that is not a string both give an empty QString, so callers need only
// one isEmpty() test and no exception can come from a wrong type.
QString text_member(const platform::Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

// The answers of an output as the verdicts' cells read them: address → entry.
platform::Json results_json(const landuse::worker::Output& output) {
    // at() throws when the key is absent, so this relies on to_json writing "results" for every
    // output.
    return landuse::worker::to_json(output).at("results");
}

}  // namespace

void _set_facility_time_limit_override(std::optional<double> seconds) {
    g_time_limit_override = seconds;
}

upkeep::FacilityVerdict checking_verdict() {
    return {upkeep::FacilityVerdict::Status::Checking, CHECKING, {}, {}};
}

// Turns one address's entry into what its cells show. A successful entry is shown at once, even in
// a partial output; a failed one keeps "확인 중..." until final is true. So the same entry {"ok":
// false} gives the checking verdict during a poll and "조회실패" at the end.
upkeep::FacilityVerdict facility_verdict(const platform::Json& entry, bool final) {
    using Status = upkeep::FacilityVerdict::Status;
    if (!entry.is_object()) return checking_verdict();
    // Only a JSON boolean true counts as success: a missing "ok", the text "true" or the number 1
    // is treated as a failure. facility_counts uses the same test, so the cells and the totals
    // agree.
    if (entry.value("ok", platform::Json(false)) == true) {
        QString answer = text_member(entry, "가능여부");
        if (answer.isEmpty()) answer = QStringLiteral("-");
        // Exact matches only. Any other wording, including the "-" put in for an empty answer,
        // becomes Answered and is shown as it stands.
        const Status status = answer == QStringLiteral("가능")   ? Status::Allowed
                              : answer == QStringLiteral("불가") ? Status::NotAllowed
                                                                 : Status::Answered;
        const QString lot = text_member(entry, "지번주소");
        // With a lot address the longer text names it: answer "가능" and lot "X" give "가능 (지번 주소 X로
        // 조회)". Without one the extra text stays empty.
        if (lot.isEmpty()) return {status, answer, {}, {}};
        return {status, answer, QStringLiteral("%1 (지번 주소 %2로 조회)").arg(answer, lot), {}};
    }
    if (!final) return checking_verdict();
    QString why = text_member(entry, "error");
    if (why.isEmpty()) why = QStringLiteral("알 수 없는 오류");
    // A failure of a known kind in words; the technical text is in the worker's log.
    const QString sentence =
        jobs::failure_sentence(platform::failure_kind_from_name(text_member(entry, "failure")),
                               QString::fromUtf8(jobs::LAND_USE_SITE));
    // The order of preference is the sentence for the failure kind, then the worker's error text,
    // then "알 수 없는 오류". An empty sentence leaves the earlier choice in place.
    if (!sentence.isEmpty()) why = sentence;
    return {Status::Failed, FAILED, QStringLiteral("%1: %2").arg(FAILED, why), why};
}

// Counts addresses, not table rows: an address shared by three rows adds one. An entry that is not
// an object counts as failed, and results that are not an object give the counts their starting
// values.
FacilityCounts facility_counts(const platform::Json& results) {
    FacilityCounts c;
    if (!results.is_object()) return c;
    for (const auto& [address, entry] : results.items()) {
        if (!entry.is_object() || entry.value("ok", platform::Json(false)) != true) {
            ++c.failed;
            continue;
        }
        const QString answer = text_member(entry, "가능여부");
        if (answer == QStringLiteral("가능"))
            ++c.possible;
        else if (answer == QStringLiteral("불가"))
            ++c.impossible;
        else
            ++c.no_information;
    }
    return c;
}

// The "정보없음" part appears only when it is above zero, while failures are always named: 3 possible,
// 1 impossible, 0 without information and 2 failed give "가능 3 · 불가 1 · 실패 2".
QString facility_counts_text(const FacilityCounts& c) {
    QString text = QStringLiteral("가능 %1 · 불가 %2").arg(c.possible).arg(c.impossible);
    if (c.no_information > 0) text += QStringLiteral(" · 정보없음 %1").arg(c.no_information);
    return text + QStringLiteral(" · 실패 %1").arg(c.failed);
}

FacilityFeature::FacilityFeature() = default;
FacilityFeature::~FacilityFeature() = default;

// Stores the context that the other methods read without a null check, and connects the client
// before any run can start. The client is a child of the feature and is deleted with it. The order
// of the CheckRowTail calls sets the order on screen: stop button, bar, status.
void FacilityFeature::install(FeatureContext& context) {
    context_ = &context;
    client_ = new landuse::FacilityClient(this);
    connect(client_, &landuse::FacilityClient::partial, this,
            &FacilityFeature::poll_facility_check);
    connect(client_, &landuse::FacilityClient::succeeded, this,
            &FacilityFeature::facility_check_ended);
    connect(client_, &landuse::FacilityClient::failed, this,
            &FacilityFeature::facility_check_failed);
    connect(client_, &landuse::FacilityClient::timed_out, this,
            &FacilityFeature::facility_check_timed_out);
    entry_ = new QLineEdit(context.parent_window());
    entry_->setObjectName(QStringLiteral("facility_entry"));
    set_char_width(entry_, 14);
    context.add_widget(Place::CheckRowField, entry_);
    button_ =
        context.add_button(Place::CheckRowButton, QStringLiteral("검색결과에서 행위가능여부 확인"),
                           QStringLiteral("facility_button"));
    // The check's own stop, enabled while a check runs, in front of the status, which
    // has room to give: beside the long button it would widen the window.
    stop_button_ = context.add_button(Place::CheckRowTail, QStringLiteral("중지"),
                                      QStringLiteral("facility_stop_button"));
    stop_button_->setEnabled(false);
    // The run's sign of life: a bar of the addresses answered, between "중지" and the
    // status (its room kept while no run goes on, so the status never moves).
    busy_ = new BusyIndicator(context.parent_window(), BusyIndicator::Cancel::Without, 90);
    busy_->setObjectName(QStringLiteral("facility_busy"));
    context.add_widget(Place::CheckRowTail, busy_);
    status_ = grey_label(QString(), STATUS_GREY, context.parent_window());
    status_->setObjectName(QStringLiteral("facility_status_lbl"));
    // The worker's progress takes the room up to the panel and wraps there.
    status_->setWordWrap(true);
    // The Ignored width policy keeps a long status text from widening the window: the label takes
    // the space that its stretch of 1 gives it, and word wrap does the rest.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    context.add_widget(Place::CheckRowTail, status_, 1);
    connect(button_, &QPushButton::clicked, this, &FacilityFeature::run_facility_check);
    connect(stop_button_, &QPushButton::clicked, this, &FacilityFeature::stop_facility_check);
    connect(context.add_button(Place::Shortcuts, QStringLiteral("토지이음에서 확인"),
                               QStringLiteral("eum_button")),
            &QPushButton::clicked, this, &FacilityFeature::open_eum);
}

void FacilityFeature::run_facility_check() {
    // The button is disabled during a run, but this command is public and can be called directly.
    // Going on would clear the row records that the running check still writes through.
    if (client_->running()) return;
    ResultsModel* results = context_->results();
    if (results->row_count() == 0) {
        dialogs().info(context_->parent_window(), QStringLiteral("안내"),
                       QStringLiteral("먼저 검색을 실행해서 결과를 확인하세요."));
        return;
    }
    const QString facility = entry_->text().trimmed();
    if (facility.isEmpty()) {
        dialogs().info(context_->parent_window(), QStringLiteral("안내"),
                       QStringLiteral("확인할 시설물을 입력하세요. (예: 주차장)"));
        return;
    }

    // Records of the last run are dropped only after the checks above have passed, so a refused
    // start leaves the table and these lists untouched.
    facility_row_by_addr.clear();
    addresses_.clear();
    before_.clear();
    facility_ = facility;
    for (int row = 0; row < results->row_count(); ++row) {
        const QString address = results->item(row).소재지;
        if (address.isEmpty() || address == QStringLiteral("-")) continue;
        auto& rows = facility_row_by_addr[address];
        // An empty list means the address is met for the first time. Rows with A, B, A give
        // addresses_ [A, B] and a total of 2, while A keeps two row indexes and before_ gets three
        // entries.
        if (rows.empty()) addresses_ << address;
        // Persistent indexes follow their row when the model moves it and turn invalid when it is
        // removed, so a late answer does not land on a different item as it could with a plain row
        // number.
        const QPersistentModelIndex at = results->index(row, search::column_index(Col::Facility));
        rows.emplace_back(at);
        // Must come before set_facility: the next line overwrites the verdict that
        // restore_unanswered would give back.
        before_.push_back({at, results->row(row).facility});
        results->set_facility(row, checking_verdict());
    }
    facility_total = static_cast<int>(addresses_.size());
    if (button_) button_->setEnabled(false);
    if (stop_button_) stop_button_->setEnabled(true);
    status_->setText(QStringLiteral("0/%1 확인 중...").arg(facility_total));
    busy_->start(QString());
    busy_->set_progress(0, facility_total);

    landuse::worker::Request request;
    request.주소_목록 = addresses_;
    request.시설 = facility;
    platform::append_debug_log(
        QStringLiteral("gui"),
        QStringLiteral("launching facility-check worker, %1 addresses, facility=%2")
            .arg(facility_total)
            .arg(facility));
    // Passed on at every start, also when it is nullopt, so an override from an earlier run does
    // not stay in the client.
    client_->set_time_limit_override(g_time_limit_override);
    client_->start(request);
}

void FacilityFeature::poll_facility_check(const landuse::worker::Output& output) {
    const platform::Json results = results_json(output);
    // The output's own done flag decides whether failed entries may already be shown as failed.
    apply_facility_results(results, output.done);
    status_->setText(QStringLiteral("%1/%2 확인 중...").arg(results.size()).arg(facility_total));
    busy_->set_progress(static_cast<qint64>(results.size()), facility_total);
}

void FacilityFeature::facility_check_failed(const QString& status, double elapsed_s,
                                            int exit_code) {
    platform::append_debug_log(QStringLiteral("gui"),
                               QStringLiteral("facility-check worker exited, code=%1, elapsed=%2s")
                                   .arg(exit_code)
                                   .arg(elapsed_s, 0, 'f', 1));
    status_->setText(status);
    finish_run();
}

void FacilityFeature::facility_check_ended(const landuse::worker::Output& output, double elapsed_s,
                                           int exit_code) {
    platform::append_debug_log(QStringLiteral("gui"),
                               QStringLiteral("facility-check worker exited, code=%1, elapsed=%2s")
                                   .arg(exit_code)
                                   .arg(elapsed_s, 0, 'f', 1));
    const platform::Json results = results_json(output);
    // The worker has ended, so every entry is treated as final whatever its done flag says, and
    // failures show their reason.
    apply_facility_results(results, true);
    const FacilityCounts counts = facility_counts(results);
    const QString stopped = output.error.value_or(QString());
    if (!stopped.isEmpty()) {
        // The site does not know the facility: the rows not asked keep what they had.
        restore_unanswered(results);
        status_->setText(QStringLiteral("확인 중단: '%1' 항목이 표에 없습니다").arg(facility_));
        // The controls are released before the message box opens, so they do not look busy while
        // the user reads it.
        finish_run();
        dialogs().warning(context_->parent_window(), QStringLiteral("입력 오류"), stopped);
        return;
    }
    status_->setText(QStringLiteral("확인 완료: %1 (%2건)")
                         .arg(facility_counts_text(counts))
                         .arg(facility_total));
    finish_run();
}

void FacilityFeature::stop_facility_check() {
    if (!client_->running()) return;
    QElapsedTimer took;
    took.start();
    const std::optional<landuse::worker::Output> output = client_->stop();
    // Without an output an empty object stands in: nothing is applied, all counts are zero, and
    // restore_unanswered gives each row still in the table its earlier verdict.
    const platform::Json results =
        output ? results_json(*output) : platform::Json(platform::Json::object());
    // Final, because no further poll will come: an entry that failed so far would otherwise stay
    // on "확인 중...". Addresses without an entry are handled by the restore that follows.
    apply_facility_results(results, true);
    restore_unanswered(results);
    const FacilityCounts counts = facility_counts(results);
    status_->setText(QStringLiteral("중지됨: %1 (%2/%3건 확인)")
                         .arg(facility_counts_text(counts))
                         .arg(counts.answered())
                         .arg(facility_total));
    platform::append_debug_log(
        QStringLiteral("gui"),
        QStringLiteral("facility check stopped by the user after %1 of %2 addresses (%3 ms)")
            .arg(counts.answered())
            .arg(facility_total)
            .arg(took.elapsed()));
    finish_run();
}

void FacilityFeature::facility_check_timed_out(const QString& status) {
    platform::append_debug_log(QStringLiteral("gui"),
                               QStringLiteral("facility check timed out, killing proc"));
    status_->setText(status);
    finish_run();
}

// The common end of a run. It leaves the status text alone, so callers can set their closing text
// before calling it.
void FacilityFeature::finish_run() {
    busy_->finish();
    if (button_) button_->setEnabled(true);
    if (stop_button_) stop_button_->setEnabled(false);
}

void FacilityFeature::apply_facility_results(const platform::Json& results, bool final) {
    ResultsModel* model = context_->results();
    for (const auto& [address, rows] : facility_row_by_addr) {
        const auto entry = results.find(address.toStdString());
        // An address without an entry is skipped, so its rows keep what they show now. That makes
        // it possible to apply each partial output in turn, each one covering the addresses
        // answered so far.
        if (entry == results.end() || !entry->is_object()) continue;
        const upkeep::FacilityVerdict verdict = facility_verdict(*entry, final);
        for (const QPersistentModelIndex& at : rows) {
            // The row number is taken from the index at the time of writing, since the table may
            // have been sorted or shortened after the run began.
            if (at.isValid()) model->set_facility(at.row(), verdict);
        }
    }
}

void FacilityFeature::restore_unanswered(const platform::Json& results) {
    ResultsModel* model = context_->results();
    for (const Before& b : before_) {
        if (!b.at.isValid()) continue;
        const QString address = model->item(b.at.row()).소재지;
        // The presence of an entry decides, not its success: an address that was asked and failed
        // keeps "조회실패", and only one with no entry gets its earlier verdict back.
        if (results.contains(address.toStdString())) continue;
        // The stored verdict is optional, so a row that had none before the run is handed an
        // absent value again rather than an empty text.
        model->set_facility(b.at.row(), b.verdict);
    }
}

void FacilityFeature::open_eum() {
    const std::optional<QString> address =
        context_->selected_value(Col::Address, QStringLiteral("이 물건은 소재지 정보가 없습니다."));
    // selected_value has already told the user why there is no address, so no second message is
    // needed here.
    if (!address) return;
    copy_and_open(*address, landuse::eum_url());
    context_->show_message(QStringLiteral("'%1' 복사됨 — 토지이음에서 검색해보세요").arg(*address));
}

}  // namespace app
