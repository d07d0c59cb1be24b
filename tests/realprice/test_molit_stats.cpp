// Sale and rent statistics, the area breakdown and the complex names, end to end:
// the module in this process, real HTTP over loopback to the simulator (ministry API
// and Kakao local search). The records of each subject are read raw from the
// simulator; their figures come from the module's statistics, which
// test_molit_figures.cpp checks against figures worked out by hand.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <set>

#include "kakao/kakao_settings.h"
#include "platform/clock.h"
#include "realprice/molit_p.h"
#include "realprice/molit_stats_p.h"
#include "tests/realprice/molit_fixture.h"

using namespace molittest;
using platform::Json;
namespace m = realprice;

namespace {

class MolitStats : public ::testing::Test {
protected:
    void SetUp() override { reset_state(); }
    void TearDown() override { env().sim.point(env().folder); }
};

using Subject = std::pair<const sim::District*, const sim::Complex*>;

// Sale prices of the complex in its dong over months [from, to), of the item's size
// (±5 %) when an item area is given.
std::vector<long long> complex_prices(const Subject& s, int from, int to,
                                      std::optional<double> item_area,
                                      bool keep_cancelled = false) {
    std::vector<long long> out;
    for (const RawItem& r :
         raw_records(APT_TRADE, s.first->lawd_cd, from, to, s.second->dong, keep_cancelled)) {
        if (field(r, "aptNm") != s.second->name) continue;
        if (item_area && !in_band(r, "excluUseAr", *item_area, 0.05)) continue;
        if (auto w = m::_parse_amount(field(r, "dealAmount"))) out.push_back(*w);
    }
    return out;
}

// Records of the complex within ±15 % of the size but outside ±5 %: another unit size
// close enough to count as "similar" in the dong, yet not the same size.
size_t neighbour_size_records(const char* path, const Subject& s, int from, int to,
                              double item_area) {
    size_t n = 0;
    for (const RawItem& r : raw_records(path, s.first->lawd_cd, from, to, s.second->dong)) {
        if (field(r, "aptNm") != s.second->name) continue;
        n +=
            in_band(r, "excluUseAr", item_area, 0.15) && !in_band(r, "excluUseAr", item_area, 0.05);
    }
    return n;
}

Json complex_item(const Subject& s, std::optional<double> area) {
    Json item{{"소재지", court_address(*s.first, *s.second)}, {"용도", "아파트"}};
    item["면적"] = area ? Json(*area) : Json(nullptr);
    return item;
}

// The candidates as the module builds them for a court address of the complex: the
// name in the address, then Kakao's names of the building and its place.
std::string candidates_text(const sim::Complex& c) {
    return c.name == c.kakao_name ? c.name : c.name + ";" + c.kakao_name;
}

template <class Pred>
std::optional<std::pair<Subject, double>> find_complex_size(Pred pred) {
    for (const Subject& s : unambiguous_complexes(sim::BuildingKind::Apartment)) {
        if (s.first->sido != "서울특별시" && s.first->sido != "경기도") continue;
        for (double a : s.second->areas) {
            const double item_area = table_area(a);
            if (pred(s, item_area)) return std::make_pair(s, item_area);
        }
    }
    return std::nullopt;
}

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        const size_t n = line.find(sep, pos);
        out.push_back(line.substr(pos, n == std::string::npos ? std::string::npos : n - pos));
        if (n == std::string::npos) return out;
        pos = n + 1;
    }
}

std::string replace_commas(std::string s) {
    std::replace(s.begin(), s.end(), ',', ' ');
    return s;
}

void expect_log_line(const std::string& line, const std::string& address, const std::string& area,
                     const std::string& dong, const std::string& candidates,
                     const std::string& reason) {
    const std::vector<std::string> f = split(line, ',');
    ASSERT_EQ(f.size(), 6u) << line;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"))
                    .match(QString::fromStdString(f[0]))
                    .hasMatch())
        << f[0];
    EXPECT_EQ(f[0].substr(0, 10), "2026-03-14");
    EXPECT_EQ(f[1], replace_commas(address));
    EXPECT_EQ(f[2], area);
    EXPECT_EQ(f[3], dong);
    EXPECT_EQ(f[4], candidates);
    EXPECT_EQ(f[5], reason);
}

// A dong of a district with at least `min_records` records of an operation in the last months.
struct DongCase {
    const sim::District* d = nullptr;
    std::string dong;
    std::string address;  // a lot address in the dong on which no complex stands
};
DongCase dong_with(const char* path, size_t min_records, int from = 0, int to = 3) {
    for (const sim::District& d : env().world.districts()) {
        if (d.sido != "서울특별시") continue;
        for (const std::string& dong : d.dongs) {
            if (raw_records(path, d.lawd_cd, from, to, dong).size() < min_records) continue;
            int lot = 1;
            for (bool taken = true; taken; ++lot) {
                taken = false;
                for (const sim::Complex& c : d.complexes)
                    taken = taken || (c.dong == dong && c.bonbun == lot);
                if (!taken) break;
            }
            return {&d, dong, d.lot_address(dong, lot, 0)};
        }
    }
    ADD_FAILURE() << "no dong with enough records of " << path;
    return {};
}

bool is_jeonse(const RawItem& r) {
    const std::optional<long long> rent = m::_parse_amount(field(r, "monthlyRent"));
    return !rent || *rent == 0;
}

struct RentExpect {
    std::vector<long long> jeonse;
    std::vector<m::RentPair> monthly;
};
RentExpect rent_records(const std::vector<RawItem>& records) {
    RentExpect e;
    for (const RawItem& r : records) {
        const std::optional<long long> dep = m::_parse_amount(field(r, "deposit"));
        if (!dep) continue;
        if (is_jeonse(r))
            e.jeonse.push_back(*dep);
        else
            e.monthly.push_back(m::RentPair{*dep, *m::_parse_amount(field(r, "monthlyRent"))});
    }
    return e;
}

