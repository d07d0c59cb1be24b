// The auction items behind the simulated court site: how many, where, of which
// kinds, and that they are the world's places (the ministry's and Kakao's
// simulators answer from the same world).
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <cmath>
#include <map>
#include <regex>
#include <set>

#include "sim/world.h"
#include "tests/sim/court_client.h"
#include "tests/support/program_folder.h"

using namespace courttest;

namespace {

// The expected choices: "regions" maps a province to its districts, "categories" a main usage to
// its middles, and "subcategories" a "main>middle" key to its subs.
Json options() {
    return platform::read_json_file(
        QDir(testsupport::bin_dir()).filePath(QStringLiteral("지역_용도_목록.json")));
}

// Asks for the first page only, since the count comes with it. A failed request gives -1, which
// fails the lower-bound checks below with a readable value.
long long total_of(const CourtSite& site, const Json& c) {
    const Answer a = site.search(c);
    if (a.status != 200) return -1;
    return num(a.json["data"]["dma_pageInfo"]["totalCnt"]);
}

}  // namespace

TEST(CourtData, ThousandsOfItemsOverEveryProvinceAndEveryCategory) {
    CourtSite site;
    Json all = site.conditions();
    // With both dates emptied, the count has to equal the total in the simulator's summary, which
    // the third check below compares.
    all["bidBgngYmd"] = "";
    all["bidEndYmd"] = "";
    EXPECT_GE(total_of(site, all), 2000);
    EXPECT_GE(total_of(site, site.conditions()), 2000) << "within the coming two weeks alone";
    EXPECT_EQ(site.summary()["total"].get<long long>(), total_of(site, all));

    const Json opt = options();
    // Every province has every middle category within the default period.
    for (auto p = opt["regions"].begin(); p != opt["regions"].end(); ++p) {
        for (auto m = opt["categories"].begin(); m != opt["categories"].end(); ++m) {
            for (const auto& middle : m.value()) {
                Json c = site.conditions();
                // One search runs for each pair of province and middle category. The usage codes
                // are remembered by the site object, so the list requests are made only while the
                // first province is handled.
                c["rprsAdongSdCd"] = site.province_code(p.key());
                c["lclDspslGdsLstUsgCd"] = site.usage_code(m.key());
                c["mclDspslGdsLstUsgCd"] = site.usage_code(m.key(), middle.get<std::string>());
                EXPECT_GT(total_of(site, c), 0) << p.key() << " " << m.key() << ">" << middle;
            }
        }
    }
    // Every sub category somewhere in the country within the default period.
    for (auto s = opt["subcategories"].begin(); s != opt["subcategories"].end(); ++s) {
        const std::string& key = s.key();
        // The key "a>b" splits at the first '>' into main "a" and middle "b".
        const std::string main = key.substr(0, key.find('>')),
                          middle = key.substr(key.find('>') + 1);
        for (const auto& sub : s.value()) {
            Json c = site.conditions();
            // Only the sub's code is set, leaving province, main and middle empty, so the search
            // has to find items by the lowest level alone.
            c["sclDspslGdsLstUsgCd"] = site.usage_code(main, middle, sub.get<std::string>());
            EXPECT_GT(total_of(site, c), 0) << key << ">" << sub;
        }
    }
    // Every district has items, and some district more than the search's limit.
    const Json summary = site.summary();
    int districts = 0, big = 0;
    for (auto it = summary["by_district"].begin(); it != summary["by_district"].end(); ++it) {
        ++districts;
        if (it.value().get<int>() > 100) ++big;
    }
    // Adds up the lengths of the provinces' district lists. The comparison is by number of
    // entries, not by name, so it notices a missing district but not a renamed one.
    int expected = 0;
    for (auto p = opt["regions"].begin(); p != opt["regions"].end(); ++p)
        expected += static_cast<int>(p.value().size());
    EXPECT_EQ(districts, expected);
    EXPECT_GE(big, 1);
    EXPECT_GT(summary["several_property_cases"].get<int>(), 20);
    EXPECT_GT(summary["merged_cases"].get<int>(), 5);
    EXPECT_LT(summary["within_two_weeks"].get<int>(), summary["total"].get<int>())
        << "some sales lie later";
}

TEST(CourtData, CasesWithSeveralPropertiesShareTheCaseAndDifferInDocid) {
    CourtSite site;
    std::map<std::string, std::vector<Json>> cases;
    for (const auto& r : site.items())
        cases[r["boCd"].get<std::string>() + r["saNo"].get<std::string>()].push_back(r);
    int several = 0;
    for (const auto& [key, rows] : cases) {
        std::set<std::string> docids, numbers, dates, complexes;
        for (const auto& r : rows) {
            // Rows without a building name add nothing, which is why the check below allows zero
            // or one complex.
            if (!r["buldNm"].get<std::string>().empty())
                complexes.insert(r["buldNm"].get<std::string>());
            docids.insert(r["docid"].get<std::string>());
            numbers.insert(r["srnSaNo"].get<std::string>());
            dates.insert(r["maeGiil"].get<std::string>());
        }
        // A set drops duplicates: for a case of 3 rows, 3 docids mean that all differ, while 1
        // number and 1 date mean that all rows agree.
        EXPECT_EQ(docids.size(), rows.size()) << key;
        EXPECT_EQ(numbers.size(), 1u) << key;
        EXPECT_EQ(dates.size(), 1u) << "one sale date per case: " << key;
        EXPECT_LE(complexes.size(), 1u) << "units of one case lie in one complex: " << key;
        if (rows.size() > 1) {
            ++several;
            // rfind with position 0 can match only at the start, so this tests that the remark
            // begins with the word.
            EXPECT_EQ(rows[0]["mulBigo"].get<std::string>().rfind("일괄매각", 0), 0u)
                << rows[0]["mulBigo"];
        }
    }
    EXPECT_GT(several, 20);
}

