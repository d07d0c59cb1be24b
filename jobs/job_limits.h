// The timings of every worker job of the program, in one table.
//
// A job is polled first after `first_poll_ms`, then every `poll_interval_ms`, and is
// killed after `time_limit_s` wall-clock seconds (jobs/worker_job.h). Where two uses of
// one worker differ on purpose, each has its entry: the window follows the search's
// progress and results so far every 200 ms, the morning run, which shows nothing while
// it waits, polls at the pace of the other jobs; the window's search starts from a limit
// that grows with the work the worker finds, the morning run's has a fixed limit with a
// last-resort margin over it.
#pragma once

#include <algorithm>

namespace jobs {

struct JobTiming {
    int first_poll_ms = 500;
    int poll_interval_ms = 700;
    double time_limit_s = 60.0;
};

namespace limits {

// The condition search in the window. Its limit is set at the start from the work asked
// for (search::worker::initial_time_limit_s) and grows with the branches the worker
// finds; time_limit_s is only the figure before that.
inline constexpr JobTiming SEARCH_WINDOW{200, 200, 240.0};
// The most a condition search in the window may run, however much work it finds.
inline constexpr double SEARCH_WINDOW_MAX_S = 3 * 60 * 60;
// The case-number search in the window.
inline constexpr JobTiming CASE_NO_SEARCH{500, 700, 45.0};
// The case-number searches of the watched items in one browser (morning run and
// watchlist window): 45 s for the browser and the first case, 15 s for each case.
inline double case_list_time_limit_s(int cases) {
    return 45.0 + 15.0 * std::max(0, cases);
}
// The morning run's condition search: the whole search's limit (the worker stops by
// itself shortly before it), and the margin after which the job kills a worker that
// hangs.
inline constexpr JobTiming SEARCH_MORNING{500, 500, 30 * 60};
inline constexpr double SEARCH_MORNING_MARGIN_S = 60;
// The rights facts and the sale-item statement's viewer address.
inline constexpr JobTiming RIGHTS{500, 700, 60.0};
inline constexpr JobTiming RIGHTS_DOCUMENT{500, 700, 60.0};
// The facility check of n addresses (window and morning run): a minute per address, at
// least one, and half a minute for the browser's start.
inline constexpr JobTiming FACILITY{500, 700, 90.0};
inline double facility_time_limit_s(int addresses) {
    return std::max(60.0, 60.0 * addresses) + 30.0;
}
// The expected-price check of n items: half a minute for the browser and the entry page,
// three seconds an item (its six statistics answers are mostly shared with the others).
inline constexpr JobTiming SALE_STATS{500, 500, 90.0};
inline double sale_stats_time_limit_s(int items) {
    return std::max(90.0, 30.0 + 3.0 * items);
}
// The Kakao link: the worker waits LINK_TIMEOUT_S (170 s) for the user's login itself.
inline constexpr JobTiming KAKAO_LINK{500, 500, 190.0};

}  // namespace limits
}  // namespace jobs
