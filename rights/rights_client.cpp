#include "rights/rights_client.h"

namespace rights {
namespace {

using jobs::JobEnd;
using jobs::JobEndKind;

// Maps the end of a rights job: the result read by `read` (a RightsInfo or a
// DocumentUrl) on success, the texts' failure otherwise. An output without a result
// member is an abnormal end.
template <class Client, class Read>
void connect_ends(Client* client, jobs::WorkerClient& jobs_client, const jobs::JobTexts& texts,
                  Read read) {
    QObject::connect(&jobs_client, &jobs::WorkerClient::ended, client,
                     [client, &texts, read](const JobEnd& end) {
                         switch (end.kind) {
                             case JobEndKind::Finished: {
                                 const platform::Json result = worker::result_of(end.output);
                                 if (result.is_null()) {
                                     JobEnd abnormal = end;
                                     abnormal.kind = JobEndKind::Failed;
                                     emit client->failed(jobs::end_text(texts, abnormal));
                                     return;
                                 }
                                 const auto value = read(result);
                                 if (!value.ok)
                                     emit client->failed(jobs::failure_or_unknown(value.error));
                                 else
                                     emit client->succeeded(value);
                                 return;
                             }
                             case JobEndKind::TimedOut:
                                 emit client->timed_out(jobs::end_text(texts, end));
                                 return;
                             case JobEndKind::Cancelled:
                                 return;
                             case JobEndKind::FailedToStart:
                             case JobEndKind::Failed:
                             case JobEndKind::OutputUnreadable:
                                 emit client->failed(jobs::end_text(texts, end));
                                 return;
                         }
                     });
}

}  // namespace

RightsClient::RightsClient(QObject* parent)
    : QObject(parent), client_(jobs::job_kind(worker::WORKER_NAME, jobs::limits::RIGHTS), this) {
    connect_ends(this, client_, jobs::texts::RIGHTS, &worker::rights_info_from_json);
}

bool RightsClient::start(const worker::RightsRequest& request) {
    if (client_.running()) return false;
    client_.start(worker::to_json(worker::Request(request)));
    return true;
}

DocumentClient::DocumentClient(QObject* parent)
    : QObject(parent),
      client_(jobs::job_kind(worker::WORKER_NAME, jobs::limits::RIGHTS_DOCUMENT), this) {
    connect_ends(this, client_, jobs::texts::RIGHTS_DOCUMENT, &worker::document_url_from_json);
}

bool DocumentClient::start(const worker::DocumentRequest& request) {
    if (client_.running()) return false;
    client_.start(worker::to_json(worker::Request(request)));
    return true;
}

}  // namespace rights
