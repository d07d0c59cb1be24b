// The simulated court auction site's paths: the entry page, the form's drop-down
// lists, the search and the control paths. The contract is described in
// court_site.h; the items come from court_data.cpp, the page from court_page.cpp.
#include "sim/court_site.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace sim {

namespace {

using namespace court;

const char* const JSON_TYPE = "application/json;charset=UTF-8";

// The minimum-price drop-downs: label and amount in won ("" for no bound).
const std::vector<std::pair<const char*, const char*>> PRICE_STEPS = {{"전체", ""},
                                                                      {"1천만원", "10000000"},
                                                                      {"5천만원", "50000000"},
                                                                      {"1억원", "100000000"},
                                                                      {"1억5천만원", "150000000"},
                                                                      {"2억원", "200000000"},
                                                                      {"2억5천만원", "250000000"},
                                                                      {"3억원", "300000000"},
                                                                      {"3억5천만원", "350000000"},
                                                                      {"4억원", "400000000"},
                                                                      {"4억5천만원", "450000000"},
                                                                      {"5억원", "500000000"},
                                                                      {"5억5천만원", "550000000"},
                                                                      {"6억원", "600000000"},
                                                                      {"6억5천만원", "650000000"},
                                                                      {"7억원", "700000000"},
                                                                      {"7억5천만원", "750000000"},
                                                                      {"8억원", "800000000"},
                                                                      {"8억5천만원", "850000000"},
                                                                      {"9억원", "900000000"},
                                                                      {"9억5천만원", "950000000"},
                                                                      {"10억원", "1000000000"}};

// A member as text, whether the client sent a string or a number.
std::string text_of(const Json& obj, const char* key) {
    // Anything that isn't an object gives "", so callers may pass whatever body.value() returned,
    // even a string or a null.
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    // A fraction is cut toward zero, so 10.9 reads as "10". Booleans, arrays and objects fall
    // through to "", the same as a missing member.
    if (it->is_number()) return std::to_string(static_cast<int64_t>(it->get<double>()));
    return {};
}

// Parses the whole text or gives def. "12" is 12, while "12abc" gives def because stoll stops
// after two characters and used is 2, not 5. Text without digits and values too large for long
// long make stoll throw, which also ends in def, so bad client input never raises out of here.
int64_t int_of(const std::string& text, int64_t def) {
    if (text.empty()) return def;
    try {
        size_t used = 0;
        const long long v = std::stoll(text, &used);
        return used == text.size() ? v : def;
    } catch (...) {
        return def;
    }
}

// A scenario number may be given as a JSON number or as text: 300 and "300" both work. A boolean,
// null, list or unreadable text gives def.
int int_switch(const Scenario& s, const char* key, int def) {
    const Json v = s.get(key, def);
    if (v.is_number()) return static_cast<int>(v.get<double>());
    if (v.is_string()) return static_cast<int>(int_of(v.get<std::string>(), def));
    return def;
}

void sleep_ms(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// An invalid QDate is the "open" bound of a Query, so an empty or malformed date widens the search
// instead of refusing it. The length test comes first, so only eight-character texts are parsed.
QDate ymd_date(const std::string& text) {
    return text.size() == 8
               ? QDate::fromString(QString::fromStdString(text), QStringLiteral("yyyyMMdd"))
               : QDate();
}

void send_json(httplib::Response& res, const Json& body, int status = 200) {
    res.status = status;
    // The replace handler matters because dump() otherwise throws on invalid UTF-8. Text from a
    // client can end up in an answer: log_search keeps an unparseable body as a raw string, and
    // the searches path sends it back.
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), JSON_TYPE);
}

// The errors member is one object, not a list. This is the 400 envelope for malformed requests,
// broken search rules and the court_refuse switch alike.
void bad_request(httplib::Response& res, const std::string& message, const std::string& code) {
    send_json(res,
              {{"errors", {{"errorMessage", message}, {"errorCode", code}, {"errorType", "BIZ"}}}},
              400);
}

// Sent as text/html with status 500, so a client meets a body that is no JSON on a failed search.
const char* const ERROR_PAGE =
    "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\"><title>법원경매정보 - "
    "오류</title></head>"
    "<body><h1>서비스 이용에 불편을 드려 죄송합니다.</h1>"
    "<p>요청하신 페이지를 처리하는 중 오류가 발생하였습니다. 잠시 후 다시 이용하여 주십시오.</p>"
    "<p>Error 500 - Internal Server Error</p></body></html>\n";

