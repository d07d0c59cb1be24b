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

// Tests here share one pattern: find_complex_size or dong_with searches the simulated world for a
// subject whose raw records show the wanted situation, the module is then asked about that
// subject, and its answer is compared with figures computed from the same raw records. A search
// that finds nothing fails the test, so a change in the world cannot quietly empty a case.
class MolitStats : public ::testing::Test {
protected:
    void SetUp() override { reset_state(); }
    // Points the module back at the simulator, so a test that redirected the ministry's address
    // and stopped early does not leave the next test talking to a closed port.
    void TearDown() override { env().sim.point(env().folder); }
};

using Subject = std::pair<const sim::District*, const sim::Complex*>;

// Sale prices of the complex in its dong over months [from, to), of the item's size
// (±5 %) when an item area is given.
std::vector<long long> complex_prices(const Subject& s, int from, int to,
                                      std::optional<double> item_area,
                                      bool keep_cancelled = false) {
    std::vector<long long> out;
    // The month range is half-open and counts backwards: from 0 to 3 covers the months 0, 1 and 2
    // back. Two adjoining ranges such as [0, 3) and [3, 12) therefore share no month, which the
    // widening tests rely on.
    for (const RawItem& r :
         raw_records(APT_TRADE, s.first->lawd_cd, from, to, s.second->dong, keep_cancelled)) {
        if (field(r, "aptNm") != s.second->name) continue;
        if (item_area && !in_band(r, "excluUseAr", *item_area, 0.05)) continue;
        // A record whose amount does not parse is left out rather than counted as zero, which
        // would drag the minimum and the average down.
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
        // The condition adds 0 or 1 per record. For an item of 100 ㎡ a record of 90 counts, being
        // inside 85 to 115 and outside 95 to 105, while one of 97 does not because it is the same
        // size.
        n +=
            in_band(r, "excluUseAr", item_area, 0.15) && !in_band(r, "excluUseAr", item_area, 0.05);
    }
    return n;
}

// A query as the results table makes it: address, use and area.
m::PriceQuery query(const std::string& address, const char* use,
                    std::optional<double> area = std::nullopt, const std::string& complex = {}) {
    m::PriceQuery q;
    q.address = QString::fromStdString(address);
    q.use = QString::fromUtf8(use);
    q.area = area;
    q.complex_name = QString::fromStdString(complex);
    return q;
}

// Leaves the complex name empty, so the module has to recognise the complex from the court address
// alone. Tests that type a name call query() directly.
m::PriceQuery complex_item(const Subject& s, std::optional<double> area) {
    return query(court_address(*s.first, *s.second), "아파트", area);
}

// The failure's message, or "(ok)".
template <class T>
std::string message(const m::Lookup<T>& r) {
    // A successful lookup gives a fixed text instead of an empty one, so a comparison with an
    // expected failure message shows clearly that the lookup succeeded.
    return r.ok() ? std::string("(ok)") : r.message().toStdString();
}
std::string text(const QString& s) {
    return s.toStdString();
}

// The candidates as the module builds them for a court address of the complex: the
// name in the address, then Kakao's names of the building and its place.
std::string candidates_text(const sim::Complex& c) {
    // The two names are joined by a semicolon because the match log separates its own fields by
    // commas. A complex with the same name in both sources is listed once, not twice.
    return c.name == c.kakao_name ? c.name : c.name + ";" + c.kakao_name;
}

// Returns the first complex and size the predicate accepts, so the choice depends only on the
// order of the world's data. The predicate receives the complex and the item area; tests that do
// not care about the size ignore the second argument.
template <class Pred>
std::optional<std::pair<Subject, double>> find_complex_size(Pred pred) {
    for (const Subject& s : unambiguous_complexes(sim::BuildingKind::Apartment)) {
        if (s.first->sido != "서울특별시" && s.first->sido != "경기도") continue;
        for (double a : s.second->areas) {
            // The predicate gets the area in the form the results table would hand over, and the
            // same value is returned for the query. Checking the raw size here could put a record
            // inside the band for the search and outside it for the lookup.
            const double item_area = table_area(a);
            if (pred(s, item_area)) return std::make_pair(s, item_area);
        }
    }
    return std::nullopt;
}

// Keeps empty fields, so "a,,b" gives "a", "" and "b", and an empty line gives one empty field.
// Log lines without an item area depend on this, since dropping the blank field would shift every
// later one.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        const size_t n = line.find(sep, pos);
        // Without a further separator the rest of the line is taken as the last field, and the
        // loop ends right after it is stored.
        out.push_back(line.substr(pos, n == std::string::npos ? std::string::npos : n - pos));
        if (n == std::string::npos) return out;
        pos = n + 1;
    }
}

// Mirrors what the match log does to an address: a comma inside it becomes a blank, so that it
// cannot split the line into more than six fields.
std::string replace_commas(std::string s) {
    std::replace(s.begin(), s.end(), ',', ' ');
    return s;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the line, then its fields in order
void expect_log_line(const std::string& line, const std::string& address, const std::string& area,
                     const std::string& dong, const std::string& candidates,
                     const std::string& reason) {
    // The fatal assertion returns from this helper only, not from the calling test. It has to come
    // before the indexed reads below, which would run past the end of a shorter line.
    const std::vector<std::string> f = split(line, ',');
    ASSERT_EQ(f.size(), 6u) << line;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"))
                    .match(QString::fromStdString(f[0]))
                    .hasMatch())
        << f[0];
    // The day is compared exactly, while hour and minute are only checked for their shape by the
    // pattern above.
    EXPECT_EQ(f[0].substr(0, 10), "2026-03-14");
    EXPECT_EQ(f[1], replace_commas(address));
    EXPECT_EQ(f[2], area);
    EXPECT_EQ(f[3], dong);
    EXPECT_EQ(f[4], candidates);
    EXPECT_EQ(f[5], reason);
}

// A dong of a district with at least `min_records` records of an operation in the last months.
struct DongCase {
    // Stays null when dong_with found nothing, so callers test it before using the other fields.
    const sim::District* d = nullptr;
    std::string dong;
    std::string address;  // a lot address in the dong on which no complex stands
};
// Takes the first matching dong in Seoul and builds an address there that names no complex. A
// lookup for that address then has no complex to identify and must fall back to the whole dong.
DongCase dong_with(const char* path, size_t min_records, int from = 0, int to = 3) {
    for (const sim::District& d : env().world.districts()) {
        if (d.sido != "서울특별시") continue;
        for (const std::string& dong : d.dongs) {
            if (raw_records(path, d.lawd_cd, from, to, dong).size() < min_records) continue;
            int lot = 1;
            // Looks for the lowest free lot number. With complexes on lots 1 and 2, the first two
            // rounds find the lot taken and step on, and the third finds lot 3 free.
            for (bool taken = true; taken; ++lot) {
                taken = false;
                for (const sim::Complex& c : d.complexes)
                    taken = taken || (c.dong == dong && c.bonbun == lot);
                // Leaves before the loop's own increment runs. Ending through the loop condition
                // instead would advance the number once more and return lot 4 in place of the free
                // lot 3, and lot 4 was never checked.
                if (!taken) break;
            }
            return {&d, dong, d.lot_address(dong, lot, 0)};
        }
    }
    // Records the failure without stopping the test, since a function that returns a value cannot
    // use a fatal assertion. The empty result below is what the caller has to check for.
    ADD_FAILURE() << "no dong with enough records of " << path;
    return {};
}

