// The search query in its serialized forms: the saved file 검색조건.json (with "전체"
// for no condition) and the job's in.json, as the worker reads it back.
#include <gtest/gtest.h>

#include "search/search_conditions.h"
#include "search/search_job.h"

namespace {

using platform::Json;
using search::SearchQuery;

// A null pointer becomes an absent value, while an empty text "" becomes a present, empty QString.
// The null check has to come first, because QString::fromUtf8(nullptr) would give a null string
// inside a filled optional, and that does not equal std::nullopt.
std::optional<QString> opt(const char* text) {
    if (!text) return std::nullopt;
    return QString::fromUtf8(text);
}

// nullptr for an absent member; dates "YYYY.MM.DD".
SearchQuery query(const char* sido, std::optional<QStringList> sigungu, const char* main,
                  const char* mid, const char* sub, const char* pmin, const char* pmax,
                  const char* start, const char* end) {
    // The arguments are positional and eight of the nine share one type, so two swapped texts
    // still compile; keep the calls in the order of the parameter list.
    SearchQuery q;
    q.sido = opt(sido);
    q.sigungu = std::move(sigungu);
    q.category_main = opt(main);
    q.category_mid = opt(mid);
    q.category_sub = opt(sub);
    q.price_min = opt(pmin);
    q.price_max = opt(pmax);
    q.date_start = opt(start);
    q.date_end = opt(end);
    return q;
}

// All nine members are set, so a member lost in either serialized form shows up as a difference.
const SearchQuery FULL = query("서울특별시", QStringList{"강남구", "서초구"}, "건물", "주거용건물",
                               "아파트", "1억원", "5억원", "2025.03.10", "2025.03.17");
// Everything but the dates is absent. Its saved form therefore holds no condition at all, and it
// reads back equal to an empty SearchQuery.
const SearchQuery DATES_ONLY = query(nullptr, std::nullopt, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, "2025.03.10", "2025.03.24");
// Besides the province this query sets an upper price, and it leaves both dates absent.
const SearchQuery PROVINCE_ONLY = query("부산광역시", std::nullopt, nullptr, nullptr, nullptr,
                                        nullptr, "10억원", nullptr, nullptr);

// Takes the query by value, so the shared constants stay as they are. The saved file has no date
// keys, which is why expected queries must drop their dates before the comparison.
SearchQuery without_dates(SearchQuery q) {
    q.date_start.reset();
    q.date_end.reset();
    return q;
}

// unless_all and choice_of are inverses around "전체": the first turns it into an absent value, the
// second turns an absent value back into it. query_date drops the weekday, so "2025.03.10(월)"
// gives "2025.03.10", and an empty text gives no date.
TEST(SearchQuery, TheControlsChoiceAllIsNoConditionAndASaleDateChoiceIsItsDate) {
    EXPECT_EQ(search::unless_all(QStringLiteral("전체")), std::nullopt);
    EXPECT_EQ(search::unless_all(QStringLiteral("건물")), QStringLiteral("건물"));
    EXPECT_EQ(search::choice_of(std::nullopt), QStringLiteral("전체"));
    EXPECT_EQ(search::choice_of(QStringLiteral("5억원")), QStringLiteral("5억원"));
    EXPECT_EQ(search::query_date(QStringLiteral("2025.03.10(월)")), QStringLiteral("2025.03.10"));
    EXPECT_EQ(search::query_date(QString()), std::nullopt);
}

// Both sides are compared as dumped text, which pins the written form and not just equal values.
// An absent member is written as null under its key instead of being left out.
TEST(SearchQuery, InJsonKeepsItsFormAndTheWorkerReadsTheQueryBack) {
    // The job's input file, as it has always been written.
    EXPECT_EQ(search::worker::to_json(search::worker::condition_request(DATES_ONLY)).dump(),
              Json({{"sido", nullptr},
                    {"sigungu", nullptr},
                    {"category_main", nullptr},
                    {"category_mid", nullptr},
                    {"category_sub", nullptr},
                    {"price_min", nullptr},
                    {"price_max", nullptr},
                    {"date_start", "2025.03.10"},
                    {"date_end", "2025.03.24"}})
                  .dump());
    // The two districts become a JSON array, since a braced list of plain texts is no list of key
    // and value pairs.
    EXPECT_EQ(search::worker::to_json(search::worker::condition_request(FULL)).dump(),
              Json({{"sido", "서울특별시"},
                    {"sigungu", {"강남구", "서초구"}},
                    {"category_main", "건물"},
                    {"category_mid", "주거용건물"},
                    {"category_sub", "아파트"},
                    {"price_min", "1억원"},
                    {"price_max", "5억원"},
                    {"date_start", "2025.03.10"},
                    {"date_end", "2025.03.17"}})
                  .dump());
    // Each query goes through condition_request, to_json and request_from_json, so the three
    // together must lose nothing, whether a member is set or absent.
    for (const SearchQuery& q : {FULL, DATES_ONLY, PROVINCE_ONLY}) {
        const search::worker::RequestReading back = search::worker::request_from_json(
            search::worker::to_json(search::worker::condition_request(q)));
        // Stops the test when reading failed, because the next line dereferences the optional
        // request, which would be undefined behaviour if it were empty.
        ASSERT_TRUE(back) << back.error.toStdString();
        const auto* request = std::get_if<search::worker::ConditionRequest>(&*back.request);
        ASSERT_NE(request, nullptr);
        // The cast limits the comparison to the query part of the request; the time limit is
        // checked on its own below.
        EXPECT_TRUE(static_cast<const SearchQuery&>(*request) == q);
        // Nothing set a limit, and to_json wrote no key for it, so reading must give an absent
        // value and not zero.
        EXPECT_EQ(request->time_limit_s, std::nullopt);
    }
}

TEST(SearchQuery, SavedFileKeepsItsKeysAndReadingRules) {
    // Mixes set and absent members, and carries dates that must not reach the saved file.
    const SearchQuery q = query("서울특별시", QStringList{"강남구"}, "건물", nullptr, nullptr,
                                nullptr, "5억원", "2025.03.10", "2025.03.17");
    // The province and district keys are English, the category and price keys Korean. Absent texts
    // are written as "전체", and the two dates have no key.
    EXPECT_EQ(search::config_of(q).dump(), Json({{"sido", "서울특별시"},
                                                 {"sigungu", {"강남구"}},
                                                 {"대분류", "건물"},
                                                 {"중분류", "전체"},
                                                 {"소분류", "전체"},
                                                 {"가격최소", "전체"},
                                                 {"가격최대", "5억원"}})
                                               .dump());
    // An absent district list is saved as an empty array, unlike the text members, which become
    // "전체".
    EXPECT_EQ(search::config_of(DATES_ONLY).dump(), Json({{"sido", "전체"},
                                                          {"sigungu", Json::array()},
                                                          {"대분류", "전체"},
                                                          {"중분류", "전체"},
                                                          {"소분류", "전체"},
                                                          {"가격최소", "전체"},
                                                          {"가격최대", "전체"}})
                                                        .dump());

    // One reading of a saved file: the JSON handed to query_from_config and the query it must
    // give.
    struct Case {
        const char* what;
        Json saved;
        SearchQuery expected;
    };
    // Reading is lenient member by member: a value of the wrong type counts as no condition and
    // does not spoil its neighbours. With "sido" 3 and "가격최소" "1억원", the province is absent and
    // the lower price is kept. A root that is no object gives an empty query.
    const Case cases[] = {
        {"written by config_of, read back without the dates", search::config_of(q),
         without_dates(q)},
        {"a district as text",
         {{"sido", "서울특별시"}, {"sigungu", "송파구"}, {"소분류", "아파트"}},
         query("서울특별시", QStringList{"송파구"}, nullptr, nullptr, "아파트", nullptr, nullptr,
               nullptr, nullptr)},
        {"the district text 전체 and texts of other types",
         {{"sido", 3}, {"sigungu", "전체"}, {"대분류", nullptr}, {"가격최소", "1억원"}},
         query(nullptr, std::nullopt, nullptr, nullptr, nullptr, "1억원", nullptr, nullptr,
               nullptr)},
        {"non-texts in the district list are skipped",
         {{"sigungu", {"중구", 5, "강남구"}}},
         query(nullptr, QStringList{"중구", "강남구"}, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr)},
        {"an empty district list and blank texts are no condition",
         {{"sido", " "}, {"sigungu", Json::array()}, {"대분류", ""}},
         SearchQuery{}},
        {"not an object", Json::array({1}), SearchQuery{}},
    };
    // A failed EXPECT_TRUE does not print the two queries, so the trace text is what tells the
    // failing case.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_TRUE(search::query_from_config(k.saved) == k.expected);
    }
    // Every query comes back from its saved file as it was, but for the dates.
    for (const SearchQuery& each : {FULL, DATES_ONLY, PROVINCE_ONLY})
        EXPECT_TRUE(search::query_from_config(search::config_of(each)) == without_dates(each));
}

}  // namespace