// Unlike ERROR_PAGE this goes out without an error status, so only the content type or a failed
// parse tells a client that it is no search answer.
const char* const MAINTENANCE_PAGE =
    "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta "
    "charset=\"utf-8\"><title>법원경매정보</title></head>"
    "<body><div class=\"notice\"><h2>시스템 점검 안내</h2>"
    "<p>보다 나은 서비스를 위하여 시스템을 점검하고 있습니다. 이용에 불편을 드려 "
    "죄송합니다.</p></div></body></html>\n";

// Numbers as the site happens to write them: some as strings.
void apply_number_style(Json& row, const std::string& style) {
    // Rows hold numbers as numbers, so this style needs no work. Any style other than "numbers"
    // and "strings" behaves as "mixed".
    if (style == "numbers") return;
    // The choice hangs on the docid alone, so in the mixed style a row is written the same way in
    // each search and on each page that shows it.
    const uint64_t h = stable_hash(row.value("docid", std::string()));
    // Only a member that is present and numeric changes, which keeps strings from being quoted a
    // second time: 150000000 becomes "150000000", and "150000000" stays.
    auto stringify = [&](const char* key, bool when) {
        auto it = row.find(key);
        if (when && it != row.end() && it->is_number()) *it = it->dump();
    };
    const bool all = style == "strings";
    // Different bits of the hash decide for different members, so one row can mix both forms. With
    // h % 4 == 0 about a quarter of the rows get a text gamevalAmt. Members that belong together,
    // such as minArea and maxArea or xCordi and yCordi, share one test and so change together.
    stringify("gamevalAmt", all || h % 4 == 0);
    stringify("minmaePrice", all || (h >> 4) % 5 == 0);
    for (const char* k :
         {"notifyMinmaePrice1", "notifyMinmaePrice2", "notifyMinmaePrice3", "notifyMinmaePrice4"})
        stringify(k, all || (h >> 8) % 2 == 0);
    stringify("notifyMinmaePriceRate1", all || (h >> 12) % 3 == 0);
    stringify("notifyMinmaePriceRate2", all || (h >> 12) % 3 == 0);
    stringify("yuchalCnt", all || (h >> 16) % 3 == 0);
    stringify("minArea", all || (h >> 20) % 4 == 0);
    stringify("maxArea", all || (h >> 20) % 4 == 0);
    stringify("maemulSer", all || (h >> 24) % 2 == 0);
    stringify("mokmulSer", all || (h >> 24) % 2 == 0);
    stringify("xCordi", all || (h >> 28) % 2 == 0);
    stringify("yCordi", all || (h >> 28) % 2 == 0);
    stringify("inqCnt", all || (h >> 30) % 2 == 0);
}

// A switch that is true (every search) or a page number n: the requests for page n,
// or with `onwards` for page n and every later page.
bool from_page_switch(const Json& v, int page, bool onwards) {
    // Only a real true means every page. Null, false, unreadable text and numbers below 1 leave
    // the switch off.
    if (v == true) return true;
    int64_t n = -1;
    if (v.is_number()) n = static_cast<int64_t>(v.get<double>());
    if (v.is_string()) n = int_of(v.get<std::string>(), -1);
    if (n < 1) return false;
    // With n = 3, pages 3, 4 and 5 all match when onwards is set, but only page 3 matches without
    // it.
    return onwards ? page >= n : page == n;
}

// One search's matching rows together with what keeps them alive. The list holds raw pointers into
// *items and synthetic, so neither vector may grow or be replaced once the list points into it.
// The shared items pointer keeps a day's rows valid even after State has moved on to another day.
struct Forced {
    std::shared_ptr<const std::vector<Item>>
        items;  // the items of the site's day the list points into
    std::vector<Item> synthetic;
    std::vector<const Item*> list;
};

// Shared by the request handlers, which may run on several threads. The catalog is const and read
// without a lock; the mutex guards the failure count, the search log, the forced results and the
// current day's items. The Context is held by reference and must outlive this object.
struct State {
    explicit State(Context& c) : ctx(c), catalog(build_catalog(c.world, c.today)) {}

    Context& ctx;
    const Catalog catalog;

    std::mutex mutex;
    Json fail_seen;  // the court_fail_page value the count belongs to
    int failures = 0;
    // Results with made-up rows, kept so that later pages of the same search point into the same
    // rows. The key comes from result().
    std::map<uint64_t, std::shared_ptr<Forced>> forced;
    Json searches = Json::array();
    int64_t search_seq = 0;

