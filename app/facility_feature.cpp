/*
 * Checks for each address in the results table whether a facility is possible there, using a
 * worker process, and shows the answers in the facility column. A run groups the rows by address,
 * remembers their old cells and starts the job; partial output then fills cells as it arrives. A
 * run ends by finishing, failing, timing out or being stopped, and each of these ends sets the
 * status label and resets the buttons. Rows are held as persistent indexes, since the table can
 * change while the worker runs.
 */
#include "app/facility_feature.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "app/condition_panel.h"
#include "app/dialogs.h"
#include "app/facility_feature_p.h"
#include "app/main_window.h"
#include "app/results_model.h"
#include "app/results_view.h"
#include "app/shortcut_row.h"
#include "jobs/worker_job.h"
#include "landuse/land_use.h"
#include "landuse/land_use_job.h"
#include "platform/debug_log.h"

namespace app {

namespace {

std::optional<double> g_time_limit_override;

const QString CHECKING = QStringLiteral("확인 중...");
const QString FAILED = QStringLiteral("조회실패");

// A missing member and one that is not a string both give an empty string, so callers need only
// one test.
QString text_member(const platform::Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

// The pointer refers into output and is valid only as long as output lives. Null means that there
// is no usable results object.
const platform::Json* results_of(const platform::Json& output) {
    if (!output.is_object()) return nullptr;
    const auto it = output.find("results");
    return it != output.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

// One minute per address, at least one minute, plus 30 seconds: 1 address gives 90 s, 5 addresses
// give 330 s.
double facility_time_limit_s(int addresses) {
    return std::max(60.0, 60.0 * addresses) + 30.0;
}

// Read when a run starts, so a change does not affect a job already running; nullopt brings the
// computed limit back.
void _set_facility_time_limit_override(std::optional<double> seconds) {
    g_time_limit_override = seconds;
}

// Turns one worker entry into cell text and tooltip. While the run goes on (final is false), a
// failed entry still shows as being checked; only the final pass shows the failure, with its
// reason in the tooltip.
FacilityCell facility_cell(const platform::Json& entry, bool final) {
    if (!entry.is_object()) return {CHECKING, {}};
    // The default is a Json value, so an "ok" of another type compares unequal to true instead of
    // throwing a conversion error.
    if (entry.value("ok", platform::Json(false)) == true) {
        QString answer = text_member(entry, "가능여부");
        if (answer.isEmpty()) answer = QStringLiteral("-");
        const QString lot = text_member(entry, "지번주소");
        if (lot.isEmpty()) return {answer, {}};
        return {answer, QStringLiteral("%1 (지번 주소 %2로 조회)").arg(answer, lot)};
    }
    if (!final) return {CHECKING, {}};
    QString why = text_member(entry, "error");
    if (why.isEmpty()) why = QStringLiteral("알 수 없는 오류");
    return {FAILED, QStringLiteral("%1: %2").arg(FAILED, why)};
}

// Counts addresses, not table rows: an address shared by three rows counts once. Entries without a
// true "ok" are failures, and an answer other than the two known words, or none, counts as no
// information.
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

// The no-information part appears only when it is above zero: 3, 1, 0 and 2 failed give "가능 3 · 불가
// 1 · 실패 2".
QString facility_counts_text(const FacilityCounts& c) {
    QString text = QStringLiteral("가능 %1 · 불가 %2").arg(c.possible).arg(c.impossible);
    if (c.no_information > 0) text += QStringLiteral(" · 정보없음 %1").arg(c.no_information);
    return text + QStringLiteral(" · 실패 %1").arg(c.failed);
}

FacilityFeature::FacilityFeature() = default;
FacilityFeature::~FacilityFeature() = default;

// Must run before the other methods, which rely on the context and the label stored here. The two
// buttons are looked up by object name and may be null, hence the checks wherever they are used.
void FacilityFeature::attach(MainWindowContext& context) {
    context_ = context;
    entry_ = context.conditions->facility_entry();
    status_ = context.conditions->facility_status_label();
    button_ = context.conditions->findChild<QPushButton*>(QStringLiteral("facility_button"));
    stop_button_ =
        context.conditions->findChild<QPushButton*>(QStringLiteral("facility_stop_button"));
    connect(context.conditions, &ConditionPanel::facility_check_requested, this,
            &FacilityFeature::run_facility_check);
    connect(context.conditions, &ConditionPanel::facility_stop_requested, this,
            &FacilityFeature::stop_facility_check);
    connect(context.shortcuts, &ShortcutRow::site_requested, this, [this](OutsideSite site) {
        if (site == OutsideSite::Eum) open_eum();
    });
}

void FacilityFeature::run_facility_check() {
    // A second request during a run is ignored, because the code below replaces the job and the
    // row bookkeeping.
    if (job_ && job_->running()) return;
    ResultsModel* results = context_.results;
    if (results->row_count() == 0) {
        dialogs().info(context_.window, QStringLiteral("안내"),
                       QStringLiteral("먼저 검색을 실행해서 결과를 확인하세요."));
        return;
    }
    const QString facility = entry_->text().trimmed();
    if (facility.isEmpty()) {
        dialogs().info(context_.window, QStringLiteral("안내"),
                       QStringLiteral("확인할 시설물을 입력하세요. (예: 주차장)"));
        return;
    }

    _facility_row_by_addr.clear();
    addresses_.clear();
    before_.clear();
    facility_ = facility;
    for (int row = 0; row < results->row_count(); ++row) {
        const QString address = results->cell(row, Col::Address);
        if (address.isEmpty() || address == QStringLiteral("-")) continue;
        auto& rows = _facility_row_by_addr[address];
        // Each address is sent once, in the order of first appearance: rows A, B, A give the list
        // A, B and a total of 2, while A keeps two row indexes.
        if (rows.empty()) addresses_ << address;
        // A persistent index follows its row when the model reports moves, and turns invalid when
        // the row is removed.
        const QPersistentModelIndex at = results->index(row, search::column_index(Col::Facility));
        rows.emplace_back(at);
        // The old text and tooltip must be saved before the next statement overwrites the cell; a
        // stopped run puts them back.
        before_.push_back(
            {at, results->cell(row, Col::Facility), results->cell_tip(row, Col::Facility)});
        results->set_cell(row, Col::Facility, CHECKING);
    }
    _facility_total = static_cast<int>(addresses_.size());
    if (button_) button_->setEnabled(false);
    if (stop_button_) stop_button_->setEnabled(true);
    status_->setText(QStringLiteral("0/%1 확인 중...").arg(_facility_total));

    jobs::WorkerJobKind kind;
    kind.worker_name = QString::fromUtf8(landuse::worker::WORKER_NAME);
    kind.first_poll_ms = 500;
    kind.poll_interval_ms = 700;
    kind.time_limit_s = g_time_limit_override.value_or(facility_time_limit_s(_facility_total));
    kind.reads_partial = true;
    // Replacing the pointer destroys the job of the previous run. The signals are connected before
    // start(), so none is missed.
    job_ = std::make_unique<jobs::WorkerJob>(kind);
    connect(job_.get(), &jobs::WorkerJob::partial_output, this,
            &FacilityFeature::_poll_facility_check);
    connect(job_.get(), &jobs::WorkerJob::finished, this,
            [this](const platform::Json& output) { _facility_check_ended(true, output); });
    connect(job_.get(), &jobs::WorkerJob::failed, this,
            [this](const QString&) { _facility_check_ended(false, {}); });
    connect(job_.get(), &jobs::WorkerJob::timed_out, this,
            &FacilityFeature::_facility_check_timed_out);

    landuse::worker::Request request;
    request.주소_목록 = addresses_;
    request.시설 = facility;
    platform::append_debug_log(
        QStringLiteral("gui"),
        QStringLiteral("launching facility-check worker, %1 addresses, facility=%2")
            .arg(_facility_total)
            .arg(facility));
    started_.start();
    QString error;
    // When the worker cannot start, the buttons are reset right here.
    if (!job_->start(landuse::worker::to_json(request), &error)) {
        platform::append_debug_log(
            QStringLiteral("gui"),
            QStringLiteral("cannot start facility-check worker: %1").arg(error));
        status_->setText(QStringLiteral("확인 실패"));
        _finish_run();
    }
}

// Partial output without a results object is skipped and the label keeps its last count. The count
// is the number of entries so far, failed ones included.
void FacilityFeature::_poll_facility_check(const platform::Json& output) {
    const platform::Json* results = results_of(output);
    if (!results) return;
    _apply_facility_results(*results, output.value("done", platform::Json(false)) == true);
    status_->setText(QStringLiteral("%1/%2 확인 중...").arg(results->size()).arg(_facility_total));
}

// Common end for a finished and a failed job. A finished job whose output holds no results object
// is treated as a failure too.
void FacilityFeature::_facility_check_ended(bool ok, const platform::Json& output) {
    platform::append_debug_log(
        QStringLiteral("gui"),
        QStringLiteral("facility-check worker exited, code=%1, elapsed=%2s")
            .arg(job_->exit_code())
            .arg(static_cast<double>(started_.elapsed()) / 1000.0, 0, 'f', 1));
    const platform::Json* results = ok ? results_of(output) : nullptr;
    if (!results) {
        status_->setText(QStringLiteral("확인 실패"));
        _finish_run();
        return;
    }
    // The final pass turns failed entries that were still shown as being checked into visible
    // failures.
    _apply_facility_results(*results, true);
    const FacilityCounts counts = facility_counts(*results);
    const QString stopped = text_member(output, "error");
    if (!stopped.isEmpty()) {
        // The site does not know the facility: the rows not asked keep what they had.
        _restore_unanswered(*results);
        status_->setText(QStringLiteral("확인 중단: '%1' 항목이 표에 없습니다").arg(facility_));
        _finish_run();
        // The box blocks until it is closed, so cells, label and buttons are settled before it
        // opens.
        dialogs().warning(context_.window, QStringLiteral("입력 오류"), stopped);
        return;
    }
    status_->setText(QStringLiteral("확인 완료: %1 (%2건)")
                         .arg(facility_counts_text(counts))
                         .arg(_facility_total));
    context_.results_view->_autofit_tree_columns();
    _finish_run();
}

// Keeps the answers found so far and gives the other rows their earlier cells back. The label
// shows how far the run came.
void FacilityFeature::stop_facility_check() {
    if (!job_ || !job_->running()) return;
    QElapsedTimer took;
    took.start();
    // What the worker wrote last (it rewrites out.json whole after every address) is
    // read before its folder goes with the job.
    const platform::Json output =
        platform::read_json_file(QDir(job_->directory()).filePath(QStringLiteral("out.json")));
    job_->cancel();
    const platform::Json* found = results_of(output);
    // Without usable output an empty object stands in: no cell is filled, every remaining row is
    // restored and the counts are zero.
    const platform::Json results = found ? *found : platform::Json::object();
    _apply_facility_results(results, true);
    _restore_unanswered(results);
    const FacilityCounts counts = facility_counts(results);
    status_->setText(QStringLiteral("중지됨: %1 (%2/%3건 확인)")
                         .arg(facility_counts_text(counts))
                         .arg(counts.answered())
                         .arg(_facility_total));
    platform::append_debug_log(
        QStringLiteral("gui"),
        QStringLiteral("facility check stopped by the user after %1 of %2 addresses (%3 ms)")
            .arg(counts.answered())
            .arg(_facility_total)
            .arg(took.elapsed()));
    _finish_run();
}

void FacilityFeature::_facility_check_timed_out() {
    platform::append_debug_log(QStringLiteral("gui"),
                               QStringLiteral("facility check timed out, killing proc"));
    status_->setText(QStringLiteral("시간 초과"));
    _finish_run();
}

// Only the buttons are reset; the callers set the status text.
void FacilityFeature::_finish_run() {
    if (button_) button_->setEnabled(true);
    if (stop_button_) stop_button_->setEnabled(false);
}

// Writes an answer to each row sharing its address. Addresses without an entry are left alone, so
// this can be called repeatedly with growing partial results.
void FacilityFeature::_apply_facility_results(const platform::Json& results, bool final) {
    ResultsModel* model = context_.results;
    for (const auto& [address, rows] : _facility_row_by_addr) {
        const auto entry = results.find(address.toStdString());
        if (entry == results.end() || !entry->is_object()) continue;
        const FacilityCell cell = facility_cell(*entry, final);
        for (const QPersistentModelIndex& at : rows) {
            // Rows removed since the start are skipped.
            if (at.isValid()) model->set_cell(at.row(), Col::Facility, cell.text, cell.tip);
        }
    }
}

// Goes by whether the address has an entry at all, so a failed address keeps its failure text and
// is not restored. Values were saved per row, so rows with the same address each get their own
// back.
void FacilityFeature::_restore_unanswered(const platform::Json& results) {
    ResultsModel* model = context_.results;
    for (const Before& b : before_) {
        if (!b.at.isValid()) continue;
        const QString address = model->cell(b.at.row(), Col::Address);
        if (results.contains(address.toStdString())) continue;
        model->set_cell(b.at.row(), Col::Facility, b.text, b.tip);
    }
}

void FacilityFeature::open_eum() {
    const std::optional<QString> address = context_.results_view->_selected_value(
        Col::Address, QStringLiteral("이 물건은 소재지 정보가 없습니다."));
    // Without an address nothing is copied or opened, and the status label stays as it is.
    if (!address) return;
    _copy_and_open(*address, landuse::eum_url());
    context_.conditions->set_status(
        QStringLiteral("'%1' 복사됨 — 토지이음에서 검색해보세요").arg(*address));
}

}  // namespace app
