// The Kakao link on the main window: "설정" → "카카오톡 알림 연동" runs
// run_kakao_setup. Without a REST API key it says so ("설정 필요"); when already
// linked it asks before linking again; otherwise it announces the browser, starts
// 카카오_연동_워커 through kakao::LinkClient (kakao/link_client.h) and follows it
// with the table's timings (jobs/job_limits.h: first poll after 500 ms, then every
// 500 ms, at most 190 s; the worker's own wait is 170 s).
// The authorize address the worker leaves beside its output is opened once in the
// user's default browser through the Dialogs seam. From the start to the end a window
// "카카오톡 알림 연동" (app/busy_indicator.h) shows the wait with the time left of the
// worker's own wait (kakao_wait_text, once a second) and "취소"; giving up there (or
// closing that window) stops the worker and everything it started, and says so in
// "취소" — the settings file stays as it was, unless the worker had already finished
// the link, which "완료" then says. The end is one box: "완료" on success, "실패" with
// the worker's message, the time-out or "연동 중 오류가 발생했습니다." when the
// worker left no output. A second press while a link runs does nothing.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "app/feature_context.h"
#include "jobs/job_limits.h"
#include "jobs/worker_job.h"

class QWidget;

namespace kakao {
class LinkClient;
}

namespace app {

class BusyWindow;

// The link job's timings (tests shorten them).
using KakaoSetupTiming = jobs::JobTiming;

class KakaoSetup : public QObject {
    Q_OBJECT
public:
    explicit KakaoSetup(QWidget* window, KakaoSetupTiming timing = jobs::limits::KAKAO_LINK);
    ~KakaoSetup() override;

    void run_kakao_setup();
    // The running link job, or nullptr.
    jobs::WorkerJob* job() const;
    // The wait's window while a link runs, else nullptr.
    BusyWindow* wait_window() const;
    // Gives up the running link (the command of the wait's "취소").
    void cancel_link();

signals:
    void ended();  // after the last box of a started link

private:
    void show_time_left();
    void close_wait_window();

    QPointer<QWidget> window_;
    kakao::LinkClient* client_ = nullptr;  // a child of the setup
    double wait_s_ = 0;                    // the worker's own wait for the login
    QPointer<BusyWindow> wait_window_;
    QTimer countdown_;
    QElapsedTimer since_start_;
};

class KakaoFeature : public Feature {
public:
    explicit KakaoFeature(KakaoSetupTiming timing = jobs::limits::KAKAO_LINK);
    void install(FeatureContext& context) override;
    KakaoSetup* setup() const { return setup_; }

private:
    KakaoSetupTiming timing_;
    KakaoSetup* setup_ = nullptr;  // owned by the window
};

}  // namespace app