// A lease counts as jeonse when its monthly rent is zero and also when the rent is missing or does
// not parse.
bool is_jeonse(const RawItem& r) {
    const std::optional<long long> rent = m::_parse_amount(field(r, "monthlyRent"));
    return !rent || *rent == 0;
}

struct RentExpect {
    std::vector<long long> jeonse;
    std::vector<m::RentPair> monthly;
};
// Splits the leases by kind in record order. The rent tests choose the records first, by complex
// or by area band, and then split them here, so both kinds come from the same selection.
RentExpect rent_records(const std::vector<RawItem>& records) {
    RentExpect e;
    for (const RawItem& r : records) {
        const std::optional<long long> dep = m::_parse_amount(field(r, "deposit"));
        // Without a readable deposit a lease is dropped whichever kind it is, because both kinds
        // are measured by their deposit.
        if (!dep) continue;
        // Once this test is false the monthly rent has parsed to a non-zero amount, which is why
        // the branch below can dereference it without checking again.
        if (is_jeonse(r))
            e.jeonse.push_back(*dep);
        else
            e.monthly.push_back(m::RentPair{*dep, *m::_parse_amount(field(r, "monthlyRent"))});
    }
    return e;
}

// Returns whole records instead of amounts, because deposit and rent of one lease must stay
// together until rent_records splits them by kind.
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
        // Counts requests, not distinct months, so a month asked twice counts twice. The service
        // key tells the module's calls from the raw reads these tests make for their own
        // expectations.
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
            // Skips the complex itself by its address in memory, not by its name. The argument
            // must therefore be a reference into the simulated world; a copy would be found equal
            // to its own original and never count as unique.
            if (&o == &c) continue;
            // Compares both names of one complex with both names of the other, four pairs in all,
            // because one complex's ministry name could be another's Kakao name.
            for (const std::string& a : {c.name, c.kakao_name})
                for (const std::string& b : {o.name, o.kakao_name})
                    if (plain(a) == plain(b)) return false;
        }
    }
    return true;
}

// Expected values come from the module's own summary function, so this checks which leases were
// chosen and not the arithmetic.
void expect_monthly(const m::MonthlyRentStats& stats, const std::vector<m::RentPair>& pairs) {
    const m::RentSummary f = m::_summarize_pairs(pairs);
    expect_figures(stats.deposit, f.deposit);
    EXPECT_EQ(stats.rent.min, f.rent.min);
    EXPECT_EQ(stats.rent.avg, f.rent.avg);
    EXPECT_EQ(stats.rent.max, f.rent.max);
}

}  // namespace

// ---- sale statistics ----------------------------------------------------------------------------

TEST_F(MolitStats, SameComplexSameSizeWithAnOutlierRemoved) {
    // Needs five or more sales of the size of which the outlier filter drops at least one;
    // otherwise the lookup would give the same figures with and without the filter.
    const auto found = find_complex_size([](const Subject& s, double a) {
        const auto p = complex_prices(s, 0, 3, a);
        return p.size() >= 5 && m::_filter_outliers(p).size() < p.size();
    });
    ASSERT_TRUE(found) << "no complex size with an outlier in the simulated world";
    // The names bound here refer into the found value, so that value has to live as long as they
    // are used.
    const auto& [s, area] = *found;
    const std::vector<long long> prices = complex_prices(s, 0, 3, area);

    const auto r = m::fetch_stats(complex_item(s, area), 3);
    ASSERT_TRUE(r.ok()) << message(r);
    EXPECT_EQ(r.result->type, "아파트");
    EXPECT_TRUE(r.result->basis.complex);
    EXPECT_TRUE(r.result->basis.area);
    EXPECT_EQ(text(r.result->complex_name), s.second->name);
    EXPECT_EQ(text(r.result->district), s.second->dong);
    ASSERT_TRUE(r.result->item_area);
    EXPECT_DOUBLE_EQ(*r.result->item_area, area);
    EXPECT_FALSE(r.result->basis.widened_months);
    EXPECT_EQ(r.missing_months, 0);
    expect_figures(r.result->figures, figures(prices));
    // Guards the check above it: if the average were the same without the filter, matching figures
    // would not show that the filter ran.
    EXPECT_NE(figures(prices).avg, m::_summarize(prices).avg) << "the filter must matter here";
    EXPECT_TRUE(match_log_bytes().isEmpty()) << "a complex result writes no match-log line";
}

TEST_F(MolitStats, TheSameSizeIsFivePercentNotFifteen) {
    // The neighbouring size is what gives this test its force. If the lookup used the wider band
    // meant for dong-wide results, those records would enter the figures and could change them.
    const auto found = find_complex_size([](const Subject& s, double a) {
        return complex_prices(s, 0, 3, a).size() >= 2 &&
               neighbour_size_records(APT_TRADE, s, 0, 3, a) > 0;
    });
    ASSERT_TRUE(found) << "no complex with two sizes within 15 % of each other";
    const auto& [s, area] = *found;
    const auto r = m::fetch_stats(complex_item(s, area), 3);
    ASSERT_TRUE(r.ok()) << message(r);
    expect_figures(r.result->figures, figures(complex_prices(s, 0, 3, area)));
}