std::vector<RawItem> complex_rent_records(const Subject& s, int from, int to,
                                          std::optional<double> item_area) {
    std::vector<RawItem> out;
    for (const RawItem& r : raw_records(APT_RENT, s.first->lawd_cd, from, to, s.second->dong)) {
        if (field(r, "aptNm") != s.second->name) continue;
        if (item_area && !in_band(r, "excluUseAr", *item_area, 0.05)) continue;
        out.push_back(r);
    }
    return out;
}

// Requests of the module (not of the raw reader of these tests) to one operation.
int module_calls(const char* path) {
    int n = 0;
    for (const Json& q : env().sim.requests()) {
        n += q.value("path", std::string()) == path &&
             q["query"].value("serviceKey", "") == SERVICE_KEY;
    }
    return n;
}

// No other complex anywhere carries either of its names (without blanks): a search by
// the name alone can only find this one first.
bool name_unique_in_country(const sim::Complex& c) {
    auto plain = [](std::string n) {
        n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
        return n;
    };
    for (const sim::District& d : env().world.districts()) {
        for (const sim::Complex& o : d.complexes) {
            if (&o == &c) continue;
            for (const std::string& a : {c.name, c.kakao_name})
                for (const std::string& b : {o.name, o.kakao_name})
                    if (plain(a) == plain(b)) return false;
        }
    }
    return true;
}

void expect_monthly(const Json& stats, const std::vector<m::RentPair>& pairs) {
    const m::RentSummary f = m::_summarize_pairs(pairs);
    expect_figures(stats, f.deposit, "count", "min_deposit", "avg_deposit", "max_deposit");
    EXPECT_EQ(stats.value("min_rent", -1LL), f.rent.min) << stats.dump();
    EXPECT_EQ(stats.value("avg_rent", -1LL), f.rent.avg) << stats.dump();
    EXPECT_EQ(stats.value("max_rent", -1LL), f.rent.max) << stats.dump();
}

}  // namespace

// ---- sale statistics ----------------------------------------------------------------------------

TEST_F(MolitStats, SameComplexSameSizeWithAnOutlierRemoved) {
    const auto found = find_complex_size([](const Subject& s, double a) {
        const auto p = complex_prices(s, 0, 3, a);
        return p.size() >= 5 && m::_filter_outliers(p).size() < p.size();
    });
    ASSERT_TRUE(found) << "no complex size with an outlier in the simulated world";
    const auto& [s, area] = *found;
    const std::vector<long long> prices = complex_prices(s, 0, 3, area);

    const Json r = m::fetch_stats(complex_item(s, area), 3);
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r["유형"], "아파트");
    EXPECT_EQ(r["단지기준"], true);
    EXPECT_EQ(r["면적기준"], true);
    EXPECT_EQ(r["단지명"], s.second->name);
    EXPECT_DOUBLE_EQ(r["물건면적"].get<double>(), area);
    EXPECT_FALSE(r.contains("조회기간_개월"));
    expect_figures(r, figures(prices));
    EXPECT_NE(figures(prices).avg, m::_summarize(prices).avg) << "the filter must matter here";
    EXPECT_TRUE(match_log_bytes().isEmpty()) << "a complex result writes no match-log line";
}

TEST_F(MolitStats, TheSameSizeIsFivePercentNotFifteen) {
    const auto found = find_complex_size([](const Subject& s, double a) {
        return complex_prices(s, 0, 3, a).size() >= 2 &&
               neighbour_size_records(APT_TRADE, s, 0, 3, a) > 0;
    });
    ASSERT_TRUE(found) << "no complex with two sizes within 15 % of each other";
    const auto& [s, area] = *found;
    const Json r = m::fetch_stats(complex_item(s, area), 3);
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    expect_figures(r, figures(complex_prices(s, 0, 3, area)));
}

TEST_F(MolitStats, CancelledDealsAreNoPrices) {
    const auto found = find_complex_size([](const Subject& s, double a) {
        const auto kept = complex_prices(s, 0, 3, a);
        const auto all = complex_prices(s, 0, 3, a, true);
        if (kept.empty() || kept.size() == all.size()) return false;
        const m::Summary x = figures(kept), y = figures(all);
        return x.avg != y.avg || x.count != y.count;
    });
    ASSERT_TRUE(found) << "no complex size with a cancelled deal in the last three months";
    const auto& [s, area] = *found;
    const Json r = m::fetch_stats(complex_item(s, area), 3);
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    expect_figures(r, figures(complex_prices(s, 0, 3, area)));
    EXPECT_NE(r["count"], figures(complex_prices(s, 0, 3, area, true)).count);

    // the breakdown leaves them out as well
    const Json b = m::fetch_complex_area_breakdown(complex_item(s, std::nullopt), 3);
    ASSERT_EQ(b.value("ok", false), true) << b.dump();
    long long total = 0;
    for (const Json& g : b["평형별"]) total += g["count"].get<long long>();
    std::vector<std::pair<double, long long>> trades;
    for (const RawItem& rec : raw_records(APT_TRADE, s.first->lawd_cd, 0, 3, s.second->dong)) {
        if (field(rec, "aptNm") != s.second->name) continue;
        const auto a = area_in(rec, "excluUseAr");
        const auto w = m::_parse_amount(field(rec, "dealAmount"));
        if (a && w) trades.emplace_back(*a, *w);
    }
    long long kept_after_filter = 0;
    for (const m::BreakdownGroup& g : m::_group_by_area(trades))
        kept_after_filter += g.prices.count;
    EXPECT_EQ(total, kept_after_filter);
}

