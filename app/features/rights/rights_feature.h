// The rights analysis on the main window: "권리분석" runs 권리분석_워커 for the
// selected row's case (case number, address and court of the row) through
// rights::RightsClient (rights/rights_client.h), with the button disabled meanwhile
// (one rights job at a time) and the table's limit (jobs/job_limits.h: 60 s). While the
// job runs, a BusyWindow (app/busy_indicator.h) shows the wait at the step "법원
// 사이트에서 사건 정보를 불러오는 중..."; its "취소" (or closing it) stops the job
// and its worker, without a box. A success opens a RightsAnalysisDialog with the facts,
// a failure says why in "조회 실패" (the worker's own message), "시간 초과" or the
// abnormal-end message; the wait's window closes at every end. The rights window gets
// the row's usage, area, minimum price and price check's figures as they were when the
// job started, and the site's earliest senior-right date and sale date.
#pragma once

#include <QObject>
#include <QPointer>
#include <optional>

#include "app/feature_context.h"
#include "app/features/rights/distribution_section.h"
#include "jobs/worker_job.h"
#include "rights/case_rights.h"
#include "rights/rights_job.h"

class QPushButton;

namespace rights {
class RightsClient;
}

namespace app {

class BusyWindow;

class RightsController : public QObject {
    Q_OBJECT
public:
    // button: the "권리분석" button, disabled while a job runs.
    RightsController(FeatureContext& context, QPushButton* button, jobs::WorkerJobKind kind,
                     QObject* parent);

    // The command of the "권리분석" button.
    void open_rights_analysis();
    jobs::WorkerJob* job() const;
    // The wait's window while a job runs, else nullptr.
    BusyWindow* fetch_window() const;
    // Gives up the running job: the worker stopped, the button back, no box.
    void cancel_fetch();
    // Tests: the job's worker and time limit.
    void set_job_kind(const jobs::WorkerJobKind& kind);

private:
    // The end of the job with the facts: the rights window.
    void show_rights(const rights::RightsInfo& info);
    void end_job();

    FeatureContext* context_ = nullptr;
    QWidget* window_ = nullptr;
    ResultsModel* results_ = nullptr;
    QPushButton* button_ = nullptr;
    rights::RightsClient* client_ = nullptr;  // a child of the controller
    QPointer<BusyWindow> fetch_window_;
    rights::worker::RightsRequest item_;  // the item of the running or last job
    CaseFigures figures_;                 // what its results row knows
};

class RightsFeature : public Feature {
public:
    // kind: the job's worker and limit (tests shorten the limit).
    RightsFeature();
    explicit RightsFeature(jobs::WorkerJobKind kind);
    void install(FeatureContext& context) override;
    RightsController* controller() const { return controller_; }

private:
    jobs::WorkerJobKind kind_;
    RightsController* controller_ = nullptr;
};

}  // namespace app