TEST_F(MolitStats, CancelledDealsAreNoPrices) {
    // Compares the sales with and without the cancelled ones. A differing number of records is not
    // enough, because the outlier filter may drop the cancelled deal anyway, so the resulting
    // figures have to differ too.
    const auto found = find_complex_size([](const Subject& s, double a) {
        const auto kept = complex_prices(s, 0, 3, a);
        const auto all = complex_prices(s, 0, 3, a, true);
        if (kept.empty() || kept.size() == all.size()) return false;
        const m::Summary x = figures(kept), y = figures(all);
        return x.avg != y.avg || x.count != y.count;
    });
    ASSERT_TRUE(found) << "no complex size with a cancelled deal in the last three months";
    const auto& [s, area] = *found;
    const auto r = m::fetch_stats(complex_item(s, area), 3);
    ASSERT_TRUE(r.ok()) << message(r);
    expect_figures(r.result->figures, figures(complex_prices(s, 0, 3, area)));
    EXPECT_NE(r.result->figures.count, figures(complex_prices(s, 0, 3, area, true)).count);

    // the breakdown leaves them out as well
    const auto b = m::fetch_complex_area_breakdown(complex_item(s, std::nullopt), 3);
    ASSERT_TRUE(b.ok()) << message(b);
    // Adds the deals over all groups, since the breakdown is asked for without an item area.
    long long total = 0;
    for (const m::AreaGroup& g : b.result->groups) total += g.prices.count;
    std::vector<std::pair<double, long long>> trades;
    for (const RawItem& rec : raw_records(APT_TRADE, s.first->lawd_cd, 0, 3, s.second->dong)) {
        if (field(rec, "aptNm") != s.second->name) continue;
        const auto a = area_in(rec, "excluUseAr");
        const auto w = m::_parse_amount(field(rec, "dealAmount"));
        if (a && w) trades.emplace_back(*a, *w);
    }
    // Sums the counts the grouping reports instead of taking the number of trades, so that
    // whatever the grouping drops is missing from both sides of the comparison.
    long long kept_after_filter = 0;
    for (const m::BreakdownGroup& g : m::_group_by_area(trades))
        kept_after_filter += g.prices.count;
    EXPECT_EQ(total, kept_after_filter);
}

TEST_F(MolitStats, WidenedComplexPeriodWhenTheSizeSoldOnlyEarlier) {
    // Takes a size with no sale in months 0 to 2 but at least one in months 3 to 11. The normal
    // period then finds nothing, while the widened one does.
    const auto found = find_complex_size([](const Subject& s, double a) {
        return complex_prices(s, 0, 3, a).empty() && !complex_prices(s, 3, 12, a).empty();
    });
    ASSERT_TRUE(found) << "no complex size that sold only 3 to 11 months ago";
    const auto& [s, area] = *found;
    const auto r = m::fetch_stats(complex_item(s, area), 3);
    ASSERT_TRUE(r.ok()) << message(r);
    EXPECT_TRUE(r.result->basis.complex);
    EXPECT_TRUE(r.result->basis.area);
    EXPECT_EQ(r.result->basis.widened_months, 12);
    EXPECT_FALSE(r.result->monthly) << "no monthly series for a widened lookup";
    // The expected figures span all twelve months from the current one, not only the nine added by
    // widening.
    expect_figures(r.result->figures, figures(complex_prices(s, 0, 12, area)));
    EXPECT_TRUE(match_log_bytes().isEmpty());
    // first pass of 3 months, then the widened walk over all 12
    EXPECT_EQ(module_calls(APT_TRADE), 3 + 12);

    // a period of 6 months widens to 24
    reset_state();
    // The same situation for the longer period: nothing in months 0 to 5, something in months 6 to
    // 23. A sale only in months 6 to 11 qualifies too, yet the reported period is still 24.
    const auto older = find_complex_size([](const Subject& x, double a) {
        return complex_prices(x, 0, 6, a).empty() && !complex_prices(x, 6, 24, a).empty();
    });
    ASSERT_TRUE(older) << "no complex size that sold only 6 to 23 months ago";
    const auto r6 = m::fetch_stats(complex_item(older->first, older->second), 6);
    ASSERT_TRUE(r6.ok()) << message(r6);
    EXPECT_EQ(r6.result->basis.widened_months, 24);
    expect_figures(r6.result->figures, figures(complex_prices(older->first, 0, 24, older->second)));
    // The second walk starts again at the current month, so months 0 to 5 are asked twice, giving
    // 30 calls. The reset before this part matters, because the 15 calls of the first part would
    // otherwise be counted as well.
    EXPECT_EQ(module_calls(APT_TRADE), 6 + 24);
}

TEST_F(MolitStats, IdentifiedComplexWithoutTheSizeOrWithoutAnySale) {
    // The size is ignored here: three sales of any size are enough, because the first lookup below
    // goes without an item area.
    const auto found = find_complex_size(
        [](const Subject& s, double) { return complex_prices(s, 0, 3, std::nullopt).size() >= 3; });
    ASSERT_TRUE(found);
    const Subject s = found->first;

    // no item area: every sale of the complex counts
    auto r = m::fetch_stats(complex_item(s, std::nullopt), 3);
    ASSERT_TRUE(r.ok()) << message(r);
    EXPECT_TRUE(r.result->basis.complex);
    // On the complex basis the area flag is true even though no area was given. A dong-wide result
    // without an item area reports false instead, as the dong-wide tests below check.
    EXPECT_TRUE(r.result->basis.area);
    EXPECT_FALSE(r.result->item_area);
    expect_figures(r.result->figures, figures(complex_prices(s, 0, 3, std::nullopt)));

    // a size the complex does not have: message 6 naming the complex with the size, a
    // match-log line
    const m::PriceQuery item = complex_item(s, 300.0);
    // No sale of this size exists in the complex, but the complex itself was identified. The
    // lookup then fails with its name instead of falling back to the prices of the dong.
    r = m::fetch_stats(item, 3);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(message(r),
              "'" + s.second->name +
                  "' 단지로 확인됐으나, 물건과 동일한 평형 (약 300㎡) 거래 내역이 없습니다.");
    EXPECT_EQ(r.kind, m::FailureKind::NoDeals);
    std::vector<std::string> lines = match_log_lines();
    ASSERT_EQ(lines.size(), 1u);
    // The log keeps the decimal point of the area, "300.0", while the message to the user says 300
    // without it.
    expect_log_line(lines[0], text(item.address), "300.0", s.second->dong,
                    candidates_text(*s.second), "매매/단지확인됨-동일평형없음");
    const QByteArray bytes = match_log_bytes();
    // The file starts with a byte order mark and a header line, and its lines end in a bare line
    // feed.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF일시,소재지,물건면적,법정동,단지후보,사유\n"));
    EXPECT_EQ(bytes.count("\xEF\xBB\xBF"), 1);
    EXPECT_FALSE(bytes.contains('\r'));

    // no sale at all, no area: the message without the size part
    env().sim.set_scenario({{"molit_empty", true}});
    r = m::fetch_stats(complex_item(s, std::nullopt), 3);
    EXPECT_EQ(message(r), "'" + s.second->name +
                              "' 단지로 확인됐으나, 물건과 동일한 평형 거래 내역이 없습니다.");
    lines = match_log_lines();
    // The header is written once only. match_log_lines() returns the entries below it, so two
    // failed lookups give two lines.
    ASSERT_EQ(lines.size(), 2u) << "appended under the one header";
    // An item without an area leaves its field empty but keeps its comma, so the line still has
    // six fields.
    expect_log_line(lines[1], text(item.address), "", s.second->dong, candidates_text(*s.second),
                    "매매/단지확인됨-동일평형없음");
}