TEST_F(MolitStats, WidenedComplexPeriodWhenTheSizeSoldOnlyEarlier) {
    const auto found = find_complex_size([](const Subject& s, double a) {
        return complex_prices(s, 0, 3, a).empty() && !complex_prices(s, 3, 12, a).empty();
    });
    ASSERT_TRUE(found) << "no complex size that sold only 3 to 11 months ago";
    const auto& [s, area] = *found;
    const Json r = m::fetch_stats(complex_item(s, area), 3);
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r["단지기준"], true);
    EXPECT_EQ(r["면적기준"], true);
    EXPECT_EQ(r["조회기간_개월"], 12);
    expect_figures(r, figures(complex_prices(s, 0, 12, area)));
    EXPECT_TRUE(match_log_bytes().isEmpty());
    // first pass of 3 months, then the widened walk over all 12
    EXPECT_EQ(module_calls(APT_TRADE), 3 + 12);

    // a period of 6 months widens to 24
    reset_state();
    const auto older = find_complex_size([](const Subject& x, double a) {
        return complex_prices(x, 0, 6, a).empty() && !complex_prices(x, 6, 24, a).empty();
    });
    ASSERT_TRUE(older) << "no complex size that sold only 6 to 23 months ago";
    const Json r6 = m::fetch_stats(complex_item(older->first, older->second), 6);
    ASSERT_EQ(r6.value("ok", false), true) << r6.dump();
    EXPECT_EQ(r6["조회기간_개월"], 24);
    expect_figures(r6, figures(complex_prices(older->first, 0, 24, older->second)));
    EXPECT_EQ(module_calls(APT_TRADE), 6 + 24);
}

TEST_F(MolitStats, IdentifiedComplexWithoutTheSizeOrWithoutAnySale) {
    const auto found = find_complex_size(
        [](const Subject& s, double) { return complex_prices(s, 0, 3, std::nullopt).size() >= 3; });
    ASSERT_TRUE(found);
    const Subject s = found->first;

    // no item area: every sale of the complex counts
    Json r = m::fetch_stats(complex_item(s, std::nullopt), 3);
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r["단지기준"], true);
    EXPECT_EQ(r["면적기준"], true);
    EXPECT_TRUE(r["물건면적"].is_null());
    expect_figures(r, figures(complex_prices(s, 0, 3, std::nullopt)));

    // a size the complex does not have: message 6 with the size, a match-log line
    const Json item = complex_item(s, 300.0);
    r = m::fetch_stats(item, 3);
    EXPECT_EQ(r.value("ok", true), false);
    EXPECT_EQ(r.value("error", ""),
              "'" + s.second->name +
                  "' 단지로 확인됐으나, 물건과 동일한 평형 (약 300㎡) 거래 내역이 없습니다.");
    EXPECT_EQ(r["단지명"], s.second->name);
    EXPECT_EQ(r["단지확인됨"], true);
    std::vector<std::string> lines = match_log_lines();
    ASSERT_EQ(lines.size(), 1u);
    expect_log_line(lines[0], item["소재지"].get<std::string>(), "300.0", s.second->dong,
                    candidates_text(*s.second), "매매/단지확인됨-동일평형없음");
    const QByteArray bytes = match_log_bytes();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF일시,소재지,물건면적,법정동,단지후보,사유\n"));
    EXPECT_EQ(bytes.count("\xEF\xBB\xBF"), 1);
    EXPECT_FALSE(bytes.contains('\r'));

    // no sale at all, no area: the message without the size part
    env().sim.set_scenario({{"molit_empty", true}});
    r = m::fetch_stats(complex_item(s, std::nullopt), 3);
    EXPECT_EQ(
        r.value("error", ""),
        "'" + s.second->name + "' 단지로 확인됐으나, 물건과 동일한 평형 거래 내역이 없습니다.");
    lines = match_log_lines();
    ASSERT_EQ(lines.size(), 2u) << "appended under the one header";
    expect_log_line(lines[1], item["소재지"].get<std::string>(), "", s.second->dong,
                    candidates_text(*s.second), "매매/단지확인됨-동일평형없음");
}

TEST_F(MolitStats, DongWideSimilarAreaAllAreasAndNoData) {
    const DongCase dc = dong_with(SH_TRADE, 6);
    ASSERT_TRUE(dc.d);
    const std::vector<RawItem> recs = raw_records(SH_TRADE, dc.d->lawd_cd, 0, 3, dc.dong);
    const double area = table_area(*m::_parse_area_text(field(recs.front(), "totalFloorAr")));
    std::vector<long long> similar, all;
    for (const RawItem& r : recs) {
        const auto w = m::_parse_amount(field(r, "dealAmount"));
        if (!w) continue;
        all.push_back(*w);
        if (in_band(r, "totalFloorAr", area, 0.15)) similar.push_back(*w);
    }
    ASSERT_FALSE(similar.empty());
    ASSERT_LT(similar.size(), all.size()) << "the band must narrow the records here";

    Json item{{"소재지", dc.address}, {"용도", "단독주택"}, {"면적", area}};
    Json r = m::fetch_stats(item, 3);
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r["유형"], "단독다가구");
    EXPECT_EQ(r["단지기준"], false);
    EXPECT_EQ(r["면적기준"], true);
    EXPECT_TRUE(r["단지명"].is_null());
    expect_figures(r, figures(similar));
    std::vector<std::string> lines = match_log_lines();
    ASSERT_EQ(lines.size(), 1u);
    expect_log_line(lines[0], dc.address, Json(area).dump(), dc.dong, "(없음)",
                    "매매/단지후보없음");

    // no sale of similar size: all sizes of the dong
    item["면적"] = 99999.0;
    r = m::fetch_stats(item, 3);
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r["면적기준"], false);
    expect_figures(r, figures(all));

    // no area known: all sizes too
    item.erase("면적");
    r = m::fetch_stats(item, 3);
    EXPECT_EQ(r["면적기준"], false);
    EXPECT_TRUE(r["물건면적"].is_null());
    expect_figures(r, figures(all));

    // no data at all: the seventh message, still logged
    env().sim.set_scenario({{"molit_empty", true}});
    r = m::fetch_stats(item, 3);
    EXPECT_EQ(
        r,
        (Json{{"ok", false},
              {"error", "최근 3개월간 '" + dc.dong + "' 지역 단독다가구 매매 내역이 없습니다."}}));
    EXPECT_EQ(match_log_lines().size(), 4u);
}

