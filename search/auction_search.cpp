#include "search/auction_search.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <set>
#include <string>

#include "platform/browser/browser.h"
#include "platform/debug_log.h"
#include "platform/service_addresses.h"

namespace 경매검색 {

using platform::Json;

namespace {

constexpr int ENTRY_TIMEOUT_MS = 30000;
constexpr int RESPONSE_TIMEOUT_MS = 20000;
constexpr int CASE_RESPONSE_TIMEOUT_MS = 15000;
constexpr int CASE_FIELD_TIMEOUT_MS = 15000;
constexpr int LINK_TIMEOUT_MS = 10000;
constexpr int POPUP_CLICK_TIMEOUT_MS = 2000;

QString or_none(const std::optional<QString>& v) { return v ? *v : QStringLiteral("None"); }

const Json& member(const Json& object, const char* key) {
    static const Json null_value;
    if (!object.is_object()) return null_value;
    auto it = object.find(key);
    return it == object.end() ? null_value : *it;
}

// data → dlt_srchResult (missing members count as empty).
Json result_rows(const Json& body) {
    const Json& rows = member(member(body, "data"), "dlt_srchResult");
    return rows.is_array() ? rows : Json::array();
}

bool is_price_step(const QString& label) {
    for (const char* step : PRICE_STEPS)
        if (label == QString::fromUtf8(step)) return true;
    return false;
}

// The name in progress texts: the district, else the province, else 전체.
QString region_name(const RegionQuery& q) {
    if (q.sigungu) return *q.sigungu;
    if (q.sido) return *q.sido;
    return QStringLiteral("전체");
}

void report(const ProgressCb& cb, const QString& text) {
    if (cb) cb(text);
}

// Appends the items whose de-duplication key is new.
void append_new(Json& into, std::set<std::string>& seen, const Json& items) {
    for (const Json& item : items) {
        if (seen.insert(dedup_key(item)).second) into.push_back(item);
    }
}

std::optional<QString> usage_of(const Json& item) {
    const Json& v = member(item, "용도");
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return std::nullopt;
}

std::unique_ptr<browser::Browser> open_browser(browser::Page*& page) {
    _dlog(QStringLiteral("starting browser facility (headless Chrome over CDP)"));
    auto b = browser::Browser::launch();
    _dlog(QStringLiteral("chrome launched: %1 (pid %2, %3 ms)")
              .arg(b->executable())
              .arg(b->process_id())
              .arg(b->launch_ms()));
    page = &b->new_page();
    const QString url = SEARCH_URL();
    _dlog(QStringLiteral("page opened, going to %1").arg(url));
    page->navigate(url, browser::LoadState::NetworkIdle, ENTRY_TIMEOUT_MS);
    _dlog(QStringLiteral("navigation done (network idle)"));
    return b;
}

}  // namespace

QString SEARCH_URL() { return platform::service_url("court_auction", QStringLiteral("/pgj/index.on")); }

void _dlog(const QString& message) { platform::append_debug_log(platform::pid_tag("core"), message); }

bool _is_building_usage(const std::optional<QString>& text) {
    const QString t = text.value_or(QString());
    for (const char* word : _BUILDING_USAGE_KEYWORDS)
        if (t.contains(QString::fromUtf8(word))) return true;
    return false;
}

bool _is_building_usage(const Json& usage) {
    return _is_building_usage(usage.is_string() ? std::optional<QString>(QString::fromStdString(usage.get<std::string>()))
                                                : std::nullopt);
}

// E. Popup dismissal.
void _dismiss_popups(browser::Page& page) {
    try {
        for (int pass = 1; pass <= 5; ++pass) {
            const browser::Locator buttons = page.locator(QString::fromUtf8(sel::POPUP_CLOSE));
            const int n = buttons.count();
            std::vector<int> visible;
            for (int i = 0; i < n; ++i)
                if (buttons.nth(i).is_visible()) visible.push_back(i);
            if (visible.empty()) break;
            // Last first: the popups that opened later lie on top, and closing one never
            // shifts the index of an earlier button.
            for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
                try {
                    const browser::Locator b = buttons.nth(*it);
                    // A button of a dialog closed a moment ago by its other close control.
                    if (!b.is_visible()) continue;
                    b.click(POPUP_CLICK_TIMEOUT_MS);
                } catch (const std::exception&) {
                }
            }
            page.wait_for_timeout(300);
        }
    } catch (const std::exception&) {
        // The dismissal never fails the search.
    }
}

