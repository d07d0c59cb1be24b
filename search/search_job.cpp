/*
 * Writes search requests and replies as JSON, reads them back, and words a reply for the user. A
 * request's kind is not written as such: request_from_json tells it from the keys, first "사건목록",
 * then a non-empty "사건번호", and otherwise takes it as a condition search. On the way back reply_of
 * turns a search's result into a reply, to_json writes it, and reply_from_json checks its form
 * before reading it, after which result_text and not_read summarize it. Reading a request stops at
 * the first wrong member, while a reply's malformed details about missed items are dropped and the
 * rest is kept.
 */
#include "search/search_job.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace search::worker {
namespace {

// A count: a whole number from 0 to LLONG_MAX, as an integer or as a float without a
// fraction; anything else is no count.
std::optional<long long> count_of(const Json& v) {
    // is_number_integer is true for unsigned values too, so these are taken first and compared in
    // their own type, before a cast could change the value.
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        return static_cast<long long>(n);
    }
    if (v.is_number_integer()) {
        const auto n = v.get<long long>();
        return n >= 0 ? std::optional<long long>(n) : std::nullopt;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 2^63 is the first double above LLONG_MAX.
        if (!std::isfinite(d) || d < 0 || d >= 9223372036854775808.0 || std::trunc(d) != d)
            return std::nullopt;
        // The range test has to come before this cast, since converting a double outside the range
        // of long long is undefined. 3.0 arrives here and gives 3; 3.5, -1.0 and NaN do not.
        return static_cast<long long>(d);
    }
    return std::nullopt;
}

// The name of a reason in the reply's "missed" entries. reason_of compares against this same
// function, so writing and reading cannot drift apart. A new reason needs a case here and in
// why_text, and a place in the lists that reason_of and result_text loop over.
const char* reason_key(search::MissReason reason) {
    switch (reason) {
        case search::MissReason::OutOfTime:
            return "time";
        case search::MissReason::Unsplittable:
            return "too_many";
        case search::MissReason::SiteShort:
            return "site_short";
    }
    return "time";
}

std::optional<search::MissReason> reason_of(const Json& v) {
    // A value that is not a text, or a name not known here, gives no reason, and reply_from_json
    // then skips that entry.
    for (const search::MissReason r :
         {search::MissReason::OutOfTime, search::MissReason::Unsplittable,
          search::MissReason::SiteShort})
        if (v.is_string() && v.get<std::string>() == reason_key(r)) return r;
    return std::nullopt;
}

// Why items were not read, for the user.
QString why_text(search::MissReason reason) {
    switch (reason) {
        case search::MissReason::OutOfTime:
            return QStringLiteral("검색 시간이 모자라 읽지 못했습니다");
        case search::MissReason::Unsplittable:
            // The number in the sentence comes from DEFAULT_MAX_ITEMS, so the text follows a
            // change of that limit.
            return QStringLiteral(
                       "한 날짜·한 가격대로 나눠도 사이트가 한 번에 보여주는 %1건을 넘어 읽지 "
                       "못했습니다")
                .arg(search::DEFAULT_MAX_ITEMS);
        case search::MissReason::SiteShort:
            return QStringLiteral("사이트가 센 만큼 보내주지 않아 읽지 못했습니다");
    }
    return {};
}

// An absent condition is written as an explicit null. Reader treats null and a missing key alike,
// so it reads back as absent.
Json text_or_null(const std::optional<QString>& v) {
    return v ? Json(v->toStdString()) : Json(nullptr);
}