TEST_F(MolitStats, LandAndApartmentsWithoutANamedComplexAreDongWide) {
    const DongCase dc = dong_with(LAND_TRADE, 2);
    ASSERT_TRUE(dc.d);
    std::vector<long long> all;
    for (const RawItem& r : raw_records(LAND_TRADE, dc.d->lawd_cd, 0, 3, dc.dong)) {
        if (auto w = m::_parse_amount(field(r, "dealAmount"))) all.push_back(*w);
    }
    const Json land{{"소재지", dc.address}, {"용도", "전"}};
    Json r = m::fetch_stats(land, 3);
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r["유형"], "토지");
    EXPECT_EQ(r["면적기준"], false);
    expect_figures(r, figures(all));
    std::vector<std::string> lines = match_log_lines();
    ASSERT_EQ(lines.size(), 1u) << "a land item always logs";
    expect_log_line(lines[0], dc.address, "", dc.dong, "(없음)", "매매/단지후보없음");

    // an apartment on a lot without a complex: no candidate, the dong's apartments
    const DongCase ac = dong_with(APT_TRADE, 4);
    std::vector<long long> apts;
    for (const RawItem& x : raw_records(APT_TRADE, ac.d->lawd_cd, 0, 3, ac.dong)) {
        if (auto w = m::_parse_amount(field(x, "dealAmount"))) apts.push_back(*w);
    }
    r = m::fetch_stats(Json{{"소재지", ac.address}, {"용도", "아파트"}}, 3);
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r["단지기준"], false);
    EXPECT_EQ(r["면적기준"], false);
    expect_figures(r, figures(apts));
}

TEST_F(MolitStats, MessagesBeforeAnyFigure) {
    const Json apt{{"소재지", "서울특별시 종로구 어딘가"}, {"용도", "아파트"}};
    Json r = m::fetch_stats(Json{{"소재지", ""}, {"용도", "아파트"}}, 3);
    EXPECT_EQ(r, (Json{{"ok", false}, {"error", "소재지 정보가 없습니다."}}));
    r = m::fetch_stats(Json{{"소재지", "서울특별시 종로구"}, {"용도", "주차장"}}, 3);
    EXPECT_EQ(r["error"],
              "이 물건 종류는 아직 지원하지 "
              "않습니다(아파트/연립다세대/단독다가구/토지/일반건물/공장창고/오피스텔만 가능).");
    r = m::fetch_stats(apt, 3, std::string("상가"));
    EXPECT_EQ(r["error"], "상가 물건은 국토부 실거래가 공개데이터를 아직 지원하지 않습니다.");
    r = m::fetch_stats(Json{{"소재지", "어디에도 없는 주소 1"}, {"용도", "아파트"}}, 3);
    EXPECT_EQ(r["error"], "주소를 좌표/지역코드로 변환하지 못했습니다.");
    r = m::fetch_rent_stats(Json{{"소재지", "어디에도 없는 주소 1"}, {"용도", "아파트"}}, 3);
    EXPECT_EQ(r["error"], "주소를 좌표/지역코드로 변환하지 못했습니다.");
    r = m::fetch_rent_stats(Json{{"소재지", "서울특별시 종로구"}, {"용도", "주차장"}}, 3);
    EXPECT_EQ(r["error"], "이 물건 종류는 아직 지원하지 않습니다.");
    r = m::fetch_rent_stats(Json{{"소재지", "서울특별시 종로구"}, {"용도", "임야"}}, 3);
    EXPECT_EQ(r["error"], "토지 물건은 국토부 전월세 실거래가 공개데이터를 지원하지 않습니다.");
    r = m::fetch_complex_area_breakdown(Json{{"용도", "다가구주택"}}, 3);
    EXPECT_EQ(
        r["error"],
        "단독다가구/토지/일반건물/공장창고는 단지 개념이 없어 평형별 비교를 지원하지 않습니다.");
    r = m::fetch_complex_area_breakdown(Json{{"용도", "아파트"}}, 3);
    EXPECT_EQ(r["error"], "소재지 정보가 없습니다.");
    r = m::fetch_complex_area_breakdown(Json{{"소재지", "x"}, {"용도", "주차장"}}, 3);
    EXPECT_EQ(r["error"], "이 물건 종류는 아직 지원하지 않습니다.");
    r = m::get_apartment_names_in_region("없는도", "없는구");
    EXPECT_EQ(r, (Json{{"ok", false}, {"error", "지역을 좌표/지역코드로 변환하지 못했습니다."}}));
    EXPECT_TRUE(match_log_bytes().isEmpty());

    // without a key, everything stops at the first message and nothing is asked
    QFile::remove(m::config_path());
    env().sim.reset();
    const std::string no_key = "국토부 API 키가 설정되지 않았습니다.";
    EXPECT_EQ(m::fetch_stats(apt)["error"], no_key);
    EXPECT_EQ(m::fetch_rent_stats(apt)["error"], no_key);
    EXPECT_EQ(m::fetch_complex_area_breakdown(apt)["error"], no_key);
    EXPECT_EQ(m::get_apartment_names_in_region("서울특별시", "종로구")["error"], no_key);
    const Json both = m::lookup_by_address("서울특별시 종로구", std::string("아파트"), nullptr);
    EXPECT_EQ(both["매매"]["error"], no_key);
    EXPECT_EQ(both["전세월세"]["error"], no_key);
    EXPECT_TRUE(env().sim.requests().empty());
}

