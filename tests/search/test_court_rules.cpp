// The condition search's rules in process: the district loop, the split of what
// overflows (districts, period, categories, price bands), the time budget,
// paging, de-duplication and the post-filter, over a scripted court site
// (fake_court_site.h). Every expected list is written out by hand from the answers
// each test gives the site.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/paths.h"
#include "search/auction_search_p.h"
#include "search/court_timing.h"
#include "search/options.h"
#include "search/search_job.h"
#include "tests/search/fake_court_site.h"
#include "tests/support/program_folder.h"
#include "tests/support/temporary_program_folder.h"

namespace {

using platform::Json;
using testsupport::FakeAnswer;
using testsupport::FakeCourtSite;
using testsupport::site_row;
using namespace search;

using Strings = std::vector<std::string>;

// The docid of each item, else "사건번호@소재지".
Strings ids(const std::vector<AuctionItem>& items) {
    // The order of the items is kept, so a comparison with the expected list checks the order of
    // merging as well as the content. A null docid and an empty one are labelled the same way.
    Strings out;
    for (const AuctionItem& i : items)
        out.push_back(i.사건고유번호 && !i.사건고유번호->isEmpty()
                          ? i.사건고유번호->toStdString()
                          : i.사건번호.value_or(QString()).toStdString() + "@" +
                                i.소재지.toStdString());
    return out;
}

// One page of rows that differ in the docid alone: they share the default case number, address and
// usage, so these tests see de-duplication by docid.
Json rows(std::initializer_list<const char*> docids) {
    Json out = Json::array();
    for (const char* d : docids) out.push_back(site_row(d));
    return out;
}

// District, period and prices are left unset; the search fills in the district itself, and dated()
// adds a period. max_items has two jobs in these tests: it is the most items read from one search,
// and a count above it is what makes a search split.
RegionQuery base_query(int max_items, std::optional<QString> main = std::nullopt,
                       std::optional<QString> mid = std::nullopt,
                       std::optional<QString> sub = std::nullopt) {
    RegionQuery q;
    q.sido = QStringLiteral("서울특별시");
    q.category_main = std::move(main);
    q.category_mid = std::move(mid);
    q.category_sub = std::move(sub);
    q.max_items = max_items;
    return q;
}

struct Outcome {
    SearchResult result;
    QStringList progress;
};

// The search over the fake site; by default split by category only, as the cases
// that are about the categories need.
Outcome run(FakeCourtSite& site, const RegionQuery& base,
            const std::optional<QStringList>& districts,
            SplitOrder order = {SplitLevel::Categories}) {
    // No clock and no time limit are set here, so the tests that go through run() are about
    // splitting and paging and not about the time budget.
    Outcome r;
    SearchHooks hooks;
    // The callback writes into the local r by reference, which holds because the texts are
    // reported while _search_districts is running, before r is returned.
    hooks.progress = [&](const QString& t) { r.progress << t; };
    hooks.order = std::move(order);
    r.result = _search_districts(site, base, districts, hooks);
    return r;
}

// With a single district the progress texts carry no count of districts done and left; tests that
// need that count pass two or more.
const QStringList 강남구{QStringLiteral("강남구")};

// The rules write their debug-log lines into the program folder: a temporary one here.
class CourtSearchRules : public testsupport::TemporaryProgramFolderTest {
protected:
    // The options file of the build, copied into the temporary program folder.
    void use_options_file() {
        // QFile::copy does not overwrite, so this works once for each temporary folder. A failed
        // ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(
            QFile::copy(QDir(testsupport::bin_dir()).filePath(QString::fromUtf8(OPTIONS_PATH)),
                        path(OPTIONS_PATH)));
    }
    // The debug log's lines so far.
    QStringList log_lines() const {
        // A log that was never written reads as no lines, so log_count() gives 0 for it instead of
        // failing the test.
        QFile f(path("_debug.log"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Counts lines and not occurrences: a line that holds the text twice still adds one.
    int log_count(const QString& text) const {
        int n = 0;
        for (const QString& l : log_lines())
            if (l.contains(text)) ++n;
        return n;
    }
};

const char* const BLOCK_TEXT = "해당 IP는 비정상적인 접속으로 보안정책에의하여 차단되었습니다.";

// The blocked-client answer as the site sends it.
SiteAnswer blocked_answer() {
    // The HTTP status and the status in the body are both 200, so a block cannot be told from a
    // result by status; the message and the false ipcheck are the signs.
    return {200, Json{{"status", 200}, {"message", BLOCK_TEXT}, {"data", {{"ipcheck", false}}}}};
}

}  // namespace

// The size and order of PRICE_STEPS matter beyond this test, since the price bands are halved by
// index: with 22 steps the first cut falls on index 11. A missing usage, whether an empty optional
// or a null JSON value, does not count as a building.
TEST_F(CourtSearchRules, ConstantsAndBuildingUsage) {
    EXPECT_EQ(PRICE_STEPS.size(), 22u);
    EXPECT_STREQ(PRICE_STEPS.front(), "전체");
    EXPECT_STREQ(PRICE_STEPS.back(), "10억원");
    EXPECT_EQ(BUILDING_USAGE_KEYWORDS.size(), 34u);
    EXPECT_STREQ(CATEGORY_MAIN_VALUES[0], "토지");
    EXPECT_STREQ(CATEGORY_MAIN_VALUES[1], "건물");
    EXPECT_EQ(PAGE_LIMIT, 10);
    EXPECT_EQ(DEFAULT_MAX_ITEMS, 100);
    EXPECT_TRUE(_is_building_usage(QStringLiteral("아파트")));
    EXPECT_TRUE(_is_building_usage(QStringLiteral("근린생활시설")));
    EXPECT_TRUE(_is_building_usage(QStringLiteral("기타건물")));
    EXPECT_FALSE(_is_building_usage(QStringLiteral("대지")));
    EXPECT_FALSE(_is_building_usage(std::optional<QString>()));
    EXPECT_FALSE(_is_building_usage(Json()));
    EXPECT_TRUE(_is_building_usage(Json("다세대주택")));
}

// Other expectations depend on these values. The branch budget of 9.1 s in the time tests matches
// 1500 + 1500 ms for the form, 2 × 200 ms for the two period fields, 500 + 800 ms for the province
// and 400 ms for the district, plus the allowance of 4 s. Changing a wait here shifts the moment
// at which a branch no longer fits.
TEST_F(CourtSearchRules, TheTimingTableHoldsTheFlowsWaits) {
    const CourtTiming& t = COURT_TIMING;
    EXPECT_EQ(t.before_link_ms, 1500);
    EXPECT_EQ(t.form_open_ms, 1500);
    EXPECT_EQ(t.region_choice_ms, 500);
    EXPECT_EQ(t.province_ms, 800);
    EXPECT_EQ(t.main_category_ms, 800);
    EXPECT_EQ(t.district_ms, 400);
    EXPECT_EQ(t.middle_category_ms, 400);
    EXPECT_EQ(t.sub_category_ms, 400);
    EXPECT_EQ(t.period_field_ms, 200);
    EXPECT_EQ(t.popup_pass_ms, 300);
    EXPECT_EQ(t.link_retry_ms, 500);
    EXPECT_EQ(t.failed_page_ms, 1000);
    EXPECT_EQ(t.case_no_typed_ms, 300);
    EXPECT_EQ(t.entry_timeout_ms, 30000);
    EXPECT_EQ(t.response_timeout_ms, 20000);
    EXPECT_EQ(t.case_response_timeout_ms, 15000);
    EXPECT_EQ(t.case_field_timeout_ms, 15000);
    EXPECT_EQ(t.link_timeout_ms, 10000);
    EXPECT_EQ(t.popup_click_timeout_ms, 2000);
}

TEST_F(CourtSearchRules, SplitsByMainThenMiddleCategoryAndDropsRepeats) {
    // The fake site reports a test failure for conditions it has no answer for, so the answers
    // below are also the complete list of searches that may be sent.
    FakeCourtSite site;
    site.middles[QStringLiteral("건물")] = {QStringLiteral("주거용건물"),
                                            QStringLiteral("상업용건물")};
    // The whole district: 9 counted, more than 3 → 토지 and 건물; only its first page is
    // read, since its branches read every item again.
    site.answers["강남구/-/-"] = {9, {rows({"D1", "D2"}), rows({"D3", "D4"})}};
    // 토지: 2, not split.
    site.answers["강남구/토지/-"] = {2, {rows({"D1", "D5"})}};
    // 건물: 7 → its two middle categories.
    site.answers["강남구/건물/-"] = {7, {rows({"D2", "D3"}), rows({"D6"})}};
    // Exactly the limit: read whole, not split.
    site.answers["강남구/건물/주거용건물"] = {3, {rows({"D2", "D7"}), rows({"D3"})}};
    // The count is sent as a text here and still has to trigger the split: "4" is read as 4, which
    // is above the limit of 3.
    site.answers["강남구/건물/상업용건물"] = {"4", {rows({"D10", "D6"}), rows({"D4", "D8"})}};
    site.subs[QStringLiteral("건물>상업용건물")] = {QStringLiteral("근린시설"),
                                                    QStringLiteral("오피스텔")};
    // 상업용건물: 4 > 3 → its sub categories.
    site.answers["강남구/건물/상업용건물/근린시설"] = {2, {rows({"D10", "D4"})}};
    site.answers["강남구/건물/상업용건물/오피스텔"] = {2, {rows({"D6", "D8"})}};

    const Outcome r = run(site, base_query(3), 강남구);
    // District page 1: D1 D2; 토지 adds D5; 건물 page 1 adds D3; 주거 D7; 상업 page 1 D10 D6;
    // 근린 D4; 오피스텔 D8.
    EXPECT_EQ(ids(r.result.items),
              (Strings{"D1", "D2", "D5", "D3", "D7", "D10", "D6", "D4", "D8"}));
    EXPECT_EQ(r.result.total, 9) << "the unsplit count; the branches' counts are not added";
    // Nine distinct items were read against a count of nine, so nothing is reported as missed
    // although four pages of the split searches were left unread or read by their branches.
    EXPECT_TRUE(r.result.complete());
    // The searches are the district, its two main categories, the two middle categories of 건물 and
    // the two sub categories of 상업용건물. The first was asked for and the other six came from
    // splitting.
    EXPECT_EQ(r.result.stats.searches, 7);
    EXPECT_EQ(r.result.stats.extra_splits, 6);
    EXPECT_EQ(site.calls, (Strings{"open",   "fill 강남구/-/-",
                                   "submit",  //
                                   "open",   "fill 강남구/토지/-",
                                   "submit",  //
                                   "open",   "fill 강남구/건물/-",
                                   "submit", "middles 건물",  //
                                   "open",   "fill 강남구/건물/주거용건물",
                                   "submit", "page 2",  //
                                   "open",   "fill 강남구/건물/상업용건물",
                                   "submit", "subs 건물>상업용건물",  //
                                   "open",   "fill 강남구/건물/상업용건물/근린시설",
                                   "submit",  //
                                   "open",   "fill 강남구/건물/상업용건물/오피스텔",
                                   "submit"}));
    // A search that is split shows no page text, because paging is left to its branches; page 2
    // appears for 주거용건물, which fits the limit. A sub category is named without the categories
    // above it.
    EXPECT_EQ(
        r.progress,
        (QStringList{"검색 중... (강남구)", "검색 중... (강남구 - 토지, 결과가 많아 나눠서 조회)",
                     "검색 중... (강남구 - 건물, 결과가 많아 나눠서 조회)",
                     "검색 중... (강남구 - 건물/주거용건물, 결과가 많아 나눠서 조회)",
                     "검색 중... (2페이지)",
                     "검색 중... (강남구 - 건물/상업용건물, 결과가 많아 나눠서 조회)",
                     "검색 중... (강남구 - 근린시설, 결과가 많아 나눠서 조회)",
                     "검색 중... (강남구 - 오피스텔, 결과가 많아 나눠서 조회)"}));
}

// In the first case the middle category is already fixed and the fake site offers no sub
// categories below it. In the second a lone middle category would repeat the same search. In the
// third the count of 3 does not exceed the limit of 3.
TEST_F(CourtSearchRules, WhenASearchIsNotSplit) {
    struct Case {
        const char* name;
        RegionQuery base;
        QStringList middles_of_main;
        Json total;
    };
    const Case cases[] = {
        {"a middle category is given",
         base_query(3, QStringLiteral("건물"), QStringLiteral("주거용건물")),
         {QStringLiteral("주거용건물"), QStringLiteral("상업용건물")},
         150},
        {"the main category has one middle category",
         base_query(3, QStringLiteral("토지")),
         {QStringLiteral("토지")},
         150},
        {"the count equals max_items",
         base_query(3, QStringLiteral("건물")),
         {QStringLiteral("주거용건물"), QStringLiteral("상업용건물")},
         3},
    };
    for (const Case& c : cases) {
        FakeCourtSite site;
        site.middles[*c.base.category_main] = c.middles_of_main;
        // The district has to be added before the key is built, because the search sets it on its
        // own copy of the query and the base does not hold it.
        site.answers[FakeCourtSite::key([&] {
            RegionQuery q = c.base;
            q.sigungu = QStringLiteral("강남구");
            return q;
        }())] = {c.total, {rows({"D1", "D2"}), rows({"D3", "D4"})}};
        const Outcome r = run(site, c.base, 강남구);
        // The two pages hold four rows, and the result is cut to max_items, so D4 is read but not
        // kept.
        EXPECT_EQ(ids(r.result.items), (Strings{"D1", "D2", "D3"})) << c.name;
        EXPECT_EQ(r.result.total, c.total.get<long long>()) << c.name;
        // One submit is the proof that no branch was searched; the item list alone could look the
        // same after a split.
        EXPECT_EQ(std::count(site.calls.begin(), site.calls.end(), "submit"), 1) << c.name;
    }
}

// A sub category without a middle one cannot be set in the form, so it acts as a filter on the
// merged result. The branches must not carry it either, since 주택 need not exist under the middle
// category that a branch searches.
TEST_F(CourtSearchRules, AMainCategoryIsSplitByItsMiddleCategoriesWithoutTheSubCategory) {
    FakeCourtSite site;
    site.middles[QStringLiteral("건물")] = {QStringLiteral("주거용건물"),
                                            QStringLiteral("상업용건물")};
    // 7 is above the limit of 2, so the search splits, yet D1 and D2 from its first page are kept.
    // D2 turns up in no branch and would be lost otherwise.
    site.answers["강남구/건물/-"] = {
        7, {Json::array({site_row("D1", "단독주택"), site_row("D2", "아파트")})}};
    site.answers["강남구/건물/주거용건물"] = {
        3, {Json::array({site_row("D3", "다가구주택"), site_row("D1", "단독주택")})}};
    site.answers["강남구/건물/상업용건물"] = {1, {Json::array({site_row("D4", "근린생활시설")})}};

    const Outcome r = run(
        site, base_query(2, QStringLiteral("건물"), std::nullopt, QStringLiteral("주택")), 강남구);
    // Sub categories are asked for under 주거용건물, which counts 3, but not under 상업용건물, whose count
    // of 1 fits the limit.
    EXPECT_EQ(site.calls,
              (Strings{"open", "fill 강남구/건물/-", "submit", "middles 건물",                   //
                       "open", "fill 강남구/건물/주거용건물", "submit", "subs 건물>주거용건물",  //
                       "open", "fill 강남구/건물/상업용건물", "submit"}));
    // The checks below index three queries, so a different number has to stop the test here.
    ASSERT_EQ(site.filled.size(), 3u);
    // The first query does carry the sub category. The call text does not show it, because the
    // fake site's key leaves a sub category out when there is no middle one, hence the look at the
    // recorded queries.
    EXPECT_EQ(site.filled[0].category_sub, QStringLiteral("주택"));
    EXPECT_EQ(site.filled[1].category_sub, std::nullopt)
        << "a branch searches without the sub category";
    EXPECT_EQ(site.filled[2].category_sub, std::nullopt);
    // Merged D1 D2 D3 D4, then narrowed to the usages containing 주택.
    EXPECT_EQ(ids(r.result.items), (Strings{"D1", "D3"}));
    // The count stays that of the site. Four distinct items were read of the 7, so 3 are missed: 1
    // in the branch that could not be split, and the remaining 2 put down to the site having sent
    // fewer than it counted. D2 and D4 are dropped by the filter but were read, so they are not
    // among the missed.
    EXPECT_EQ(r.result.total, 7);
    // 주거용건물 counts 3 > 2 without sub categories to split into: one is not read; of
    // the 7 the other three are its branches' (D1 D3, D4) and 건물's first page (D2).
    EXPECT_EQ(r.result.missed,
              (std::vector<MissedItems>{{MissReason::Unsplittable, 1, {"강남구 주거용건물"}},
                                        {MissReason::SiteShort, 2, {"강남구"}}}));
}

TEST_F(CourtSearchRules, Paging) {
    struct Case {
        const char* name;
        int max_items;
        FakeAnswer answer;
        Strings items;
        Strings pages_asked;
        long long total;
    };
    // One row a page for twelve pages: neither the count of 50 nor the 100 items allowed is
    // reached, so the page limit is what ends the paging.
    std::vector<Json> single_rows;
    // The temporary text behind c_str() lives until the whole statement is done, and site_row()
    // has copied it by then, so the pointer is not used after its text is gone.
    for (int i = 1; i <= 12; ++i) single_rows.push_back(rows({("P" + std::to_string(i)).c_str()}));
    // Each case leaves one reason to stop. With max_items 5 and two rows a page, the totals run 2,
    // 4, 6: page 3 is still needed, page 4 is not, and the sixth row is cut. With a count of "3",
    // two pages give three rows and the third page is not asked for. When the count is absent or
    // not a number, the rows of the first page become the total, so no further page is due.
    const Case cases[] = {
        {"never past page 10",
         100,
         {50, single_rows},
         {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10"},
         {"page 2", "page 3", "page 4", "page 5", "page 6", "page 7", "page 8", "page 9",
          "page 10"},
         50},
        {"up to max_items, cut to it",
         5,
         {50, {rows({"A", "B"}), rows({"C", "D"}), rows({"E", "F"}), rows({"G"})}},
         {"A", "B", "C", "D", "E"},
         {"page 2", "page 3"},
         50},
        {"up to the site's count",
         100,
         {"3", {rows({"A", "B"}), rows({"C"}), rows({"D"})}},
         {"A", "B", "C"},
         {"page 2"},
         3},
        {"no button for the next page",
         100,
         {10, {rows({"A", "B"}), rows({"C"})}, 1},
         {"A", "B"},
         {},
         10},
        {"an empty page stops",
         100,
         {10, {rows({"A", "B"}), Json::array(), rows({"C"})}},
         {"A", "B"},
         {"page 2"},
         10},
        {"without a count: the first page's rows",
         100,
         {nullptr, {rows({"A", "B"}), rows({"C"})}},
         {"A", "B"},
         {},
         2},
        {"a count that is not a whole number",
         100,
         {"많음", {rows({"A"}), rows({"B"})}},
         {"A"},
         {},
         1},
    };
    for (const Case& c : cases) {
        // A middle category: never split, so only the paging shows.
        FakeCourtSite site;
        site.answers["강남구/건물/주거용건물"] = c.answer;
        const Outcome r =
            run(site, base_query(c.max_items, QStringLiteral("건물"), QStringLiteral("주거용건물")),
                강남구);
        EXPECT_EQ(ids(r.result.items), c.items) << c.name;
        EXPECT_EQ(r.result.total, c.total) << c.name;
        Strings asked;
        QStringList page_texts;
        // rfind with position 0 tests for a beginning, which keeps the page calls and leaves out
        // open, fill, submit and pause.
        for (const std::string& call : site.calls)
            if (call.rfind("page ", 0) == 0) asked.push_back(call);
        EXPECT_EQ(asked, c.pages_asked) << c.name;
        // Dropping the first five characters, "page ", leaves the page number for the progress
        // text.
        for (const std::string& p : c.pages_asked)
            page_texts
                << QStringLiteral("검색 중... (%1페이지)").arg(QString::fromStdString(p.substr(5)));
        EXPECT_EQ(r.progress, QStringList{QStringLiteral("검색 중... (강남구)")} + page_texts)
            << c.name;
    }
}

TEST_F(CourtSearchRules, AFailedPageIsTriedOnceMoreAndTwoFailuresStopPagingKeepingWhatWasRead) {
    {
        FakeCourtSite site;
        site.answers["강남구/-/-"] = {6, {rows({"A", "B"}), rows({"C", "D"}), rows({"E", "F"})}};
        // One failure: the first fetch of page 3 throws and the second answers, so the result is
        // complete and the pause of 1000 ms lies between the two tries.
        site.page_failures[3] = 1;
        const Outcome r = run(site, base_query(100), 강남구);
        EXPECT_EQ(ids(r.result.items), (Strings{"A", "B", "C", "D", "E", "F"}));
        EXPECT_EQ(site.calls, (Strings{"open", "fill 강남구/-/-", "submit", "page 2", "page 3",
                                       "pause 1000", "page 3"}));
        EXPECT_EQ(r.progress, (QStringList{"검색 중... (강남구)", "검색 중... (2페이지)",
                                           "검색 중... (3페이지)"}))
            << "one text per page, not per try";
    }
    {
        FakeCourtSite site;
        site.answers["강남구/-/-"] = {6, {rows({"A", "B"}), rows({"C", "D"}), rows({"E", "F"})}};
        // Two failures use up both tries. Page 3 would have answered but is never asked for, since
        // paging goes in order and stops at the gap.
        site.page_failures[2] = 2;
        const Outcome r = run(site, base_query(100), 강남구);
        EXPECT_EQ(ids(r.result.items), (Strings{"A", "B"}));
        EXPECT_EQ(r.result.total, 6);
        // The pause follows the second failure too, although no third try comes after it.
        EXPECT_EQ(site.calls, (Strings{"open", "fill 강남구/-/-", "submit", "page 2", "pause 1000",
                                       "page 2", "pause 1000"}));
    }
}

TEST_F(CourtSearchRules, DistrictsInOrderWithRepeatsDroppedByDocidElseCaseAndAddress) {
    FakeCourtSite site;
    site.answers["강남구/-/-"] = {
        2, {Json::array({site_row("D1"), site_row("", "대지", "2025타경7", "주소 가")})}};
    // The first row repeats D1 under another case number and address and is still a repeat,
    // because the docid decides. The second has no docid and matches 강남구's row by case number and
    // address, whatever its usage says; the third has another address and is kept.
    site.answers["서초구/-/-"] = {
        4,
        {Json::array({site_row("D1", "대지", "2025타경9", "주소 다"),
                      site_row("", "전", "2025타경7", "주소 가"),
                      site_row("", "전", "2025타경7", "주소 나"), site_row("D4")})}};
    const Outcome r =
        run(site, base_query(100), QStringList{QStringLiteral("강남구"), QStringLiteral("서초구")});
    EXPECT_EQ(ids(r.result.items), (Strings{"D1", "2025타경7@주소 가", "2025타경7@주소 나", "D4"}));
    EXPECT_EQ(r.result.total, 6) << "the districts' counts add up";
    // The district being searched still counts as left, so the first text says 0 done and 2 left,
    // and the numbers always add up to the length of the list.
    EXPECT_EQ(r.progress, (QStringList{"검색 중... (강남구) — 지역 0곳 끝, 2곳 남음",
                                       "검색 중... (서초구) — 지역 1곳 끝, 1곳 남음"}));
}

TEST_F(CourtSearchRules, ADistrictTheSiteDoesNotOfferIsSkipped) {
    FakeCourtSite site;
    // The fake site answers false from fill_conditions() for this district, which is how the
    // search learns that the drop-down lacks it.
    site.missing_districts = {QStringLiteral("없는구")};
    site.answers["강남구/-/-"] = {1, {rows({"A"})}};
    site.answers["서초구/-/-"] = {2, {rows({"B", "C"})}};
    const Outcome r = run(
        site, base_query(100),
        QStringList{QStringLiteral("강남구"), QStringLiteral("없는구"), QStringLiteral("서초구")});
    EXPECT_EQ(ids(r.result.items), (Strings{"A", "B", "C"}));
    EXPECT_EQ(r.result.total, 3);
    // For the missing district the form is opened and filled but not submitted. The next search
    // opens the form again, so nothing chosen for the skipped district can remain in it.
    EXPECT_EQ(site.calls, (Strings{"open", "fill 강남구/-/-", "submit", "open", "fill 없는구/-/-",
                                   "open", "fill 서초구/-/-", "submit"}));
    // A skipped district counts as done; otherwise the number left would never come down to 1 at
    // the last one.
    EXPECT_EQ(r.progress, (QStringList{"검색 중... (강남구) — 지역 0곳 끝, 3곳 남음",
                                       "검색 중... (없는구) — 지역 1곳 끝, 2곳 남음",
                                       "검색 중... (서초구) — 지역 2곳 끝, 1곳 남음"}));
}

// No list and an empty list mean the same: one search over the whole province, or over the whole
// country when there is no province. The province is no part of the fake site's key, so it is
// checked on the recorded query instead.
TEST_F(CourtSearchRules, WithoutADistrictListOneSearchNamedByTheProvinceOrAll) {
    struct Case {
        std::optional<QString> sido;
        std::optional<QStringList> districts;
        const char* text;
    };
    const Case cases[] = {
        {QStringLiteral("서울특별시"), std::nullopt, "검색 중... (서울특별시)"},
        {QStringLiteral("서울특별시"), QStringList{}, "검색 중... (서울특별시)"},
        {std::nullopt, std::nullopt, "검색 중... (전체)"},
    };
    for (const Case& c : cases) {
        FakeCourtSite site;
        site.answers["-/-/-"] = {1, {rows({"A"})}};
        RegionQuery base = base_query(100);
        base.sido = c.sido;
        const Outcome r = run(site, base, c.districts);
        EXPECT_EQ(ids(r.result.items), (Strings{"A"}));
        EXPECT_EQ(site.calls, (Strings{"open", "fill -/-/-", "submit"}));
        EXPECT_EQ(r.progress, QStringList{QString::fromUtf8(c.text)});
        ASSERT_EQ(site.filled.size(), 1u);
        EXPECT_EQ(site.filled[0].sido, c.sido);
    }
}

TEST_F(CourtSearchRules, LandSearchDropsBuildingUsagesButKeepsFactorySites) {
    // The land sub categories come from the options file, and they are what tells a site such as
    // 창고용지 from a building.
    use_options_file();
    FakeCourtSite site;
    site.answers["강남구/토지/-"] = {
        9,
        {Json::array({site_row("A", "대지"), site_row("B", "아파트"), site_row("C", "전"),
                      site_row("D", "근린생활시설"), site_row("E", "임야"), site_row("F", ""),
                      site_row("G", "공장용지"), site_row("H", "공장"),
                      site_row("I", "창고용지")})}};
    const Outcome r = run(site, base_query(100, QStringLiteral("토지")), 강남구);
    // 아파트, 근린생활시설 and 공장 are dropped. 공장용지 stays although it contains the building word 공장, and F
    // stays because an unknown usage is no proof of a building.
    EXPECT_EQ(ids(r.result.items), (Strings{"A", "C", "E", "F", "G", "I"}));
    EXPECT_EQ(r.result.total, 9) << "the site's count, building rows included";

    // Another main category keeps building usages.
    FakeCourtSite building;
    // 대지 survives a search for buildings: the filter works in one direction and has no counterpart
    // that removes land.
    building.answers["강남구/건물/-"] = {
        2, {Json::array({site_row("A", "아파트"), site_row("B", "대지")})}};
    EXPECT_EQ(ids(run(building, base_query(100, QStringLiteral("건물")), 강남구).result.items),
              (Strings{"A", "B"}));
}

// The narrowing is decided for each district on its own rows. For 아파트, 강남구 has a match and keeps
// B, while 서초구 has none and keeps both E and F. An item without a usage, such as D, goes when its
// district is narrowed and stays when it is not.
TEST_F(CourtSearchRules, SubCategoryNarrowsToTheUsagesContainingItPerDistrictOrKeepsAll) {
    struct Case {
        const char* sub;
        Strings items;
    };
    const Case cases[] = {
        {"주택", {"A", "C", "E"}},  // 강남구: 단독주택, 다가구주택; 서초구: 연립주택
        {"아파트", {"B", "E", "F"}},  // 강남구: 아파트; 서초구: none contains it, so all
        {"없는용도", {"A", "B", "C", "D", "E", "F"}},
    };
    for (const Case& c : cases) {
        FakeCourtSite site;
        // With a middle category set, the sub category is part of the fake site's key, so the
        // answers have to be filed under it.
        const std::string sub = std::string("/") + c.sub;
        site.answers["강남구/건물/주거용건물" + sub] = {
            4,
            {Json::array({site_row("A", "단독주택"), site_row("B", "아파트"),
                          site_row("C", "다가구주택"), site_row("D", "")})}};
        site.answers["서초구/건물/주거용건물" + sub] = {
            2, {Json::array({site_row("E", "연립주택"), site_row("F", "다세대")})}};
        const Outcome r = run(site,
                              base_query(100, QStringLiteral("건물"), QStringLiteral("주거용건물"),
                                         QString::fromUtf8(c.sub)),
                              QStringList{QStringLiteral("강남구"), QStringLiteral("서초구")});
        EXPECT_EQ(ids(r.result.items), c.items) << c.sub;
        // 4 and 2 are the site's counts for the two districts; what the narrowing removes does not
        // lower the total.
        EXPECT_EQ(r.result.total, 6) << c.sub;
        EXPECT_EQ(site.filled.at(0).category_sub, QString::fromUtf8(c.sub))
            << "the site is asked for it as well";
    }
}

TEST_F(CourtSearchRules, AFailedFirstResponseFailsTheSearch) {
    {
        FakeCourtSite site;
        // The site shows this alert instead of answering. The same message would meet each further
        // district, as the period is the same for all of them.
        site.period_alert = true;
        site.answers["강남구/-/-"] = {1, {rows({"A"})}};
        // A try block rather than a macro, since the message of the error is checked as well as
        // its type.
        try {
            run(site, base_query(100),
                QStringList{QStringLiteral("강남구"), QStringLiteral("서초구")});
            FAIL() << "no error";
        } catch (const SearchError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(PERIOD_MESSAGE));
        }
        EXPECT_EQ(site.calls, (Strings{"open", "fill 강남구/-/-", "submit"}))
            << "later districts are not searched";
    }
    {
        FakeCourtSite site;
        // An ordinary error of the driver, not one meant for the user. It has to pass through with
        // its own type and text, so that the caller can still tell the two kinds apart.
        site.submit_error = "Response body is not JSON";
        site.answers["강남구/-/-"] = {1, {rows({"A"})}};
        // The handler for SearchError stands first, so an error that had been converted on the way
        // would end there and fail the test.
        try {
            run(site, base_query(100), 강남구);
            FAIL() << "no error";
        } catch (const SearchError&) {
            FAIL() << "a driver error stays a driver error";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Response body is not JSON");
        }
    }
}

TEST_F(CourtSearchRules, CaseNumberMessagesThatNeedNoBrowser) {
    try {
        // A court is given, so the form of the number is what the error is about.
        search_by_case_no(QStringLiteral("2008-25092"), QStringLiteral("천안지원"));
        FAIL();
    } catch (const SearchError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral(
                      "사건번호 형식을 인식하지 못했습니다: '2008-25092' (예: 2008타경25092)"));
    }
    // No court and a court of blanks are refused alike.
    for (const std::optional<QString>& court :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("  "))}) {
        try {
            // The number has blanks before, between and after its parts and still passes the check
            // of its form, otherwise the error would be the one above and not the missing court.
            search_by_case_no(QStringLiteral(" 2008 타경 25092"), court);
            FAIL();
        } catch (const SearchError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral(
                          "법원경매정보 사이트는 사건번호 검색 시 법원 지정을 요구합니다. 법원 "
                          "이름(예: 서울중앙지방법원, 천안지원)을 입력해주세요."));
        }
    }
}

