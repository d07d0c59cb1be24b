// The search worker's job contract: the one definition of what the window writes
// into in.json and what the worker writes into out.json, used by both sides of the
// process boundary (the window's search controller and 경매검색_워커::main).
//
// The file keys are fixed: a condition search's input is
//   {"sido", "sigungu", "category_main", "category_mid", "category_sub",
//    "price_min", "price_max", "date_start", "date_end"}
// with null for "no condition" (a district list or null), a case-number search's input
// is {"사건번호", "법원"}, and the output is {"ok": true, "results": [items…], "total": N}
// or {"ok": false, "error": "…"}. Reading is lenient in the way the worker always
// was: a blank text counts as absent, a single district text as a list of one, a
// missing or mistyped member as absent.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>
#include <vector>

#include "platform/json_file.h"
#include "search/auction_item.h"

namespace 경매검색_워커 {

using platform::Json;

inline constexpr const char* WORKER_NAME = "경매검색_워커";

// The condition search. Every absent member sets no condition; `sigungu` absent or an
// empty list searches the whole province.
struct ConditionRequest {
    std::optional<QString> sido;
    std::optional<QStringList> sigungu;
    std::optional<QString> category_main, category_mid, category_sub;
    std::optional<QString> price_min, price_max;
    std::optional<QString> date_start, date_end;  // "YYYY.MM.DD"

    bool operator==(const ConditionRequest&) const = default;
};

// The case-number search: "{year}타경{number}" at one court.
struct CaseNoRequest {
    QString 사건번호;
    std::optional<QString> 법원;

    bool operator==(const CaseNoRequest&) const = default;
};

using Request = std::variant<ConditionRequest, CaseNoRequest>;

Json to_json(const Request& request);
// A case-number search when 사건번호 is a non-empty text, else a condition search.
Request request_from_json(const Json& input);

// What the worker hands back.
struct Reply {
    bool ok = false;
    QString error;                               // the message for the user when !ok
    std::vector<경매검색::AuctionItem> results;  // when ok
    std::optional<long long> total;              // the site's count; absent: the number of results

    static Reply success(std::vector<경매검색::AuctionItem> items, long long total);
    static Reply failure(const QString& message);
};

Json to_json(const Reply& reply);
// A reply whose "ok" is not true is a failure; its missing or empty "error" reads as
// empty (the window then says "알 수 없는 오류"). "results" that is not a list reads
// as none; a "total" with a fraction is cut to its whole part.
Reply reply_from_json(const Json& output);

}  // namespace 경매검색_워커