// Reads the members of a request; the first member of a wrong type is remembered
// and every later read is skipped.
class Reader {
public:
    explicit Reader(const Json& input) : input_(input) {}

    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }

    // A text member; missing, null or blank text count as absent.
    std::optional<QString> text(const char* key) {
        const Json* v = present(key);
        if (!v) return std::nullopt;
        // fail records the message and returns nullopt, so a wrong type looks like an absent
        // member to the caller. Only failed() tells the two apart, and read tests it at the end.
        if (!v->is_string()) return fail(key, "문자열이어야 함");
        const QString t = QString::fromStdString(v->get<std::string>());
        if (t.trimmed().isEmpty()) return std::nullopt;
        return t;
    }

    // A list of texts; a single text is a list of one; missing, null or a blank text
    // are absent.
    std::optional<QStringList> list(const char* key) {
        const Json* v = present(key);
        if (!v) return std::nullopt;
        QStringList out;
        if (v->is_string()) {
            const QString t = QString::fromStdString(v->get<std::string>());
            if (t.trimmed().isEmpty()) return std::nullopt;
            out << t;
        } else if (v->is_array()) {
            // One entry that is not a text fails the whole list. An empty array gives a list that
            // is present but empty, unlike null; code that uses the list therefore also tests
            // isEmpty.
            for (const Json& d : *v) {
                if (!d.is_string()) return fail_list(key);
                out << QString::fromStdString(d.get<std::string>());
            }
        } else {
            return fail_list(key);
        }
        return out;
    }

    // A number of seconds above 0; missing or null are absent.
    std::optional<double> seconds(const char* key) {
        const Json* v = present(key);
        if (!v) return std::nullopt;
        // The order matters: get<double> throws on a value that is not a number, so is_number has
        // to be tested first. Zero, negative and non-finite values fail.
        const bool ok = v->is_number() && std::isfinite(v->get<double>()) && v->get<double>() > 0;
        if (!ok) {
            fail(key, "0보다 큰 숫자여야 함");
            return std::nullopt;
        }
        return v->get<double>();
    }

    // A flag; missing or null are false.
    bool flag(const char* key) {
        const Json* v = present(key);
        if (!v) return false;
        if (!v->is_boolean()) {
            fail(key, "true 또는 false여야 함");
            return false;
        }
        return v->get<bool>();
    }

private:
    // Every read goes through here. After a failure it finds nothing, so later reads return absent
    // or false and cannot overwrite the first error.
    const Json* present(const char* key) const {
        if (failed()) return nullptr;
        auto it = input_.find(key);
        if (it == input_.end() || it->is_null()) return nullptr;
        return &*it;
    }
    // The returned nullopt converts to an optional of whatever type the caller returns, which lets
    // text and list report and leave in one statement.
    std::nullopt_t fail(const char* key, const char* want) {
        error_ = QStringLiteral("검색 조건 '%1'의 값이 올바르지 않습니다(%2).")
                     .arg(QString::fromUtf8(key), QString::fromUtf8(want));
        return std::nullopt;
    }
    std::nullopt_t fail_list(const char* key) {
        return fail(key, "문자열 또는 문자열 목록이어야 함");
    }

    // Held by reference: the JSON must outlive the reader.
    const Json& input_;
    QString error_;
};

RequestReading unreadable(const QString& message) {
    RequestReading r;
    r.error = message;
    return r;
}

// The last step of reading a request. The members read after a failure are merely absent, so the
// request is dropped here in favour of the error. Leaving out this test would turn a bad condition
// into a wider search.
template <typename T>
RequestReading read(Reader& reader, T request) {
    if (reader.failed()) return unreadable(reader.error());
    RequestReading r;
    r.request = Request(std::move(request));
    return r;
}

// The visitor for to_json, with one overload for each kind of request. std::visit needs an
// overload for every alternative, so a new kind without one does not compile.
struct RequestWriter {
    Json operator()(const ConditionRequest& r) const {
        Json in = Json::object();
        in["sido"] = text_or_null(r.sido);
        // An empty list and an absent one are both written as null, so an empty list reads back as
        // absent.
        if (r.sigungu && !r.sigungu->isEmpty()) {
            Json list = Json::array();
            for (const QString& d : *r.sigungu) list.push_back(d.toStdString());
            in["sigungu"] = list;
        } else {
            in["sigungu"] = nullptr;
        }
        in["category_main"] = text_or_null(r.category_main);
        in["category_mid"] = text_or_null(r.category_mid);
        in["category_sub"] = text_or_null(r.category_sub);
        in["price_min"] = text_or_null(r.price_min);
        in["price_max"] = text_or_null(r.price_max);
        in["date_start"] = text_or_null(r.date_start);
        in["date_end"] = text_or_null(r.date_end);
        // Unlike the conditions, which are written as null when absent, the two limit members
        // appear only when set; the reader takes a missing flag as false.
        if (r.time_limit_s) in["time_limit_s"] = *r.time_limit_s;
        if (r.time_limit_grows) in["time_limit_grows"] = true;
        return in;
    }
    Json operator()(const CaseNoRequest& r) const {
        Json in = Json::object();
        in["사건번호"] = r.사건번호.toStdString();
        in["법원"] = text_or_null(r.법원);
        return in;
    }
    Json operator()(const CaseListRequest& r) const {
        Json cases = Json::array();
        // Each case goes through the overload above, so an entry has the same members as a single
        // case-number request.
        for (const CaseNoRequest& c : r.cases) cases.push_back((*this)(c));
        return Json{{"사건목록", cases}};
    }
};

}  // namespace