TEST_F(CourtSearchRules, BuildingUsageKnowsLandCategoriesThatHoldABuildingWord) {
    use_options_file();
    const QStringList land = _land_usage_words(load_options());
    EXPECT_EQ(land.size(), 28) << "the 27 land sub categories of the options file and 공장용지";
    EXPECT_TRUE(land.contains(QStringLiteral("공장용지")));
    EXPECT_TRUE(land.contains(QStringLiteral("대지")));
    EXPECT_TRUE(land.contains(QStringLiteral("잡종지")));
    EXPECT_FALSE(land.contains(QStringLiteral("공장")));
    struct Case {
        const char* usage;
        bool building;
    };
    // A usage that holds a land category and nothing else is land, even when it contains a
    // building word: 공장용지 is land, 공장 is not. A list is a building as soon as one part is, as in
    // "대지,건물" or "공장용지 및 공장". The land word must be the whole part and not its beginning, so 묘지 is
    // land while 묘지관련시설 is a building.
    const Case cases[] = {
        {"공장용지", false},
        {"대지", false},
        {"전", false},
        {"답", false},
        {"임야", false},
        {"창고용지", false},
        {"종교용지", false},
        {"묘지", false},
        {"주유소용지", false},
        {"학교용지", false},
        {"체육용지", false},
        {"잡종지", false},
        {"", false},
        {"대지,건물", true},
        {"공장", true},
        {"아파트형공장", true},
        {"공장용지,공장", true},
        {"공장용지 및 공장", true},
        {"발전시설", true},
        {"묘지관련시설", true},
        {"아파트", true},
        {"근린생활시설", true},
        {"창고시설", true},
        {"종교시설", true},
    };
    for (const Case& c : cases) {
        // The form without a word list and the form that is handed one must agree; a search passes
        // the list so that it need not be found again for each row.
        EXPECT_EQ(_is_building_usage(QString::fromUtf8(c.usage)), c.building) << c.usage;
        EXPECT_EQ(_is_building_usage(QString::fromUtf8(c.usage), land), c.building) << c.usage;
    }
    // Usages also come straight from a site row as JSON, and these must be judged in the same way.
    EXPECT_FALSE(_is_building_usage(Json("공장용지")));
    EXPECT_TRUE(_is_building_usage(Json("공장")));
}

