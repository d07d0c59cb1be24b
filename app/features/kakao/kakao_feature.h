// The Kakao link on the main window: "설정" → "카카오톡 알림 연동" runs
// run_kakao_setup. Without a REST API key it says so ("설정 필요"); when already
// linked it asks before linking again; otherwise it announces the browser, starts
// 카카오_연동_워커 as a worker job (kakao/kakao_link_job.h) and follows it: first poll
// after 500 ms, then every 500 ms, at most 190 s (the worker's own wait is 170 s).
// The authorize address the worker leaves beside its output is opened once in the
// user's default browser through the Dialogs seam. The end is one box: "완료" on
// success, "실패" with the worker's message, the time-out or "연동 중 오류가
// 발생했습니다." when the worker left no output. A second press while a link runs
// does nothing.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "app/feature_context.h"
#include "jobs/worker_job.h"

class QWidget;

namespace app {

struct KakaoSetupTiming {
    int first_poll_ms = 500;
    int poll_interval_ms = 500;
    double time_limit_s = 190.0;
};

class KakaoSetup : public QObject {
    Q_OBJECT
public:
    explicit KakaoSetup(QWidget* window, KakaoSetupTiming timing = {});
    ~KakaoSetup() override;

    void run_kakao_setup();
    // The running link job, or nullptr.
    jobs::WorkerJob* job() const { return job_.get(); }

signals:
    void ended();  // after the last box of a started link

private:
    // The window's poll beside the job's own (which sees the end and the time limit):
    // opens the authorize address once the worker has left it.
    void poll_kakao_setup();
    void finish();

    QPointer<QWidget> window_;
    KakaoSetupTiming timing_;
    std::unique_ptr<jobs::WorkerJob> job_;
    QTimer url_timer_;
    bool url_opened_ = false;
};

class KakaoFeature : public Feature {
public:
    explicit KakaoFeature(KakaoSetupTiming timing = {});
    void install(FeatureContext& context) override;
    KakaoSetup* setup() const { return setup_; }

private:
    KakaoSetupTiming timing_;
    KakaoSetup* setup_ = nullptr;  // owned by the window
};

}  // namespace app