ConditionRequest condition_request(const search::SearchQuery& query) {
    ConditionRequest r;
    // Assigns only the query part of the request. The limit members keep their initial values
    // until the caller sets them.
    static_cast<search::SearchQuery&>(r) = query;
    return r;
}

Json to_json(const Request& request) {
    return std::visit(RequestWriter{}, request);
}

RequestReading request_from_json(const Json& input) {
    if (!input.is_object())
        return unreadable(QStringLiteral("검색 조건을 읽을 수 없습니다(객체여야 함)."));
    // The key's presence alone decides: even a null here is taken as a case list and rejected, not
    // passed on to the other kinds. The remaining members of the input are then ignored.
    if (const auto list = input.find("사건목록"); list != input.end()) {
        const QString bad = QStringLiteral(
            "검색 조건 '사건목록'의 값이 올바르지 않습니다(사건번호와 법원의 목록이어야 함).");
        if (!list->is_array()) return unreadable(bad);
        CaseListRequest r;
        for (const Json& entry : *list) {
            // contains has to be tested before the index, because [] on a const JSON object
            // requires the key to exist. One bad entry rejects the whole list; an empty list is
            // accepted and gives a request with no cases.
            if (!entry.is_object() || !entry.contains("사건번호") || !entry["사건번호"].is_string())
                return unreadable(bad);
            CaseNoRequest c;
            c.사건번호 = QString::fromStdString(entry["사건번호"].get<std::string>());
            const auto court = entry.find("법원");
            if (court != entry.end() && !court->is_null()) {
                if (!court->is_string()) return unreadable(bad);
                c.법원 = QString::fromStdString(court->get<std::string>());
            }
            r.cases.push_back(std::move(c));
        }
        return RequestReading{Request(std::move(r)), {}};
    }
    Reader reader(input);
    // 사건번호 is read as it is: an empty text means the condition search, a blank one
    // is a case number that the case-number search rejects with its own message.
    auto case_no = input.find("사건번호");
    if (case_no != input.end() && !case_no->is_null() && !case_no->is_string())
        return unreadable(
            QStringLiteral("검색 조건 '사건번호'의 값이 올바르지 않습니다(문자열이어야 함)."));
    if (case_no != input.end() && case_no->is_string() && !case_no->get<std::string>().empty()) {
        CaseNoRequest r;
        r.사건번호 = QString::fromStdString(case_no->get<std::string>());
        auto court = input.find("법원");
        if (court != input.end() && !court->is_null()) {
            if (!court->is_string())
                return unreadable(
                    QStringLiteral("검색 조건 '법원'의 값이 올바르지 않습니다(문자열이어야 함)."));
            r.법원 = QString::fromStdString(court->get<std::string>());
        }
        // The reader has read nothing on this path, so it cannot have failed; read only wraps the
        // request.
        return read(reader, std::move(r));
    }
    ConditionRequest r;
    // The order of these reads decides which member the error names when several are wrong: with a
    // bad "sido" and a bad "price_min", the user is told of "sido".
    r.sido = reader.text("sido");
    r.sigungu = reader.list("sigungu");
    r.category_main = reader.text("category_main");
    r.category_mid = reader.text("category_mid");
    r.category_sub = reader.text("category_sub");
    r.price_min = reader.text("price_min");
    r.price_max = reader.text("price_max");
    r.date_start = reader.text("date_start");
    r.date_end = reader.text("date_end");
    r.time_limit_s = reader.seconds("time_limit_s");
    r.time_limit_grows = reader.flag("time_limit_grows");
    return read(reader, std::move(r));
}

Reply Reply::success(std::vector<search::AuctionItem> items, long long total) {
    Reply r;
    r.ok = true;
    r.results = std::move(items);
    r.total = total;
    return r;
}

Reply Reply::failure(const QString& message, platform::FailureKind kind) {
    Reply r;
    r.error = message;
    r.failure_kind = kind;
    return r;
}

