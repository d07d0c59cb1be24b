// The search conditions in their three forms: as the controls hold them, as the
// search request, and as the saved file 검색조건.json.
#include <gtest/gtest.h>

#include "search/search_conditions.h"

namespace {

using platform::Json;
using search::SearchConditions;
using search::worker::ConditionRequest;

SearchConditions conditions(const char* sido, QStringList sigungu, const char* main,
                            const char* mid, const char* sub, const char* pmin, const char* pmax,
                            const char* start, const char* end) {
    SearchConditions c;
    c.sido = QString::fromUtf8(sido);
    c.sigungu = std::move(sigungu);
    c.category_main = QString::fromUtf8(main);
    c.category_mid = QString::fromUtf8(mid);
    c.category_sub = QString::fromUtf8(sub);
    c.price_min = QString::fromUtf8(pmin);
    c.price_max = QString::fromUtf8(pmax);
    c.date_start = QString::fromUtf8(start);
    c.date_end = QString::fromUtf8(end);
    return c;
}

TEST(SearchConditions, RequestDropsAllAndCutsTheDates) {
    struct Case {
        const char* what;
        SearchConditions in;
        ConditionRequest expected;
    };
    ConditionRequest full;
    full.sido = QStringLiteral("서울특별시");
    full.sigungu = QStringList{"강남구", "서초구"};
    full.category_main = QStringLiteral("건물");
    full.category_mid = QStringLiteral("주거용건물");
    full.category_sub = QStringLiteral("아파트");
    full.price_min = QStringLiteral("1억원");
    full.price_max = QStringLiteral("5억원");
    full.date_start = QStringLiteral("2025.03.10");
    full.date_end = QStringLiteral("2025.03.17");
    ConditionRequest dates_only;
    dates_only.date_start = QStringLiteral("2025.03.10");
    dates_only.date_end = QStringLiteral("2025.03.24");
    ConditionRequest province_only;
    province_only.sido = QStringLiteral("부산광역시");
    province_only.price_max = QStringLiteral("10억원");
    const Case cases[] = {
        {"every condition set",
         conditions("서울특별시", {"강남구", "서초구"}, "건물", "주거용건물", "아파트", "1억원",
                    "5억원", "2025.03.10(월)", "2025.03.17(월)"),
         full},
        {"everything 전체",
         conditions("전체", {}, "전체", "전체", "전체", "전체", "전체", "2025.03.10(월)",
                    "2025.03.24(월)"),
         dates_only},
        {"a province without districts",
         conditions("부산광역시", {}, "전체", "전체", "전체", "전체", "10억원", "", ""),
         province_only},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(search::condition_request(c.in) == c.expected);
    }
    // The job's input file, as the worker reads it.
    EXPECT_EQ(search::worker::to_json(search::condition_request(cases[1].in)).dump(),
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
}

TEST(SearchConditions, SavedFileKeepsItsKeysAndReadingRules) {
    const SearchConditions c = conditions("서울특별시", {"강남구"}, "건물", "전체", "전체", "전체",
                                          "5억원", "2025.03.10(월)", "2025.03.17(월)");
    EXPECT_EQ(search::config_of(c).dump(), Json({{"sido", "서울특별시"},
                                                 {"sigungu", {"강남구"}},
                                                 {"대분류", "건물"},
                                                 {"중분류", "전체"},
                                                 {"소분류", "전체"},
                                                 {"가격최소", "전체"},
                                                 {"가격최대", "5억원"}})
                                               .dump());

    struct Case {
        const char* what;
        Json saved;
        SearchConditions expected;
    };
    const Case cases[] = {
        {"written by config_of, read back without the dates", search::config_of(c),
         conditions("서울특별시", {"강남구"}, "건물", "전체", "전체", "전체", "5억원", "", "")},
        {"a district as text",
         {{"sido", "서울특별시"}, {"sigungu", "송파구"}, {"소분류", "아파트"}},
         conditions("서울특별시", {"송파구"}, "전체", "전체", "아파트", "전체", "전체", "", "")},
        {"the district text 전체 and texts of other types",
         {{"sido", 3}, {"sigungu", "전체"}, {"대분류", nullptr}, {"가격최소", "1억원"}},
         conditions("전체", {}, "전체", "전체", "전체", "1억원", "전체", "", "")},
        {"non-texts in the district list are skipped",
         {{"sigungu", {"중구", 5, "강남구"}}},
         conditions("전체", {"중구", "강남구"}, "전체", "전체", "전체", "전체", "전체", "", "")},
        {"not an object", Json::array({1}),
         conditions("전체", {}, "전체", "전체", "전체", "전체", "전체", "", "")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_TRUE(search::conditions_from_config(k.saved) == k.expected);
    }
}

}  // namespace