// D. Opening the detail search form.
void _click_gdstl_search(browser::Page& page) {
    page.wait_for_timeout(1500);
    for (int attempt = 1;; ++attempt) {
        _dismiss_popups(page);
        try {
            page.link(QString::fromUtf8(sel::DETAIL_LINK_NAME)).click(LINK_TIMEOUT_MS);
            return;
        } catch (const browser::TimeoutError&) {
            _dlog(QStringLiteral("물건상세검색 click attempt %1 failed (popup?), retrying").arg(attempt));
            if (attempt >= 5) throw;
            page.wait_for_timeout(500);
        }
    }
}

// C. One district on the open form.
SearchResult _search_one_region(browser::Page& page, const RegionQuery& q, const ProgressCb& progress_cb) {
    SearchResult out;
    // 1. Sale period.
    if (q.date_start) {
        const browser::Locator f = page.locator(QString::fromUtf8(sel::PERIOD_START));
        f.fill(*q.date_start);
        f.press(QStringLiteral("Tab"));
        page.wait_for_timeout(200);
    }
    if (q.date_end) {
        const browser::Locator f = page.locator(QString::fromUtf8(sel::PERIOD_END));
        f.fill(*q.date_end);
        f.press(QStringLiteral("Tab"));
        page.wait_for_timeout(200);
    }
    // 2. Region.
    if (q.sido) {
        page.locator(QString::fromUtf8(sel::REGION_CHOICE)).force_click();
        page.wait_for_timeout(500);
        page.locator(QString::fromUtf8(sel::PROVINCE)).select_option(*q.sido);
        page.wait_for_timeout(800);
    }
    if (q.sigungu) {
        const browser::Locator district = page.locator(QString::fromUtf8(sel::DISTRICT));
        if (!district.option_texts().contains(*q.sigungu)) {
            _dlog(QStringLiteral("sigungu '%1' not in site dropdown for %2 — skipping this region instead of "
                                 "searching unfiltered")
                      .arg(*q.sigungu, or_none(q.sido)));
            return out;
        }
        district.select_option(*q.sigungu);
        page.wait_for_timeout(400);
    }
    // 3. Category.
    if (q.category_main) {
        page.locator(QString::fromUtf8(sel::CATEGORY_MAIN)).select_option(*q.category_main);
        page.wait_for_timeout(800);
    }
    if (q.category_mid) {
        const browser::Locator mid = page.locator(QString::fromUtf8(sel::CATEGORY_MID));
        if (mid.option_texts().contains(*q.category_mid)) {
            mid.select_option(*q.category_mid);
            page.wait_for_timeout(400);
            if (q.category_sub) {
                const browser::Locator sub = page.locator(QString::fromUtf8(sel::CATEGORY_SUB));
                if (sub.option_texts().contains(*q.category_sub)) {
                    sub.select_option(*q.category_sub);
                    page.wait_for_timeout(400);
                }
            }
        }
    }
    // 4. Price.
    if (q.price_min && is_price_step(*q.price_min))
        page.locator(QString::fromUtf8(sel::PRICE_MIN)).select_option(*q.price_min);
    if (q.price_max && is_price_step(*q.price_max))
        page.locator(QString::fromUtf8(sel::PRICE_MAX)).select_option(*q.price_max);

    // 5. Send.
    _dlog(QStringLiteral("clicking search button, waiting for response"));
    const QString response_part = QString::fromUtf8(sel::SEARCH_RESPONSE);
    std::optional<browser::Response> first;
    try {
        first = page.click_and_wait_for_response(page.locator(QString::fromUtf8(sel::SEARCH_BUTTON)), response_part,
                                                 RESPONSE_TIMEOUT_MS);
    } catch (const browser::TimeoutError&) {
        const browser::Locator confirm = page.locator(QString::fromUtf8(sel::ALERT_CONFIRM));
        if (confirm.is_visible()) {
            try {
                confirm.click();
            } catch (const std::exception&) {
            }
            throw SearchError(QString::fromUtf8(PERIOD_MESSAGE));
        }
        throw;
    }
    // 6. Page 1.
    const Json body = first->json();
    _dlog(QStringLiteral("got search response (page 1)"));
    Json items = _parse_items(result_rows(body));
    const std::optional<long long> total = _to_int(member(member(member(body, "data"), "dma_pageInfo"), "totalCnt"));
    out.total = total ? *total : static_cast<long long>(items.size());

    // 7. Further pages.
    const long long wanted = std::min<long long>(q.max_items, out.total);
    for (int n = 2; static_cast<long long>(items.size()) < wanted && n <= PAGE_LIMIT; ++n) {
        const browser::Locator button = page.locator(QString::fromUtf8(sel::PAGE_BUTTON_PREFIX) + QString::number(n));
        if (button.count() == 0) break;
        report(progress_cb, QStringLiteral("검색 중... (%1페이지)").arg(n));
        std::optional<Json> rows;
        QString last_error;
        for (int attempt = 1; attempt <= 2 && !rows; ++attempt) {
            try {
                const browser::Response r = page.click_and_wait_for_response(button, response_part, RESPONSE_TIMEOUT_MS);
                const Json page_body = r.json();
                rows = result_rows(page_body);
                _dlog(QStringLiteral("got search response (page %1, attempt %2)").arg(n).arg(attempt));
            } catch (const std::exception& e) {
                last_error = QString::fromUtf8(e.what());
                _dlog(QStringLiteral("page %1 fetch failed (attempt %2): %3").arg(n).arg(attempt).arg(last_error));
                page.wait_for_timeout(1000);
            }
        }
        if (!rows) {
            _dlog(QStringLiteral("page %1 fetch failed after retry, stopping pagination: %2").arg(n).arg(last_error));
            break;
        }
        if (rows->empty()) break;
        for (const Json& item : _parse_items(*rows)) items.push_back(item);
    }
    // 8. At most max_items.
    Json limited = Json::array();
    for (const Json& item : items) {
        if (static_cast<long long>(limited.size()) >= q.max_items) break;
        limited.push_back(item);
    }
    out.items = std::move(limited);
    return out;
}

