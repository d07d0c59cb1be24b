// The window's side of the rights worker (권리분석_워커, rights_job.h): a typed client
// per request that owns its job, knows its timings (jobs/job_limits.h), writes the
// request, reads the reply with the contract's reader and maps every end to one
// signal with the user's text (jobs/job_texts.h). One job at a time per client.
#pragma once

#include <QObject>

#include "jobs/worker_client.h"
#include "rights/case_rights.h"
#include "rights/rights_job.h"

namespace rights {

// The rights facts of an item.
class RightsClient : public QObject {
    Q_OBJECT
public:
    explicit RightsClient(QObject* parent = nullptr);

    // The job's kind (tests shorten its limit or point it elsewhere).
    jobs::WorkerJobKind& job_kind() { return client_.kind(); }
    bool running() const { return client_.running(); }
    jobs::WorkerJob* job() const { return client_.job(); }

    // Starts a job unless one runs (then false). A job that cannot start ends with
    // failed.
    bool start(const worker::RightsRequest& request);
    // Gives up the running job (its worker and everything it started end); no signal
    // follows.
    void cancel() { client_.cancel(); }

signals:
    void succeeded(const rights::RightsInfo& info);
    // The sentence for the user and what "자세히" shows (empty: nothing more).
    void failed(const QString& message, const QString& details = QString());
    void timed_out(const QString& message);

private:
    jobs::WorkerClient client_;
};

// The viewer address of an item's document.
class DocumentClient : public QObject {
    Q_OBJECT
public:
    explicit DocumentClient(QObject* parent = nullptr);

    jobs::WorkerJobKind& job_kind() { return client_.kind(); }
    bool running() const { return client_.running(); }
    jobs::WorkerJob* job() const { return client_.job(); }

    bool start(const worker::DocumentRequest& request);

signals:
    void succeeded(const rights::DocumentUrl& document);
    // The sentence for the user and what "자세히" shows (empty: nothing more).
    void failed(const QString& message, const QString& details = QString());
    void timed_out(const QString& message);

private:
    jobs::WorkerClient client_;
};

}  // namespace rights
