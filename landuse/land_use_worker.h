// 토지이용계획_워커: the facility-check worker, started by the main window as
// `--worker 토지이용계획_워커 <in.json> <out.json>`. It reads the request of the job
// contract (land_use_job.h) and checks the addresses in list order with
// landuse::check_facility, an address that appears more than once only the first
// time; a road-name address is turned into its lot address first (resolve_address),
// without a browser. One headless browser serves the whole run (started when the
// first resolved address comes up, started again when it has gone away); every
// address begins at the site's home page in a fresh page, so the answers are those of
// a browser per address. A failure of one address — what check_facility reports
// itself, or what the browser throws (its message as it stands) — is recorded under
// that address as {"ok": false, "error": …} and the next address follows. The first
// address whose permission table was read also checks the facility's name: a table
// without a row of that name stops the run there, with "error" naming the facility
// (every further address would only fail the same way). After every address the
// whole output is rewritten atomically with "done": false; after the last one (or
// the stop) once more with "done": true (an empty list: that one write). Ends with Ok; only a
// missing argument, an unreadable input or an unwritable output file ends the
// process with another status of jobs/exit_status.h.
#pragma once

#include <QStringList>

namespace landuse::worker {

// argv: the executable's path, then the job arguments (input, output).
int main(const QStringList& argv);

}  // namespace landuse::worker