TEST_F(MolitStats, DongWideSimilarAreaAllAreasAndNoData) {
    const DongCase dc = dong_with(SH_TRADE, 6);
    ASSERT_TRUE(dc.d);
    const std::vector<RawItem> recs = raw_records(SH_TRADE, dc.d->lawd_cd, 0, 3, dc.dong);
    // Borrows the size from the first record, which places at least that record inside the band
    // around the item's area.
    const double area = table_area(*m::_parse_area_text(field(recs.front(), "totalFloorAr")));
    std::vector<long long> similar, all;
    for (const RawItem& r : recs) {
        const auto w = m::_parse_amount(field(r, "dealAmount"));
        if (!w) continue;
        all.push_back(*w);
        if (in_band(r, "totalFloorAr", area, 0.15)) similar.push_back(*w);
    }
    // Both guards keep the expectation meaningful: there must be a similar sale, and at least one
    // sale outside the band. Otherwise the similar figures and the figures of all sizes would be
    // the same.
    ASSERT_FALSE(similar.empty());
    ASSERT_LT(similar.size(), all.size()) << "the band must narrow the records here";

    m::PriceQuery item = query(dc.address, "단독주택", area);
    auto r = m::fetch_stats(item, 3);
    ASSERT_TRUE(r.ok()) << message(r);
    EXPECT_EQ(r.result->type, "단독다가구");
    EXPECT_FALSE(r.result->basis.complex);
    EXPECT_TRUE(r.result->basis.area);
    EXPECT_TRUE(r.result->complex_name.isEmpty());
    EXPECT_EQ(text(r.result->district), dc.dong);
    expect_figures(r.result->figures, figures(similar));
    std::vector<std::string> lines = match_log_lines();
    ASSERT_EQ(lines.size(), 1u);
    // The area is written the way the JSON library prints a double, so a whole number keeps its
    // ".0" in the log.
    expect_log_line(lines[0], dc.address, Json(area).dump(), dc.dong, "(없음)",
                    "매매/단지후보없음");

    // no sale of similar size: all sizes of the dong
    item.area = 99999.0;
    // No record comes near this size, so the lookup drops the area condition and uses every sale
    // of the dong. The false area flag is how a caller learns that the sizes are mixed.
    r = m::fetch_stats(item, 3);
    ASSERT_TRUE(r.ok()) << message(r);
    EXPECT_FALSE(r.result->basis.area);
    expect_figures(r.result->figures, figures(all));

    // no area known: all sizes too
    item.area.reset();
    r = m::fetch_stats(item, 3);
    ASSERT_TRUE(r.ok()) << message(r);
    EXPECT_FALSE(r.result->basis.area);
    EXPECT_FALSE(r.result->item_area);
    expect_figures(r.result->figures, figures(all));

    // no data at all: the seventh message, still logged
    env().sim.set_scenario({{"molit_empty", true}});
    r = m::fetch_stats(item, 3);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(message(r), "최근 3개월간 '" + dc.dong + "' 지역 단독다가구 매매 내역이 없습니다.");
    EXPECT_EQ(r.kind, m::FailureKind::NoDeals);
    EXPECT_EQ(r.missing_months, 0);
    // One line for each of the four lookups above: similar size, all sizes, no area, and no data.
    // A dong-wide sale lookup is logged whether or not it finds figures.
    EXPECT_EQ(match_log_lines().size(), 4u);
}

TEST_F(MolitStats, LandAndApartmentsWithoutANamedComplexAreDongWide) {
    const DongCase dc = dong_with(LAND_TRADE, 2);
    ASSERT_TRUE(dc.d);
    std::vector<long long> all;
    for (const RawItem& r : raw_records(LAND_TRADE, dc.d->lawd_cd, 0, 3, dc.dong)) {
        if (auto w = m::_parse_amount(field(r, "dealAmount"))) all.push_back(*w);
    }
    // The use "전" is mapped to the land type. Neither the item nor the expected figures take an
    // area into account, so every land sale of the dong counts.
    const m::PriceQuery land = query(dc.address, "전");
    auto r = m::fetch_stats(land, 3);
    ASSERT_TRUE(r.ok()) << message(r);
    EXPECT_EQ(r.result->type, "토지");
    EXPECT_FALSE(r.result->basis.area);
    expect_figures(r.result->figures, figures(all));
    std::vector<std::string> lines = match_log_lines();
    ASSERT_EQ(lines.size(), 1u) << "a land item always logs";
    expect_log_line(lines[0], dc.address, "", dc.dong, "(없음)", "매매/단지후보없음");

    // an apartment on a lot without a complex: no candidate, the dong's apartments
    const DongCase ac = dong_with(APT_TRADE, 4);
    std::vector<long long> apts;
    for (const RawItem& x : raw_records(APT_TRADE, ac.d->lawd_cd, 0, 3, ac.dong)) {
        if (auto w = m::_parse_amount(field(x, "dealAmount"))) apts.push_back(*w);
    }
    // The use says apartment but the lot carries no complex, so the result covers all apartment
    // sales of the dong and both basis flags are false.
    r = m::fetch_stats(query(ac.address, "아파트"), 3);
    ASSERT_TRUE(r.ok()) << message(r);
    EXPECT_FALSE(r.result->basis.complex);
    EXPECT_FALSE(r.result->basis.area);
    expect_figures(r.result->figures, figures(apts));
}

