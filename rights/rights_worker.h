// 권리분석_워커: the rights worker, started by the main window as
// `--worker 권리분석_워커 <in.json> <out.json>`. It reads the request of the job
// contract (rights_job.h), runs fetch_case_document_url for 모드 "문서URL" and
// fetch_case_rights_info otherwise, and writes {"done": true, "result": …} once. A
// failure that escapes a retrieval becomes {"ok": false, "error": its message}; the
// process then still ends with exit status Ok. Only a missing argument, an unreadable
// input or an unwritable output ends it with another status of jobs/exit_status.h.
#pragma once

#include <QStringList>

namespace rights::worker {

int main(const QStringList& argv);

}  // namespace rights::worker