TEST_F(MolitStats, OnlyAComplexNameGiven) {
    const auto found = find_complex_size([](const Subject& s, double a) {
        return s.second->name != s.second->kakao_name && name_unique_in_country(*s.second) &&
               complex_prices(s, 0, 3, a).size() >= 2;
    });
    ASSERT_TRUE(found);
    const auto& [s, area] = *found;
    // the typed complex name alone: Kakao's keyword search finds the district and dong
    const Json r = m::fetch_stats(
        Json{{"단지명", s.second->kakao_name}, {"면적", area}, {"용도", "아파트"}}, 3);
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r["단지명"], s.second->kakao_name);
    expect_figures(r, figures(complex_prices(s, 0, 3, area)));
    bool asked = false;
    for (const Json& q : env().sim.requests()) {
        if (q.value("path", std::string()) == "/v2/local/search/keyword.json")
            asked = asked || q["query"].value("query", "") == s.second->kakao_name;
    }
    EXPECT_TRUE(asked) << "the keyword search runs with the name alone";
}

// ---- rent statistics ----------------------------------------------------------------------------

TEST_F(MolitStats, RentOnTheComplexBasis) {
    const auto found = find_complex_size([](const Subject& s, double a) {
        const RentExpect e = rent_records(complex_rent_records(s, 0, 3, a));
        return e.jeonse.size() >= 2 && e.monthly.size() >= 2 &&
               neighbour_size_records(APT_RENT, s, 0, 3, a) > 0;
    });
    ASSERT_TRUE(found);
    const auto& [s, area] = *found;
    const RentExpect e = rent_records(complex_rent_records(s, 0, 3, area));
    const Json r = m::fetch_rent_stats(complex_item(s, area), 3);
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r["유형"], "아파트");
    EXPECT_EQ(r["단지명"], s.second->name);
    expect_figures(r["전세"], figures(e.jeonse));
    EXPECT_EQ(r["전세"]["단지기준"], true);
    EXPECT_EQ(r["전세"]["면적기준"], true);
    EXPECT_TRUE(r["전세"]["조회기간_개월"].is_null());
    expect_monthly(r["월세"], e.monthly);
    EXPECT_EQ(r["월세"]["단지기준"], true);
    EXPECT_EQ(r["전세_단지확인_평형없음"], false);
    EXPECT_EQ(r["월세_단지확인_평형없음"], false);
    EXPECT_TRUE(match_log_bytes().isEmpty());
}

TEST_F(MolitStats, RentWidenedAndSizeMissingKinds) {
    // jeonse in the period, no monthly lease of the size even in 12 months
    const auto found = find_complex_size([](const Subject& s, double a) {
        return !rent_records(complex_rent_records(s, 0, 3, a)).jeonse.empty() &&
               rent_records(complex_rent_records(s, 0, 12, a)).monthly.empty();
    });
    ASSERT_TRUE(found) << "no complex size leased only on jeonse";
    {
        const auto& [s, area] = *found;
        const Json item = complex_item(s, area);
        const Json r = m::fetch_rent_stats(item, 3);
        ASSERT_EQ(r.value("ok", false), true) << r.dump();
        expect_figures(r["전세"],
                       figures(rent_records(complex_rent_records(s, 0, 3, area)).jeonse));
        EXPECT_EQ(r["전세"]["단지기준"], true);
        EXPECT_TRUE(r["월세"].is_null());
        EXPECT_EQ(r["월세_단지확인_평형없음"], true);
        EXPECT_EQ(r["전세_단지확인_평형없음"], false);
        const std::vector<std::string> lines = match_log_lines();
        ASSERT_EQ(lines.size(), 1u);
        expect_log_line(lines[0], item["소재지"].get<std::string>(), Json(area).dump(),
                        s.second->dong, candidates_text(*s.second),
                        "전월세/단지확인됨-동일평형없음");
        EXPECT_EQ(module_calls(APT_RENT), 3 + 12) << "the widened lookup is made once";
    }

    // jeonse only earlier: widened to 12 months
    reset_state();
    const auto earlier = find_complex_size([](const Subject& s, double a) {
        return rent_records(complex_rent_records(s, 0, 3, a)).jeonse.empty() &&
               !rent_records(complex_rent_records(s, 0, 12, a)).jeonse.empty();
    });
    ASSERT_TRUE(earlier);
    const auto& [s, area] = *earlier;
    const Json r = m::fetch_rent_stats(complex_item(s, area), 3);
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r["전세"]["조회기간_개월"], 12);
    EXPECT_EQ(r["전세"]["단지기준"], true);
    expect_figures(r["전세"], figures(rent_records(complex_rent_records(s, 0, 12, area)).jeonse));
}