TEST_F(MolitStats, MessagesBeforeAnyFigure) {
    const m::PriceQuery apt = query("서울특별시 종로구 어딘가", "아파트");
    using K = m::FailureKind;
    // Pairs the text with the kind, so each case below checks what the user reads and also what
    // calling code branches on.
    const auto said = [](const auto& r) { return std::make_pair(message(r), r.kind); };
    // The lookups run while this table is being built, before the loop compares anything. Some
    // cases fix the order of the checks: the breakdown of a multi-household house with an empty
    // address reports that it has no complex, not that the address is missing, so the type is
    // examined first. The third case shows that a type passed as an argument wins over the item's
    // own use.
    const struct {
        std::pair<std::string, K> got;
        const char* message;
        K kind;
    } cases[] = {
        {said(m::fetch_stats(query("", "아파트"), 3)), "소재지 정보가 없습니다.", K::NoAddress},
        {said(m::fetch_stats(query("서울특별시 종로구", "주차장"), 3)),
         "이 물건 종류는 아직 지원하지 "
         "않습니다(아파트/연립다세대/단독다가구/토지/일반건물/공장창고/오피스텔만 가능).",
         K::Unsupported},
        {said(m::fetch_stats(apt, 3, QStringLiteral("상가"))),
         "상가 물건은 국토부 실거래가 공개데이터를 아직 지원하지 않습니다.", K::Unsupported},
        {said(m::fetch_stats(query("어디에도 없는 주소 1", "아파트"), 3)),
         "주소를 좌표/지역코드로 변환하지 못했습니다.", K::NotResolved},
        {said(m::fetch_rent_stats(query("어디에도 없는 주소 1", "아파트"), 3)),
         "주소를 좌표/지역코드로 변환하지 못했습니다.", K::NotResolved},
        {said(m::fetch_rent_stats(query("서울특별시 종로구", "주차장"), 3)),
         "이 물건 종류는 아직 지원하지 않습니다.", K::Unsupported},
        {said(m::fetch_rent_stats(query("서울특별시 종로구", "임야"), 3)),
         "토지 물건은 국토부 전월세 실거래가 공개데이터를 지원하지 않습니다.", K::Unsupported},
        {said(m::fetch_complex_area_breakdown(query("", "다가구주택"), 3)),
         "단독다가구/토지/일반건물/공장창고는 단지 개념이 없어 평형별 비교를 지원하지 않습니다.",
         K::NoComplex},
        {said(m::fetch_complex_area_breakdown(query("", "아파트"), 3)), "소재지 정보가 없습니다.",
         K::NoAddress},
        {said(m::fetch_complex_area_breakdown(query("x", "주차장"), 3)),
         "이 물건 종류는 아직 지원하지 않습니다.", K::Unsupported},
        {said(m::get_apartment_names_in_region(QStringLiteral("없는도"), QStringLiteral("없는구"))),
         "지역을 좌표/지역코드로 변환하지 못했습니다.", K::NotResolved},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.first, c.message);
        EXPECT_EQ(c.got.second, c.kind) << c.message;
    }
    // Failures that come before any search for deals leave no trace in the match log.
    EXPECT_TRUE(match_log_bytes().isEmpty());

    // without a key, everything stops at the first message and nothing is asked
    QFile::remove(m::config_path());
    env().sim.reset();
    const std::string no_key = "국토부 API 키가 설정되지 않았습니다.";
    EXPECT_EQ(message(m::fetch_stats(apt)), no_key);
    EXPECT_EQ(message(m::fetch_rent_stats(apt)), no_key);
    EXPECT_EQ(message(m::fetch_complex_area_breakdown(apt)), no_key);
    EXPECT_EQ(message(m::get_apartment_names_in_region(QStringLiteral("서울특별시"),
                                                       QStringLiteral("종로구"))),
              no_key);
    // The combined lookup has to carry the missing key into both halves, the sale and the rent.
    const m::AddressPrices both =
        m::lookup_by_address(query("서울특별시 종로구", ""), QStringLiteral("아파트"));
    EXPECT_EQ(message(both.sale), no_key);
    EXPECT_EQ(message(both.rent), no_key);
    EXPECT_EQ(both.sale.kind, m::FailureKind::NoKey);
    EXPECT_EQ(both.rent.kind, m::FailureKind::NoKey);
    // Covers the address search as well as the ministry: the key is checked before the address is
    // resolved, so nothing is sent to either.
    EXPECT_TRUE(env().sim.requests().empty());
}

TEST_F(MolitStats, OnlyAComplexNameGiven) {
    // The two names must differ and be unique in the country, so the keyword search can lead to
    // this complex only. Two sales of the size make sure there are figures to compare.
    const auto found = find_complex_size([](const Subject& s, double a) {
        return s.second->name != s.second->kakao_name && name_unique_in_country(*s.second) &&
               complex_prices(s, 0, 3, a).size() >= 2;
    });
    ASSERT_TRUE(found);
    const auto& [s, area] = *found;
    // the typed complex name alone: Kakao's keyword search finds the district and dong
    const auto r = m::fetch_stats(query("", "아파트", area, s.second->kakao_name), 3);
    ASSERT_TRUE(r.ok()) << message(r);
    // The result shows the name as it was typed, although the sales are recorded under the
    // ministry's name. The figures can only match if the lookup also accepts that other name.
    EXPECT_EQ(text(r.result->complex_name), s.second->kakao_name);
    expect_figures(r.result->figures, figures(complex_prices(s, 0, 3, area)));
    bool asked = false;
    for (const Json& q : env().sim.requests()) {
        if (q.value("path", std::string()) == "/v2/local/search/keyword.json")
            asked = asked || q["query"].value("query", "") == s.second->kakao_name;
    }
    EXPECT_TRUE(asked) << "the keyword search runs with the name alone";
}

// ---- rent statistics ----------------------------------------------------------------------------

TEST_F(MolitStats, RentOnTheComplexBasis) {
    // Requires at least two leases of each kind in the size, plus a lease of a neighbouring size,
    // so that a band of the wrong width would let foreign leases in.
    const auto found = find_complex_size([](const Subject& s, double a) {
        const RentExpect e = rent_records(complex_rent_records(s, 0, 3, a));
        return e.jeonse.size() >= 2 && e.monthly.size() >= 2 &&
               neighbour_size_records(APT_RENT, s, 0, 3, a) > 0;
    });
    ASSERT_TRUE(found);
    const auto& [s, area] = *found;
    const RentExpect e = rent_records(complex_rent_records(s, 0, 3, area));
    const auto r = m::fetch_rent_stats(complex_item(s, area), 3);
    ASSERT_TRUE(r.ok()) << message(r);
    EXPECT_EQ(r.result->type, "아파트");
    EXPECT_EQ(text(r.result->complex_name), s.second->name);
    EXPECT_EQ(text(r.result->district), s.second->dong);
    ASSERT_TRUE(r.result->jeonse);
    expect_figures(r.result->jeonse->figures, figures(e.jeonse));
    EXPECT_TRUE(r.result->jeonse->basis.complex);
    EXPECT_TRUE(r.result->jeonse->basis.area);
    EXPECT_FALSE(r.result->jeonse->basis.widened_months);
    ASSERT_TRUE(r.result->monthly);
    expect_monthly(*r.result->monthly, e.monthly);
    EXPECT_TRUE(r.result->monthly->basis.complex);
    // These flags are kept per kind and stay false here, because both kinds were found in the
    // item's size.
    EXPECT_FALSE(r.result->jeonse_size_missing);
    EXPECT_FALSE(r.result->monthly_size_missing);
    EXPECT_TRUE(match_log_bytes().isEmpty());
}