    // Should this request for the page fail? Counts the failures served.
    bool take_failure(int page) {
        const Json fail_page = ctx.scenario.get("court_fail_page");
        std::lock_guard lock(mutex);
        // A changed switch value starts a new count, and clearing the switch counts as a change
        // too.
        if (fail_page != fail_seen) {
            fail_seen = fail_page;
            failures = 0;
        }
        // dump() turns the number 3 into "3", so numbers and text take the same path through
        // int_of. Unreadable values become -1, which matches no page because search() passes at
        // least 1.
        if (fail_page.is_null() ||
            int_of(fail_page.is_string() ? fail_page.get<std::string>() : fail_page.dump(), -1) !=
                page)
            return false;
        // A negative limit means no limit. With court_fail_page 3 and court_fail_count 2, the
        // first two requests for page 3 fail and the third is answered; requests for other pages
        // return above and use up nothing.
        const int limit = int_switch(ctx.scenario, "court_fail_count", -1);
        if (limit >= 0 && failures >= limit) return false;
        ++failures;
        return true;
    }

    void log_search(const std::string& body) {
        std::lock_guard lock(mutex);
        // The third argument turns off exceptions, so a body that is no JSON comes back as
        // discarded and is logged as plain text instead of being lost.
        Json parsed = Json::parse(body, nullptr, false);
        searches.push_back(
            {{"seq", ++search_seq}, {"body", parsed.is_discarded() ? Json(body) : parsed}});
        // Keeps the newest 2000 entries. The sequence numbers run on when old ones drop out, so a
        // since value taken earlier keeps its meaning.
        if (searches.size() > 2000) searches.erase(searches.begin());
    }

    // The site's day (court_today), the start date when unset or unreadable.
    QDate site_today() const {
        const Json v = ctx.scenario.get("court_today");
        if (v.is_string()) {
            const QDate d =
                QDate::fromString(QString::fromStdString(v.get<std::string>()), Qt::ISODate);
            if (d.isValid()) return d;
        }
        return ctx.today;
    }

    // The items as they stand on the site's day (item_on), made once per day and events.
    std::shared_ptr<const std::vector<Item>> current_items() {
        const QDate day = site_today();
        const Json named = ctx.scenario.get("court_item_events");
        // The key names all the scenario input the rows depend on, the day and the events, such as
        // "2025-03-10|null" without events. A change of either switch makes the next call rebuild.
        const std::string key = day.toString(Qt::ISODate).toStdString() + "|" + named.dump();
        // The lock is held through the rebuild, so requests arriving together wait for one set of
        // rows instead of each building its own.
        std::lock_guard lock(mutex);
        if (current && current_key == key) return current;
        // A fresh vector is built rather than the old one edited, because running searches and
        // cached Forced results may still point into the old one.
        auto items = std::make_shared<std::vector<Item>>();
        items->reserve(catalog.items.size());
        for (const Item& item : catalog.items) items->push_back(item_on(catalog, item, day, named));
        // Events can move an item's sale date, so the catalogue's order no longer holds and the
        // rows are sorted again.
        std::stable_sort(items->begin(), items->end(), site_order);
        current = items;
        current_key = key;
        return current;
    }
    std::shared_ptr<const std::vector<Item>> current;
    std::string current_key;

    std::set<std::pair<std::string, std::string>> missing_districts() const {
        std::set<std::pair<std::string, std::string>> out;
        Json v = ctx.scenario.get("court_missing_district");
        // A single text is treated as a list of one. Other non-list values leave no district out.
        if (v.is_string()) v = Json::array({v});
        if (!v.is_array()) return out;
        for (const auto& e : v) {
            if (!e.is_string()) continue;
            const std::string s = e.get<std::string>();
            // The first blank splits province from district, so a district label may itself
            // contain blanks: "A B C" gives the pair ("A", "B C"). Text without a blank is stored
            // with an empty province, which the district path reads as that label in any province.
            const size_t space = s.find(' ');
            if (space == std::string::npos)
                out.emplace("", s);
            else
                out.emplace(s.substr(0, space), s.substr(space + 1));
        }
        return out;
    }