// B. Adaptive search of one district.
SearchResult _search_one_region_adaptive(browser::Page& page, const RegionQuery& q, const ProgressCb& progress_cb) {
    _click_gdstl_search(page);
    page.wait_for_timeout(1500);
    SearchResult first = _search_one_region(page, q, progress_cb);
    if (first.total <= q.max_items || q.category_mid) return first;

    struct Branch {
        QString main;
        std::optional<QString> middle;
    };
    std::vector<Branch> branches;
    if (!q.category_main) {
        for (const char* m : _CATEGORY_MAIN_VALUES) branches.push_back({QString::fromUtf8(m), std::nullopt});
    } else {
        const QStringList middles = option_middle_categories(load_options(), *q.category_main);
        if (middles.size() <= 1) return first;
        for (const QString& m : middles) branches.push_back({*q.category_main, m});
    }
    _dlog(QStringLiteral("total %1 > max_items %2 for category_main=%3 category_mid=%4: splitting into %5 branches")
              .arg(first.total)
              .arg(q.max_items)
              .arg(or_none(q.category_main), or_none(q.category_mid))
              .arg(branches.size()));

    SearchResult merged;
    merged.total = first.total;
    std::set<std::string> seen;
    append_new(merged.items, seen, first.items);
    for (const Branch& b : branches) {
        const QString label = b.middle ? QStringLiteral("%1/%2").arg(b.main, *b.middle) : b.main;
        report(progress_cb, QStringLiteral("검색 중... (%1 - %2, 결과가 많아 나눠서 조회)").arg(region_name(q), label));
        RegionQuery sub = q;
        sub.category_main = b.main;
        sub.category_mid = b.middle;
        sub.category_sub.reset();
        const SearchResult part = _search_one_region_adaptive(page, sub, progress_cb);
        append_new(merged.items, seen, part.items);
    }
    return merged;
}

