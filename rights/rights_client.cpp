#include "rights/rights_client.h"

#include <type_traits>

#include "jobs/failure_texts.h"

namespace rights {
namespace {

using jobs::JobEnd;
using jobs::JobEndKind;

// The walk's unexpected failure ("조회 중 오류가 발생했습니다: …", "[상세]" and its trace,
// case_rights_p.h: _general_failure) without a kind: its English part only behind
// "자세히".
constexpr const char* TRACE_MARK = "\n\n[상세]\n";
constexpr const char* WALK_FAILED =
    "법원경매정보 사이트에서 권리분석 정보를 읽는 중 오류가 발생했습니다. 잠시 후 다시 "
    "시도해주세요.";

// A failed result as the user reads it: the sentence of its kind, or of the walk's
// failure, with the worker's text behind "자세히"; else the worker's own message.
jobs::FailureText failure_text_of(platform::FailureKind kind, const QString& error) {
    const QString message = jobs::failure_or_unknown(error);
    if (kind != platform::FailureKind::Other)
        return jobs::failure_text(kind, QString::fromUtf8(jobs::COURT_SITE), message);
    if (message.contains(QString::fromUtf8(TRACE_MARK)))
        return {QString::fromUtf8(WALK_FAILED), message};
    return {message, {}};
}

// Maps the end of a rights job: the result read by `read` (a RightsInfo or a
// DocumentUrl) on success, the texts' failure otherwise. An output without a result
// member is an abnormal end.
template <class Client, class Read>
void connect_ends(Client* client, jobs::WorkerClient& jobs_client, const jobs::JobTexts& texts,
                  Read read) {
    using Value = std::invoke_result_t<Read, const platform::Json&>;
    QObject::connect(&jobs_client, &jobs::WorkerClient::ended, client,
                     [client, &texts, read](const JobEnd& end) {
                         const auto outcome = jobs::outcome_of<Value>(
                             end, texts, [&](const platform::Json& output) -> jobs::Decoded<Value> {
                                 const platform::Json result = worker::result_of(output);
                                 if (result.is_null()) {
                                     JobEnd abnormal = end;
                                     abnormal.kind = JobEndKind::Failed;
                                     return jobs::FailureText{jobs::end_text(texts, abnormal), {}};
                                 }
                                 Value value = read(result);
                                 if (!value.ok)
                                     return failure_text_of(value.failure_kind, value.error);
                                 return value;
                             });
                         if (outcome.reply)
                             emit client->succeeded(*outcome.reply);
                         else if (outcome.timed_out)
                             emit client->timed_out(outcome.failure->text);
                         else if (outcome.failure)
                             emit client->failed(outcome.failure->text, outcome.failure->details);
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