    Json page_config() const {
        const Scenario& s = ctx.scenario;
        Json cfg = Json::object();
        const QDate today = site_today();
        cfg["today"] = today.toString(QStringLiteral("yyyy.MM.dd")).toStdString();
        cfg["defaultStart"] = cfg["today"];
        // The start day counts, so 13 days on makes a two-week period: 2025.03.10 to 2025.03.23.
        cfg["defaultEnd"] = today.addDays(13).toString(QStringLiteral("yyyy.MM.dd")).toStdString();
        cfg["periodLimitDays"] = int_switch(s, "court_period_limit_days", 14);
        cfg["popups"] = std::max(0, int_switch(s, "court_popups", 2));
        cfg["latePopups"] = std::max(0, int_switch(s, "court_late_popups", 1));
        cfg["lateDelay"] = std::max(0, int_switch(s, "court_late_popup_delay_ms", 1000));
        cfg["lateInterval"] = std::max(0, int_switch(s, "court_late_popup_interval_ms", 400));
        // These three delays are passed on unclamped, since -1 stands for an unset switch while 0
        // is a valid delay.
        cfg["formPopupDelay"] = int_switch(s, "court_form_popup_delay_ms", -1);
        cfg["afterFormPopup"] = int_switch(s, "court_popup_after_form_ms", -1);
        cfg["afterListPopup"] = int_switch(s, "court_popup_after_list_ms", -1);
        Json courts = Json::array();
        for (const auto& c : catalog.courts) courts.push_back({{"code", c.code}, {"name", c.name}});
        cfg["courts"] = courts;
        Json provinces = Json::array();
        for (const auto& p : catalog.provinces)
            provinces.push_back({{"code", p.code}, {"name", p.name}});
        cfg["provinces"] = provinces;
        Json mains = Json::array();
        for (const Usage* u : catalog.children(""))
            mains.push_back({{"code", u->code}, {"name", u->main}});
        cfg["mains"] = mains;
        Json years = Json::array();
        // Counts down from the start date's year, not the site's day, and both ends are included:
        // a start in 2025 lists 2025 to 1995, 31 entries.
        for (int y = ctx.today.year(); y >= ctx.today.year() - 30; --y)
            years.push_back(std::to_string(y));
        cfg["years"] = years;
        Json prices = Json::array();
        for (const auto& [label, amount] : PRICE_STEPS)
            prices.push_back({{"label", label}, {"amount", amount}});
        cfg["prices"] = prices;
        return cfg;
    }

    // Takes the mutex itself, and std::mutex is not recursive, so it must not be called with the
    // lock already held. That is why result() calls it before taking its own lock.
    std::string current_key_now() {
        std::lock_guard lock(mutex);
        return current_key;
    }

