// The searches of a morning: one per watch in force, with the saved categories and
// prices, or once with the saved conditions; sale dates from today to today + 13.
#include <gtest/gtest.h>

#include "notify/morning_run.h"
#include "notify/new_items.h"
#include "search/search_conditions.h"
#include "tests/support/temporary_program_folder.h"

namespace {

using namespace notify;
using platform::Json;
using search::worker::ConditionRequest;

// What save_search stores and what expected() returns share the category 건물 and the lowest price
// 1억원. Change them together, or every comparison of requests fails.
class MorningRequestsTest : public testsupport::TemporaryProgramFolderTest {
protected:
    void save_search(const char* sido, QStringList districts) {
        search::SearchQuery c;
        c.sido = QString::fromUtf8(sido);
        c.sigungu = std::move(districts);
        c.category_main = QStringLiteral("건물");
        c.price_min = QStringLiteral("1억원");
        search::save_config(search::config_of(c));
    }
    static ConditionRequest expected(std::optional<QString> sido,
                                     std::optional<QStringList> districts) {
        // Fields not set here keep their defaults, so equality also checks that a request carries
        // no highest price or other condition that was not saved.
        ConditionRequest r;
        r.sido = std::move(sido);
        r.sigungu = std::move(districts);
        r.category_main = QStringLiteral("건물");
        r.price_min = QStringLiteral("1억원");
        // The dates are fixed for runs on 2025-03-10: the last day is 10 + 13 = 23 March, so a
        // test with another day needs other values.
        r.date_start = QStringLiteral("2025.03.10");
        r.date_end = QStringLiteral("2025.03.23");
        r.time_limit_s = 1800;
        return r;
    }
};

TEST_F(MorningRequestsTest, WithoutWatchesTheSavedConditionsAreSearchedOnce) {
    save_search("서울특별시", {QStringLiteral("강남구")});
    // The watch starts on the 11th, one day after the day asked for. Its region differs from the
    // saved one, so using it by mistake would show in the request.
    save_watches({{QStringLiteral("2025-03-11"),
                   QStringLiteral("2025-03-31"),
                   QStringLiteral("주차장"),
                   QStringLiteral("경기도"),
                   {}}});  // not yet in force
    const auto requests = morning_requests(QDate(2025, 3, 10));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0],
              expected(QStringLiteral("서울특별시"), QStringList{QStringLiteral("강남구")}));
}

TEST_F(MorningRequestsTest, EachWatchInForceIsSearchedInItsRegion) {
    save_search("서울특별시", {QStringLiteral("강남구")});
    // Both ends of a watch count as in force on the 10th: the first watch ends that day, and the
    // third and fourth start and end on it. The second starts on the 11th and is skipped, leaving
    // three requests in the order of the watches. None may carry the saved 강남구, though the saved
    // category and price still apply.
    save_watches({{QStringLiteral("2025-03-01"),
                   QStringLiteral("2025-03-10"),
                   QStringLiteral("주차장"),
                   QStringLiteral("경기도"),
                   {QStringLiteral("화성시")}},
                  {QStringLiteral("2025-03-11"),
                   QStringLiteral("2025-03-12"),
                   QStringLiteral("주유소"),
                   QStringLiteral("부산광역시"),
                   {}},
                  {QStringLiteral("2025-03-10"),
                   QStringLiteral("2025-03-10"),
                   QStringLiteral("창고"),
                   QStringLiteral("충청북도"),
                   {}},
                  {QStringLiteral("2025-03-10"),
                   QStringLiteral("2025-03-10"),
                   QStringLiteral("공장"),
                   QString(),
                   {}}});
    const auto requests = morning_requests(QDate(2025, 3, 10));
    // This stops the test on a wrong count, before the indexing below could run past the end.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0],
              expected(QStringLiteral("경기도"), QStringList{QStringLiteral("화성시")}));
    // A watch with no districts leaves the field unset, not an empty list; an empty province does
    // the same for sido.
    EXPECT_EQ(requests[1], expected(QStringLiteral("충청북도"), std::nullopt));
    EXPECT_EQ(requests[2], expected(std::nullopt, std::nullopt));  // the whole country
}

// A file that is there but not as the window writes it plans no search at all: read
// leniently, its unreadable members would have widened the search.
TEST_F(MorningRequestsTest, DamagedConditionsPlanNoSearch) {
    // This watch is in force and names its own region, yet damaged conditions must still cancel
    // its search, because category and prices come from them.
    save_watches({{QStringLiteral("2025-03-10"),
                   QStringLiteral("2025-03-10"),
                   QStringLiteral("창고"),
                   QStringLiteral("충청북도"),
                   {}}});
    // The forms are a list instead of an object, a number as province, a text where a list of
    // districts belongs, and a list holding a number.
    for (const Json& cfg : {Json::array(), Json{{"sido", 1}}, Json{{"sigungu", "청도군"}},
                            Json{{"sido", "경상북도"}, {"sigungu", Json::array({1})}}}) {
        SCOPED_TRACE(cfg.dump());
        search::save_config(cfg);
        EXPECT_TRUE(morning_requests(QDate(2025, 3, 10)).empty());
    }
    // With the same watch and readable conditions one search is planned, so the empty results
    // above came from the damage. An empty list of districts is valid.
    save_search("서울특별시", {});
    EXPECT_EQ(morning_requests(QDate(2025, 3, 10)).size(), 1u);
}

}  // namespace