// Loads the world inside the test process as well and looks up each row the simulator lists: first
// the district, then the dong, then either a complex or a plain lot, depending on whether the row
// has a building name.
TEST(CourtData, ItemsAreTheWorldsPlacesWithItsSizesAndPrices) {
    const sim::World& world = sim::World::get(testsupport::bin_dir().toStdString());
    ASSERT_FALSE(world.districts().empty());
    CourtSite site;
    const std::regex area_re(R"(([0-9.]+)㎡)");
    int complexes = 0, lots = 0;
    for (const auto& r : site.items()) {
        const std::string sido = r["hjguSido"].get<std::string>();
        std::string sigungu = r["hjguSigu"].get<std::string>();
        if (sigungu.empty()) sigungu = sido;  // 세종특별자치시
        const sim::District* d = world.find(sido, sigungu);
        ASSERT_NE(d, nullptr) << sido << " " << sigungu;
        const std::string dong = r["hjguDong"].get<std::string>();
        EXPECT_NE(std::find(d->dongs.begin(), d->dongs.end(), dong), d->dongs.end()) << dong;
        const std::string print = r["printSt"].get<std::string>();
        const std::string name = r["buldNm"].get<std::string>();
        if (!name.empty()) {
            // A complex: its road address, its name as the ministry writes it, one of its sizes.
            ++complexes;
            // The name and dong alone might fit several complexes, so the road address must match
            // too. The ", " after it keeps an address ending in 12 from matching one that ends in
            // 123.
            const sim::Complex* found = nullptr;
            for (const auto& c : d->complexes)
                if (c.name == name && c.dong == dong &&
                    print.rfind(d->road_address(c) + ", ", 0) == 0)
                    found = &c;
            ASSERT_NE(found, nullptr) << print;
            EXPECT_NE(
                print.find(std::string("(").append(dong).append(",").append(name).append(")")),
                std::string::npos)
                << print;
            std::smatch m;
            const std::string pjb = r["pjbBuldList"].get<std::string>();
            // The match results point into the searched string, so pjb has to be a named string
            // that outlives m. For "84.97㎡" the group holds just 84.97.
            ASSERT_TRUE(std::regex_search(pjb, m, area_re)) << pjb;
            const double area = std::stod(m[1]);
            bool size_found = false;
            // The area went through text, so it is compared with a small tolerance instead of for
            // equality.
            for (double a : found->areas) size_found = size_found || std::fabs(a - area) < 1e-6;
            EXPECT_TRUE(size_found) << pjb;
            EXPECT_EQ(r["daepyoLotno"], d->lot_address(found->dong, found->bonbun, found->bubun));
            // The appraisal follows the complex's price level.
            const double per_m2 = static_cast<double>(num(r["gamevalAmt"])) / area;
            EXPECT_GT(per_m2, found->price_per_m2 * 0.85) << print;
            EXPECT_LT(per_m2, found->price_per_m2 * 1.2) << print;
        } else {
            ++lots;
            std::string prefix = sido + " ";
            // Where the district repeats the province's name, the address carries it only once.
            if (sigungu != sido) prefix += sigungu + " ";
            EXPECT_EQ(print.rfind(prefix + dong + " ", 0), 0u) << print;
            EXPECT_EQ(r["daepyoLotno"], r["buldList"]);
        }
    }
    // These minimums keep the test from passing when one of the two branches hardly ran.
    EXPECT_GT(complexes, 1000);
    EXPECT_GT(lots, 800);
}

TEST(CourtData, SameWorldSameItemsAndDatesFollowToday) {
    CourtSite a;
    CourtSite b;
    // Two separate simulators are compared as vectors, so the order of the rows has to agree too,
    // not just their content.
    EXPECT_EQ(a.items(), b.items()) << "deterministic";

    CourtSite later(QStringLiteral("2025-07-19"));  // a Saturday
    const Json s = later.summary();
    EXPECT_EQ(s["today"], "2025-07-19");
    EXPECT_EQ(s["total"], a.summary()["total"]);
    const QDate today(2025, 7, 19);
    for (const auto& r : later.items()) {
        const QDate sale = QDate::fromString(
            QString::fromStdString(r["maeGiil"].get<std::string>()), QStringLiteral("yyyyMMdd"));
        ASSERT_TRUE(sale.isValid());
        EXPECT_GE(today.daysTo(sale), 0);
        // Sales fall 0 to 27 days ahead, here up to 2025-08-15.
        EXPECT_LT(today.daysTo(sale), 28);
        // QDate numbers Monday as 1 and Sunday as 7.
        EXPECT_LE(sale.dayOfWeek(), 5) << "courts sell on weekdays";
        // The case number starts with its four-digit year, which must not lie after the simulated
        // today.
        EXPECT_LE(std::stoi(r["saNo"].get<std::string>().substr(0, 4)), 2025);
    }
    EXPECT_EQ(later.page_config()["years"][0], "2025");
    // 13 days after 19 July is 1 August, so this also covers a period that crosses a month's end.
    EXPECT_EQ(later.page_config()["defaultEnd"], "2025.08.01");
}