TEST_F(MolitStats, RentDongWideAndNoData) {
    const DongCase dc = dong_with(SH_RENT, 8);
    ASSERT_TRUE(dc.d);
    const std::vector<RawItem> recs = raw_records(SH_RENT, dc.d->lawd_cd, 0, 3, dc.dong);
    const double area = table_area(*m::_parse_area_text(field(recs.front(), "totalFloorAr")));
    std::vector<RawItem> similar;
    for (const RawItem& r : recs) {
        if (in_band(r, "totalFloorAr", area, 0.15)) similar.push_back(r);
    }
    const RentExpect near = rent_records(similar), all = rent_records(recs);
    const Json item{{"소재지", dc.address}, {"용도", "다가구주택"}, {"면적", area}};
    Json r = m::fetch_rent_stats(item, 3);
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r["유형"], "단독다가구");
    auto check_kind = [&](const Json& stats, bool jeonse_kind) {
        const bool has_near = jeonse_kind ? !near.jeonse.empty() : !near.monthly.empty();
        const bool has_all = jeonse_kind ? !all.jeonse.empty() : !all.monthly.empty();
        if (!has_all) {
            EXPECT_TRUE(stats.is_null());
            return;
        }
        EXPECT_EQ(stats["단지기준"], false);
        EXPECT_EQ(stats["면적기준"], has_near);
        if (jeonse_kind)
            expect_figures(stats, figures(has_near ? near.jeonse : all.jeonse));
        else
            expect_monthly(stats, has_near ? near.monthly : all.monthly);
    };
    check_kind(r["전세"], true);
    check_kind(r["월세"], false);
    std::vector<std::string> lines = match_log_lines();
    ASSERT_EQ(lines.size(), 1u);
    expect_log_line(lines[0], dc.address, Json(area).dump(), dc.dong, "(없음)",
                    "전월세/단지후보없음");

    // no area known: every record of a kind, 면적기준 false
    r = m::fetch_rent_stats(Json{{"소재지", dc.address}, {"용도", "다가구주택"}}, 3);
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    if (!all.jeonse.empty()) {
        EXPECT_EQ(r["전세"]["면적기준"], false);
        expect_figures(r["전세"], figures(all.jeonse));
    }
    if (!all.monthly.empty()) {
        EXPECT_EQ(r["월세"]["면적기준"], false);
        expect_monthly(r["월세"], all.monthly);
    }

    // nothing at all: the last message and no match-log line
    QFile::remove(m::match_log_path());
    env().sim.set_scenario({{"molit_empty", true}});
    r = m::fetch_rent_stats(item, 3);
    EXPECT_EQ(r, (Json{{"ok", false},
                       {"error", "최근 3개월간 '" + dc.dong +
                                     "' 지역 단독다가구 전월세 내역이 없습니다."}}));
    EXPECT_TRUE(match_log_bytes().isEmpty());
}

TEST_F(MolitStats, LookupByAddressGivesSaleAndRent) {
    const auto found = find_complex_size(
        [](const Subject& s, double a) { return complex_prices(s, 0, 3, a).size() >= 2; });
    ASSERT_TRUE(found);
    const auto& [s, area] = *found;
    const std::string address = court_address(*s.first, *s.second);
    const Json both = m::lookup_by_address(address, std::string("아파트"), Json(area), 3);
    const Json sale = m::fetch_stats(Json{{"소재지", address}, {"면적", area}, {"단지명", nullptr}},
                                     3, std::string("아파트"));
    const Json rent =
        m::fetch_rent_stats(Json{{"소재지", address}, {"면적", area}}, 3, std::string("아파트"));
    EXPECT_EQ(both["매매"], sale);
    EXPECT_EQ(both["전세월세"], rent);
    expect_figures(both["매매"], figures(complex_prices(s, 0, 3, area)));

    // a whole area from the area buttons goes into the match log without decimals
    QFile::remove(m::match_log_path());
    m::lookup_by_address(address, std::string("아파트"), Json(300), 3);
    const std::vector<std::string> lines = match_log_lines();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(split(lines[0], ',')[2], "300");
}

// ---- breakdown and complex names ----------------------------------------------------------------

TEST_F(MolitStats, AreaBreakdownOfTheComplex) {
    const auto found = find_complex_size([](const Subject& s, double) {
        std::set<long long> groups;
        for (const RawItem& r : raw_records(APT_TRADE, s.first->lawd_cd, 0, 3, s.second->dong))
            if (field(r, "aptNm") == s.second->name)
                groups.insert(std::llround(*m::_parse_area_text(field(r, "excluUseAr"))));
        return groups.size() >= 2;
    });
    ASSERT_TRUE(found);
    const Subject s = found->first;
    std::vector<std::pair<double, long long>> trades;
    for (const RawItem& r : raw_records(APT_TRADE, s.first->lawd_cd, 0, 3, s.second->dong)) {
        if (field(r, "aptNm") != s.second->name) continue;
        const auto a = area_in(r, "excluUseAr");
        const auto w = m::_parse_amount(field(r, "dealAmount"));
        if (a && w) trades.emplace_back(*a, *w);
    }
    const std::vector<m::BreakdownGroup> groups = m::_group_by_area(trades);
    const Json b = m::fetch_complex_area_breakdown(complex_item(s, 84.0), 3);
    ASSERT_EQ(b.value("ok", false), true) << b.dump();
    EXPECT_EQ(b["단지명"], s.second->name);
    ASSERT_EQ(b["평형별"].size(), groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        const Json& row = b["평형별"][i];
        EXPECT_DOUBLE_EQ(row["면적"].get<double>(), groups[i].area) << groups[i].group;
        expect_figures(row, groups[i].prices);
    }

    // a lot without a complex: no candidate
    const DongCase dc = dong_with(APT_TRADE, 1);
    EXPECT_EQ(m::fetch_complex_area_breakdown(Json{{"소재지", dc.address}, {"용도", "아파트"}},
                                              3)["error"],
              "단지를 특정하지 못했습니다(주소에서 단지명을 알 수 없음).");
    env().sim.set_scenario({{"molit_empty", true}});
    EXPECT_EQ(m::fetch_complex_area_breakdown(complex_item(s, std::nullopt), 3)["error"],
              "최근 3개월간 이 단지의 아파트 매매 내역이 없습니다.");
}

