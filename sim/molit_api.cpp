// The land ministry's real-transaction open API behind the public data portal's
// gateway, as the simulator serves it.
//
// Operations (GET, query serviceKey, LAWD_CD, DEAL_YMD, pageNo, numOfRows):
//   /1613000/RTMSDataSvcAptTrade/getRTMSDataSvcAptTrade     apartment sales
//   /1613000/RTMSDataSvcAptRent/getRTMSDataSvcAptRent       apartment jeonse / monthly rent
//   /1613000/RTMSDataSvcRHTrade/getRTMSDataSvcRHTrade       row-house sales
//   /1613000/RTMSDataSvcRHRent/getRTMSDataSvcRHRent         row-house rents
//   /1613000/RTMSDataSvcSHTrade/getRTMSDataSvcSHTrade       detached-house sales
//   /1613000/RTMSDataSvcSHRent/getRTMSDataSvcSHRent         detached-house rents
//   /1613000/RTMSDataSvcLandTrade/getRTMSDataSvcLandTrade   land sales
//   /1613000/RTMSDataSvcNrgTrade/getRTMSDataSvcNrgTrade     commercial-building sales
//   /1613000/RTMSDataSvcInduTrade/getRTMSDataSvcInduTrade   factory / warehouse sales
//   /1613000/RTMSDataSvcOffiTrade/getRTMSDataSvcOffiTrade   officetel sales
//   /1613000/RTMSDataSvcOffiRent/getRTMSDataSvcOffiRent     officetel rents
//
// Records are generated deterministically for every district of the world and
// every month of the 24 months up to the simulator's today (the current month
// only up to today's day; other months are empty). Apartments, row houses and
// officetels trade under the complex's ministry name, jibun, dong and exact
// areas; prices follow the complex's level with a gentle upward trend towards
// today, a few per cent of noise and a few outliers (family deals far below,
// odd deals far above). Detached houses, commercial buildings and factories are
// made up per dong from the district's seed; land trades come from the world's
// parcels. The answers carry the quirks of the real service: amounts in units
// of 10,000 won with thousands commas and sometimes leading blanks, months and
// days not zero-padded, areas with up to four decimals, empty fields as a
// single blank, cancelled deals (cdealType "O" with cdealDay "yy.mm.dd"),
// genuinely repeated identical deals, jeonse with monthlyRent "0" or blank,
// paging by pageNo/numOfRows (default 10, at most 1000) with totalCount.
//
// Scenario switches (POST /__sim/scenario):
//   molit_keys         object: service key → "all" | "apt_trade_only". When set, an
//                      unknown key gets the gateway envelope
//                      SERVICE_KEY_IS_NOT_REGISTERED_ERROR (reason 30) and an
//                      "apt_trade_only" key gets SERVICE_ACCESS_DENIED_ERROR (reason
//                      20) on every operation but apartment sales. Unset: every
//                      non-empty key is accepted for all operations (an empty or
//                      missing key is not registered).
//   molit_plain_text   the newer gateway's plain-text answer instead of any XML:
//                      a text ("Unauthorized" 401, "Forbidden" 403, "API not found"
//                      404, "API rate limit exceeded" 429, "API token quota
//                      exceeded" 429, any other text 200) or {"text": …, "status": N}.
//   molit_delay_ms     wait this long before each answer.
//   molit_empty        true: no data anywhere (every month answers an empty <items/>).
//   molit_result_code  the header's resultCode instead of "000" (items still sent),
//                      e.g. "00" as older operations answered.
//   molit_no_result_code  true: the success envelope without its <header>.
//   molit_fail_months  list of "YYYYMM": those months answer HTTP 500.
//   molit_volume       number, default 1: scales how many deals happen (a busy
//                      district above 1000 rows a month for the paging limit).
//   molit_redirect     true: every operation answers 302 to the portal's login page.
//   molit_status       a number: every operation answers that status with a short
//                      text body (500 for a broken gateway).
//
// GET /__sim/molit/calls: {"calls": N}, the operation requests answered since the start
// or the last POST /__sim/molit/calls/clear (the benchmark's and tests' call count).
#include <QDate>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/sim.h"