Json to_json(const Reply& reply) {
    Json out = Json::object();
    out["ok"] = reply.ok;
    if (!reply.ok) {
        out["error"] = reply.error.toStdString();
        // The kind is written only when it says more than Other.
        if (reply.failure_kind != platform::FailureKind::Other)
            out["failure"] = platform::failure_kind_name(reply.failure_kind).toStdString();
        return out;
    }
    Json results = Json::array();
    for (const search::AuctionItem& item : reply.results) results.push_back(search::to_json(item));
    out["results"] = std::move(results);
    // A reply without a total is written with the number of its results, so a successful reply
    // carries a count in any case.
    out["total"] =
        reply.total ? Json(*reply.total) : Json(static_cast<long long>(reply.results.size()));
    // The gaps are written only for an incomplete reply. "unsearched" is then present even when
    // empty, "missed" only when it has entries. A reply marked complete loses both lists here.
    if (!reply.complete) {
        out["complete"] = false;
        Json unsearched = Json::array();
        for (const QString& d : reply.unsearched) unsearched.push_back(d.toStdString());
        out["unsearched"] = std::move(unsearched);
        Json missed = Json::array();
        for (const search::MissedItems& m : reply.missed) {
            Json branches = Json::array();
            for (const QString& b : m.branches) branches.push_back(b.toStdString());
            missed.push_back(
                Json{{"reason", reason_key(m.reason)}, {"items", m.items}, {"branches", branches}});
        }
        if (!missed.empty()) out["missed"] = std::move(missed);
    }
    if (reply.time_limit_s) out["time_limit_s"] = *reply.time_limit_s;
    return out;
}

Reply reply_of(const search::SearchResult& result) {
    Reply r = Reply::success(result.items, result.total);
    r.complete = result.complete();
    r.unsearched = result.unsearched;
    r.missed = result.missed;
    // A limit of 0 or less in the result means there is none to report, so the member stays
    // absent.
    if (result.time_limit_s > 0) r.time_limit_s = result.time_limit_s;
    return r;
}

// Returns the path of the first member with a wrong form, or an empty text when the form is right.
// It checks less than the reader uses: a total of 2.5 passes as a number, and count_of later makes
// it absent.
QString reply_form_problem(const Json& output) {
    if (!output.is_object()) return QStringLiteral("(reply)");
    const auto present = [&](const char* key) { return platform::json_member(output, key); };
    if (QString bad = platform::ok_error_form_problem(output); !bad.isEmpty()) return bad;
    if (const Json* results = present("results")) {
        if (!results->is_array()) return QStringLiteral("results");
        for (size_t i = 0; i < results->size(); ++i) {
            const QString bad = search::item_form_problem((*results)[i]);
            // A problem "x" in the third item gives "results[2].x". Both parts go into one arg
            // call, so a percent sign in the item's text is not taken as a placeholder.
            if (!bad.isEmpty())
                return QStringLiteral("results[%1].%2").arg(QString::number(i), bad);
        }
    }
    if (const Json* total = present("total"); total && !total->is_number())
        return QStringLiteral("total");
    return {};
}

Reply reply_from_json(const Json& output) {
    Reply r;
    // Anything but an object gives a default reply without a message, ahead of the form check, so
    // the "(reply)" answer of reply_form_problem does not reach the user from here.
    if (!output.is_object()) return r;
    if (const QString bad = reply_form_problem(output); !bad.isEmpty())
        return Reply::failure(
            QStringLiteral("검색 작업의 결과 형식이 올바르지 않습니다 (%1)").arg(bad));
    auto ok = output.find("ok");
    // A missing "ok" counts as a failure, so a reply has to claim success explicitly.
    r.ok = ok != output.end() && ok->is_boolean() && ok->get<bool>();
    if (!r.ok) {
        r.error = platform::json_qstring(output, "error");
        r.failure_kind =
            platform::failure_kind_from_name(platform::json_qstring(output, "failure"));
        return r;
    }
    auto results = output.find("results");
    if (results != output.end() && results->is_array()) {
        for (const Json& item : *results) r.results.push_back(search::auction_item_from_json(item));
    }
    auto total = output.find("total");
    if (total != output.end()) r.total = count_of(*total);
    auto complete = output.find("complete");
    // Only an explicit false makes the reply incomplete, matching to_json, which leaves the member
    // out for a complete one.
    r.complete = !(complete != output.end() && complete->is_boolean() && !complete->get<bool>());
    auto unsearched = output.find("unsearched");
    if (unsearched != output.end() && unsearched->is_array()) {
        for (const Json& d : *unsearched)
            if (d.is_string()) r.unsearched << QString::fromStdString(d.get<std::string>());
    }
    auto missed = output.find("missed");
    if (missed != output.end() && missed->is_array()) {
        for (const Json& m : *missed) {
            if (!m.is_object()) continue;
            const std::optional<search::MissReason> reason =
                reason_of(m.contains("reason") ? m["reason"] : Json());
            const std::optional<long long> items =
                count_of(m.contains("items") ? m["items"] : Json());
            // An entry without a known reason or a valid count cannot be worded or summed, so it
            // is skipped while the others stay. Missing branches are no obstacle: the entry is
            // kept without names.
            if (!reason || !items) continue;
            search::MissedItems entry{*reason, *items, {}};
            if (m.contains("branches") && m["branches"].is_array())
                for (const Json& b : m["branches"])
                    if (b.is_string())
                        entry.branches << QString::fromStdString(b.get<std::string>());
            r.missed.push_back(std::move(entry));
        }
    }
    // The same range as Reader::seconds, finite and above 0, but a bad value is dropped here and
    // does not fail the reply.
    auto limit = output.find("time_limit_s");
    if (limit != output.end() && limit->is_number() && std::isfinite(limit->get<double>()) &&
        limit->get<double>() > 0)
        r.time_limit_s = limit->get<double>();
    return r;
}

