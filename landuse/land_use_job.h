// The facility-check worker's job contract: what the window writes into in.json and
// what 토지이용계획_워커 writes into out.json, used by both sides of the process
// boundary (the window's facility feature and landuse::worker::main).
//
// Input: {"주소_목록": [address texts…], "시설": "주차장"}; an absent or non-list
// 주소_목록 reads as empty (entries that are no text are left out), an absent or
// non-text 시설 as "주차장". Two optional members that the window does not send:
// "timeout_ms" (the wait for the result page, default 60000) and
// "browser_per_address" (true: a fresh browser for every address instead of one for
// the whole run; the answers are the same, only slower — for comparisons).
//
// Output: {"done": false|true, "results": {address: facility result…}}, the results
// in the order they were found (to_json of landuse::FacilityResult), rewritten
// whole after every address and once more with "done": true at the end. A run that
// stopped before its end carries "error", the message for the user: the site's
// table does not list the facility (found on the first address whose table was read),
// so no further address is asked.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "landuse/land_use.h"
#include "platform/json_file.h"

namespace landuse::worker {

using platform::Json;

inline constexpr const char* WORKER_NAME = "토지이용계획_워커";

struct Request {
    QStringList 주소_목록;
    QString 시설 = QString::fromUtf8(landuse::DEFAULT_FACILITY);
    int timeout_ms = landuse::DEFAULT_TIMEOUT_MS;
    bool browser_per_address = false;

    bool operator==(const Request&) const = default;
};

// The two members the window writes, plus the optional ones when they differ from
// their defaults.
Json to_json(const Request& request);
// See above; a timeout_ms that is not a whole number from 1 to 3,600,000 reads as the
// default.
Request request_from_json(const Json& input);
// The first member of in.json that the worker cannot take as it is ("(input)" for an
// input that is no object; 주소_목록 not a list of texts; 시설 not a text;
// browser_per_address not a truth value), "" when it can. The worker ends with
// InputUnreadable for such an input (naming the member in the debug log) rather than
// check a list that was not meant.
QString request_problem(const Json& input);

struct Output {
    bool done = false;
    std::vector<std::pair<QString, landuse::FacilityResult>> results;
    std::optional<QString> error;  // the run stopped early, and why

    bool operator==(const Output&) const = default;
};

Json to_json(const Output& output);
// A missing "done" reads as false, a missing or non-object "results" as none, an
// "error" that is no text as none.
Output output_from_json(const Json& output);

}  // namespace landuse::worker