    // The rows that answer a query, in the site's order.
    std::shared_ptr<Forced> result(const Query& q, const std::string& query_key) {
        auto out = std::make_shared<Forced>();
        // Read afresh for each search; a value that is no list hides nothing.
        const Json hidden = ctx.scenario.get("court_hidden_docids", Json::array());
        const auto is_hidden = [&](const Item& item) {
            return hidden.is_array() && std::find(hidden.begin(), hidden.end(),
                                                  item.row.value("docid", Json())) != hidden.end();
        };
        out->items = current_items();
        // Items are already in site order, so the list comes out ordered. Items no longer for sale
        // are kept only in a case-number search.
        for (const auto& item : *out->items)
            if (matches(item, q, catalog) && !is_hidden(item) &&
                (!q.cs_no.empty() || !off_sale(item)))
                out->list.push_back(&item);
        // A case-number search shows real items alone; the forced total and the extra buildings do
        // not touch it.
        if (!q.cs_no.empty()) return out;
        // -1 means not forced, while 0 is a real total that empties the list. The cap of 20000
        // bounds how many rows one request can make up.
        const int forced_total = std::min(int_switch(ctx.scenario, "court_force_total", -1), 20000);
        const Usage* land = catalog.usage_by_labels("토지", "", "");
        // Either lookup can give null when the usage list lacks the label; then no extra rows are
        // added.
        const Usage* building = catalog.usage_by_labels("건물", "", "");
        const int extra =
            land && building && q.lcl == land->code
                ? std::min(int_switch(ctx.scenario, "court_land_extra_buildings", 0), 1000)
                : 0;
        // Plain results are not cached: filtering is repeated for each request and always starts
        // from the current items.
        if (forced_total < 0 && extra <= 0) return out;
        // The two switch values and the current items key are part of the hash, so changing one of
        // them leads to a new entry instead of rows made for the earlier setting.
        const uint64_t key = stable_hash(query_key + "#" + std::to_string(forced_total) + "#" +
                                         std::to_string(extra) + "#" + current_key_now());
        {
            // The lock covers only the lookup, not the making of rows below. Two requests may
            // therefore build the same result at once; the later one replaces the entry, and the
            // other caller keeps its own copy through the shared pointer.
            std::lock_guard lock(mutex);
            auto it = forced.find(key);
            if (it != forced.end()) return it->second;
        }
        // For a forced total of 25, 40 matches are cut to the first 25 in site order, while 10
        // matches are filled up with 15 made-up rows.
        if (forced_total >= 0 && static_cast<int>(out->list.size()) > forced_total)
            out->list.resize(static_cast<size_t>(forced_total));
        else if (forced_total >= 0)
            out->synthetic =
                synthetic_items(catalog, q, forced_total - static_cast<int>(out->list.size()), key);
        // Building rows that the site lets into a land search, of several kinds.
        static const char* const KINDS[][2] = {{"주거용건물", "아파트"},
                                               {"상업용및업무용건물", "근린생활시설"},
                                               {"용도복합용건물", "주거및상업용건물"},
                                               {"주거용건물", "다세대주택"},
                                               {"산업용및기타특수용건물", "공장"}};
        // Extra buildings come on top of the rows so far: 25 rows and 3 extras give 28. The kinds
        // repeat after five, so row 6 is of the first kind again.
        for (int i = 0; i < extra; ++i) {
            // The copy keeps the query's period, region and price but swaps the land usage codes
            // for building ones. If a kind is not in the usage list, scl stays empty and only the
            // main usage is set.
            Query b = q;
            b.lcl = building->code;
            b.mcl.clear();
            b.scl.clear();
            if (const Usage* u = catalog.usage_by_labels("건물", KINDS[i % 5][0], KINDS[i % 5][1]))
                b.scl = u->code;
            // Each extra row gets its own key, since a repeated key would ask for the same row
            // again.
            for (auto& item :
                 synthetic_items(catalog, b, 1, key + 7919 * static_cast<uint64_t>(i + 1)))
                out->synthetic.push_back(std::move(item));
        }
        // Pointers are taken only now that synthetic has its final size; an earlier push_back
        // could have moved the rows and left them dangling.
        for (const auto& item : out->synthetic) out->list.push_back(&item);
        std::stable_sort(out->list.begin(), out->list.end(),
                         [](const Item* a, const Item* b) { return site_order(*a, *b); });
        std::lock_guard lock(mutex);
        // The whole cache is dropped once it holds more than 64 results. Searches still using one
        // are unaffected, because they hold their own shared pointer.
        if (forced.size() > 64) forced.clear();
        forced[key] = out;
        return out;
    }
};

