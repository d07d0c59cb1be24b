/*
 * Runs one rights lookup at a time for the highest selected row and shows its result in a dialog.
 * RightsFeature::attach() creates the controller and ties it to the item row's rights_requested
 * signal. open_rights_analysis() checks the selection, stores the item in item_ and starts the
 * client, whose success, failure and time-out handlers each pass through end_job() to give the
 * button back. item_ must stay unchanged until then, because show_rights() pairs it with the
 * arriving result even if the selection has moved on.
 */
#include "app/rights_feature.h"

#include <QPushButton>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/results_model.h"
#include "app/results_view.h"
#include "app/rights_dialog.h"
#include "app/selected_item_row.h"
#include "platform/debug_log.h"
#include "rights/rights_client.h"
#include "rights/rights_job.h"
#include "search/auction_item.h"

namespace app {

using search::Col;

namespace {

std::optional<QString> cell_or_absent(const ResultsModel& m, int row, Col c) {
    const QString t = m.cell(row, c).trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace

RightsController::RightsController(MainWindowContext& context, jobs::WorkerJobKind kind,
                                   QObject* parent)
    : QObject(parent),
      window_(context.window),
      results_(context.results),
      view_(context.results_view),
      button_(context.selected_item->findChild<QPushButton*>(QStringLiteral("rights_button"))),
      client_(new rights::RightsClient(this)) {
    setObjectName(QStringLiteral("rights_controller"));
    client_->job_kind() = std::move(kind);
    connect(client_, &rights::RightsClient::succeeded, this, &RightsController::show_rights);
    connect(client_, &rights::RightsClient::failed, this, [this](const QString& message) {
        // The button is given back before the box opens, so its state does not depend on how long
        // the box stays up.
        end_job();
        dialogs().error(window_, QStringLiteral("조회 실패"), message);
    });
    connect(client_, &rights::RightsClient::timed_out, this, [this](const QString& message) {
        end_job();
        dialogs().error(window_, QStringLiteral("시간 초과"), message);
    });
}

jobs::WorkerJob* RightsController::job() const {
    return client_->job();
}

void RightsController::set_job_kind(const jobs::WorkerJobKind& kind) {
    client_->job_kind() = kind;
}

void RightsController::open_rights_analysis() {
    // A second start would overwrite item_ while the first lookup is still out, and its result
    // would appear under the wrong case.
    if (client_->running()) return;
    const std::optional<int> row = view_->first_selected_row();
    if (!row || *row < 0 || *row >= results_->row_count()) {
        dialogs().info(window_, QStringLiteral("안내"),
                       QStringLiteral("먼저 표에서 물건을 선택하세요."));
        return;
    }
    const QString case_no = results_->cell(*row, Col::CaseNo).trimmed();
    if (case_no.isEmpty() || case_no == QLatin1String("-")) {
        dialogs().info(window_, QStringLiteral("안내"),
                       QStringLiteral("이 물건은 사건번호 정보가 없습니다."));
        return;
    }
    item_ = {case_no, cell_or_absent(*results_, *row, Col::Address),
             cell_or_absent(*results_, *row, Col::Court)};

    // Disabled before start(), so that an end reported from inside start() would still leave the
    // button enabled.
    if (button_) button_->setEnabled(false);
    platform::append_debug_log(
        QStringLiteral("gui"),
        QStringLiteral("launching rights-analysis worker, case_no=%1").arg(case_no));
    client_->start(item_);
}

void RightsController::show_rights(const rights::RightsInfo& info) {
    end_job();
    // No pointer to the dialog is kept: show() returns at once, and a later result opens a dialog
    // of its own.
    auto* dialog = new RightsAnalysisDialog(window_, item_, info);
    dialog->show();
}

void RightsController::end_job() {
    if (button_) button_->setEnabled(true);
}

RightsFeature::RightsFeature()
    : RightsFeature(jobs::job_kind(rights::worker::WORKER_NAME, jobs::limits::RIGHTS)) {}

RightsFeature::RightsFeature(jobs::WorkerJobKind kind) : kind_(std::move(kind)) {}

void RightsFeature::attach(MainWindowContext& context) {
    // The window is the controller's parent and deletes it; the feature only points to it.
    controller_ = new RightsController(context, kind_, context.window);
    RightsController* c = controller_;
    QObject::connect(context.selected_item, &SelectedItemRow::rights_requested, c,
                     [c] { c->open_rights_analysis(); });
}

}  // namespace app
