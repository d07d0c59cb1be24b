/*
 * Checks the option lists read from the program folder's data files: provinces, districts,
 * category levels and courts. Both tests first point the program folder somewhere with
 * override_program_dir, then call load_options and load_court_list, which read from there. One
 * uses the built program's folder and compares counts and sample names; the other uses an empty
 * folder and expects empty lists. The folder is shared state, so a new test must set its own
 * before loading.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "platform/paths.h"
#include "search/options.h"
#include "tests/support/program_folder.h"

using namespace search;

namespace {
// The order counts as well as the names, since the provinces are compared with this list as a
// whole.
const QStringList SIDO_ORDER = {
    "서울특별시",     "전남광주통합특별시", "부산광역시", "대구광역시",
    "인천광역시",     "대전광역시",         "울산광역시", "세종특별자치시",
    "경기도",         "강원특별자치도",     "충청북도",   "충청남도",
    "전북특별자치도", "경상북도",           "경상남도",   "제주특별자치도"};
}

TEST(Options, DataFilesHoldEveryProvinceDistrictCategoryAndCourt) {
    platform::override_program_dir(testsupport::bin_dir());
    const auto options = load_options();
    EXPECT_EQ(option_provinces(options), SIDO_ORDER);
    // Exact counts for nine of the sixteen provinces; the other seven must just be non-empty and
    // free of repeats. These nine give 108, so the others must bring at least 133 for the total to
    // pass 240.
    const std::map<QString, int> districts = {
        {"서울특별시", 25},    {"부산광역시", 16},     {"대구광역시", 9},
        {"대전광역시", 5},     {"울산광역시", 5},      {"세종특별자치시", 1},
        {"제주특별자치도", 2}, {"강원특별자치도", 18}, {"전남광주통합특별시", 27}};
    int total = 0;
    for (const QString& sido : SIDO_ORDER) {
        const QStringList list = option_districts(options, sido);
        EXPECT_FALSE(list.isEmpty()) << sido.toStdString();
        EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), list.size())
            << "no repeats in " << sido.toStdString();
        // at() throws for a province without an exact count, hence the look-up first.
        if (districts.count(sido)) {
            EXPECT_EQ(list.size(), districts.at(sido)) << sido.toStdString();
        }
        total += list.size();
    }
    EXPECT_GT(total, 240);
    EXPECT_TRUE(option_districts(options, "서울특별시").contains("강남구"));
    EXPECT_TRUE(option_districts(options, "경기도").contains("수원시 영통구"));

    EXPECT_EQ(option_main_categories(options), (QStringList{"토지", "건물"}));
    EXPECT_EQ(option_middle_categories(options, "토지"), QStringList{"토지"});
    EXPECT_GE(option_middle_categories(options, "건물").size(), 2);
    EXPECT_EQ(option_sub_categories(options, "토지", "토지").size(), 27);
    EXPECT_TRUE(option_sub_categories(options, "건물", "주거용건물").contains("아파트"));

    const QStringList courts = load_court_list();
    EXPECT_GE(courts.size(), 55);
    EXPECT_LE(courts.size(), 65);
    EXPECT_FALSE(courts.contains("전체"));
    EXPECT_TRUE(courts.contains("서울중앙지방법원"));
    EXPECT_TRUE(courts.contains("천안지원"));
    EXPECT_EQ(QSet<QString>(courts.begin(), courts.end()).size(), courts.size());
}

TEST(Options, MissingFilesReadAsEmpty) {
    QTemporaryDir empty;
    platform::override_program_dir(empty.path());
    const auto options = load_options();
    // Without files the two main members are still there as empty objects, while "subcategories"
    // is absent, so the look-up below must cope with a missing member.
    EXPECT_EQ(options, (platform::Json{{"regions", platform::Json::object()},
                                       {"categories", platform::Json::object()}}));
    EXPECT_FALSE(options.contains("subcategories"));
    EXPECT_TRUE(option_sub_categories(options, "토지", "토지").isEmpty());
    EXPECT_TRUE(load_court_list().isEmpty());
}
