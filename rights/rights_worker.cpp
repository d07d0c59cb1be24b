/*
 * Runs one rights job in the worker process: it reads the job's files, performs the retrieval that
 * the type of the request selects, and writes one reply. Both retrievals and both exception
 * handlers end in the same JSON result, so the single write at the end serves them all.
 */
#include "rights/rights_worker.h"

#include <exception>

#include "jobs/dispatch.h"
#include "jobs/exit_status.h"
#include "platform/debug_log.h"
#include "platform/json_file.h"
#include "rights/case_rights.h"
#include "rights/rights_job.h"

namespace rights::worker {

int main(const QStringList& argv) {
    const auto files = jobs::read_worker_files(argv, "worker");
    if (const auto* status = std::get_if<jobs::ExitStatus>(&files)) return jobs::exit_code(*status);
    // A reference into files, which therefore has to stay alive until the reply is written.
    const QString& out_path = std::get<jobs::WorkerFiles>(files).out_path;
    const Request request = request_from_json(std::get<jobs::WorkerFiles>(files).input);
    Json result;
    try {
        if (const auto* d = std::get_if<DocumentRequest>(&request)) {
            platform::append_process_log(
                "worker",
                QStringLiteral("rights worker: document %1 of %2").arg(d->문서종류, d->사건번호));
            result = to_json(
                rights::fetch_case_document_url(d->사건번호, d->소재지, d->법원, d->문서종류));
        } else {
            const auto& r = std::get<RightsRequest>(request);
            platform::append_process_log(
                "worker", QStringLiteral("rights worker: rights of %1").arg(r.사건번호));
            result = to_json(rights::fetch_case_rights_info(r.사건번호, r.소재지, r.법원));
        }
    } catch (const std::exception& e) {
        platform::append_process_log(
            "worker", QStringLiteral("rights worker: failed: %1").arg(QString::fromUtf8(e.what())));
        // RightsInfo also stands in for a failed document job: both to_json overloads write
        // failures through failure_json, so document_url_from_json can read this one too.
        result = to_json(rights::RightsInfo::failure(QString::fromUtf8(e.what())));
    } catch (...) {
        result = to_json(rights::RightsInfo::failure(QStringLiteral("알 수 없는 오류")));
    }
    return jobs::exit_code(jobs::write_worker_reply(out_path, output(result), "worker",
                                                    QStringLiteral("rights worker finished")));
}

}  // namespace rights::worker
