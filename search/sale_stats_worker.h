// 매각통계_워커: the statistics worker, started by the window's expected-price check as
// `--worker 매각통계_워커 <in.json> <out.json> [<progress.txt>]`. It reads the items of
// the job contract (sale_stats_job.h), takes each statistics answer from the day cache
// (sale_stats_p.h) or, on a miss, from the court site through one browser session (the
// entry page for the session cookie, the detail search form for the court and province
// codes, then the statistics requests sent from the page), and estimates every item
// (sale_stats.h). After each item it rewrites out.json whole and "{k}/{n}" over the
// progress file. An answer that cannot be had (the site down, an answer that is not its
// statistics) fails the items that need it with its reason, never a figure. Only a
// missing argument, an unreadable input or an unwritable output ends the process with
// another status than Ok (jobs/exit_status.h).
#pragma once

#include <QStringList>

namespace search::stats::worker {

int main(const QStringList& argv);

}  // namespace search::stats::worker