// A. The condition search.
SearchResult search_auctions(const std::optional<QString>& sido, const std::optional<QStringList>& sigungu,
                             const std::optional<QString>& category_main, const std::optional<QString>& category_mid,
                             const std::optional<QString>& category_sub, const std::optional<QString>& price_min,
                             const std::optional<QString>& price_max, const std::optional<QString>& date_start,
                             const std::optional<QString>& date_end, int max_items, const ProgressCb& progress_cb) {
    // 1. The district list.
    std::vector<std::optional<QString>> districts;
    if (sigungu && !sigungu->isEmpty()) {
        for (const QString& d : *sigungu) districts.emplace_back(d);
    } else {
        districts.emplace_back(std::nullopt);
    }

    // 2. One browser and page for every district.
    browser::Page* page = nullptr;
    std::unique_ptr<browser::Browser> b = open_browser(page);
    _dismiss_popups(*page);

    // 3. Each district in order.
    SearchResult out;
    std::set<std::string> seen;
    for (const std::optional<QString>& district : districts) {
        RegionQuery q;
        q.sido = sido;
        q.sigungu = district;
        q.category_main = category_main;
        q.category_mid = category_mid;
        q.category_sub = category_sub;
        q.price_min = price_min;
        q.price_max = price_max;
        q.date_start = date_start;
        q.date_end = date_end;
        q.max_items = max_items;
        report(progress_cb, QStringLiteral("검색 중... (%1)").arg(region_name(q)));
        _dlog(QStringLiteral("searching sigungu=%1").arg(or_none(district)));
        SearchResult r = _search_one_region_adaptive(*page, q, progress_cb);
        out.total += r.total;

        Json kept = Json::array();
        for (const Json& item : r.items) {
            if (category_main && *category_main == QStringLiteral("토지") && _is_building_usage(usage_of(item))) continue;
            kept.push_back(item);
        }
        if (category_sub && !kept.empty()) {
            Json narrowed = Json::array();
            for (const Json& item : kept)
                if (usage_of(item).value_or(QString()).contains(*category_sub)) narrowed.push_back(item);
            if (!narrowed.empty()) kept = std::move(narrowed);  // none contains it: keep them all
        }
        append_new(out.items, seen, kept);
    }
    // 4. Close and return.
    b->close();
    return out;
}

// The case-number search.
Json search_by_case_no(const QString& case_no, const std::optional<QString>& court_name) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{4})\\s*타경\\s*(\\d+)"));
    const QRegularExpressionMatch m = pattern.match(case_no);
    if (!m.hasMatch())
        throw SearchError(QStringLiteral("사건번호 형식을 인식하지 못했습니다: '%1' (예: 2008타경25092)").arg(case_no));
    if (!court_name || court_name->trimmed().isEmpty())
        throw SearchError(QStringLiteral("법원경매정보 사이트는 사건번호 검색 시 법원 지정을 요구합니다. 법원 이름(예: "
                                         "서울중앙지방법원, 천안지원)을 입력해주세요."));
    const QString court = court_name->trimmed();
    const QString year = m.captured(1);
    const QString number = m.captured(2);

    browser::Page* page = nullptr;
    std::unique_ptr<browser::Browser> b = open_browser(page);
    _click_gdstl_search(*page);
    page->locator(QString::fromUtf8(sel::CASE_NO)).wait_for(browser::ElementState::Visible, CASE_FIELD_TIMEOUT_MS);

    const browser::Locator courts = page->locator(QString::fromUtf8(sel::COURT));
    if (!courts.option_texts().contains(court)) {
        b->close();
        throw SearchError(QStringLiteral("'%1'을(를) 법원 목록에서 찾지 못했습니다. 정확한 법원 이름(예: 서울중앙지방법원, "
                                         "천안지원)을 입력해주세요.")
                              .arg(court));
    }
    courts.select_option(court);
    page->locator(QString::fromUtf8(sel::CASE_YEAR)).select_option(year);
    page->locator(QString::fromUtf8(sel::CASE_NO)).fill(number);
    page->wait_for_timeout(300);

    Json body;
    try {
        const browser::Response r = page->click_and_wait_for_response(
            page->locator(QString::fromUtf8(sel::SEARCH_BUTTON)), QString::fromUtf8(sel::SEARCH_RESPONSE),
            CASE_RESPONSE_TIMEOUT_MS);
        body = r.json();
    } catch (const browser::TimeoutError&) {
        b->close();
        throw SearchError(QStringLiteral("검색이 응답하지 않습니다. 잠시 후 다시 시도해주세요."));
    }
    const Json rows = result_rows(body);
    b->close();
    if (rows.empty())
        throw SearchError(QStringLiteral("'%1' %2 사건을 찾을 수 없습니다. 사건번호를 확인해주세요.").arg(court, case_no));
    return _parse_items(rows);
}

}  // namespace 경매검색