TEST_F(MolitStats, RentWidenedAndSizeMissingKinds) {
    // jeonse in the period, no monthly lease of the size even in 12 months
    const auto found = find_complex_size([](const Subject& s, double a) {
        // The absence of monthly leases is checked over twelve months, not three, since the lookup
        // widens its period before it gives up on a kind.
        return !rent_records(complex_rent_records(s, 0, 3, a)).jeonse.empty() &&
               rent_records(complex_rent_records(s, 0, 12, a)).monthly.empty();
    });
    ASSERT_TRUE(found) << "no complex size leased only on jeonse";
    {
        // The inner block limits these names, because the second part of the test binds the same
        // two names to another subject.
        const auto& [s, area] = *found;
        const m::PriceQuery item = complex_item(s, area);
        const auto r = m::fetch_rent_stats(item, 3);
        ASSERT_TRUE(r.ok()) << message(r);
        ASSERT_TRUE(r.result->jeonse);
        expect_figures(r.result->jeonse->figures,
                       figures(rent_records(complex_rent_records(s, 0, 3, area)).jeonse));
        EXPECT_TRUE(r.result->jeonse->basis.complex);
        EXPECT_FALSE(r.result->monthly);
        // The overall lookup succeeds on jeonse alone, and only the kind that was not found is
        // flagged.
        EXPECT_TRUE(r.result->monthly_size_missing);
        EXPECT_FALSE(r.result->jeonse_size_missing);
        const std::vector<std::string> lines = match_log_lines();
        // A line is logged even though the lookup succeeded, because one of the two kinds had no
        // lease of the item's size.
        ASSERT_EQ(lines.size(), 1u);
        expect_log_line(lines[0], text(item.address), Json(area).dump(), s.second->dong,
                        candidates_text(*s.second), "전월세/단지확인됨-동일평형없음");
        EXPECT_EQ(module_calls(APT_RENT), 3 + 12) << "the widened lookup is made once";
    }

    // jeonse only earlier: widened to 12 months
    reset_state();
    const auto earlier = find_complex_size([](const Subject& s, double a) {
        // Nothing in the first three months but something within twelve means the leases are 3 to
        // 11 months old, so jeonse can only come from the widened period.
        return rent_records(complex_rent_records(s, 0, 3, a)).jeonse.empty() &&
               !rent_records(complex_rent_records(s, 0, 12, a)).jeonse.empty();
    });
    ASSERT_TRUE(earlier);
    const auto& [s, area] = *earlier;
    const auto r = m::fetch_rent_stats(complex_item(s, area), 3);
    ASSERT_TRUE(r.ok()) << message(r);
    ASSERT_TRUE(r.result->jeonse);
    EXPECT_EQ(r.result->jeonse->basis.widened_months, 12);
    EXPECT_TRUE(r.result->jeonse->basis.complex);
    expect_figures(r.result->jeonse->figures,
                   figures(rent_records(complex_rent_records(s, 0, 12, area)).jeonse));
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
    // Splits the similar-sized leases and all leases separately, because the two kinds fall back
    // independently of each other.
    const RentExpect near = rent_records(similar), all = rent_records(recs);
    const m::PriceQuery item = query(dc.address, "다가구주택", area);
    auto r = m::fetch_rent_stats(item, 3);
    ASSERT_TRUE(r.ok()) << message(r);
    EXPECT_EQ(r.result->type, "단독다가구");
    {
        // With a similar-sized jeonse lease only those count and the area flag is true; with none,
        // all jeonse leases of the dong count and the flag is false. Monthly leases may take the
        // other path in the same answer, as the next block allows.
        const bool has_near = !near.jeonse.empty(), has_all = !all.jeonse.empty();
        EXPECT_EQ(r.result->jeonse.has_value(), has_all);
        // The presence of the value was only checked by a non-fatal assertion, so this condition
        // keeps a failed check from turning into a read of an empty optional.
        if (r.result->jeonse && has_all) {
            EXPECT_FALSE(r.result->jeonse->basis.complex);
            EXPECT_EQ(r.result->jeonse->basis.area, has_near);
            expect_figures(r.result->jeonse->figures, figures(has_near ? near.jeonse : all.jeonse));
        }
    }
    {
        const bool has_near = !near.monthly.empty(), has_all = !all.monthly.empty();
        EXPECT_EQ(r.result->monthly.has_value(), has_all);
        if (r.result->monthly && has_all) {
            EXPECT_FALSE(r.result->monthly->basis.complex);
            EXPECT_EQ(r.result->monthly->basis.area, has_near);
            expect_monthly(*r.result->monthly, has_near ? near.monthly : all.monthly);
        }
    }
    std::vector<std::string> lines = match_log_lines();
    ASSERT_EQ(lines.size(), 1u);
    expect_log_line(lines[0], dc.address, Json(area).dump(), dc.dong, "(없음)",
                    "전월세/단지후보없음");

    // no area known: every record of a kind, 면적기준 false
    r = m::fetch_rent_stats(query(dc.address, "다가구주택"), 3);
    ASSERT_TRUE(r.ok()) << message(r);
    // The dong was chosen by its total number of leases, so one kind may be missing altogether; it
    // is then not checked here.
    if (!all.jeonse.empty()) {
        ASSERT_TRUE(r.result->jeonse);
        EXPECT_FALSE(r.result->jeonse->basis.area);
        expect_figures(r.result->jeonse->figures, figures(all.jeonse));
    }
    if (!all.monthly.empty()) {
        ASSERT_TRUE(r.result->monthly);
        EXPECT_FALSE(r.result->monthly->basis.area);
        expect_monthly(*r.result->monthly, all.monthly);
    }

    // nothing at all: the last message and no match-log line
    QFile::remove(m::match_log_path());
    env().sim.set_scenario({{"molit_empty", true}});
    r = m::fetch_rent_stats(item, 3);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(message(r), "최근 3개월간 '" + dc.dong + "' 지역 단독다가구 전월세 내역이 없습니다.");
    EXPECT_EQ(r.kind, m::FailureKind::NoDeals);
    // Here rents differ from sales: a dong-wide rent lookup without any lease writes no line,
    // while the sale lookup logs its empty result.
    EXPECT_TRUE(match_log_bytes().isEmpty());
}

TEST_F(MolitStats, LookupByAddressGivesSaleAndRent) {
    const auto found = find_complex_size(
        [](const Subject& s, double a) { return complex_prices(s, 0, 3, a).size() >= 2; });
    ASSERT_TRUE(found);
    const auto& [s, area] = *found;
    const std::string address = court_address(*s.first, *s.second);
    const m::AddressPrices both =
        m::lookup_by_address(query(address, "", area), QStringLiteral("아파트"), 3);
    // The item carries no use, so the type has to come from the argument. The separate calls get
    // the same item and type as the combined one, which makes whole answers comparable.
    const auto sale = m::fetch_stats(query(address, "", area), 3, QStringLiteral("아파트"));
    const auto rent = m::fetch_rent_stats(query(address, "", area), 3, QStringLiteral("아파트"));
    EXPECT_TRUE(both.sale == sale);
    EXPECT_TRUE(both.rent == rent);
    ASSERT_TRUE(both.sale.ok()) << message(both.sale);
    expect_figures(both.sale.result->figures, figures(complex_prices(s, 0, 3, area)));

    // a whole area from the area buttons goes into the match log as the number it is
    // (the window has always handed it over as a number with a decimal point)
    QFile::remove(m::match_log_path());
    (void)m::lookup_by_address(query(address, "", 300.0), QStringLiteral("아파트"), 3);
    const std::vector<std::string> lines = match_log_lines();
    // Sale and rent can each add a line for this missing size, so only the first is relied upon.
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(split(lines[0], ',')[2], "300.0");
}

// ---- breakdown and complex names ----------------------------------------------------------------