namespace sim {
namespace {

enum class Op {
    AptTrade,
    AptRent,
    RHTrade,
    RHRent,
    SHTrade,
    SHRent,
    LandTrade,
    NrgTrade,
    InduTrade,
    OffiTrade,
    OffiRent
};

struct OpInfo {
    Op op;
    const char* name;  // the service name inside the path
};

const std::vector<OpInfo>& operations() {
    static const std::vector<OpInfo> ops = {
        {Op::AptTrade, "AptTrade"},   {Op::AptRent, "AptRent"},   {Op::RHTrade, "RHTrade"},
        {Op::RHRent, "RHRent"},       {Op::SHTrade, "SHTrade"},   {Op::SHRent, "SHRent"},
        {Op::LandTrade, "LandTrade"}, {Op::NrgTrade, "NrgTrade"}, {Op::InduTrade, "InduTrade"},
        {Op::OffiTrade, "OffiTrade"}, {Op::OffiRent, "OffiRent"},
    };
    return ops;
}

bool is_rent(Op op) {
    return op == Op::AptRent || op == Op::RHRent || op == Op::SHRent || op == Op::OffiRent;
}

// One <item>: element names with their texts, in the order the service sends them.
struct Row {
    std::vector<std::pair<const char*, std::string>> fields;
    int day = 1;
    void add(const char* name, std::string value) { fields.emplace_back(name, std::move(value)); }
};

const std::string BLANK = " ";  // how the service sends an empty field

std::string with_commas(long long v) {
    std::string digits = std::to_string(v);
    std::string out;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[static_cast<size_t>(i)];
    }
    return out;
}

// Sale prices are agreed in round figures: to 1,000,000 won above 100,000,000 won,
// to 100,000 won above 10,000,000 won (units of 10,000 won here).
long long round_price(long long manwon) {
    if (manwon >= 10000) return (manwon + 50) / 100 * 100;
    if (manwon >= 1000) return (manwon + 5) / 10 * 10;
    return std::max(1LL, manwon);
}

// Amount text in units of 10,000 won: "139,000", sometimes right-aligned with blanks.
std::string amount_text(long long manwon, Rng& rng) {
    std::string s = with_commas(std::max(1LL, manwon));
    if (rng.chance(0.35) && s.size() < 9) s.insert(0, 9 - s.size(), ' ');
    return s;
}

// "84.9712", "59.98", "114.8": up to four decimals, no trailing zeros.
std::string area_text(double area) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", area);
    std::string s(buf);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::string padded(int v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}

std::string yy_mm_dd(const QDate& d) {
    return padded(d.year() % 100, 2) + "." + padded(d.month(), 2) + "." + padded(d.day(), 2);
}

std::string masked_jibun(int bonbun) {
    const std::string s = std::to_string(bonbun);
    return s.substr(0, 1) + std::string(s.size() - 1, '*');
}

std::string short_region(const District& d) {
    std::string s = World::short_sido(d.sido);
    if (d.sigungu != d.sido) s += " " + d.sigungu;
    return s;
}

std::string umd_code(const District& d, const std::string& dong) {
    const std::string b = d.b_code(dong);
    return b.size() == 10 ? b.substr(5) : std::string("00000");
}

// The month being served, relative to the simulator's today.
struct MonthCtx {
    int year = 0;
    int month = 0;
    int months_ago = 0;  // 0: the current month
    int max_day = 28;    // last day on which deals of the month can have happened
    QDate today;
    double volume = 1.0;
    std::string ym() const { return std::to_string(year) + padded(month, 2); }
};

// Gentle rise towards today: about 0.4 % a month.
double trend(const MonthCtx& m) {
    return 1.0 - 0.004 * m.months_ago;
}

// Price factor of one deal: a few per cent of noise and, rarely, an outlier.
double deal_factor(Rng& rng, bool& outlier_low) {
    outlier_low = false;
    double f = 1.0 + (rng.unit() - 0.5) * 0.08;
    if (rng.chance(0.03)) {
        outlier_low = rng.chance(0.5);
        f *= outlier_low ? 0.45 : 1.9;
    }
    return f;
}

// How many deals of one kind happen in a month, for an expected rate.
int deal_count(Rng& rng, double rate, double volume) {
    const int trials = std::max(1, static_cast<int>(std::lround(4 * volume)));
    const double p = std::min(1.0, rate / 4.0);
    int n = 0;
    for (int i = 0; i < trials; ++i) {
        if (rng.chance(p)) ++n;
    }
    return n;
}

// Date, cancellation and bookkeeping fields every sale carries.
struct SaleMeta {
    int day;
    bool cancelled;
    std::string cdeal_day;
    std::string dealing;
    std::string agent;
    std::string rgst_date;
};

SaleMeta sale_meta(Rng& rng, const MonthCtx& m, const District& d, bool direct) {
    SaleMeta s;
    s.day = rng.between(1, m.max_day);
    const QDate deal(m.year, m.month, s.day);
    s.cancelled = rng.chance(0.06);
    if (s.cancelled) {
        const qint64 span = std::max<qint64>(0, deal.daysTo(m.today));
        s.cdeal_day = yy_mm_dd(deal.addDays(
            span == 0 ? 0 : rng.between(1, static_cast<int>(std::min<qint64>(span, 60)))));
    }
    s.dealing = direct ? "직거래" : "중개거래";
    s.agent = direct ? BLANK : short_region(d);
    const qint64 age = deal.daysTo(m.today);
    s.rgst_date = age > 30 && rng.chance(0.8) ? yy_mm_dd(deal.addDays(rng.between(10, 30))) : BLANK;
    return s;
}

void add_date(Row& r, const MonthCtx& m, int day) {
    r.add("dealYear", std::to_string(m.year));
    r.add("dealMonth", std::to_string(m.month));  // not zero-padded, as the service sends it
    r.add("dealDay", std::to_string(day));
    r.day = day;
}

void add_cancel(Row& r, const SaleMeta& s) {
    r.add("cdealType", s.cancelled ? "O" : BLANK);
    r.add("cdealDay", s.cancelled ? s.cdeal_day : BLANK);
}

// Rent bookkeeping: contract term and renewal fields.
void add_contract(Row& r, Rng& rng, const MonthCtx& m, long long deposit, long long rent) {
    if (rng.chance(0.3)) {
        r.add("contractTerm", BLANK);
        r.add("contractType", BLANK);
        r.add("useRRRight", BLANK);
        r.add("preDeposit", BLANK);
        r.add("preMonthlyRent", BLANK);
        return;
    }
    const int y = m.year % 100;
    r.add("contractTerm", padded(y, 2) + "." + padded(m.month, 2) + "~" + padded((y + 2) % 100, 2) +
                              "." + padded(m.month, 2));
    const bool renewal = rng.chance(0.35);
    r.add("contractType", renewal ? "갱신" : "신규");
    r.add("useRRRight", renewal && rng.chance(0.5) ? "사용" : BLANK);
    r.add("preDeposit", renewal ? with_commas(std::max(1LL, deposit * 95 / 100)) : BLANK);
    r.add("preMonthlyRent", renewal ? std::to_string(rent * 95 / 100) : BLANK);
}

// Deposit and monthly rent (units of 10,000 won) of a lease on a property whose
// jeonse level is `jeonse` (units of 10,000 won). Jeonse: rent 0.
std::pair<long long, long long> lease_terms(Rng& rng, double jeonse, bool& is_jeonse) {
    is_jeonse = rng.chance(0.55);
    double f = 1.0 + (rng.unit() - 0.5) * 0.1;
    if (rng.chance(0.03)) f *= rng.chance(0.5) ? 0.4 : 2.0;
    if (is_jeonse) return {std::max(100LL, std::llround(jeonse * f / 100.0) * 100), 0};
    const double share = 0.05 + rng.unit() * 0.3;
    const long long deposit = std::max(100LL, std::llround(jeonse * share * f / 500.0) * 500);
    double rent =
        (jeonse - static_cast<double>(deposit)) * 0.05 / 12.0 * (1.0 + (rng.unit() - 0.5) * 0.1);
    if (rng.chance(0.03)) rent *= 2.5;  // a rent far off the rest of the dong
    return {deposit, std::max(5LL, std::llround(rent))};
}

std::string rent_text(long long rent, bool is_jeonse, Rng& rng) {
    if (!is_jeonse) return with_commas(rent);
    return rng.chance(0.8) ? std::string("0") : BLANK;
}

// ---- apartments, row houses, officetels ---------------------------------------------------

void complex_rows(const District& d, const Complex& c, Op op, const MonthCtx& m,
                  std::vector<Row>& out) {
    for (size_t k = 0; k < c.areas.size(); ++k) {
        const double area = c.areas[k];
        Rng rng(stable_hash(std::string(operations()[static_cast<size_t>(op)].name) + "|" +
                            c.aptSeq + "|" + std::to_string(k) + "|" + m.ym()));
        // The largest unit of a bigger complex trades rarely, so that some sizes have
        // months without a single sale.
        double rate = c.kind == BuildingKind::Apartment ? 0.5 + 0.08 * c.buildings : 0.35;
        if (k + 1 == c.areas.size() && c.areas.size() >= 3) rate = 0.15;
        if (is_rent(op)) rate *= 1.2;
        const int n = deal_count(rng, rate, m.volume);
        for (int i = 0; i < n; ++i) {
            bool low = false;
            const double factor = deal_factor(rng, low);
            const int floor = rng.between(1, c.floors);
            const double floor_factor = 0.97 + 0.06 * floor / std::max(1, c.floors);
            const double won = c.price_per_m2 * area * trend(m) * factor * floor_factor;
            const long long manwon = round_price(std::llround(won / 10000.0));
            const bool repeat = rng.chance(0.03);
            Row r;
            if (!is_rent(op)) {
                const SaleMeta s = sale_meta(rng, m, d, low || rng.chance(0.08));
                if (c.kind == BuildingKind::Apartment) {
                    r.add("sggCd", d.lawd_cd);
                    r.add("umdCd", umd_code(d, c.dong));
                    r.add("landCd", "1");
                    r.add("bonbun", padded(c.bonbun, 4));
                    r.add("bubun", padded(c.bubun, 4));
                    r.add("roadNm", c.road_name);
                    r.add("roadNmSggCd", d.lawd_cd);
                    r.add("roadNmCd",
                          padded(static_cast<int>(stable_hash(c.road_name) % 10000000), 7));
                    r.add("roadNmSeq", "01");
                    r.add("roadNmbCd", "0");
                    r.add("roadNmBonbun", padded(c.road_no, 5));
                    r.add("roadNmBubun", "00000");
                    r.add("umdNm", c.dong);
                    r.add("aptNm", c.name);
                    r.add("jibun", c.jibun());
                    r.add("excluUseAr", area_text(area));
                    add_date(r, m, s.day);
                    r.add("dealAmount", amount_text(manwon, rng));
                    r.add("floor", std::to_string(floor));
                    r.add("buildYear", std::to_string(c.build_year));
                    r.add("aptSeq", c.aptSeq);
                    add_cancel(r, s);
                    r.add("dealingGbn", s.dealing);
                    r.add("estateAgentSggNm", s.agent);
                    r.add("rgstDate", s.rgst_date);
                    r.add("aptDong",
                          rng.chance(0.6) ? std::to_string(101 + rng.below(c.buildings)) : BLANK);
                    r.add("slerGbn", rng.chance(0.9) ? "개인" : "법인");
                    r.add("buyerGbn", rng.chance(0.95) ? "개인" : "법인");
                    r.add("landLeaseholdGbn", "N");
                } else if (c.kind == BuildingKind::RowHouse) {
                    r.add("sggCd", d.lawd_cd);
                    r.add("umdNm", c.dong);
                    r.add("mhouseNm", c.name);
                    r.add("jibun", c.jibun());
                    r.add("excluUseAr", area_text(area));
                    r.add("landAr", area_text(std::round(area * 0.45 * 100.0) / 100.0));
                    add_date(r, m, s.day);
                    r.add("dealAmount", amount_text(manwon, rng));
                    r.add("floor", std::to_string(floor));
                    r.add("buildYear", std::to_string(c.build_year));
                    r.add("houseType", c.floors >= 5 ? "연립" : "다세대");
                    add_cancel(r, s);
                    r.add("dealingGbn", s.dealing);
                    r.add("estateAgentSggNm", s.agent);
                    r.add("rgstDate", s.rgst_date);
                    r.add("slerGbn", "개인");
                    r.add("buyerGbn", "개인");
                } else {
                    r.add("sggCd", d.lawd_cd);
                    r.add("sggNm", d.sigungu);
                    r.add("umdNm", c.dong);
                    r.add("jibun", c.jibun());
                    r.add("offiNm", c.name);
                    r.add("excluUseAr", area_text(area));
                    add_date(r, m, s.day);
                    r.add("dealAmount", amount_text(manwon, rng));
                    r.add("floor", std::to_string(floor));
                    r.add("buildYear", std::to_string(c.build_year));
                    add_cancel(r, s);
                    r.add("dealingGbn", s.dealing);
                    r.add("estateAgentSggNm", s.agent);
                    r.add("slerGbn", "개인");
                    r.add("buyerGbn", rng.chance(0.9) ? "개인" : "법인");
                }
            } else {
                bool jeonse = false;
                const double jeonse_level = static_cast<double>(manwon) / factor *
                                            (c.kind == BuildingKind::Officetel ? 0.75 : 0.58);
                const auto [deposit, rent] = lease_terms(rng, jeonse_level, jeonse);
                const int day = rng.between(1, m.max_day);
                r.add("sggCd", d.lawd_cd);
                if (c.kind == BuildingKind::Officetel) r.add("sggNm", d.sigungu);
                r.add("umdNm", c.dong);
                if (c.kind == BuildingKind::Apartment) r.add("aptNm", c.name);
                if (c.kind == BuildingKind::RowHouse) r.add("mhouseNm", c.name);
                r.add("jibun", c.jibun());
                if (c.kind == BuildingKind::Officetel) r.add("offiNm", c.name);
                r.add("excluUseAr", area_text(area));
                add_date(r, m, day);
                r.add("deposit", amount_text(deposit, rng));
                r.add("monthlyRent", rent_text(rent, jeonse, rng));
                r.add("floor", std::to_string(floor));
                r.add("buildYear", std::to_string(c.build_year));
                if (c.kind == BuildingKind::RowHouse)
                    r.add("houseType", c.floors >= 5 ? "연립" : "다세대");
                add_contract(r, rng, m, deposit, rent);
            }
            out.push_back(r);
            if (repeat) out.push_back(r);  // the same deal reported twice, as the service does
        }
    }
}

// ---- detached houses, commercial buildings, factories (made up per dong) ------------------

struct Building {
    std::string dong;
    int bonbun = 0;
    double floor_area = 0;  // ㎡
    double plot_area = 0;   // ㎡
    double price_per_m2 = 0;
    int build_year = 1990;
    std::string use;  // houseType / buildingUse
};

std::vector<Building> buildings_of(const District& d, const char* kind) {
    std::vector<Building> list;
    const double base = World::province_price(d.sido) * d.price_level;
    for (const std::string& dong : d.dongs) {
        Rng rng(stable_hash(d.lawd_cd + "|" + dong + "|" + kind));
        const std::string k(kind);
        const int n = k == "SH"    ? rng.between(3, 6)
                      : k == "Nrg" ? rng.between(1, 3)
                                   : rng.between(0, 2);
        for (int i = 0; i < n; ++i) {
            Building b;
            b.dong = dong;
            b.bonbun = rng.between(1, 999);
            if (k == "SH") {
                b.floor_area = std::round((70 + rng.unit() * 300) * 100.0) / 100.0;
                b.plot_area = std::round((100 + rng.unit() * 250) * 100.0) / 100.0;
                b.price_per_m2 = base * (0.35 + rng.unit() * 0.2);
                b.use = rng.chance(0.6) ? "단독" : "다가구";
            } else if (k == "Nrg") {
                b.floor_area = std::round((150 + rng.unit() * 1500) * 100.0) / 100.0;
                b.plot_area = std::round((120 + rng.unit() * 600) * 100.0) / 100.0;
                b.price_per_m2 = base * (0.4 + rng.unit() * 0.3);
                b.use = rng.chance(0.7) ? "제2종근린생활" : "업무";
            } else {
                b.floor_area = std::round((300 + rng.unit() * 3000) * 100.0) / 100.0;
                b.plot_area = std::round((500 + rng.unit() * 4000) * 100.0) / 100.0;
                b.price_per_m2 = base * (0.12 + rng.unit() * 0.1);
                b.use = rng.chance(0.6) ? "공장" : "창고";
            }
            b.build_year = rng.between(1975, 2022);
            list.push_back(b);
        }
    }
    return list;
}

const char* LAND_USES[] = {"제1종일반주거지역", "제2종일반주거지역", "자연녹지지역", "계획관리지역",
                           "생산관리지역"};

void building_rows(const District& d, Op op, const MonthCtx& m, std::vector<Row>& out) {
    const char* kind = (op == Op::SHTrade || op == Op::SHRent) ? "SH"
                       : op == Op::NrgTrade                    ? "Nrg"
                                                               : "Indu";
    const std::vector<Building> list = buildings_of(d, kind);
    for (size_t i = 0; i < list.size(); ++i) {
        const Building& b = list[i];
        Rng rng(stable_hash(std::string(operations()[static_cast<size_t>(op)].name) + "|" +
                            d.lawd_cd + "|" + std::to_string(i) + "|" + m.ym()));
        const double rate = op == Op::SHRent ? 0.35 : op == Op::SHTrade ? 0.25 : 0.15;
        const int n = deal_count(rng, rate, m.volume);
        for (int j = 0; j < n; ++j) {
            bool low = false;
            const double factor = deal_factor(rng, low);
            const long long manwon = round_price(
                std::llround(b.price_per_m2 * b.floor_area * trend(m) * factor / 10000.0));
            Row r;
            if (op == Op::SHRent) {
                bool jeonse = false;
                const auto [deposit, rent] =
                    lease_terms(rng, static_cast<double>(manwon) / factor * 0.5, jeonse);
                const int day = rng.between(1, m.max_day);
                r.add("sggCd", d.lawd_cd);
                r.add("umdNm", b.dong);
                r.add("houseType", b.use);
                r.add("totalFloorAr", area_text(b.floor_area));
                add_date(r, m, day);
                r.add("deposit", amount_text(deposit, rng));
                r.add("monthlyRent", rent_text(rent, jeonse, rng));
                r.add("buildYear", std::to_string(b.build_year));
                add_contract(r, rng, m, deposit, rent);
                out.push_back(r);
                continue;
            }
            const SaleMeta s = sale_meta(rng, m, d, low);
            r.add("sggCd", d.lawd_cd);
            if (op != Op::SHTrade) r.add("sggNm", d.sigungu);
            r.add("umdNm", b.dong);
            if (op == Op::SHTrade) {
                r.add("houseType", b.use);
                r.add("jibun", masked_jibun(b.bonbun));
                r.add("totalFloorAr", area_text(b.floor_area));
                r.add("plottageAr", area_text(b.plot_area));
            } else {
                r.add("jibun", masked_jibun(b.bonbun));
                r.add("buildingType", rng.chance(0.8) ? "일반" : "집합");
                r.add("buildingUse", b.use);
                r.add("landUse", LAND_USES[rng.below(5)]);
                r.add("buildingAr", area_text(b.floor_area));
                r.add("plottageAr", area_text(b.plot_area));
                r.add("floor", std::to_string(rng.between(1, 5)));
            }
            add_date(r, m, s.day);
            r.add("dealAmount", amount_text(manwon, rng));
            r.add("buildYear", std::to_string(b.build_year));
            if (op != Op::SHTrade) r.add("shareDealingType", BLANK);
            add_cancel(r, s);
            r.add("dealingGbn", s.dealing);
            r.add("estateAgentSggNm", s.agent);
            r.add("slerGbn", "개인");
            r.add("buyerGbn", rng.chance(0.85) ? "개인" : "법인");
            out.push_back(r);
        }
    }
}

void land_rows(const District& d, const MonthCtx& m, std::vector<Row>& out) {
    for (size_t i = 0; i < d.parcels.size(); ++i) {
        const LandParcel& p = d.parcels[i];
        Rng rng(stable_hash("LandTrade|" + d.lawd_cd + "|" + std::to_string(i) + "|" + m.ym()));
        const int n = deal_count(rng, 0.3, m.volume);
        for (int j = 0; j < n; ++j) {
            bool low = false;
            const double factor = deal_factor(rng, low);
            // A part of the parcel may change hands; the area varies around the parcel's.
            const double area = std::round(p.area * (0.6 + rng.unit() * 0.8) * 10.0) / 10.0;
            const long long manwon =
                round_price(std::llround(p.price_per_m2 * area * trend(m) * factor / 10000.0));
            const SaleMeta s = sale_meta(rng, m, d, low);
            Row r;
            r.add("sggCd", d.lawd_cd);
            r.add("sggNm", d.sigungu);
            r.add("umdNm", p.dong);
            r.add("jibun", masked_jibun(p.bonbun));
            r.add("jimok", p.jimok);
            r.add("landUse", LAND_USES[rng.below(5)]);
            r.add("dealArea", area_text(area));
            add_date(r, m, s.day);
            r.add("dealAmount", amount_text(manwon, rng));
            r.add("shareDealingType", rng.chance(0.2) ? "지분" : BLANK);
            add_cancel(r, s);
            r.add("dealingGbn", s.dealing);
            r.add("estateAgentSggNm", s.agent);
            out.push_back(r);
        }
    }
}

std::vector<Row> month_rows(const District& d, Op op, const MonthCtx& m) {
    std::vector<Row> rows;
    auto of_kind = [&](BuildingKind kind) {
        for (const Complex& c : d.complexes) {
            if (c.kind == kind) complex_rows(d, c, op, m, rows);
        }
    };
    switch (op) {
        case Op::AptTrade:
        case Op::AptRent:
            of_kind(BuildingKind::Apartment);
            break;
        case Op::RHTrade:
        case Op::RHRent:
            of_kind(BuildingKind::RowHouse);
            break;
        case Op::OffiTrade:
        case Op::OffiRent:
            of_kind(BuildingKind::Officetel);
            break;
        case Op::SHTrade:
        case Op::SHRent:
        case Op::NrgTrade:
        case Op::InduTrade:
            building_rows(d, op, m, rows);
            break;
        case Op::LandTrade:
            land_rows(d, m, rows);
            break;
    }
    // The service lists a month's deals by day; deals of one day keep their order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.day < b.day; });
    return rows;
}

// ---- envelopes -----------------------------------------------------------------------------

const char* XML_DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

std::string gateway_error(const char* auth_msg, const char* reason) {
    return std::string(
               "<OpenAPI_ServiceResponse><cmmMsgHeader><errMsg>SERVICE "
               "ERROR</errMsg><returnAuthMsg>") +
           auth_msg + "</returnAuthMsg><returnReasonCode>" + reason +
           "</returnReasonCode></cmmMsgHeader></OpenAPI_ServiceResponse>";
}

std::string success_body(const std::vector<Row>& rows, int page, int per_page,
                         const std::string& code, const std::string& msg, bool with_header) {
    std::string x = XML_DECL;
    x += "<response>";
    if (with_header)
        x += "<header><resultCode>" + markup_escape(code) + "</resultCode><resultMsg>" +
             markup_escape(msg) + "</resultMsg></header>";
    x += "<body>";
    const size_t from = static_cast<size_t>(page - 1) * static_cast<size_t>(per_page);
    const size_t to = std::min(rows.size(), from + static_cast<size_t>(per_page));
    if (from >= to) {
        x += "<items/>";
    } else {
        x += "<items>";
        for (size_t i = from; i < to; ++i) {
            x += "<item>";
            for (const auto& [name, value] : rows[i].fields) {
                x += '<';
                x += name;
                x += '>';
                x += markup_escape(value);
                x += "</";
                x += name;
                x += '>';
            }
            x += "</item>";
        }
        x += "</items>";
    }
    x += "<numOfRows>" + std::to_string(per_page) + "</numOfRows><pageNo>" + std::to_string(page) +
         "</pageNo><totalCount>" + std::to_string(rows.size()) + "</totalCount></body></response>";
    return x;
}

int positive_param(const httplib::Request& req, const char* key, int def) {
    if (!req.has_param(key)) return def;
    const std::string v = req.get_param_value(key);
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(v);
}

int plain_text_status(const std::string& text) {
    if (text == "Unauthorized") return 401;
    if (text == "Forbidden") return 403;
    if (text == "API not found") return 404;
    if (text == "API rate limit exceeded" || text == "API token quota exceeded") return 429;
    return 200;
}

std::atomic<long long> g_calls{0};

void answer(const Op op, const httplib::Request& req, httplib::Response& res, Context& ctx) {
    g_calls.fetch_add(1);
    const Json delay = ctx.scenario.get("molit_delay_ms", 0);
    if (delay.is_number() && delay.get<double>() > 0)
        std::this_thread::sleep_for(
            std::chrono::milliseconds(static_cast<long long>(delay.get<double>())));

    if (ctx.scenario.flag("molit_redirect")) {
        res.set_redirect(ctx.base_url + "/uim/login.do", 302);
        return;
    }
    const Json status = ctx.scenario.get("molit_status");
    if (status.is_number_integer()) {
        res.status = status.get<int>();
        res.set_content("Service Error", "text/plain");
        return;
    }

    const Json plain = ctx.scenario.get("molit_plain_text");
    if (plain.is_string() || plain.is_object()) {
        const std::string text =
            plain.is_string() ? plain.get<std::string>() : plain.value("text", std::string());
        res.status =
            plain.is_object() && plain.contains("status") && plain["status"].is_number_integer()
                ? plain["status"].get<int>()
                : plain_text_status(text);
        res.set_content(text, "text/plain;charset=UTF-8");
        return;
    }

    const char* xml_type = "application/xml;charset=UTF-8";
    const std::string key =
        req.has_param("serviceKey") ? req.get_param_value("serviceKey") : std::string();
    const Json keys = ctx.scenario.get("molit_keys");
    if (keys.is_object()) {
        auto it = keys.find(key);
        if (key.empty() || it == keys.end()) {
            res.set_content(gateway_error("SERVICE_KEY_IS_NOT_REGISTERED_ERROR", "30"), xml_type);
            return;
        }
        if (*it == "apt_trade_only" && op != Op::AptTrade) {
            res.set_content(gateway_error("SERVICE_ACCESS_DENIED_ERROR", "20"), xml_type);
            return;
        }
    } else if (key.empty()) {
        res.set_content(gateway_error("SERVICE_KEY_IS_NOT_REGISTERED_ERROR", "30"), xml_type);
        return;
    }

    const std::string lawd =
        req.has_param("LAWD_CD") ? req.get_param_value("LAWD_CD") : std::string();
    const std::string ymd =
        req.has_param("DEAL_YMD") ? req.get_param_value("DEAL_YMD") : std::string();
    const int page = positive_param(req, "pageNo", 1);
    int per_page = positive_param(req, "numOfRows", 10);
    const bool digits_ok =
        lawd.size() == 5 && lawd.find_first_not_of("0123456789") == std::string::npos &&
        ymd.size() == 6 && ymd.find_first_not_of("0123456789") == std::string::npos;
    const int year = digits_ok ? std::stoi(ymd.substr(0, 4)) : 0;
    const int month = digits_ok ? std::stoi(ymd.substr(4, 2)) : 0;
    if (!digits_ok || month < 1 || month > 12 || page < 1 || per_page < 1) {
        std::string x = XML_DECL;
        x +=
            "<response><header><resultCode>10</"
            "resultCode><resultMsg>INVALID_REQUEST_PARAMETER_ERROR</resultMsg></header></response>";
        res.set_content(x, xml_type);
        return;
    }
    per_page = std::min(per_page, 1000);

    const Json fail = ctx.scenario.get("molit_fail_months");
    if (fail.is_array()) {
        for (const Json& f : fail) {
            if (f == ymd) {
                res.status = 500;
                res.set_content("Internal Server Error", "text/plain");
                return;
            }
        }
    }

    std::vector<Row> rows;
    const District* district = ctx.world.by_lawd(lawd);
    MonthCtx m;
    m.year = year;
    m.month = month;
    m.today = ctx.today;
    m.months_ago = (ctx.today.year() * 12 + ctx.today.month()) - (year * 12 + month);
    const Json volume = ctx.scenario.get("molit_volume", 1);
    m.volume = volume.is_number() ? std::max(0.0, volume.get<double>()) : 1.0;
    m.max_day = m.months_ago == 0 ? ctx.today.day() : QDate(year, month, 1).daysInMonth();
    if (district && !ctx.scenario.flag("molit_empty") && m.months_ago >= 0 && m.months_ago < 24) {
        rows = month_rows(*district, op, m);
    }

    const Json code = ctx.scenario.get("molit_result_code");
    const std::string result_code = code.is_string() ? code.get<std::string>() : "000";
    const std::string result_msg = result_code == "000"  ? "OK"
                                   : result_code == "00" ? "NORMAL SERVICE"
                                                         : "ERROR";
    res.set_content(success_body(rows, page, per_page, result_code, result_msg,
                                 !ctx.scenario.flag("molit_no_result_code")),
                    xml_type);
}

}  // namespace

void register_molit_api(httplib::Server& server, Context& context) {
    server.Get("/__sim/molit/calls", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Json{{"calls", g_calls.load()}}.dump(), "application/json");
    });
    server.Post("/__sim/molit/calls/clear", [](const httplib::Request&, httplib::Response& res) {
        g_calls.store(0);
        res.set_content("{}", "application/json");
    });
    for (const OpInfo& info : operations()) {
        const std::string path =
            std::string("/1613000/RTMSDataSvc") + info.name + "/getRTMSDataSvc" + info.name;
        const Op op = info.op;
        server.Get(path, [op, &context](const httplib::Request& req, httplib::Response& res) {
            answer(op, req, res, context);
        });
    }
}

}  // namespace sim