TEST_F(CourtSearchRules, WithoutTheOptionsFileAFactorySiteIsStillLand) {
    // No options file is copied in this test, so load_options() has to cope with its absence. The
    // one word that remains is built in, which keeps factory sites from being dropped as
    // buildings.
    EXPECT_EQ(_land_usage_words(load_options()), QStringList{QStringLiteral("공장용지")});
    EXPECT_FALSE(_is_building_usage(QStringLiteral("공장용지")));
    EXPECT_TRUE(_is_building_usage(QStringLiteral("공장")));
}

TEST_F(CourtSearchRules, SiteRefusalsAreToldFromResults) {
    const QString blocked = QString::fromUtf8(BLOCKED_MESSAGE);
    EXPECT_EQ(blocked, QStringLiteral("법원경매정보 사이트가 이 컴퓨터의 접속을 일시적으로 "
                                      "차단했습니다(비정상 접속으로 판단). 약 1시간 뒤에 다시 "
                                      "시도해주세요."));
    // The start shared by the refusals that are not a block; what follows it is the best reason
    // the answer offers.
    const QString refused = QStringLiteral("법원경매정보 사이트가 검색 요청을 거절했습니다: ");
    struct Case {
        int status;
        Json body;
        std::optional<QString> refusal;
    };
    // Either sign alone is enough for a block: ipcheck false without a message, or the message
    // with null data. For other refusals the reason is the error message if there is one, else the
    // error code, else the message of the body, else the status. An HTTP 200 is still a refusal
    // when the body's own status is an error, sent as a number or as a text, and a message beside
    // status 200 is no refusal.
    const std::vector<Case> cases = {
        {200, blocked_answer().body, blocked},
        {200, Json{{"data", {{"ipcheck", false}}}}, blocked},
        {200, Json{{"status", 200}, {"message", BLOCK_TEXT}, {"data", nullptr}}, blocked},
        {400,
         Json{{"errors",
               {{"errorMessage", "매각기일 검색기간은 2주 이내로만 설정할 수 있습니다."},
                {"errorCode", "PGJ402"},
                {"errorType", "BIZ"}}}},
         refused + QStringLiteral("매각기일 검색기간은 2주 이내로만 설정할 수 있습니다.")},
        {400, Json{{"errors", {{"errorCode", "PGJ9"}}}}, refused + QStringLiteral("PGJ9")},
        {400, Json{{"errors", Json::object()}}, refused + QStringLiteral("HTTP 400")},
        {500, Json{{"message", "서버 오류"}}, refused + QStringLiteral("서버 오류")},
        {503, Json::object(), refused + QStringLiteral("HTTP 503")},
        {200, Json{{"status", "500"}, {"message", "처리 중 오류"}},
         refused + QStringLiteral("처리 중 오류")},
        {200, Json{{"status", 401}}, refused + QStringLiteral("HTTP 401")},
        // Results.
        {200,
         Json{{"status", 200},
              {"message", "정상 처리되었습니다."},
              {"data",
               {{"dma_pageInfo", {{"totalCnt", "0"}}},
                {"dlt_srchResult", Json::array()},
                {"ipcheck", true}}}},
         std::nullopt},
        {200, Json{{"status", "200"}, {"data", {{"dlt_srchResult", Json::array()}}}}, std::nullopt},
        {200, Json::object(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_site_refusal(SiteAnswer{c.status, c.body}), c.refusal) << c.body.dump();

    // The log form: status and body, cut.
    EXPECT_EQ(_answer_for_log(SiteAnswer{400, Json{{"errors", {{"errorCode", "X"}}}}}),
              QStringLiteral("HTTP 400 {\"errors\":{\"errorCode\":\"X\"}}"));
    // The body is the 2000 letters plus 14 characters of JSON around them, {"message":" before and
    // "} after, which is where the 2014 in the log text comes from.
    const QString long_one =
        _answer_for_log(SiteAnswer{200, Json{{"message", std::string(2000, 'a')}}});
    EXPECT_TRUE(long_one.startsWith(QStringLiteral("HTTP 200 {\"message\":\"aaa")));
    EXPECT_TRUE(long_one.endsWith(QStringLiteral("… (2014 characters)"))) << long_one.toStdString();
    // The cut keeps 600 characters of the body. The status in front is not counted in them, and
    // the length given at the end is that of the whole body.
    EXPECT_EQ(long_one.size(), QStringLiteral("HTTP 200 ").size() + 600 +
                                   QStringLiteral("… (2014 characters)").size());
}

TEST_F(CourtSearchRules, ABlockedOrRefusedFirstPageFailsTheSearchWithTheSitesReasonLogged) {
    struct Case {
        SiteAnswer answer;
        QString message;
        const char* logged;
    };
    const Case cases[] = {
        {blocked_answer(), QString::fromUtf8(BLOCKED_MESSAGE), "HTTP 200 {\"status\":200"},
        {{400,
          Json{{"errors", {{"errorMessage", "조회할 수 없습니다."}, {"errorCode", "PGJ403"}}}}},
         QStringLiteral("법원경매정보 사이트가 검색 요청을 거절했습니다: 조회할 수 없습니다."),
         "HTTP 400 {\"errors\":{\"errorMessage\":\"조회할 수 없습니다.\""},
    };
    for (const Case& c : cases) {
        FakeCourtSite site;
        // The answer is needed although it is never shown: without an entry for these conditions
        // the fake site would report a failure when the form is filled.
        site.answers["강남구/-/-"] = {1, {rows({"A"})}};
        // A raw answer takes the place of page 1 as a whole, status and body.
        site.raw[1] = c.answer;
        try {
            run(site, base_query(100),
                QStringList{QStringLiteral("강남구"), QStringLiteral("서초구")});
            FAIL() << "no error";
        } catch (const SearchError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(site.calls, (Strings{"open", "fill 강남구/-/-", "submit"}))
            << "later districts are not searched";
        // The user sees the short message; the log keeps the beginning of what the site really
        // sent, which is where the error code can still be found.
        EXPECT_EQ(log_count(QStringLiteral("search refused by the site (page 1): ") +
                            QString::fromUtf8(c.logged)),
                  1)
            << log_lines().join(QLatin1Char('\n')).toStdString();
        // A refusal must not also be logged as a received result.
        EXPECT_EQ(log_count(QStringLiteral("got search response (page 1)")), 0);
        // Both cases run in the same temporary folder, so the log is removed to let the next case
        // count its own lines.
        QFile::remove(path("_debug.log"));
    }
}

TEST_F(CourtSearchRules, ALaterPageThatIsRefusedStopsPagingAtOnceKeepingWhatWasRead) {
    const SiteAnswer refused{400, Json{{"errors", {{"errorMessage", "거절"}}}}};
    for (const SiteAnswer& answer : {blocked_answer(), refused}) {
        FakeCourtSite site;
        site.answers["강남구/-/-"] = {6, {rows({"A", "B"}), rows({"C", "D"}), rows({"E", "F"})}};
        site.answers["서초구/-/-"] = {1, {rows({"G"})}};
        // Page 2 is asked for in 강남구 alone: 서초구 counts one item, and its first page already holds
        // it.
        site.raw[2] = answer;
        const Outcome r = run(site, base_query(100),
                              QStringList{QStringLiteral("강남구"), QStringLiteral("서초구")});
        EXPECT_EQ(ids(r.result.items), (Strings{"A", "B", "G"}));
        // 6 and 1 as counted by the site, although four of the six were not read.
        EXPECT_EQ(r.result.total, 7);
        // Unlike a page that fails to answer, a refused one brings no pause and no second try. The
        // search then goes on with the next district, because a first page had been read; a
        // refusal of a first page ends the whole search.
        EXPECT_EQ(site.calls, (Strings{"open", "fill 강남구/-/-", "submit", "page 2", "open",
                                       "fill 서초구/-/-", "submit"}))
            << "a refused page is not asked again";
        EXPECT_EQ(log_count(QStringLiteral(
                      "page 2 refused by the site (attempt 1), stopping pagination: HTTP ")),
                  1);
        QFile::remove(path("_debug.log"));
    }
}

namespace {

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a period's two ends
RegionQuery dated(RegionQuery q, const char* from, const char* to) {
    // The query is taken by value, so the caller's query stays without a period and can be used
    // again.
    q.date_start = QString::fromUtf8(from);
    q.date_end = QString::fromUtf8(to);
    return q;
}

}  // namespace

// Districts first: a province without a district → its districts; a district that
// still overflows → its period in halves, down to single days. What fits is not split.
TEST_F(CourtSearchRules, AProvinceSplitsIntoDistrictsAndADistrictIntoHalvesOfItsPeriod) {
    // The limit is 3. The province counts 8 and splits into districts; 강남구 counts 6 and its four
    // days are halved into 10 to 11 and 12 to 13; the second half counts 4 and falls into single
    // days. 서초구 counts 2 and is read as it is.
    FakeCourtSite site;
    site.province_districts[QStringLiteral("서울특별시")] = {QStringLiteral("강남구"),
                                                             QStringLiteral("서초구")};
    site.answers["-/-/-/2025.03.10-2025.03.13"] = {8, {rows({"A", "B", "C"})}};
    site.answers["강남구/-/-/2025.03.10-2025.03.13"] = {6, {rows({"A", "B", "D"})}};
    site.answers["강남구/-/-/2025.03.10-2025.03.11"] = {2, {rows({"A", "B"})}};
    site.answers["강남구/-/-/2025.03.12-2025.03.13"] = {4, {rows({"D", "E", "F"})}};
    // Exactly the limit: read whole.
    site.answers["강남구/-/-/2025.03.12-2025.03.12"] = {3, {rows({"D", "E"}), rows({"F"})}};
    site.answers["강남구/-/-/2025.03.13-2025.03.13"] = {1, {rows({"G"})}};
    site.answers["서초구/-/-/2025.03.10-2025.03.13"] = {2, {rows({"C", "H"})}};

    const Outcome r = run(site, dated(base_query(3), "2025.03.10", "2025.03.13"), std::nullopt,
                          districts_first_split_order());
    // Items keep the place where they were first seen. C comes from the first page of the
    // province, so 서초구, searched last, adds only H.
    EXPECT_EQ(ids(r.result.items), (Strings{"A", "B", "C", "D", "E", "F", "G", "H"}));
    EXPECT_EQ(r.result.total, 8) << "the province's count";
    EXPECT_TRUE(r.result.complete());
    // One search for the province, two for its districts, two for the halves and two for the
    // single days; all but the first come from splitting.
    EXPECT_EQ(r.result.stats.searches, 7);
    EXPECT_EQ(r.result.stats.extra_splits, 6);
    EXPECT_EQ(
        site.calls,
        (Strings{"open", "fill -/-/-/2025.03.10-2025.03.13",      "submit", "districts 서울특별시",
                 "open", "fill 강남구/-/-/2025.03.10-2025.03.13", "submit",            //
                 "open", "fill 강남구/-/-/2025.03.10-2025.03.11", "submit",            //
                 "open", "fill 강남구/-/-/2025.03.12-2025.03.13", "submit",            //
                 "open", "fill 강남구/-/-/2025.03.12-2025.03.12", "submit", "page 2",  //
                 "open", "fill 강남구/-/-/2025.03.13-2025.03.13", "submit",            //
                 "open", "fill 서초구/-/-/2025.03.10-2025.03.13", "submit"}));
    // The districts of the province count as done and left.
    EXPECT_EQ(
        r.progress,
        (QStringList{
            "검색 중... (서울특별시)",
            "검색 중... (서울특별시 - 강남구, 결과가 많아 나눠서 조회) — 지역 0곳 끝, 2곳 남음",
            ("검색 중... (강남구 - 3월 10일~3월 11일, 결과가 많아 나눠서 조회) — 지역 0곳 끝, 2곳 "
             "남음"),
            ("검색 중... (강남구 - 3월 12일~3월 13일, 결과가 많아 나눠서 조회) — 지역 0곳 끝, 2곳 "
             "남음"),
            "검색 중... (강남구 - 3월 12일, 결과가 많아 나눠서 조회) — 지역 0곳 끝, 2곳 남음",
            "검색 중... (2페이지) — 지역 0곳 끝, 2곳 남음",
            "검색 중... (강남구 - 3월 13일, 결과가 많아 나눠서 조회) — 지역 0곳 끝, 2곳 남음",
            "검색 중... (서울특별시 - 서초구, 결과가 많아 나눠서 조회) — 지역 1곳 끝, 1곳 남음"}));
}

// The order the search uses halves the period of a province down to single days, and
// splits a day into the province's districts only when it still overflows.
TEST_F(CourtSearchRules, TheDefaultOrderHalvesAProvincesPeriodBeforeItsDistricts) {
    // The same province and period as before in the other order. The halving runs on the whole
    // province, and the districts are asked for once, for 12 March, whose count of 4 is still
    // above 3 when no shorter period is left. 13 March fits and is read for the province as a
    // whole, which saves a search for each district.
    FakeCourtSite site;
    site.province_districts[QStringLiteral("서울특별시")] = {QStringLiteral("강남구"),
                                                             QStringLiteral("서초구")};
    site.answers["-/-/-/2025.03.10-2025.03.13"] = {7, {rows({"A", "B", "C"})}};
    site.answers["-/-/-/2025.03.10-2025.03.11"] = {2, {rows({"A", "B"})}};
    site.answers["-/-/-/2025.03.12-2025.03.13"] = {5, {rows({"C", "D", "E"})}};
    site.answers["-/-/-/2025.03.12-2025.03.12"] = {4, {rows({"C", "D", "E"})}};
    // A count of 3 over two pages equals the limit, so both pages are read and E comes from the
    // second.
    site.answers["강남구/-/-/2025.03.12-2025.03.12"] = {3, {rows({"C", "D"}), rows({"E"})}};
    site.answers["서초구/-/-/2025.03.12-2025.03.12"] = {1, {rows({"F"})}};
    site.answers["-/-/-/2025.03.13-2025.03.13"] = {1, {rows({"G"})}};
    const Outcome r = run(site, dated(base_query(3), "2025.03.10", "2025.03.13"), std::nullopt,
                          default_split_order());
    EXPECT_EQ(ids(r.result.items), (Strings{"A", "B", "C", "D", "E", "F", "G"}));
    EXPECT_TRUE(r.result.complete());
    EXPECT_EQ(
        site.calls,
        (Strings{"open", "fill -/-/-/2025.03.10-2025.03.13",      "submit",  //
                 "open", "fill -/-/-/2025.03.10-2025.03.11",      "submit",  //
                 "open", "fill -/-/-/2025.03.12-2025.03.13",      "submit",  //
                 "open", "fill -/-/-/2025.03.12-2025.03.12",      "submit", "districts 서울특별시",
                 "open", "fill 강남구/-/-/2025.03.12-2025.03.12", "submit", "page 2",  //
                 "open", "fill 서초구/-/-/2025.03.12-2025.03.12", "submit",            //
                 "open", "fill -/-/-/2025.03.13-2025.03.13",      "submit"}));
}

// A single day that still overflows: its sub categories, then halves of the price steps
// down to two neighbouring steps; a band of two neighbouring steps on one day in the
// deepest category that still overflows is reported, never dropped.
TEST_F(CourtSearchRules, ADayThatStillOverflowsSplitsByCategoryThenPriceBands) {
    FakeCourtSite site;
    site.subs[QStringLiteral("건물>주거용건물")] = {QStringLiteral("아파트"),
                                                    QStringLiteral("다세대")};
    // The fake site's key takes the period before the price, so this piece stands between the
    // category and the band in the keys below.
    const std::string day = "/2025.03.12-2025.03.12";
    site.answers["강남구/건물/주거용건물" + day] = {5, {rows({"A", "B"})}};
    site.answers["강남구/건물/주거용건물/아파트" + day] = {4, {rows({"A", "C"})}};
    // PRICE_STEPS[11] is 5억원, PRICE_STEPS[5] 2억원.
    site.answers["강남구/건물/주거용건물/아파트" + day + "/-~5억원"] = {3, {rows({"A", "C"})}};
    // The band up to 5억원 covers the indexes 0 to 11, and half of that, rounded down, is 5, hence
    // the cut at 2억원. Its count of 3 is above the limit of 2, while the band from 5억원 up counts 1
    // and is not cut again.
    site.answers["강남구/건물/주거용건물/아파트" + day + "/-~2억원"] = {1, {rows({"A"})}};
    site.answers["강남구/건물/주거용건물/아파트" + day + "/2억원~5억원"] = {2, {rows({"C", "D"})}};
    site.answers["강남구/건물/주거용건물/아파트" + day + "/5억원~-"] = {1, {rows({"E"})}};
    site.answers["강남구/건물/주거용건물/다세대" + day] = {1, {rows({"B"})}};

    const RegionQuery base =
        dated(base_query(2, QStringLiteral("건물"), QStringLiteral("주거용건물")), "2025.03.12",
              "2025.03.12");
    const Outcome r = run(site, base, 강남구, default_split_order());
    EXPECT_EQ(ids(r.result.items), (Strings{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(r.result.total, 5);
    EXPECT_TRUE(r.result.complete());
    EXPECT_EQ(r.result.stats.searches, 7);
    // The queries are looked at by position: 0 is the middle category, 1 is 아파트, 2 the band up to
    // 5억원, 3 and 4 its two halves, 5 the band from 5억원 up and 6 is 다세대.
    ASSERT_EQ(site.filled.size(), 7u);
    EXPECT_EQ(site.filled[2].price_max, QStringLiteral("5억원"));
    // The outer end of the first and the last band stays unset instead of naming the outermost
    // step, so prices beyond the steps are still covered.
    EXPECT_EQ(site.filled[2].price_min, std::nullopt);
    EXPECT_EQ(site.filled[5].price_min, QStringLiteral("5억원"));
    EXPECT_EQ(site.filled[5].price_max, std::nullopt);

    // Neighbouring steps on one day in a sub category: nothing left to split.
    FakeCourtSite full;
    RegionQuery narrow = dated(base_query(2, QStringLiteral("건물"), QStringLiteral("주거용건물"),
                                          QStringLiteral("아파트")),
                               "2025.03.12", "2025.03.12");
    // These two steps stand next to each other, so there is no step between them to cut at; with
    // one day and a sub category also set, each way of splitting is used up.
    narrow.price_min = QStringLiteral("1억원");
    narrow.price_max = QStringLiteral("1억5천만원");
    full.answers["강남구/건물/주거용건물/아파트" + day + "/1억원~1억5천만원"] = {
        5, {rows({"A", "B"}), rows({"C", "D"})}};
    const Outcome n = run(full, narrow, 강남구, default_split_order());
    // A search that cannot be split is still read up to max_items. Page 1 gives the two allowed,
    // so page 2 is not asked for, and 5 - 2 = 3 are named as missed.
    EXPECT_EQ(ids(n.result.items), (Strings{"A", "B"}));
    EXPECT_EQ(n.result.missed,
              (std::vector<MissedItems>{{MissReason::Unsplittable, 3, {"강남구"}}}));
    EXPECT_FALSE(n.result.complete());
}

namespace {

// 강남구 over four days, seven items, three a search; 10 s a search on the fake clock.
void seven_over_four_days(FakeCourtSite& site) {
    // The clock moves when a search is sent and not when a further page is read, so the time in
    // these tests is ten seconds times the number of searches.
    site.seconds_per_search = 10;
    site.answers["강남구/-/-/2025.03.10-2025.03.13"] = {7, {rows({"A", "B", "C"})}};
    // Four items against a limit of three: this half has to be split into its two days to be read
    // whole. The other half counts exactly three and is read over two pages.
    site.answers["강남구/-/-/2025.03.10-2025.03.11"] = {4, {rows({"A", "B", "D"}), rows({"E"})}};
    site.answers["강남구/-/-/2025.03.10-2025.03.10"] = {2, {rows({"A", "B"})}};
    site.answers["강남구/-/-/2025.03.11-2025.03.11"] = {2, {rows({"D", "E"})}};
    site.answers["강남구/-/-/2025.03.12-2025.03.13"] = {3, {rows({"C", "F"}), rows({"G"})}};
}

}  // namespace

// A branch's budget here: 3 s for the form, 0.4 s for the period, 1.3 s for the province,
// 0.4 s for the district and the 4 s allowance: 9.1 s. With a limit of 25 s the first
// half starts at 10 s; it overflows at 20 s, when its halves no longer fit, so it is
// read as far as one search shows and the second half is not searched: both are named.
TEST_F(CourtSearchRules, TooLittleTimeNamesExactlyTheBranchesItCouldNotRead) {
    FakeCourtSite site;
    seven_over_four_days(site);
    SearchHooks hooks;
    // The clock is read from the site at each call, so the search sees time pass as its own
    // submits move it.
    hooks.elapsed_s = [&site] { return site.now_s; };
    hooks.time_limit_s = 25;
    const SearchResult r =
        _search_districts(site, dated(base_query(3), "2025.03.10", "2025.03.13"), 강남구, hooks);
    // The district's first page gives A, B and C. The half that could not be split is read up to
    // three items, A, B and D, and so E on its second page stays unread.
    EXPECT_EQ(ids(r.items), (Strings{"A", "B", "C", "D"}));
    EXPECT_EQ(r.total, 7);
    // The half that was searched counts 4 and 3 were read, which leaves 1. For the half that was
    // not searched there is no count, so it is given the rest: 7 counted, less 4 read, less that
    // 1, makes 2.
    EXPECT_EQ(r.missed,
              (std::vector<MissedItems>{{MissReason::OutOfTime, 1, {"강남구 3월 10일~3월 11일"}},
                                        {MissReason::OutOfTime, 2, {"강남구 3월 12일~3월 13일"}}}));
    EXPECT_EQ(r.stats.searches, 2);
    EXPECT_DOUBLE_EQ(r.time_limit_s, 25) << "a limit that does not grow";
    // The text adds up the missed items, 1 + 2 = 3, names the first branch and gives the others as
    // a number, here 외 1곳. The 4 is the number of items shown.
    EXPECT_EQ(search::worker::result_text(search::worker::reply_of(r), 4),
              "총 7건 중 4건 표시 — 3건은 검색 시간이 모자라 읽지 못했습니다(강남구 3월 10일~3월 "
              "11일 외 1곳). 지역이나 용도를 좁혀 다시 검색하세요.");
}

// The same search with a limit that grows: each split adds its branches' budgets
// (2 × 9.1 s twice), so every branch fits; after every search the result so far is
// handed on, the first one naming what is left of the district.
TEST_F(CourtSearchRules, ALimitThatGrowsWithTheBranchesFoundReadsEverythingAndReportsEachBranch) {
    FakeCourtSite site;
    seven_over_four_days(site);
    SearchHooks hooks;
    hooks.elapsed_s = [&site] { return site.now_s; };
    hooks.time_limit_s = 25;
    // The growth is what changes the outcome. The split at 10 s raises the limit from 25 to 43.2
    // s, and the split at 20 s raises it to 61.4 s, while the five searches take 50 s on this
    // clock.
    hooks.limit_grows = true;
    std::vector<SearchResult> checkpoints;
    // Each result is copied into the list, since the search goes on changing its own; the checks
    // below compare the states as they were at the time.
    hooks.checkpoint = [&](const SearchResult& so_far) { checkpoints.push_back(so_far); };
    const SearchResult r =
        _search_districts(site, dated(base_query(3), "2025.03.10", "2025.03.13"), 강남구, hooks);
    EXPECT_EQ(ids(r.items), (Strings{"A", "B", "C", "D", "E", "F", "G"}));
    EXPECT_TRUE(r.complete());
    // The limit is a sum of decimal fractions, so it is compared within a small tolerance and not
    // for equality.
    EXPECT_NEAR(r.time_limit_s, 25 + 4 * 9.1, 1e-9);
    EXPECT_EQ(r.stats.searches, 5);
    std::vector<size_t> sizes;
    sizes.reserve(checkpoints.size());
    for (const SearchResult& c : checkpoints) sizes.push_back(c.items.size());
    // Five searches give five sizes, and the finished result is handed on once more as the sixth.
    // The first day brings nothing new (4, 4), the second adds E, and the second half adds F and
    // G.
    EXPECT_EQ(sizes, (std::vector<size_t>{3, 4, 4, 5, 7, 7}));
    // front() and back() need at least one element, so an empty list has to end the test before
    // they are called.
    ASSERT_FALSE(checkpoints.empty());
    EXPECT_EQ(checkpoints.front().total, 7);
    // After the first search 3 of 7 items are known. Were the search stopped at this point, the 4
    // others would already be named as unread instead of being passed over in silence.
    EXPECT_EQ(checkpoints.front().missed,
              (std::vector<MissedItems>{{MissReason::OutOfTime, 4, {"강남구"}}}));
    EXPECT_NEAR(checkpoints.front().time_limit_s, 25 + 2 * 9.1, 1e-9)
        << "the limit as it stands goes out with the results so far";
    // What was listed as unread along the way is provisional: once the branches have been read,
    // the last result names nothing.
    EXPECT_TRUE(checkpoints.back().missed.empty());
}
