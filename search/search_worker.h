// 경매검색_워커: the search worker, started by the main window as
// `--worker 경매검색_워커 <in.json> <out.json> [<progress.txt>]`. It reads the
// request of the job contract (search_job.h): the case-number search when the input
// has a non-empty 사건번호, else the condition search; writes each progress text of
// the condition search over the progress file, and leaves the reply,
// {"ok":true,"results":[…],"total":N} or {"ok":false,"error":"…"}, in the output file
// (one line, UTF-8). An input with a member of the wrong type ends at once with
// {"ok":false,"error":"…"} naming the member, before any browser starts. After every
// search of a branch (and when its limit grew), the condition search writes the results
// so far over the output file (atomically) as an incomplete reply ("complete": false,
// "unsearched", "missed", "time_limit_s"); with "time_limit_s" in the input it starts
// no district or branch whose budget would end within TIME_MARGIN_S of that limit, and
// names what it left in its reply. Every failure of the search itself
// ends with exit status Ok, so that the window shows the search's own message; only a
// missing argument, a missing or unreadable input file or an unwritable output file
// ends the process with another status of jobs/exit_status.h and without output.
#pragma once

#include <QStringList>

namespace search::worker {

// argv: the executable's path, then the job arguments (input, output, progress).
int main(const QStringList& argv);

}  // namespace search::worker