// Sums the counted gaps only. The districts in unsearched carry names without counts, so they add
// nothing, and 0 does not mean that the reply is complete.
long long not_read(const Reply& reply) {
    long long n = 0;
    for (const search::MissedItems& m : reply.missed) n += m.items;
    return n;
}

// With a total of 120, 100 shown, and two OutOfTime entries of 15 items (A, B) and 5 items (B),
// the text is "총 120건 중 100건 표시 — 20건은 검색 시간이 모자라 읽지 못했습니다(A 외 1곳). 지역이나 용도를 좁혀 다시 검색하세요."
QString result_text(const Reply& reply, long long shown) {
    QString text = QStringLiteral("총 %1건 중 %2건 표시")
                       .arg(reply.total.value_or(static_cast<long long>(reply.results.size())))
                       .arg(shown);
    QStringList clauses;
    const auto places = [](const QStringList& names) {
        if (names.isEmpty()) return QString();
        if (names.size() == 1) return QStringLiteral("(%1)").arg(names.front());
        return QStringLiteral("(%1 외 %2곳)").arg(names.front()).arg(names.size() - 1);
    };
    // Entries are gathered by reason, which gives one clause per reason in this fixed order,
    // whatever order the reply lists them in.
    for (const search::MissReason reason :
         {search::MissReason::OutOfTime, search::MissReason::Unsplittable,
          search::MissReason::SiteShort}) {
        long long items = 0;
        QStringList branches;
        for (const search::MissedItems& m : reply.missed) {
            if (m.reason != reason) continue;
            items += m.items;
            // A branch can occur in several entries of one reason; counting it twice would make
            // the "외 N곳" number too high.
            for (const QString& b : m.branches)
                if (!branches.contains(b)) branches << b;
        }
        // A reason with no counted items gets no clause, even if it names branches.
        if (items <= 0) continue;
        clauses
            << QStringLiteral("%1건은 %2%3.").arg(items).arg(why_text(reason), places(branches));
    }
    if (!reply.unsearched.isEmpty())
        clauses << QStringLiteral("검색 시간이 모자라 검색하지 못한 지역이 있습니다%1.")
                       .arg(places(reply.unsearched));
    // Without gaps the text ends after the counts, and the advice to narrow the search is left
    // out.
    if (clauses.isEmpty()) return text;
    return text + QStringLiteral(" — ") + clauses.join(QLatin1Char(' ')) +
           QStringLiteral(" 지역이나 용도를 좁혀 다시 검색하세요.");
}

double initial_time_limit_s(const ConditionRequest& request) {
    search::FormChoices c;
    c.period_fields = (request.date_start ? 1 : 0) + (request.date_end ? 1 : 0);
    c.province = request.sido.has_value();
    // A district counts as chosen only together with its province, and below a middle category
    // only with its main one and a sub category only with its middle one. A lower choice without
    // its parent does not affect the budget.
    c.district = request.sido && request.sigungu && !request.sigungu->isEmpty();
    c.main_category = request.category_main.has_value();
    c.middle_category = request.category_main && request.category_mid;
    c.sub_category = c.middle_category && request.category_sub;
    // Each district is budgeted as a search of its own, and no district at all still means one
    // search. Three districts give START_ALLOWANCE_S plus three times the budget of one search;
    // the allowance is counted once.
    const qsizetype searches =
        request.sigungu && !request.sigungu->isEmpty() ? request.sigungu->size() : 1;
    return search::START_ALLOWANCE_S + static_cast<double>(searches) * search::search_budget_s(c);
}

}  // namespace search::worker