void search(State& st, const httplib::Request& req, httplib::Response& res) {
    // Logged before any check or delay, so refused, failed and malformed requests show up in the
    // log too.
    st.log_search(req.body);
    const Scenario& s = st.ctx.scenario;
    const Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object()) {
        bad_request(res, "요청 형식이 올바르지 않습니다.", "PGJ400");
        return;
    }
    const Json info = body.value("dma_pageInfo", Json::object());
    const Json cond = body.value("dma_srchGdsDtlSrchInfo", Json::object());
    // A missing, unreadable or non-positive page number becomes page 1.
    const int page = static_cast<int>(std::max<int64_t>(1, int_of(text_of(info, "pageNo"), 1)));
    // Missing or unreadable gives 10, then the range is enforced: 0 becomes 1 and 100 becomes 40.
    const int size =
        static_cast<int>(std::clamp<int64_t>(int_of(text_of(info, "pageSize"), 10), 1, 40));

    sleep_ms(int_switch(s, "court_search_delay_ms", 0));

    // The simulated faults are tried in a fixed order: failure, HTML page, refusal, block. The
    // first that applies gives the answer, and all of them come before the search rules are
    // checked. The failure is counted here, whichever mode it is served in.
    if (st.take_failure(page)) {
        if (s.get("court_fail_mode", "500") == "hang") {
            const Json armed = s.get("court_fail_page");
            const int hang = int_switch(s, "court_hang_ms", 60000);
            // Waits in steps of 100 ms so that a changed or cleared court_fail_page ends the hang
            // early. The answer is a 504 even then; only a new request can succeed.
            for (int waited = 0; waited < hang && s.get("court_fail_page") == armed; waited += 100)
                sleep_ms(100);
            res.status = 504;
            res.set_content("Gateway Timeout", "text/plain");
            return;
        }
        res.status = 500;
        res.set_content(ERROR_PAGE, "text/html;charset=UTF-8");
        return;
    }
    const Json non_json = s.get("court_non_json", false);
    if (non_json == true || (non_json.is_number() && non_json.get<int>() == page)) {
        res.set_content(MAINTENANCE_PAGE, "text/html;charset=UTF-8");
        return;
    }
    if (from_page_switch(s.get("court_refuse"), page, false)) {
        bad_request(res,
                    "요청하신 검색 조건으로 조회할 수 없습니다. 잠시 후 다시 시도하여 주십시오.",
                    "PGJ403");
        return;
    }
    // Tested with onwards set, so a block that starts at page 3 also covers the pages after it,
    // whereas court_refuse above hits a single page.
    if (from_page_switch(s.get("court_block_ip"), page, true)) {
        send_json(res,
                  {{"status", 200},
                   {"message", "해당 IP는 비정상적인 접속으로 보안정책에의하여 차단되었습니다."},
                   {"data", {{"ipcheck", false}}}});
        return;
    }

    Query q;
    q.cs_no = text_of(cond, "csNo");
    q.court_code = text_of(cond, "cortOfcCd");
    if (!q.cs_no.empty() && q.court_code.empty()) {
        bad_request(res, "사건번호 검색 시 법원을 선택하여야 합니다.", "PGJ401");
        return;
    }
    q.from = ymd_date(text_of(cond, "bidBgngYmd"));
    q.to = ymd_date(text_of(cond, "bidEndYmd"));
    const int limit = int_switch(s, "court_period_limit_days", 14);
    // The span is limited only when both ends are given. With the default of 14, 10 to 24 March
    // passes and 10 to 25 March is refused. Case-number searches skip the check, since their
    // period is ignored.
    if (q.cs_no.empty() && q.from.isValid() && q.to.isValid() && q.from.daysTo(q.to) > limit) {
        bad_request(res, "매각기일 검색기간은 2주 이내로만 설정할 수 있습니다.", "PGJ402");
        return;
    }
    q.sd_cd = text_of(cond, "rprsAdongSdCd");
    q.sgg_cd = text_of(cond, "rprsAdongSggCd");
    q.lcl = text_of(cond, "lclDspslGdsLstUsgCd");
    q.mcl = text_of(cond, "mclDspslGdsLstUsgCd");
    q.scl = text_of(cond, "sclDspslGdsLstUsgCd");
    // -1 marks an open bound, so an empty price field sets no limit.
    q.price_min = int_of(text_of(cond, "lwsDspslPrcMin"), -1);
    q.price_max = int_of(text_of(cond, "lwsDspslPrcMax"), -1);

    // Holds every condition but not the page, so all pages of one search share the cached rows and
    // the same choice between text and number in the page info. The separators keep neighbouring
    // fields from running together.
    const std::string key = q.from.toString(Qt::ISODate).toStdString() + "|" +
                            q.to.toString(Qt::ISODate).toStdString() + "|" + q.sd_cd + "|" +
                            q.sgg_cd + "|" + q.lcl + "|" + q.mcl + "|" + q.scl + "|" +
                            std::to_string(q.price_min) + "|" + std::to_string(q.price_max) + "|" +
                            q.court_code + "|" + q.cs_no;
    const auto found = st.result(q, key);
    const int total = static_cast<int>(found->list.size());

    // A style that is no text falls back to "mixed".
    const std::string style = s.get("court_number_style", "mixed").is_string()
                                  ? s.get("court_number_style", "mixed").get<std::string>()
                                  : std::string("mixed");
    Json rows = Json::array();
    // Page 3 of 25 rows at size 10 takes indexes 20 to 24. A page past the end yields no rows but
    // still reports the full total.
    for (int i = (page - 1) * size; i < std::min(total, page * size); ++i) {
        // Works on a copy, because the row belongs to a snapshot shared with other requests.
        Json row = found->list[static_cast<size_t>(i)]->row;
        apply_number_style(row, style);
        rows.push_back(std::move(row));
    }
    // In the mixed style half of the possible hashes give text, and the same search always gets
    // the same form.
    const bool as_text = style == "strings" || (style == "mixed" && stable_hash(key) % 2 == 1);
    auto number = [&](int64_t v) { return as_text ? Json(std::to_string(v)) : Json(v); };
    // startRowNo counts from 1, so page 3 at size 10 gives 21. bfPageNo is the request's own value
    // handed back as text.
    Json page_info = {{"pageNo", number(page)},
                      {"pageSize", number(size)},
                      {"bfPageNo", text_of(info, "bfPageNo")},
                      {"startRowNo", number((page - 1) * size + 1)},
                      {"totalCnt", number(total)},
                      {"totalYn", "Y"},
                      {"groupTotalCount", number(total)}};
    send_json(res, {{"status", 200},
                    {"message", "정상 처리되었습니다."},
                    {"data",
                     {{"dma_pageInfo", page_info}, {"dlt_srchResult", rows}, {"ipcheck", true}}}});
}

