/*
 * Drives the court site's form in a browser page and turns each search click into a checked
 * answer. Condition searches go through the class: the form is opened, filled, submitted and then
 * paged, all on one page that keeps its state between calls, so each step relies on the one
 * before. Case-number searches run in a free function that owns its browser from launch to close.
 * Both click the same search button and read the response through one helper, which throws on a
 * malformed body but hands a refusal back for the caller to name.
 */
#include "search/browser_court_site.h"

#include <vector>

#include "platform/browser/browser.h"
#include "platform/debug_log.h"
#include "search/auction_item_p.h"
#include "search/auction_search_p.h"
#include "search/court_timing.h"
#include "search/options.h"

namespace search {

using platform::Json;

namespace {

constexpr const CourtTiming& T = COURT_TIMING;

// The label must match a PRICE_STEPS entry exactly: "1억원" passes, "1억" does not. The callers skip
// a label that fails, which leaves that end of the price range as the form has it.
bool is_price_step(const QString& label) {
    for (const char* step : PRICE_STEPS)
        if (label == QString::fromUtf8(step)) return true;
    return false;
}

browser::Locator at(browser::Page& page, const char* selector) {
    return page.locator(QString::fromUtf8(selector));
}

void fill_period_field(browser::Page& page, const char* selector, const QString& date) {
    const browser::Locator f = at(page, selector);
    f.fill(date);
    // Tab moves the focus out of the field so that the page's own handlers see the new date; the
    // wait then gives them time to react before the next field is touched.
    f.press(QStringLiteral("Tab"));
    page.wait_for_timeout(T.period_field_ms);
}

// The answer as the search reads it. An answer that the site refused goes back as it
// came (the search names the refusal); any other whose members are of other types than
// the site sends is a failure here, so that it never reads as an empty result.
SiteAnswer answer_of(const browser::Response& r) {
    SiteAnswer answer{r.status(), r.json()};
    // This test comes before the shape test because a refusal need not carry the result members;
    // the other way round, the user would get SHAPE_MESSAGE in place of the site's reason.
    if (_site_refusal(answer)) return answer;
    if (const QString problem = _answer_shape_problem(answer.body); !problem.isEmpty()) {
        platform::append_process_log(
            "core", QStringLiteral("search answer of an unexpected form: %1").arg(problem));
        throw SearchError(QString::fromUtf8(SHAPE_MESSAGE));
    }
    return answer;
}

}  // namespace

// Returns the browser and sets `page` to the page it opened. The pointer is only for use while the
// returned browser is alive, so the caller must keep both together. The notice guard is set before
// navigating, so it is already in place for the first click.
std::unique_ptr<browser::Browser> open_court_page(browser::Page*& page) {
    platform::append_process_log(
        "core", QStringLiteral("starting browser facility (headless Chrome over CDP)"));
    auto b = browser::Browser::launch();
    platform::append_process_log("core", QStringLiteral("chrome launched: %1 (pid %2, %3 ms)")
                                             .arg(b->executable())
                                             .arg(b->process_id())
                                             .arg(b->launch_ms()));
    page = &b->new_page();
    // Notices open at load and later, over the form too; each click closes them first.
    page->set_notice_guard(browser::NoticeGuard{QString::fromUtf8(sel::POPUP_CLOSE), POPUP_PASSES,
                                                T.popup_click_timeout_ms, T.popup_pass_ms});
    const QString url = search_url();
    platform::append_process_log("core", QStringLiteral("page opened, going to %1").arg(url));
    page->navigate(url, browser::LoadState::NetworkIdle, T.entry_timeout_ms);
    platform::append_process_log("core", QStringLiteral("navigation done (network idle)"));
    return b;
}

void dismiss_popups(browser::Page& page) {
    page.close_notices();
}

// Tries the link up to LINK_TRIES times, closing notices before each try. Only a timeout leads to
// another try; any other exception leaves at once, and the last timeout is rethrown to the caller.
void click_gdstl_search(browser::Page& page) {
    page.wait_for_timeout(T.before_link_ms);
    for (int attempt = 1;; ++attempt) {
        dismiss_popups(page);
        try {
            page.link(QString::fromUtf8(sel::DETAIL_LINK_NAME)).click(T.link_timeout_ms);
            return;
        } catch (const browser::TimeoutError&) {
            platform::append_process_log(
                "core", QStringLiteral("물건상세검색 click attempt %1 failed (popup?), retrying")
                            .arg(attempt));
            if (attempt >= LINK_TRIES) throw;
            page.wait_for_timeout(T.link_retry_ms);
        }
    }
}

void BrowserCourtSite::open_detail_search() {
    click_gdstl_search(page_);
    page_.wait_for_timeout(T.form_open_ms);
}

// Fills the open form from the outside in: the province before its district, the main category
// before the middle and sub ones, with a wait after each choice so the dependent list can load.
// Returns false only when the district is not in the list, with the period and province already
// set by then. Conditions the query leaves out are not touched.
bool BrowserCourtSite::fill_conditions(const RegionQuery& q) {
    // 1. Sale period.
    if (q.date_start) fill_period_field(page_, sel::PERIOD_START, *q.date_start);
    if (q.date_end) fill_period_field(page_, sel::PERIOD_END, *q.date_end);
    // 2. Region. A notice that the site raises some seconds after loading may by now
    // cover the form: the forced click would land on it and leave the province list
    // disabled. The click closes notices first (the page's guard), and the choice is
    // made again while it did not take (a notice that opened in between).
    if (q.sido) {
        for (int attempt = 1; attempt <= REGION_CHOICE_TRIES; ++attempt) {
            at(page_, sel::REGION_CHOICE).force_click();
            page_.wait_for_timeout(T.region_choice_ms);
            // The attribute is absent once the list is enabled, so an empty result ends the
            // retries. After the last attempt the flow goes on to the province choice whatever the
            // state.
            if (!at(page_, sel::PROVINCE).get_attribute(QStringLiteral("disabled"))) break;
            platform::append_process_log(
                "core",
                QStringLiteral("province list still disabled after the region choice (attempt "
                               "%1, popup?)%2")
                    .arg(attempt)
                    .arg(attempt < REGION_CHOICE_TRIES ? QStringLiteral(", retrying") : QString()));
        }
        at(page_, sel::PROVINCE).select_option(*q.sido);
        page_.wait_for_timeout(T.province_ms);
    }
    if (q.sigungu) {
        const browser::Locator district = at(page_, sel::DISTRICT);
        if (!district.option_texts().contains(*q.sigungu)) return false;
        district.select_option(*q.sigungu);
        page_.wait_for_timeout(T.district_ms);
    }
    // 3. Category.
    if (q.category_main) {
        at(page_, sel::CATEGORY_MAIN).select_option(*q.category_main);
        page_.wait_for_timeout(T.main_category_ms);
    }
    if (q.category_mid) {
        const browser::Locator mid = at(page_, sel::CATEGORY_MID);
        // A middle category missing from the list skips the sub category too, and the method still
        // returns true, so that search runs on the wider main category.
        if (mid.option_texts().contains(*q.category_mid)) {
            mid.select_option(*q.category_mid);
            page_.wait_for_timeout(T.middle_category_ms);
            if (q.category_sub) {
                const browser::Locator sub = at(page_, sel::CATEGORY_SUB);
                if (sub.option_texts().contains(*q.category_sub)) {
                    sub.select_option(*q.category_sub);
                    page_.wait_for_timeout(T.sub_category_ms);
                }
            }
        }
    }
    // 4. Price.
    if (q.price_min && is_price_step(*q.price_min))
        at(page_, sel::PRICE_MIN).select_option(*q.price_min);
    if (q.price_max && is_price_step(*q.price_max))
        at(page_, sel::PRICE_MAX).select_option(*q.price_max);
    return true;
}

// Clicks search and waits for the response. A timeout is also how the period alert shows itself,
// since the site then sends no response: a visible confirm button turns the timeout into
// PERIOD_MESSAGE, and without one the timeout itself goes on.
SiteAnswer BrowserCourtSite::submit() {
    // A late notice over the form is closed by the click itself (the page's guard).
    std::optional<browser::Response> first;
    try {
        first = page_.click_and_wait_for_response(at(page_, sel::SEARCH_BUTTON),
                                                  QString::fromUtf8(sel::SEARCH_RESPONSE),
                                                  T.response_timeout_ms);
    } catch (const browser::TimeoutError&) {
        // The alert's confirm button: any visible one (hidden ones of earlier alerts
        // may stay in the page before it).
        const browser::Locator confirms = at(page_, sel::ALERT_CONFIRM);
        const int n = confirms.count();
        for (int i = 0; i < n; ++i) {
            const browser::Locator confirm = confirms.nth(i);
            if (!confirm.is_visible()) continue;
            try {
                // The click only clears the alert; if it fails, the period message below still
                // reaches the user.
                confirm.click();
            } catch (const std::exception&) {
            }
            throw SearchError(QString::fromUtf8(PERIOD_MESSAGE));
        }
        throw;
    }
    return answer_of(*first);
}

// Looks at the page as it is now, without waiting, so it tells about the pager of the result last
// shown.
bool BrowserCourtSite::has_page_button(int n) {
    return page_.locator(QString::fromUtf8(sel::PAGE_BUTTON_PREFIX) + QString::number(n)).count() >
           0;
}

// Expects the button for page `n` to be on the current result. The answer matches the same
// response pattern as the first page and gets the same checks.
SiteAnswer BrowserCourtSite::fetch_page(int n) {
    const browser::Locator button =
        page_.locator(QString::fromUtf8(sel::PAGE_BUTTON_PREFIX) + QString::number(n));
    const browser::Response r = page_.click_and_wait_for_response(
        button, QString::fromUtf8(sel::SEARCH_RESPONSE), T.response_timeout_ms);
    return answer_of(r);
}

// The lists for splitting a branch come from the loaded options, not from the live form, so asking
// for them leaves the form's choices alone.
QStringList BrowserCourtSite::middle_categories(const QString& main) {
    return option_middle_categories(load_options(), main);
}

QStringList BrowserCourtSite::sub_categories(const QString& main, const QString& middle) {
    return option_sub_categories(load_options(), main, middle);
}

QStringList BrowserCourtSite::districts(const QString& province) {
    return option_districts(load_options(), province);
}

void BrowserCourtSite::pause(int ms) {
    page_.wait_for_timeout(ms);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a court, a case number
Json case_no_rows(const QString& court, const QString& year, const QString& number) {
    // front() has an entry here because one case in gives exactly one out, or an exception.
    return case_list_rows({{court, year, number}}).front();
}

// Runs the cases in one browser and returns one row set per case, in the order of `cases`. Any
// failure throws and drops the rows gathered so far. No browser is started for an empty list.
std::vector<Json> case_list_rows(const std::vector<CaseAsk>& cases,
                                 const std::function<void(const QString&)>& progress) {
    std::vector<Json> out;
    if (cases.empty()) return out;
    browser::Page* page = nullptr;
    std::unique_ptr<browser::Browser> b = open_court_page(page);
    // Declared after `b`, so it is destroyed first and closes the browser while it still exists,
    // on return and on a throw alike. Exceptions are swallowed because one leaving a destructor
    // would end the process.
    struct Close {
        browser::Browser& browser;
        ~Close() {
            try {
                browser.close();
            } catch (const std::exception&) {
            }
        }
    } close{*b};
    QString court_set;  // the court chosen on the open form
    for (const CaseAsk& ask : cases) {
        // `out` holds the finished cases, so its size plus one is the current one: with two of
        // five done, the text begins "3/5건".
        if (progress)
            progress(QStringLiteral("%1/%2건 조회 중: %3 %4타경%5")
                         .arg(out.size() + 1)
                         .arg(cases.size())
                         .arg(ask.court, ask.year, ask.number));
        // The form is reopened only when the court differs from the previous case. Courts A, A, B
        // open it twice, but A, B, A three times, so callers should group cases by court.
        if (court_set.isEmpty() || ask.court != court_set) {
            // The form opens afresh with its defaults: the court is chosen once per court.
            click_gdstl_search(*page);
            // The form loads after the link click; its case field becoming visible is the sign
            // that the court list can be read.
            at(*page, sel::CASE_NO)
                .wait_for(browser::ElementState::Visible, T.case_field_timeout_ms);
            const browser::Locator courts = at(*page, sel::COURT);
            if (!courts.option_texts().contains(ask.court)) {
                throw SearchError(
                    QStringLiteral("'%1'을(를) 법원 목록에서 찾지 못했습니다. 정확한 법원 "
                                   "이름(예: 서울중앙지방법원, 천안지원)을 입력해주세요.")
                        .arg(ask.court));
            }
            courts.select_option(ask.court);
            court_set = ask.court;
        }
        at(*page, sel::CASE_YEAR).select_option(ask.year);
        at(*page, sel::CASE_NO).fill(ask.number);
        page->wait_for_timeout(T.case_no_typed_ms);

        SiteAnswer answer;
        try {
            const browser::Response r = page->click_and_wait_for_response(
                at(*page, sel::SEARCH_BUTTON), QString::fromUtf8(sel::SEARCH_RESPONSE),
                T.case_response_timeout_ms);
            // A SearchError for a malformed body passes the handler below, which rewords timeouts
            // only.
            answer = answer_of(r);
        } catch (const browser::TimeoutError&) {
            throw SearchError(
                QStringLiteral("검색이 응답하지 않습니다. 잠시 후 다시 시도해주세요."));
        }
        // Must come before the rows are read: missing members count as empty there, so a refusal
        // would look like a case the site does not list.
        if (const std::optional<QString> why = _site_refusal(answer)) {
            platform::append_process_log(
                "core", QStringLiteral("case-number search refused by the site: %1")
                            .arg(_answer_for_log(answer)));
            throw SearchError(*why, _refusal_kind(*why));
        }
        // A case without results still adds its empty rows, which keeps positions in `out` in step
        // with `cases`.
        out.push_back(_result_rows(answer.body));
    }
    return out;
}

}  // namespace search