TEST_F(MolitStats, AreaBreakdownOfTheComplex) {
    // Counts the distinct whole square metres among the sales: 84.4 falls into 84 and 84.6 into
    // 85. At least two groups are needed for the breakdown to have something to separate.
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
    // The item has an area, yet every group of the complex is expected: the breakdown does not
    // narrow itself to the item's size.
    const auto b = m::fetch_complex_area_breakdown(complex_item(s, 84.0), 3);
    ASSERT_TRUE(b.ok()) << message(b);
    EXPECT_EQ(text(b.result->complex_name), s.second->name);
    ASSERT_EQ(b.result->groups.size(), groups.size());
    // The rows are compared by position, so the order of the groups is checked along with their
    // figures.
    for (size_t i = 0; i < groups.size(); ++i) {
        const m::AreaGroup& row = b.result->groups[i];
        EXPECT_DOUBLE_EQ(row.area, groups[i].area) << groups[i].group;
        expect_figures(row.prices, groups[i].prices);
    }

    // a lot without a complex: no candidate
    const DongCase dc = dong_with(APT_TRADE, 1);
    EXPECT_EQ(message(m::fetch_complex_area_breakdown(query(dc.address, "아파트"), 3)),
              "단지를 특정하지 못했습니다(주소에서 단지명을 알 수 없음).");
    env().sim.set_scenario({{"molit_empty", true}});
    EXPECT_EQ(message(m::fetch_complex_area_breakdown(complex_item(s, std::nullopt), 3)),
              "최근 3개월간 이 단지의 아파트 매매 내역이 없습니다.");
}

TEST_F(MolitStats, ApartmentNamesOfADistrict) {
    const sim::District& d = *env().world.find("서울특별시", "강남구");
    // The set removes repeated names and keeps them in byte order. The list built from it below is
    // compared element by element, so the module has to return the names sorted and without
    // duplicates.
    std::set<std::string> expected;
    for (const RawItem& r : raw_records(APT_TRADE, d.lawd_cd, 0, 12)) {
        std::string n = field(r, "aptNm");
        // Trims blanks at both ends. A name made of blanks only is safe too: the first erase
        // clears it, and on the empty text the second search returns npos, which plus one wraps
        // round to 0, a valid position. The empty name is then left out.
        n.erase(0, n.find_first_not_of(' '));
        n.erase(n.find_last_not_of(' ') + 1);
        if (!n.empty()) expected.insert(n);
    }
    ASSERT_GE(expected.size(), 2u);
    const auto r = m::get_apartment_names_in_region(QString::fromStdString(d.sido),
                                                    QString::fromStdString(d.sigungu));
    ASSERT_TRUE(r.ok()) << message(r);
    QStringList want;
    for (const std::string& n : expected) want << QString::fromStdString(n);
    EXPECT_EQ(*r.result, want);
    // Without a period argument the lookup covers twelve months, each asked once.
    EXPECT_EQ(module_calls(APT_TRADE), 12);
    for (const Json& q : env().sim.requests()) {
        if (q.value("path", std::string()) == APT_TRADE) {
            EXPECT_EQ(q["query"].value("LAWD_CD", ""), d.lawd_cd);
        }
    }

    env().sim.set_scenario({{"molit_empty", true}});
    // Passing a period of its own shows that the message names the period asked for and not the
    // default.
    EXPECT_EQ(message(m::get_apartment_names_in_region(QString::fromStdString(d.sido),
                                                       QString::fromStdString(d.sigungu), 6)),
              "최근 6개월간 이 지역 아파트 매매 내역이 없습니다.");
}

// ---- the gateway failing, and the secret
// ----------------------------------------------------------