Json summary(const Catalog& cat) {
    Json by_province = Json::object(), by_district = Json::object(), by_main = Json::object(),
         by_middle = Json::object(), by_sub = Json::object();
    // Provinces and usages start at 0 so that those without items still appear. The zeros are also
    // needed by the get<int>() calls below, which would throw on a null member. Districts have no
    // such start and are listed only when an item lies in them.
    for (const auto& p : cat.provinces) by_province[p.name] = 0;
    for (const auto& u : cat.usages) {
        if (u.middle.empty())
            by_main[u.main] = 0;
        else if (u.sub.empty())
            by_middle[u.main + ">" + u.middle] = 0;
        else
            by_sub[u.sub] = 0;
    }
    int within = 0, merged = 0;
    std::map<std::string, int> per_case;
    for (const auto& item : cat.items) {
        const District& d = *item.district;
        by_province[d.sido] = by_province[d.sido].get<int>() + 1;
        const std::string dk = d.sido + " " + d.sigungu;
        by_district[dk] = by_district.value(dk, 0) + 1;
        // An item with an unknown sub usage still counts by province and district, but in none of
        // the usage groups.
        if (const Usage* u = cat.usage(item.scl)) {
            by_main[u->main] = by_main[u->main].get<int>() + 1;
            const std::string mk = u->main + ">" + u->middle;
            by_middle[mk] = by_middle[mk].get<int>() + 1;
            by_sub[u->sub] = by_sub[u->sub].get<int>() + 1;
        }
        // Day 13 is the last that counts: from 10 March, a sale on 23 March is within and one on
        // 24 March is not.
        if (cat.today.daysTo(item.sale) < 14) ++within;
        // Counted on property 1 alone, so a merged case with three properties adds one, not three.
        if (item.sa_nos.size() > 1 && item.property == 1) ++merged;
        // The court code is part of the key because two courts can use the same case number.
        ++per_case[item.row["boCd"].get<std::string>() + item.sa_nos.front()];
    }
    int several = 0;
    for (const auto& [k, n] : per_case)
        if (n > 1) ++several;
    return {{"today", cat.today.toString(Qt::ISODate).toStdString()},
            {"total", cat.items.size()},
            {"within_two_weeks", within},
            {"cases", per_case.size()},
            {"several_property_cases", several},
            {"merged_cases", merged},
            {"by_province", by_province},
            {"by_main", by_main},
            {"by_middle", by_middle},
            {"by_sub", by_sub},
            {"by_district", by_district}};
}

}  // namespace

