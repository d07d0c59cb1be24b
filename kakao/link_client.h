// The window's side of the Kakao link worker (카카오_연동_워커, kakao_link_job.h): a
// typed client that owns the link job, knows its timings (jobs/job_limits.h: the
// worker waits LINK_TIMEOUT_S for the login itself, the job 190 s), hands the
// authorize address the worker leaves beside its output to the window once, reads the
// reply with the contract's reader and maps every end to one signal with the user's
// text (jobs/job_texts.h). One link at a time.
#pragma once

#include <QObject>
#include <QTimer>

#include "jobs/worker_client.h"

namespace kakao {

class LinkClient : public QObject {
    Q_OBJECT
public:
    explicit LinkClient(jobs::JobTiming timing = jobs::limits::KAKAO_LINK,
                        QObject* parent = nullptr);

    bool running() const { return client_.running(); }
    jobs::WorkerJob* job() const { return client_.job(); }

    // Starts a link unless one runs (then false). A job that cannot start ends with
    // failed.
    bool start();
    // Gives up the running link: the worker and everything it started end, no signal
    // follows. True when the worker had already reported a completed link (its settings
    // are saved then); false otherwise, when the settings file is as it was.
    bool cancel();

signals:
    // The authorize address, once per link, when the worker has left it and it is an
    // address of the authorize page of the Kakao authorization server of
    // 서비스_주소.json (a damaged or foreign file never gives anything else).
    void authorize_url(const QString& url);
    void succeeded();
    // The message for the user and what "자세히" shows (empty: nothing more).
    void failed(const QString& message, const QString& details = QString());

private:
    void poll_authorize_url();

    jobs::WorkerClient client_;
    QTimer url_timer_;
    bool url_given_ = false;
};

}  // namespace kakao
