// The statistics worker's job contract: what the window writes into in.json and what
// 매각통계_워커 writes into out.json, used by both sides of the process boundary (the
// expected-price check in app/ and sale_stats_worker.cpp).
//
// Input: {"물건": [{"법원": "서울중앙지방법원", "시도": "서울특별시", "용도": "아파트",
//                  "감정가": 361000000}, …]}; a missing or non-text 법원/시도/용도 reads as
//   empty (that group, or the item, is left without figures), a 감정가 that is no whole
//   number as 0 (the item is then not estimated: "감정가 없음").
// Output (rewritten whole after every item, so a stopped run leaves what it had):
//   {"done": bool, "results": [result | null, …] (one per item, null: not yet),
//    "requests": N (statistics requests sent to the site), "cached": N (answers taken from
//    the day cache), "skipped_rows": N (rows of the answers left out: a member missing),
//    "error": "…" (only when the run as a whole failed)}
//   result: {"ok": true, "예상낙찰가": won | null, "그룹", "용도", "기간": months,
//            "매각가율": percent, "매각": sales}  or  {"ok": false, "error": "…"}.
// A reply that breaks this form reads as a failure naming the member.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "platform/json_file.h"
#include "search/sale_stats.h"

namespace search::stats::worker {

inline constexpr const char* WORKER_NAME = "매각통계_워커";

struct ItemRequest {
    QString 법원, 시도, 용도;
    long long 감정가 = 0;
    bool operator==(const ItemRequest&) const = default;
};

struct Request {
    std::vector<ItemRequest> items;
    bool operator==(const Request&) const = default;
};

Json to_json(const Request& request);
Request request_from_json(const Json& input);

struct ItemResult {
    bool ok = false;
    Estimate estimate;  // ok
    QString error;      // not ok: why, for the user
    bool operator==(const ItemResult&) const = default;
};

struct Reply {
    bool done = false;
    std::vector<std::optional<ItemResult>> results;
    int requests = 0, cached = 0, skipped_rows = 0;
    QString error;
    bool operator==(const Reply&) const = default;
};

Json to_json(const Reply& reply);
// The reply, or none with `problem` naming the member that breaks the form.
std::optional<Reply> reply_from_json(const Json& output, QString* problem = nullptr);

}  // namespace search::stats::worker