void register_court_site(httplib::Server& server, Context& context) {
    // The handlers below capture this pointer by value, so the state lives as long as they do. The
    // Context is only referenced and has to outlive the server's use of it.
    auto st = std::make_shared<State>(context);

    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/pgj/index.on");
    });

    server.Get("/pgj/index.on", [st](const httplib::Request&, httplib::Response& res) {
        // The page carries settings computed for this request, such as the day and the popup
        // counts, so a cached copy would miss a scenario change.
        res.set_header("Cache-Control", "no-store");
        res.set_content(index_page(st->catalog, st->page_config()), "text/html;charset=UTF-8");
    });

    // Both get a reference to the catalog inside the state, which stays valid because the handlers
    // registered here hold the state.
    register_court_detail(server, context, st->catalog);
    register_court_stats(server, context, st->catalog);

    server.Post(
        "/pgj/pgjsearch/searchControllerMain.on",
        [st](const httplib::Request& req, httplib::Response& res) { search(*st, req, res); });

    server.Post("/pgj/pgjComm/selectRletAdongSggLst.on", [st](const httplib::Request& req,
                                                              httplib::Response& res) {
        sleep_ms(int_switch(st->ctx.scenario, "court_dropdown_delay_ms", 300));
        const Json body = Json::parse(req.body, nullptr, false);
        // A body that is no object leads to an empty code, which gives an empty list with status
        // 200 rather than an error.
        const std::string sd = text_of(
            body.is_object() ? body.value("dma_srchInfo", Json::object()) : Json(), "adongSdCd");
        const auto missing = st->missing_districts();
        Json list = Json::array();
        for (const auto& p : st->catalog.provinces) {
            if (p.code != sd) continue;
            for (const auto& [code, label] : p.districts) {
                // Two lookups: the label under this province, and the label stored without a
                // province.
                if (missing.count({p.name, label}) || missing.count({"", label})) continue;
                list.push_back({{"adongSggCd", code}, {"adongSggNm", label}});
            }
        }
        send_json(res, {{"status", 200}, {"message", ""}, {"data", {{"dlt_adongSggLst", list}}}});
    });

    server.Post("/pgj/pgjComm/selectDspslUsgLst.on", [st](const httplib::Request& req,
                                                          httplib::Response& res) {
        sleep_ms(int_switch(st->ctx.scenario, "court_dropdown_delay_ms", 300));
        const Json body = Json::parse(req.body, nullptr, false);
        const std::string upper = text_of(
            body.is_object() ? body.value("dma_srchInfo", Json::object()) : Json(), "upperUsgCd");
        Json list = Json::array();
        // children("") would return the main usages, so an empty code must be caught here to give
        // an empty list.
        if (!upper.empty()) {
            // Serves both lower drop-downs: the children of a main usage have no sub label and
            // show the middle one, the children of a middle usage show the sub label.
            for (const Usage* u : st->catalog.children(upper))
                list.push_back(
                    {{"usgCd", u->code}, {"usgNm", u->sub.empty() ? u->middle : u->sub}});
        }
        send_json(res, {{"status", 200}, {"message", ""}, {"data", {{"dlt_usgLst", list}}}});
    });

    // ---- control paths
    server.Get("/__sim/court/summary", [st](const httplib::Request&, httplib::Response& res) {
        send_json(res, summary(st->catalog));
    });

    server.Get("/__sim/court/items", [st](const httplib::Request& req, httplib::Response& res) {
        const std::string sido = req.get_param_value("sido"),
                          sigungu = req.get_param_value("sigungu"),
                          docid = req.get_param_value("docid"), cs = req.get_param_value("case"),
                          court_name = req.get_param_value("court");
        Json rows = Json::array();
        // Taken from the day's items directly, so sold, withdrawn and hidden ones are included and
        // made-up rows are not. The local pointer keeps the rows valid while they are read.
        const auto items = st->current_items();  // as they stand on the site's day
        for (const auto& item : *items) {
            // Empty filters are skipped and the given ones must all hold. The case filter accepts
            // any part of srnSaNo; the others need an exact match.
            if (!sido.empty() && item.district->sido != sido) continue;
            if (!sigungu.empty() && item.district->sigungu != sigungu) continue;
            if (!docid.empty() && item.row["docid"] != docid) continue;
            if (!court_name.empty() &&
                st->catalog.courts[static_cast<size_t>(item.court)].name != court_name)
                continue;
            if (!cs.empty() && item.row["srnSaNo"].get<std::string>().find(cs) == std::string::npos)
                continue;
            rows.push_back(item.row);
        }
        send_json(res, {{"count", rows.size()}, {"items", rows}});
    });

    server.Get("/__sim/court/searches", [st](const httplib::Request& req, httplib::Response& res) {
        // Numbering starts at 1, so the default of 0 returns the whole log.
        const int64_t since = int_of(req.get_param_value("since"), 0);
        Json out = Json::array();
        {
            // Matching entries are copied under the lock, and the answer is written after it is
            // released, so a large log does not hold up searches.
            std::lock_guard lock(st->mutex);
            for (const auto& e : st->searches)
                if (e["seq"].get<int64_t>() > since) out.push_back(e);
        }
        send_json(res, out);
    });

    server.Post("/__sim/court/searches/clear",
                [st](const httplib::Request&, httplib::Response& res) {
                    std::lock_guard lock(st->mutex);
                    // Only the entries go; search_seq runs on, so later searches get higher
                    // numbers than the cleared ones and an old since value still works.
                    st->searches = Json::array();
                    send_json(res, Json::object());
                });
}

}  // namespace sim
