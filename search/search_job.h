// The search worker's job contract: the one definition of what the window writes
// into in.json and what the worker writes into out.json, used by both sides of the
// process boundary (the window's search controller and search::worker::main).
//
// The file keys are fixed: a condition search's input is
//   {"sido", "sigungu", "category_main", "category_mid", "category_sub",
//    "price_min", "price_max", "date_start", "date_end"}
// with null for "no condition" (a district list or null), a case-number search's input
// is {"사건번호", "법원"}, and the output is {"ok": true, "results": [items…], "total": N}
// or {"ok": false, "error": "…"} with "failure": the kind's name when it is known
// (platform/failure_kind.h; an absent or unknown name reads as no kind). A condition search's input
// may carry the window's time limit, "time_limit_s": seconds (absent: no limit), and
// "time_limit_grows": true when the limit grows by the budget of each branch that a split finds
// (the window then follows the limit that the worker writes). A reply of a search that did not read
// every item it counted adds "complete": false, "unsearched": [districts not searched…]
// and "missed": [{"reason": "time"|"too_many"|"site_short", "items": N,
// "branches": [labels…]}…]; a complete reply has none of them. A reply written while
// the search runs (and every reply of a search with a limit) carries "time_limit_s",
// the limit as it stands.
//
// Reading a request: an absent member, null and a blank text count as "no condition",
// a single district text as a list of one; a member that is present with another type
// makes the whole request unreadable, with a message for the user that names it.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>
#include <vector>

#include "platform/failure_kind.h"
#include "platform/json_file.h"
#include "search/auction_item.h"
#include "search/auction_search.h"
#include "search/search_query.h"

namespace search::worker {

using platform::Json;

inline constexpr const char* WORKER_NAME = "경매검색_워커";

// The condition search: its query (search_query.h) and the job's time. Every absent
// member sets no condition; `sigungu` absent or an empty list searches the whole
// province.
struct ConditionRequest : search::SearchQuery {
    // The window's limit on the whole search; the worker stops before it by itself.
    std::optional<double> time_limit_s;
    // The limit grows with the branches found (the window follows the worker's figure).
    bool time_limit_grows = false;

    bool operator==(const ConditionRequest&) const = default;
};

// The request of a query, without a limit.
ConditionRequest condition_request(const search::SearchQuery& query);

// The case-number search: "{year}타경{number}" at one court.
struct CaseNoRequest {
    QString 사건번호;
    std::optional<QString> 법원;

    bool operator==(const CaseNoRequest&) const = default;
};

// The case-number searches of several cases in one browser (the watched items' check):
// input {"사건목록": [{"사건번호", "법원"}…]}. The reply's results are the items of every
// case found, each with its 사건번호 and 법원; a case the site does not list has no
// items (no failure). A case without a court or with a malformed number, a court the
// site does not list, and the site's refusals fail the whole search.
struct CaseListRequest {
    std::vector<CaseNoRequest> cases;

    bool operator==(const CaseListRequest&) const = default;
};

using Request = std::variant<ConditionRequest, CaseNoRequest, CaseListRequest>;

Json to_json(const Request& request);

// A request read from in.json, or why it cannot be read.
struct RequestReading {
    std::optional<Request> request;
    QString error;  // when there is no request: the message for the user

    explicit operator bool() const { return request.has_value(); }
};

// A case list when 사건목록 is present (a list of maps whose 사건번호 and 법원 are
// texts, else the message names 사건목록), a case-number search when 사건번호 is a
// non-empty text, else a condition search.
// A member of the chosen search that is present but not of its type (a text; for
// sigungu a text or a list of texts; for time_limit_s a number above 0) gives no
// request and the message "검색 조건 '<key>'의 값이 올바르지 않습니다(…)." for the first
// such member in the order of the keys above; so does an input that is no object.
RequestReading request_from_json(const Json& input);

// What the worker hands back.
struct Reply {
    bool ok = false;
    QString error;  // the message when !ok
    // When !ok: the kind of failure, decided where it was seen ("failure": its name,
    // absent for Other); with a known kind, `error` is the technical text behind the
    // sentence for the user (jobs/failure_texts.h).
    platform::FailureKind failure_kind = platform::FailureKind::Other;
    std::vector<search::AuctionItem> results;  // when ok
    std::optional<long long> total;            // the site's count; absent: the number of results
    // False when items counted were not read: `unsearched` names the districts not
    // searched (their time ran out), `missed` the items not read of those searched.
    bool complete = true;
    QStringList unsearched;
    std::vector<search::MissedItems> missed;
    // The time limit as the worker stands by it (grown with the work); absent: none.
    std::optional<double> time_limit_s;

    static Reply success(std::vector<search::AuctionItem> items, long long total);
    static Reply failure(const QString& message,
                         platform::FailureKind kind = platform::FailureKind::Other);
};

Json to_json(const Reply& reply);
// The reply of a condition search's result (complete or not).
Reply reply_of(const search::SearchResult& result);
// A reply whose "ok" is not true is a failure; its missing or empty "error" reads as
// empty (the window then says "알 수 없는 오류"). "results" that is not a list reads
// as none. "total" counts only as a whole number from 0 to LLONG_MAX (a float only
// when it is such a whole number); anything else reads as absent. "complete" reads as
// false only when it is false; "unsearched" keeps its texts.
//
// The reply is checked against the form that to_json writes first: "ok" a truth value,
// "error" a text, "results" a list of items in their JSON form (auction_item.h:
// item_form_problem), "total" a number (each when present). A reply that breaks it
// reads as a failure with
// "검색 작업의 결과 형식이 올바르지 않습니다 ({member})", never as rows.
Reply reply_from_json(const Json& output);
// The member named by that check ("" when the reply holds the form).
QString reply_form_problem(const Json& output);

// The count of items counted but not read (the sum over `missed`).
long long not_read(const Reply& reply);

// The status of a condition search's reply for the user: "총 {total}건 중 {shown}건 표시",
// and when items are missing, what is missing and why, the branches named, and what
// to do: "총 724건 중 690건 표시 — 34건은 검색 시간이 모자라 읽지 못했습니다(강남구
// 주거용건물 12월 24일 외 2곳). 지역이나 용도를 좁혀 다시 검색하세요." `shown` is the
// number of rows (after the post-filter, so it may be below the total without a
// missing item).
QString result_text(const Reply& reply, long long shown);

// The window's first limit for a condition search: the browser's start and the budget
// of one search per district chosen (one search when none is chosen).
double initial_time_limit_s(const ConditionRequest& request);

}  // namespace search::worker
