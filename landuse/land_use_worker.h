// 토지이용계획_워커: the facility-check worker, started by the main window as
// `--worker 토지이용계획_워커 <in.json> <out.json>`. It reads the request of the job
// contract (land_use_job.h) and checks the addresses in list order with
// 토지이용계획::check_facility, an address that appears more than once only the first
// time. One headless browser serves the whole run (started when the first recognised
// address comes up, started again when it has gone away); every address begins at
// the site's home page in a fresh page, so the answers are those of a browser per
// address. A failure of one address — what check_facility reports itself, or what
// the browser throws (its message as it stands) — is recorded under that address as
// {"ok": false, "error": …} and the next address follows. After every address the
// whole output is rewritten atomically with "done": false; after the last one once
// more with "done": true (an empty list: that one write). Ends with Ok; only a
// missing argument, an unreadable input or an unwritable output file ends the
// process with another status of jobs/exit_status.h.
#pragma once

#include <QStringList>

namespace 토지이용계획_워커 {

// argv: the executable's path, then the job arguments (input, output).
int main(const QStringList& argv);

}  // namespace 토지이용계획_워커