TEST_F(MolitStats, ApartmentNamesOfADistrict) {
    const sim::District& d = *env().world.find("서울특별시", "강남구");
    std::set<std::string> expected;
    for (const RawItem& r : raw_records(APT_TRADE, d.lawd_cd, 0, 12)) {
        std::string n = field(r, "aptNm");
        n.erase(0, n.find_first_not_of(' '));
        n.erase(n.find_last_not_of(' ') + 1);
        if (!n.empty()) expected.insert(n);
    }
    ASSERT_GE(expected.size(), 2u);
    const Json r = m::get_apartment_names_in_region(d.sido, d.sigungu);
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r["names"], Json(std::vector<std::string>(expected.begin(), expected.end())));
    EXPECT_EQ(module_calls(APT_TRADE), 12);
    for (const Json& q : env().sim.requests()) {
        if (q.value("path", std::string()) == APT_TRADE) {
            EXPECT_EQ(q["query"].value("LAWD_CD", ""), d.lawd_cd);
        }
    }

    env().sim.set_scenario({{"molit_empty", true}});
    EXPECT_EQ(m::get_apartment_names_in_region(d.sido, d.sigungu, 6)["error"],
              "최근 6개월간 이 지역 아파트 매매 내역이 없습니다.");
}

// ---- the gateway failing, and the secret
// ----------------------------------------------------------

std::string repeated(const std::string& piece, int n) {
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

TEST_F(MolitStats, RefusedKeyAndBrokenGatewayAreNoMissingData) {
    const auto found = find_complex_size(
        [](const Subject& s, double a) { return complex_prices(s, 0, 12, a).size() >= 2; });
    ASSERT_TRUE(found);
    const auto& [s, area] = *found;
    const std::string refused =
        "국토부 실거래가 서비스가 API 키를 거부했습니다. 키가 맞는지, 이 물건종류의 활용신청이 "
        "승인됐는지 확인해주세요.";
    const std::string unreachable =
        "국토부 실거래가 서비스에 연결하지 못했습니다(응답 없음 또는 오류). 잠시 후 다시 "
        "시도해주세요.";
    const std::pair<Json, std::string> scenarios[] = {
        {{{"molit_keys", {{"another-key", "all"}}}}, refused},
        {{{"molit_plain_text", "Unauthorized"}}, refused},
        {{{"molit_plain_text", "API rate limit exceeded"}}, refused},
        {{{"molit_plain_text", {{"text", "API token quota exceeded"}, {"status", 200}}}},
         unreachable},
        {{{"molit_status", 500}}, unreachable},
        {{{"molit_redirect", true}}, unreachable},
        // Well-formed, yet no answer of the service: a proxy's HTML page, a text nested
        // a hundred thousand levels deep.
        {{{"molit_plain_text",
           {{"text",
             "<html><head><title>503 Service Unavailable</title></head><body><h1>"
             "Service Unavailable</h1></body></html>"},
            {"status", 200}}}},
         unreachable},
        {{{"molit_plain_text",
           {{"text",
             "<response>" + repeated("<a>", 100000) + repeated("</a>", 100000) + "</response>"},
            {"status", 200}}}},
         unreachable},
    };
    for (const auto& [sc, message] : scenarios) {
        reset_state();
        env().sim.set_scenario(sc);
        const Json r = m::fetch_stats(complex_item(s, area), 3);
        EXPECT_EQ(r.value("ok", true), false) << sc.dump();
        EXPECT_EQ(r.value("error", ""), message) << sc.dump();
        EXPECT_EQ(r.value("누락_개월", 0), 3) << sc.dump();
        const Json rent = m::fetch_rent_stats(complex_item(s, area), 3);
        EXPECT_EQ(rent.value("ok", true), false) << rent.dump();
        EXPECT_EQ(rent.value("error", ""), message) << sc.dump();
        const Json b = m::fetch_complex_area_breakdown(complex_item(s, area), 3);
        EXPECT_EQ(b.value("error", ""), message) << sc.dump();
        const Json n = m::get_apartment_names_in_region(s.first->sido, s.first->sigungu);
        EXPECT_EQ(n.value("error", ""), message) << sc.dump();
    }

    // a key approved for apartment sales only: sales work, rents are refused
    reset_state();
    env().sim.set_scenario({{"molit_keys", {{SERVICE_KEY, "apt_trade_only"}}}});
    EXPECT_EQ(m::fetch_stats(complex_item(s, area), 12).value("ok", false), true);
    EXPECT_EQ(m::fetch_rent_stats(complex_item(s, area), 3).value("error", ""), refused);

    // one month of three failing: the figures of the other two, and the gap is named
    reset_state();
    env().sim.set_scenario({{"molit_fail_months", Json::array({months(1, 2)[0]})}});
    const Json partial = m::fetch_stats(complex_item(s, area), 3);
    EXPECT_EQ(partial.value("누락_개월", 0), 1) << partial.dump();
}

TEST_F(MolitStats, TheServiceKeyNeverLeavesTheRequest) {
    const std::string canary = "CANARY-9f3b+Key/x==";
    const std::string encoded = "CANARY-9f3b%2BKey%2Fx%3D%3D";
    m::setup_service_key(canary);
    ASSERT_EQ(m::_service_key(), canary);

    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& msg) { messages << msg; });

    const auto found = find_complex_size(
        [](const Subject& s, double a) { return complex_prices(s, 0, 3, a).size() >= 1; });
    ASSERT_TRUE(found);
    const auto& s = found->first;  // no structured binding: the lambda below uses both
    const auto& area = found->second;
    std::string outputs;
    auto run_all = [&] {
        outputs += m::fetch_stats(complex_item(s, area), 3).dump();
        outputs += m::fetch_stats(complex_item(s, 300.0), 3).dump();
        outputs += m::fetch_rent_stats(complex_item(s, area), 3).dump();
        outputs += m::lookup_by_address(court_address(*s.first, *s.second), std::string("아파트"),
                                        Json(area), 3)
                       .dump();
        outputs += m::fetch_complex_area_breakdown(complex_item(s, area), 3).dump();
        outputs += m::get_apartment_names_in_region(s.first->sido, s.first->sigungu, 2).dump();
        const DongCase dc = dong_with(LAND_TRADE, 1);
        outputs += m::fetch_stats(Json{{"소재지", dc.address}, {"용도", "전"}}, 3).dump();
    };
    run_all();
    bool key_sent = false;
    for (const Json& q : env().sim.requests())
        key_sent = key_sent || q["query"].value("serviceKey", "") == canary;
    EXPECT_TRUE(key_sent) << "the key does go to the ministry";
    for (const Json& sc :
         {Json{{"molit_keys", {{"x", "all"}}}}, Json{{"molit_plain_text", "Unauthorized"}},
          Json{{"molit_fail_months", Json::array({months(0, 1)[0]})}}}) {
        env().sim.set_scenario(sc);
        run_all();
        env().sim.reset();
    }
    env().sim.point(env().folder, Json{{"data_portal_api", "http://127.0.0.1:1"}});
    run_all();
    env().sim.point(env().folder);
    qInstallMessageHandler(previous);

    ASSERT_FALSE(match_log_bytes().isEmpty()) << "the test must have written match-log lines";
    QFile debug_log(env().folder.file(QStringLiteral("_debug.log")));
    const QByteArray debug =
        debug_log.open(QIODevice::ReadOnly) ? debug_log.readAll() : QByteArray();
    for (const std::string& secret : {canary, encoded, std::string("CANARY-9f3b")}) {
        EXPECT_EQ(outputs.find(secret), std::string::npos) << secret;
        EXPECT_FALSE(match_log_bytes().contains(secret.c_str())) << secret;
        EXPECT_FALSE(debug.contains(secret.c_str())) << secret;
        for (const QString& msg : messages)
            EXPECT_FALSE(msg.contains(QString::fromStdString(secret))) << secret;
    }
}

