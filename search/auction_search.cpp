#include "search/auction_search.h"

#include <QRegularExpression>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/browser/browser.h"
#include "platform/debug_log.h"
#include "platform/service_addresses.h"
#include "search/auction_item_p.h"
#include "search/auction_search_p.h"
#include "search/browser_court_site.h"
#include "search/court_timing.h"
#include "search/options.h"

namespace 경매검색 {

using platform::Json;

namespace {

QString or_none(const std::optional<QString>& v) {
    return v ? *v : QStringLiteral("None");
}

const Json& member(const Json& object, const char* key) {
    static const Json null_value;
    if (!object.is_object()) return null_value;
    auto it = object.find(key);
    return it == object.end() ? null_value : *it;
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
void append_new(std::vector<AuctionItem>& into, std::set<std::string>& seen,
                const std::vector<AuctionItem>& items) {
    for (const AuctionItem& item : items) {
        if (seen.insert(dedup_key(item)).second) into.push_back(item);
    }
}

// One result page's rows, read with one retry; absent when both tries failed or the
// site refused the page (a block lasts an hour and a refusal is the site's answer to
// this request, so a refused page is not asked again).
std::optional<Json> read_page(CourtSite& site, int n) {
    QString last_error;
    for (int attempt = 1; attempt <= PAGE_TRIES; ++attempt) {
        try {
            const SiteAnswer answer = site.fetch_page(n);
            if (_site_refusal(answer)) {
                _dlog(QStringLiteral("page %1 refused by the site (attempt %2), stopping "
                                     "pagination: %3")
                          .arg(n)
                          .arg(attempt)
                          .arg(_answer_for_log(answer)));
                return std::nullopt;
            }
            Json rows = _result_rows(answer.body);
            _dlog(QStringLiteral("got search response (page %1, attempt %2)").arg(n).arg(attempt));
            return rows;
        } catch (const std::exception& e) {
            last_error = QString::fromUtf8(e.what());
            _dlog(QStringLiteral("page %1 fetch failed (attempt %2): %3")
                      .arg(n)
                      .arg(attempt)
                      .arg(last_error));
            site.pause(COURT_TIMING.failed_page_ms);
        }
    }
    _dlog(QStringLiteral("page %1 fetch failed after retry, stopping pagination: %2")
              .arg(n)
              .arg(last_error));
    return std::nullopt;
}

}  // namespace

QString search_url() {
    return platform::service_url("court_auction", QStringLiteral("/pgj/index.on"));
}

void _dlog(const QString& message) {
    platform::append_debug_log(platform::pid_tag("core"), message);
}

Json _result_rows(const Json& body) {
    const Json& rows = member(member(body, "data"), "dlt_srchResult");
    return rows.is_array() ? rows : Json::array();
}

std::optional<QString> _site_refusal(const SiteAnswer& answer) {
    const Json& body = answer.body;
    const Json& data = member(body, "data");
    const Json& ipcheck = member(data, "ipcheck");
    const Json& message = member(body, "message");
    const QString message_text = message.is_string()
                                     ? QString::fromStdString(message.get<std::string>()).trimmed()
                                     : QString();
    if (ipcheck == Json(false) || ipcheck == Json("false") ||
        message_text.contains(QStringLiteral("비정상적인 접속")) ||
        message_text.contains(QStringLiteral("차단되었습니다")))
        return QString::fromUtf8(BLOCKED_MESSAGE);

    const auto refused = [](const QString& why) {
        return QString::fromUtf8(REFUSED_MESSAGE_PREFIX) + why;
    };
    const Json& errors = member(body, "errors");
    if (errors.is_object()) {
        const Json& text = member(errors, "errorMessage");
        if (text.is_string() &&
            !QString::fromStdString(text.get<std::string>()).trimmed().isEmpty())
            return refused(QString::fromStdString(text.get<std::string>()).trimmed());
        const Json& code = member(errors, "errorCode");
        if (code.is_string() && !code.get<std::string>().empty())
            return refused(QString::fromStdString(code.get<std::string>()));
        return refused(QStringLiteral("HTTP %1").arg(answer.status));
    }
    const std::optional<long long> status = _to_int(member(body, "status"));
    const bool bad_status = (answer.status != 0 && (answer.status < 200 || answer.status > 299)) ||
                            (status && *status != 200);
    if (bad_status)
        return refused(!message_text.isEmpty()
                           ? message_text
                           : QStringLiteral("HTTP %1").arg(status && *status != 200
                                                               ? static_cast<int>(*status)
                                                               : answer.status));
    return std::nullopt;
}

QString _answer_for_log(const SiteAnswer& answer) {
    constexpr int LIMIT = 600;
    QString body =
        QString::fromStdString(platform::dump_json(answer.body, platform::JsonStyle::Job));
    if (body.size() > LIMIT)
        body = body.left(LIMIT) + QStringLiteral("… (%1 characters)").arg(body.size());
    return QStringLiteral("HTTP %1 %2").arg(answer.status).arg(body);
}

QStringList _land_usage_words(const Json& options) {
    QStringList words;
    const QString land = QStringLiteral("토지");
    for (const QString& middle : option_middle_categories(options, land))
        for (const QString& sub : option_sub_categories(options, land, middle))
            if (!words.contains(sub)) words << sub;
    if (!words.contains(QStringLiteral("공장용지"))) words << QStringLiteral("공장용지");
    return words;
}

bool _is_building_usage(const std::optional<QString>& text, const QStringList& land_words) {
    const QString t = text.value_or(QString());
    // The spans of the text that name a land category.
    std::vector<std::pair<qsizetype, qsizetype>> land;
    for (const QString& w : land_words) {
        if (w.isEmpty()) continue;
        for (qsizetype at = t.indexOf(w); at >= 0; at = t.indexOf(w, at + 1))
            land.emplace_back(at, at + w.size());
    }
    for (const char* word : _BUILDING_USAGE_KEYWORDS) {
        const QString k = QString::fromUtf8(word);
        for (qsizetype at = t.indexOf(k); at >= 0; at = t.indexOf(k, at + 1)) {
            bool inside_land = false;
            for (const auto& [from, to] : land)
                if (from <= at && at + k.size() <= to) inside_land = true;
            if (!inside_land) return true;
        }
    }
    return false;
}

bool _is_building_usage(const std::optional<QString>& text) {
    return _is_building_usage(text, _land_usage_words(load_options()));
}

bool _is_building_usage(const Json& usage) {
    return _is_building_usage(
        usage.is_string() ? std::optional<QString>(QString::fromStdString(usage.get<std::string>()))
                          : std::nullopt);
}

// C. One district on the open form.
SearchResult _search_one_region(CourtSite& site, const RegionQuery& q,
                                const ProgressCb& progress_cb) {
    SearchResult out;
    // 1.–4. The conditions.
    if (!site.fill_conditions(q)) {
        _dlog(QStringLiteral(
                  "sigungu '%1' not in site dropdown for %2 — skipping this region instead of "
                  "searching unfiltered")
                  .arg(or_none(q.sigungu), or_none(q.sido)));
        return out;
    }
    // 5. Send.
    _dlog(QStringLiteral("clicking search button, waiting for response"));
    const SiteAnswer answer = site.submit();
    if (const std::optional<QString> why = _site_refusal(answer)) {
        _dlog(
            QStringLiteral("search refused by the site (page 1): %1").arg(_answer_for_log(answer)));
        throw SearchError(*why);
    }
    const Json& body = answer.body;
    // 6. Page 1.
    _dlog(QStringLiteral("got search response (page 1)"));
    std::vector<AuctionItem> items = _parse_items(_result_rows(body));
    const std::optional<long long> total =
        _to_int(member(member(member(body, "data"), "dma_pageInfo"), "totalCnt"));
    out.total = total ? *total : static_cast<long long>(items.size());

    // 7. Further pages.
    const long long wanted = std::min<long long>(q.max_items, out.total);
    for (int n = 2; static_cast<long long>(items.size()) < wanted && n <= PAGE_LIMIT; ++n) {
        if (!site.has_page_button(n)) break;
        report(progress_cb, QStringLiteral("검색 중... (%1페이지)").arg(n));
        const std::optional<Json> rows = read_page(site, n);
        if (!rows || rows->empty()) break;
        for (AuctionItem& item : _parse_items(*rows)) items.push_back(std::move(item));
    }
    // 8. At most max_items.
    if (q.max_items >= 0 && items.size() > static_cast<size_t>(q.max_items))
        items.resize(static_cast<size_t>(q.max_items));
    if (q.max_items < 0) items.clear();
    out.items = std::move(items);
    return out;
}

// B. Adaptive search of one district.
SearchResult _search_one_region_adaptive(CourtSite& site, const RegionQuery& q,
                                         const ProgressCb& progress_cb) {
    site.open_detail_search();
    SearchResult first = _search_one_region(site, q, progress_cb);
    if (first.total <= q.max_items || q.category_mid) return first;

    struct Branch {
        QString main;
        std::optional<QString> middle;
    };
    std::vector<Branch> branches;
    if (!q.category_main) {
        for (const char* m : _CATEGORY_MAIN_VALUES)
            branches.push_back({QString::fromUtf8(m), std::nullopt});
    } else {
        const QStringList middles = site.middle_categories(*q.category_main);
        if (middles.size() <= 1) return first;
        for (const QString& m : middles) branches.push_back({*q.category_main, m});
    }
    _dlog(QStringLiteral("total %1 > max_items %2 for category_main=%3 category_mid=%4: splitting "
                         "into %5 branches")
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
        report(progress_cb, QStringLiteral("검색 중... (%1 - %2, 결과가 많아 나눠서 조회)")
                                .arg(region_name(q), label));
        RegionQuery sub = q;
        sub.category_main = b.main;
        sub.category_mid = b.middle;
        sub.category_sub.reset();
        const SearchResult part = _search_one_region_adaptive(site, sub, progress_cb);
        append_new(merged.items, seen, part.items);
    }
    return merged;
}

// The district loop with the post-filter.
SearchResult _search_districts(CourtSite& site, const RegionQuery& base,
                               const std::optional<QStringList>& sigungu,
                               const ProgressCb& progress_cb, const DistrictCb& after_district) {
    // 1. The district list.
    std::vector<std::optional<QString>> districts;
    if (sigungu && !sigungu->isEmpty()) {
        for (const QString& d : *sigungu) districts.emplace_back(d);
    } else {
        districts.emplace_back(std::nullopt);
    }

    // 2. Each district in order.
    SearchResult out;
    std::set<std::string> seen;
    const auto usage = [](const AuctionItem& item) { return item.용도.value_or(QString()); };
    const bool land_only = base.category_main && *base.category_main == QStringLiteral("토지");
    const QStringList land_words = land_only ? _land_usage_words(load_options()) : QStringList();
    for (size_t i = 0; i < districts.size(); ++i) {
        const std::optional<QString>& district = districts[i];
        RegionQuery q = base;
        q.sigungu = district;
        report(progress_cb, QStringLiteral("검색 중... (%1)").arg(region_name(q)));
        _dlog(QStringLiteral("searching sigungu=%1").arg(or_none(district)));
        SearchResult r = _search_one_region_adaptive(site, q, progress_cb);
        out.total += r.total;

        std::vector<AuctionItem> kept;
        for (AuctionItem& item : r.items) {
            if (land_only && _is_building_usage(item.용도, land_words)) continue;
            kept.push_back(std::move(item));
        }
        if (base.category_sub && !kept.empty()) {
            std::vector<AuctionItem> narrowed;
            for (const AuctionItem& item : kept)
                if (usage(item).contains(*base.category_sub)) narrowed.push_back(item);
            if (!narrowed.empty()) kept = std::move(narrowed);  // none contains it: keep them all
        }
        append_new(out.items, seen, kept);

        // 3. Told to stop: the districts not searched are named.
        if (after_district && i + 1 < districts.size()) {
            QStringList rest;
            for (size_t j = i + 1; j < districts.size(); ++j)
                rest << districts[j].value_or(QString());
            if (!after_district(out, rest)) {
                _dlog(QStringLiteral("stopping after sigungu=%1, %2 districts not searched")
                          .arg(or_none(district))
                          .arg(rest.size()));
                out.unsearched = rest;
                break;
            }
        }
    }
    return out;
}

// A. The condition search.
SearchResult search_auctions(
    const std::optional<QString>& sido, const std::optional<QStringList>& sigungu,
    const std::optional<QString>& category_main, const std::optional<QString>& category_mid,
    const std::optional<QString>& category_sub, const std::optional<QString>& price_min,
    const std::optional<QString>& price_max, const std::optional<QString>& date_start,
    const std::optional<QString>& date_end, int max_items, const ProgressCb& progress_cb,
    const DistrictCb& after_district) {
    RegionQuery base;
    base.sido = sido;
    base.category_main = category_main;
    base.category_mid = category_mid;
    base.category_sub = category_sub;
    base.price_min = price_min;
    base.price_max = price_max;
    base.date_start = date_start;
    base.date_end = date_end;
    base.max_items = max_items;

    // One browser and page for every district.
    browser::Page* page = nullptr;
    std::unique_ptr<browser::Browser> b = _open_court_page(page);
    _dismiss_popups(*page);
    BrowserCourtSite site(*page);
    SearchResult out = _search_districts(site, base, sigungu, progress_cb, after_district);
    b->close();
    return out;
}

// The case-number search.
std::vector<AuctionItem> search_by_case_no(const QString& case_no,
                                           const std::optional<QString>& court_name) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{4})\\s*타경\\s*(\\d+)"));
    const QRegularExpressionMatch m = pattern.match(case_no);
    if (!m.hasMatch())
        throw SearchError(
            QStringLiteral("사건번호 형식을 인식하지 못했습니다: '%1' (예: 2008타경25092)")
                .arg(case_no));
    if (!court_name || court_name->trimmed().isEmpty())
        throw SearchError(QStringLiteral(
            "법원경매정보 사이트는 사건번호 검색 시 법원 지정을 요구합니다. 법원 이름(예: "
            "서울중앙지방법원, 천안지원)을 입력해주세요."));
    const QString court = court_name->trimmed();
    const Json rows = _case_no_rows(court, m.captured(1), m.captured(2));
    if (rows.empty())
        throw SearchError(
            QStringLiteral("'%1' %2 사건을 찾을 수 없습니다. 사건번호를 확인해주세요.")
                .arg(court, case_no));
    return _parse_items(rows);
}

}  // namespace 경매검색