std::string repeated(const std::string& piece, int n) {
    std::string out;
    // Reserves the full length first, since the nested text below is built from a hundred thousand
    // pieces.
    out.reserve(piece.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

TEST_F(MolitStats, RefusedKeyAndBrokenGatewayAreNoMissingData) {
    // Looks at twelve months because the case with a key for sales only asks for twelve, and there
    // the sales must succeed.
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
    // The message tells the kind: refused or unreachable.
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
    // Each outage goes through all four entry points, since each of them has to tell a failing
    // service from a period without deals.
    for (const auto& [sc, message] : scenarios) {
        reset_state();
        env().sim.set_scenario(sc);
        const auto r = m::fetch_stats(complex_item(s, area), 3);
        EXPECT_FALSE(r.ok()) << sc.dump();
        // The qualifier is needed because the loop variable of the same name hides the helper
        // function.
        EXPECT_EQ(::message(r), message) << sc.dump();
        const m::FailureKind kind =
            message == refused ? m::FailureKind::KeyRefused : m::FailureKind::Unreachable;
        EXPECT_EQ(r.kind, kind) << sc.dump();
        EXPECT_FALSE(m::is_answer_without_figures(r.kind)) << "an outage is no answer";
        // When every request fails, the whole period is reported missing: three months of three.
        EXPECT_EQ(r.missing_months, 3) << sc.dump();
        const auto rent = m::fetch_rent_stats(complex_item(s, area), 3);
        EXPECT_FALSE(rent.ok()) << sc.dump();
        EXPECT_EQ(::message(rent), message) << sc.dump();
        EXPECT_EQ(rent.kind, kind) << sc.dump();
        const auto b = m::fetch_complex_area_breakdown(complex_item(s, area), 3);
        EXPECT_EQ(::message(b), message) << sc.dump();
        const auto n = m::get_apartment_names_in_region(QString::fromStdString(s.first->sido),
                                                        QString::fromStdString(s.first->sigungu));
        EXPECT_EQ(::message(n), message) << sc.dump();
        EXPECT_EQ(n.kind, kind) << sc.dump();
    }

    // a key approved for apartment sales only: sales work, rents are refused
    reset_state();
    env().sim.set_scenario({{"molit_keys", {{SERVICE_KEY, "apt_trade_only"}}}});
    // Sales and rents are separate operations at the ministry, so one key can work for the first
    // and be refused for the second. The refusal must not be reported as a lack of leases.
    EXPECT_TRUE(m::fetch_stats(complex_item(s, area), 12).ok());
    EXPECT_EQ(message(m::fetch_rent_stats(complex_item(s, area), 3)), refused);

    // one month of three failing: the figures of the other two, and the gap is named
    reset_state();
    env().sim.set_scenario({{"molit_fail_months", Json::array({months(1, 2)[0]})}});
    // A lookup with a gap still succeeds. The count of missing months is the only sign that the
    // figures rest on fewer months than were asked for.
    const auto partial = m::fetch_stats(complex_item(s, area), 3);
    EXPECT_TRUE(partial.ok()) << message(partial);
    EXPECT_EQ(partial.missing_months, 1);
}

TEST_F(MolitStats, TheServiceKeyNeverLeavesTheRequest) {
    // This key contains characters that change under percent-encoding, so its plain form and the
    // form used in a URL differ. Searching for only one of them could miss the other.
    const std::string canary = "CANARY-9f3b+Key/x==";
    const std::string encoded = "CANARY-9f3b%2BKey%2Fx%3D%3D";
    m::setup_service_key(canary);
    ASSERT_EQ(m::_service_key(), canary);

    // The message handler is a plain function pointer, so its lambda cannot capture anything and
    // needs a static list. The list outlives the test and is therefore cleared before use.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& msg) { messages << msg; });

    const auto found = find_complex_size(
        [](const Subject& s, double a) { return complex_prices(s, 0, 3, a).size() >= 1; });
    ASSERT_TRUE(found);
    // Not a structured binding: the lambdas below use both.
    const Subject& s = found->first;
    const double area = found->second;
    // Every text an answer carries, as the window could show it.
    std::string outputs;
    const auto texts_of_sale = [&](const m::Lookup<m::SaleStats>& r) {
        outputs += message(r);
        if (r.ok()) outputs += text(r.result->type + r.result->district + r.result->complex_name);
    };
    const auto texts_of_rent = [&](const m::Lookup<m::RentStats>& r) {
        outputs += message(r);
        if (r.ok()) outputs += text(r.result->type + r.result->district + r.result->complex_name);
    };
    // Runs every kind of lookup once, including a size the complex does not have and a dong-wide
    // land item. Those two are there to write match-log lines, which are searched for the key at
    // the end.
    auto run_all = [&] {
        texts_of_sale(m::fetch_stats(complex_item(s, area), 3));
        texts_of_sale(m::fetch_stats(complex_item(s, 300.0), 3));
        texts_of_rent(m::fetch_rent_stats(complex_item(s, area), 3));
        const m::AddressPrices both = m::lookup_by_address(
            query(court_address(*s.first, *s.second), "", area), QStringLiteral("아파트"), 3);
        texts_of_sale(both.sale);
        texts_of_rent(both.rent);
        const auto b = m::fetch_complex_area_breakdown(complex_item(s, area), 3);
        outputs += message(b);
        if (b.ok()) outputs += text(b.result->complex_name);
        const auto n = m::get_apartment_names_in_region(
            QString::fromStdString(s.first->sido), QString::fromStdString(s.first->sigungu), 2);
        outputs += message(n);
        if (n.ok()) outputs += text(n.result->join(u','));
        const DongCase dc = dong_with(LAND_TRADE, 1);
        texts_of_sale(m::fetch_stats(query(dc.address, "전"), 3));
    };
    run_all();
    // Without this check the test would also pass if the module used some other key, and then not
    // finding this one would prove nothing.
    bool key_sent = false;
    for (const Json& q : env().sim.requests())
        key_sent = key_sent || q["query"].value("serviceKey", "") == canary;
    EXPECT_TRUE(key_sent) << "the key does go to the ministry";
    // Covers a rejected key, a plain-text refusal and a single failing month, so that the messages
    // built for each of them are searched as well.
    for (const Json& sc :
         {Json{{"molit_keys", {{"x", "all"}}}}, Json{{"molit_plain_text", "Unauthorized"}},
          Json{{"molit_fail_months", Json::array({months(0, 1)[0]})}}}) {
        env().sim.set_scenario(sc);
        run_all();
        env().sim.reset();
    }
    // A refused connection fails before any answer arrives, which is a different path from the
    // error answers above.
    env().sim.point(env().folder, Json{{"data_portal_api", "http://127.0.0.1:1"}});
    run_all();
    env().sim.point(env().folder);
    // The old handler goes back before the checks, because the fatal assertion below could leave
    // the test with the capturing handler still installed.
    qInstallMessageHandler(previous);

    ASSERT_FALSE(match_log_bytes().isEmpty()) << "the test must have written match-log lines";
    QFile debug_log(env().folder.file(QStringLiteral("_debug.log")));
    // A debug log that does not exist is read as empty, and the searches in it then pass.
    const QByteArray debug =
        debug_log.open(QIODevice::ReadOnly) ? debug_log.readAll() : QByteArray();
    // The third entry is the beginning shared by the other two. It also catches a key that was cut
    // short or escaped in some other way after that point.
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
    // The complex must lie outside the typed district, otherwise moving to its district could not
    // be told from staying. The pointers taken here lead into the simulated world, not into the
    // temporary list, so they stay valid after the loop.
    for (const Subject& s : unambiguous_complexes(sim::BuildingKind::Apartment)) {
        if (s.first != &typed && s.second->name != s.second->kakao_name &&
            name_unique_in_country(*s.second)) {
            target = s.second;
            target_district = s.first;
            break;
        }
    }
    ASSERT_TRUE(target);
    // The address names only the wrong district; the complex name is the ministry's, which differs
    // from Kakao's.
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
    // The address search and the place lead to the same name, so one candidate remains. The
    // ministry's name is absent because nobody typed it.
    EXPECT_EQ(own->complex_candidates, (std::vector<std::string>{target->kakao_name}));

    // a district alone: an empty legal dong, so the walk reads the whole district
    const auto whole = m::_resolve_lawd(typed.sido + " " + typed.sigungu, "");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->lawd_cd, typed.lawd_cd);
    EXPECT_EQ(whole->umd_nm, "");
    EXPECT_TRUE(whole->complex_candidates.empty());

    // With neither address nor name, or with a name that is found nowhere, the result is empty and
    // carries no guessed district.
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
    // If both names were equal, the expected keyword would not show which of them had been used.
    ASSERT_NE(target->name, target->kakao_name);
    const auto both = m::_resolve_lawd(target_district->road_address(*target), target->name);
    ASSERT_TRUE(both);
    // Comparing the whole list also fixes the number of searches: the first keyword finds the
    // place, so no second one is sent.
    EXPECT_EQ(keyword_queries(), (std::vector<std::string>{target->dong + " " + target->name}));
    env().sim.reset();
    ASSERT_TRUE(m::_resolve_lawd(target_district->road_address(*target), ""));
    EXPECT_EQ(keyword_queries(),
              (std::vector<std::string>{target->dong + " " + target->kakao_name}));

    // without a Kakao key nothing resolves, and Kakao is not asked
    kakao::setup_rest_api_key("");
    env().sim.reset();
    EXPECT_FALSE(m::_resolve_lawd(target_district->road_address(*target), target->name));
    // The ministry key is still set here, so the lookup gets past that check and fails at the
    // address, with the same message as for an unknown address.
    EXPECT_EQ(message(m::fetch_stats(query(target_district->road_address(*target), "아파트"))),
              "주소를 좌표/지역코드로 변환하지 못했습니다.");
    EXPECT_TRUE(env().sim.requests().empty());
    // Puts the key back so that the missing one does not outlast this test.
    kakao::setup_rest_api_key(KAKAO_KEY);
}