// ---- address resolution
// ---------------------------------------------------------------------------

TEST_F(MolitStats, ResolutionFollowsTheComplexFoundByKeyword) {
    // A complex typed by its ministry name together with an address in another district:
    // the keyword search finds the complex, and the lookup moves to its district and dong.
    const sim::District& typed = *env().world.find("서울특별시", "종로구");
    const sim::Complex* target = nullptr;
    const sim::District* target_district = nullptr;
    for (const Subject& s : unambiguous_complexes(sim::BuildingKind::Apartment)) {
        if (s.first != &typed && s.second->name != s.second->kakao_name &&
            name_unique_in_country(*s.second)) {
            target = s.second;
            target_district = s.first;
            break;
        }
    }
    ASSERT_TRUE(target);
    const auto rec = m::_resolve_lawd(typed.sido + " " + typed.sigungu, target->name);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->lawd_cd, target_district->lawd_cd);
    EXPECT_EQ(rec->umd_nm, target->dong);
    // building name of the place's lot, the place's name (the same text, listed once), the typed
    // name
    EXPECT_EQ(rec->complex_candidates,
              (std::vector<std::string>{target->kakao_name, target->name}));

    // a court address: the name of the address search first
    const auto own = m::_resolve_lawd(target_district->road_address(*target), "");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->lawd_cd, target_district->lawd_cd);
    EXPECT_EQ(own->complex_candidates, (std::vector<std::string>{target->kakao_name}));

    // a district alone: an empty legal dong, so the walk reads the whole district
    const auto whole = m::_resolve_lawd(typed.sido + " " + typed.sigungu, "");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->lawd_cd, typed.lawd_cd);
    EXPECT_EQ(whole->umd_nm, "");
    EXPECT_TRUE(whole->complex_candidates.empty());

    EXPECT_FALSE(m::_resolve_lawd("", ""));
    EXPECT_FALSE(m::_resolve_lawd("", "어디에도없는단지이름"));

    // The keyword that Kakao is asked for: the neighbourhood of the address search (not
    // the whole address), then the explicit complex name (tried before the address
    // search's building name, which differs from it here).
    const auto keyword_queries = [] {
        std::vector<std::string> out;
        for (const Json& q : env().sim.requests())
            if (q.value("path", std::string()) == "/v2/local/search/keyword.json")
                out.push_back(q["query"].value("query", std::string()));
        return out;
    };
    env().sim.reset();
    ASSERT_NE(target->name, target->kakao_name);
    const auto both = m::_resolve_lawd(target_district->road_address(*target), target->name);
    ASSERT_TRUE(both);
    EXPECT_EQ(keyword_queries(), (std::vector<std::string>{target->dong + " " + target->name}));
    env().sim.reset();
    ASSERT_TRUE(m::_resolve_lawd(target_district->road_address(*target), ""));
    EXPECT_EQ(keyword_queries(),
              (std::vector<std::string>{target->dong + " " + target->kakao_name}));

    // without a Kakao key nothing resolves, and Kakao is not asked
    kakao::setup_rest_api_key("");
    env().sim.reset();
    EXPECT_FALSE(m::_resolve_lawd(target_district->road_address(*target), target->name));
    EXPECT_EQ(m::fetch_stats(Json{{"소재지", target_district->road_address(*target)},
                                  {"용도", "아파트"}})["error"],
              "주소를 좌표/지역코드로 변환하지 못했습니다.");
    EXPECT_TRUE(env().sim.requests().empty());
    kakao::setup_rest_api_key(KAKAO_KEY);
}
