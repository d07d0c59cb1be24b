#include "app/features/rights/rights_feature.h"

#include <QPushButton>
#include <QWidget>

#include "app/dialogs.h"
#include "app/features/rights/rights_dialog.h"
#include "app/results_model.h"
#include "platform/debug_log.h"
#include "rights/rights_job.h"
#include "search/auction_item.h"

namespace app {

using search::Col;

namespace {

jobs::WorkerJobKind rights_kind() {
    jobs::WorkerJobKind k;
    k.worker_name = QString::fromUtf8(rights::worker::WORKER_NAME);
    k.first_poll_ms = 500;
    k.poll_interval_ms = 700;
    k.time_limit_s = 60.0;
    return k;
}

std::optional<QString> trimmed_or_absent(const std::optional<QString>& text) {
    const QString t = text.value_or(QString()).trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace

RightsController::RightsController(FeatureContext& context, QPushButton* button,
                                   jobs::WorkerJobKind kind, QObject* parent)
    : QObject(parent),
      context_(&context),
      window_(context.parent_window()),
      results_(context.results()),
      button_(button),
      kind_(std::move(kind)) {
    setObjectName(QStringLiteral("rights_controller"));
}

void RightsController::open_rights_analysis() {
    if (job_) return;
    const std::optional<int> row = context_->selected_row();
    if (!row || *row < 0 || *row >= results_->row_count()) {
        dialogs().info(window_, QStringLiteral("안내"),
                       QStringLiteral("먼저 표에서 물건을 선택하세요."));
        return;
    }
    const search::AuctionItem& item = results_->item(*row);
    const QString case_no = item.사건번호.value_or(QString()).trimmed();
    if (case_no.isEmpty() || case_no == QLatin1String("-")) {
        dialogs().info(window_, QStringLiteral("안내"),
                       QStringLiteral("이 물건은 사건번호 정보가 없습니다."));
        return;
    }
    case_no_ = case_no;
    addr_ = trimmed_or_absent(item.소재지);
    court_ = trimmed_or_absent(item.법원);

    if (button_) button_->setEnabled(false);
    auto* job = new jobs::WorkerJob(kind_, this);
    job_ = job;
    connect(job, &jobs::WorkerJob::finished, this, [this, job](const platform::Json& out) {
        if (job != job_) return;
        poll_rights_check(out);
    });
    connect(job, &jobs::WorkerJob::failed, this, [this, job](const QString&) {
        if (job != job_) return;
        end_job();
        dialogs().error(window_, QStringLiteral("조회 실패"),
                        QStringLiteral("권리분석 조회 프로세스가 비정상 종료됐습니다."));
    });
    connect(job, &jobs::WorkerJob::timed_out, this, [this, job] {
        if (job != job_) return;
        end_job();
        dialogs().error(
            window_, QStringLiteral("시간 초과"),
            QStringLiteral("권리분석 조회가 너무 오래 걸려 중단했습니다. 다시 시도해주세요."));
    });
    platform::append_debug_log(
        QStringLiteral("gui"),
        QStringLiteral("launching rights-analysis worker, case_no=%1").arg(case_no));
    const rights::worker::RightsRequest request{case_no_, addr_, court_};
    QString error;
    if (!job->start(rights::worker::to_json(rights::worker::Request(request)), &error)) {
        end_job();
        dialogs().error(window_, QStringLiteral("조회 실패"),
                        QStringLiteral("권리분석 조회 프로세스가 비정상 종료됐습니다."));
    }
}

void RightsController::poll_rights_check(const platform::Json& out) {
    end_job();
    const platform::Json result = rights::worker::result_of(out);
    const rights::RightsInfo info =
        result.is_null() ? rights::RightsInfo::failure(
                               QStringLiteral("권리분석 조회 프로세스가 비정상 종료됐습니다."))
                         : rights::worker::rights_info_from_json(result);
    if (!info.ok) {
        dialogs().error(window_, QStringLiteral("조회 실패"),
                        info.error.isEmpty() ? QStringLiteral("알 수 없는 오류") : info.error);
        return;
    }
    auto* dialog = new RightsAnalysisDialog(window_, case_no_, info, addr_, court_);
    dialog->show();
}

void RightsController::end_job() {
    if (job_) job_->deleteLater();
    job_ = nullptr;
    if (button_) button_->setEnabled(true);
}

RightsFeature::RightsFeature() : RightsFeature(rights_kind()) {}

RightsFeature::RightsFeature(jobs::WorkerJobKind kind) : kind_(std::move(kind)) {}

void RightsFeature::install(FeatureContext& context) {
    QPushButton* button = context.add_button(Place::SelectedItemActions, QStringLiteral("권리분석"),
                                             QStringLiteral("rights_button"), "Detail.TButton");
    controller_ = new RightsController(context, button, kind_, context.parent_window());
    RightsController* c = controller_;
    QObject::connect(button, &QPushButton::clicked, c, [c] { c->open_rights_analysis(); });
}

}  // namespace app
