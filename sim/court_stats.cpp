// The court site's sale statistics by usage (용도별 매각통계), as the simulator serves
// them: figures per court, province, district and usage for every month, made from the
// items the site lists (court_data.cpp), so that a court and a usage with many listed
// items have many past sales and an appraisal level like theirs.
//
// Paths
//   POST /pgj/pgj164/selectRletCortDspslStats.on   the statistics by usage; body
//        {"dma_search":{"searchType":"01","cortOfcCd":"B000210"|"","adongSdCd":"11"|"",
//                       "adongSggCd":"680"|"","startDate":"YYYYMM","endDate":"YYYYMM"}}
//        → {"status":200,"message":"정상 처리되었습니다.","data":{"dlt_rletDspslStats":[rows]}}
//        one row per usage with sales or items put up in the period, in the order of the
//        options file: lclDspslGdsLstUsgNm (the usage, as the items' dspslUsgNm),
//        auctnNum, dspslNum, aeeEvlGrsAmt, dspslGrsAmt (won), dspslRate, dspslAmtRate
//        (percent, one decimal). Numbers come as numbers or as text, per row and member.
//        A court code and region codes both given select both; none: the whole country.
//        Months after today's month are empty, today's month counts the days so far (a
//        month is final from the first of the next).
//   GET  /__sim/court/stats?cortOfcCd=&adongSdCd=&adongSggCd=&startDate=&endDate=
//        the same figures as the site answers them, with court_stats_few_sales but
//        without the other switches, numbers as numbers, and the group's name ("전국" for
//        the country): the world's published rates, for tests.
//
// Switches
//   court_stats_outage    true: the statistics path answers HTTP 500 with an HTML page.
//   court_stats_few_sales {"서울중앙지방법원 아파트": N, …} (court, province or 전국, a blank,
//                         the usage): that group's row reports N sales in all, made in the
//                         single month 18 months before today's, and nothing sold in the
//                         other months (so 12 months show none, 36 months show N).
//   court_stats_delay_ms  D: every statistics answer comes D ms late (a slow site).
//   court_stats_malformed "아파트" (a usage): in answers for a court, that usage's row comes
//                         without dspslGrsAmt and dspslAmtRate.
#include <QDate>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "sim/court_site.h"

namespace sim::court {

namespace {

const char* const JSON_TYPE = "application/json;charset=UTF-8";

struct Figures {
    int64_t put_up = 0, sold = 0, appraisal = 0, sale = 0;
    void add(const Figures& f) {
        put_up += f.put_up;
        sold += f.sold;
        appraisal += f.appraisal;
        sale += f.sale;
    }
};

// The usage's level of sale price over appraisal at auction.
double base_rate(const std::string& usage) {
    static const std::map<std::string, double> rates = {
        {"아파트", 0.86},   {"다세대주택", 0.74}, {"연립주택", 0.75}, {"오피스텔", 0.77},
        {"단독주택", 0.73}, {"다가구주택", 0.72}, {"대지", 0.71},     {"전", 0.68},
        {"답", 0.66},       {"임야", 0.58},       {"공장", 0.64},     {"근린생활시설", 0.66}};
    const auto it = rates.find(usage);
    return it == rates.end() ? 0.65 : it->second;
}

// What the listed items of one district and usage say about its past sales.
struct Listing {
    const District* district = nullptr;
    std::string usage;
    int court = 0;
    int count = 0;
    double mean_appraisal = 0;
};

class Stats {
public:
    explicit Stats(const Catalog& catalog) : catalog_(catalog) {
        std::map<std::pair<const District*, std::string>, Listing> by_key;
        for (const Item& item : catalog.items) {
            const Usage* u = catalog.usage(item.scl);
            if (!u || u->sub.empty()) continue;
            Listing& l = by_key[{item.district, u->sub}];
            l.district = item.district;
            l.usage = u->sub;
            l.court = item.court;
            l.mean_appraisal += static_cast<double>(item.appraisal);
            ++l.count;
        }
        for (auto& [key, l] : by_key) {
            l.mean_appraisal /= l.count;
            listings_.push_back(l);
        }
        for (const Usage& u : catalog.usages)
            if (!u.sub.empty() && !order_.count(u.sub))
                order_[u.sub] = static_cast<int>(order_.size());
    }

    // One listing's month (yyyymm), complete.
    Figures month(const Listing& l, int yyyymm) const {
        Rng rng(stable_hash(l.district->lawd_cd + "|" + l.usage + "|" + std::to_string(yyyymm)));
        Figures f;
        f.put_up = std::max<int64_t>(1, std::llround(l.count * 2.0 * (0.75 + 0.5 * rng.unit())));
        f.sold = static_cast<int64_t>(
            std::floor(static_cast<double>(f.put_up) * (0.25 + 0.3 * rng.unit()) + rng.unit()));
        f.sold = std::min(f.sold, f.put_up);
        const double each = l.mean_appraisal * (0.85 + 0.3 * rng.unit());
        f.appraisal = std::llround(each * static_cast<double>(f.sold) / 10000.0) * 10000;
        Rng level(stable_hash(l.district->lawd_cd + "|" + l.usage));
        const double rate =
            base_rate(l.usage) + (level.unit() - 0.5) * 0.12 + (rng.unit() - 0.5) * 0.06;
        f.sale = std::llround(static_cast<double>(f.appraisal) * rate / 10000.0) * 10000;
        return f;
    }

    struct Group {
        std::string court_code, sd, sgg;
        int from = 0, to = 0;  // yyyymm
    };

    // Per usage, in the options file's order.
    std::vector<std::pair<std::string, Figures>> answer(const Group& g, QDate today,
                                                        const Json& few) const {
        std::map<int, std::pair<std::string, Figures>> rows;
        const int court = g.court_code.empty() ? -1 : catalog_.court_index(g.court_code);
        if (!g.court_code.empty() && court < 0) return {};
        const int now = today.year() * 100 + today.month();
        for (const Listing& l : listings_) {
            if (court >= 0 && l.court != court) continue;
            if (!g.sd.empty() && l.district->lawd_cd.substr(0, 2) != g.sd) continue;
            if (!g.sgg.empty() && l.district->lawd_cd.substr(2) != g.sgg) continue;
            auto& row = rows[order_.count(l.usage) ? order_.at(l.usage) : 9999];
            row.first = l.usage;
            for (int m = g.from; m <= g.to && m <= now; m = next_month(m)) {
                Figures f = month(l, m);
                if (m == now) {
                    const double part = static_cast<double>(today.day()) / today.daysInMonth();
                    f.put_up = std::llround(static_cast<double>(f.put_up) * part);
                    f.sold = std::llround(static_cast<double>(f.sold) * part);
                    f.appraisal = std::llround(static_cast<double>(f.appraisal) * part);
                    f.sale = std::llround(static_cast<double>(f.sale) * part);
                }
                row.second.add(f);
            }
        }
        std::vector<std::pair<std::string, Figures>> out;
        for (auto& [order, row] : rows) {
            if (row.second.put_up == 0 && row.second.sold == 0) continue;
            const std::string name = group_name(g) + " " + row.first;
            if (few.is_object() && few.contains(name) && few[name].is_number())
                row.second = few_sales(row.second, few[name].get<int>(), g, today);
            out.push_back(row);
        }
        return out;
    }

    std::string group_name(const Group& g) const {
        if (!g.court_code.empty()) {
            const int c = catalog_.court_index(g.court_code);
            return c < 0 ? std::string() : catalog_.courts[static_cast<size_t>(c)].name;
        }
        if (g.sd.empty()) return "전국";
        for (const Province& p : catalog_.provinces)
            if (p.code == g.sd) return p.name;
        return {};
    }

    static int next_month(int yyyymm) {
        return yyyymm % 100 == 12 ? (yyyymm / 100 + 1) * 100 + 1 : yyyymm + 1;
    }

private:
    // N sales in all, in the one month 18 months before today's, at the group's level.
    static Figures few_sales(const Figures& real, int n, const Group& g, QDate today) {
        const QDate sold_in = today.addMonths(-18);
        const int m = sold_in.year() * 100 + sold_in.month();
        Figures f;
        f.put_up = real.put_up;
        if (m < g.from || m > g.to || n <= 0) return f;
        f.sold = n;
        const double each =
            real.sold > 0 ? static_cast<double>(real.appraisal) / static_cast<double>(real.sold)
                          : 100000000.0;
        const double rate = real.appraisal > 0 ? static_cast<double>(real.sale) /
                                                     static_cast<double>(real.appraisal)
                                               : 0.8;
        f.appraisal = std::llround(each * n / 10000.0) * 10000;
        f.sale = std::llround(static_cast<double>(f.appraisal) * rate / 10000.0) * 10000;
        f.put_up = std::max<int64_t>(f.put_up, n);
        return f;
    }

    const Catalog& catalog_;
    std::vector<Listing> listings_;
    std::map<std::string, int> order_;
};

double one_decimal(double v) {
    return std::round(v * 10.0) / 10.0;
}

Json row_of(const std::string& usage, const Figures& f) {
    const double sale_rate =
        f.put_up > 0 ? one_decimal(100.0 * static_cast<double>(f.sold) / f.put_up) : 0.0;
    const double amount_rate =
        f.appraisal > 0
            ? one_decimal(100.0 * static_cast<double>(f.sale) / static_cast<double>(f.appraisal))
            : 0.0;
    return {{"lclDspslGdsLstUsgNm", usage}, {"auctnNum", f.put_up},  {"dspslNum", f.sold},
            {"aeeEvlGrsAmt", f.appraisal},  {"dspslGrsAmt", f.sale}, {"dspslRate", sale_rate},
            {"dspslAmtRate", amount_rate}};
}

// Numbers as the site happens to write them: some rows' members as text.
void mixed_numbers(Json& row) {
    const uint64_t h = stable_hash(row["lclDspslGdsLstUsgNm"].get<std::string>());
    int bit = 0;
    for (auto& [key, value] : row.items()) {
        if (value.is_number() && (h >> bit++) % 2 == 1) {
            if (value.is_number_float()) {
                char text[32];
                std::snprintf(text, sizeof text, "%.1f", value.get<double>());
                value = text;
            } else {
                value = value.dump();
            }
        }
    }
}

std::string text_of(const Json& obj, const char* key) {
    if (!obj.is_object() || !obj.contains(key)) return {};
    const Json& v = obj[key];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    return {};
}

int month_of(const std::string& text) {
    if (text.size() != 6) return 0;
    try {
        return std::stoi(text);
    } catch (...) {
        return 0;
    }
}

}  // namespace

void register_court_stats(httplib::Server& server, Context& context, const Catalog& catalog) {
    auto stats = std::make_shared<Stats>(catalog);
    Context* ctx = &context;

    server.Post("/pgj/pgj164/selectRletCortDspslStats.on", [stats, ctx](const httplib::Request& req,
                                                                        httplib::Response& res) {
        if (const Json delay = ctx->scenario.get("court_stats_delay_ms"); delay.is_number())
            std::this_thread::sleep_for(std::chrono::milliseconds(delay.get<int>()));
        if (ctx->scenario.flag("court_stats_outage")) {
            res.status = 500;
            res.set_content(
                "<!DOCTYPE html><html lang=\"ko\"><body><h1>서비스 이용에 불편을 드려 "
                "죄송합니다.</h1></body></html>",
                "text/html;charset=UTF-8");
            return;
        }
        const Json body = Json::parse(req.body, nullptr, false);
        const Json search = body.is_object() ? body.value("dma_search", Json()) : Json();
        Stats::Group g{text_of(search, "cortOfcCd"), text_of(search, "adongSdCd"),
                       text_of(search, "adongSggCd"), month_of(text_of(search, "startDate")),
                       month_of(text_of(search, "endDate"))};
        if (!search.is_object() || g.from == 0 || g.to == 0 || g.from > g.to) {
            res.status = 400;
            res.set_content(Json({{"errors",
                                   {{"errorMessage", "조회기간을 확인하여 주십시오."},
                                    {"errorCode", "PGJ400"},
                                    {"errorType", "BIZ"}}}})
                                .dump(),
                            JSON_TYPE);
            return;
        }
        const Json malformed = ctx->scenario.get("court_stats_malformed");
        Json rows = Json::array();
        for (const auto& [usage, figures] :
             stats->answer(g, ctx->today, ctx->scenario.get("court_stats_few_sales"))) {
            Json row = row_of(usage, figures);
            if (!g.court_code.empty() && malformed.is_string() && malformed == usage) {
                row.erase("dspslGrsAmt");
                row.erase("dspslAmtRate");
            }
            mixed_numbers(row);
            rows.push_back(std::move(row));
        }
        res.set_content(Json({{"status", 200},
                              {"message", "정상 처리되었습니다."},
                              {"data", {{"dlt_rletDspslStats", rows}}}})
                            .dump(),
                        JSON_TYPE);
    });

    server.Get("/__sim/court/stats", [stats, ctx](const httplib::Request& req,
                                                  httplib::Response& res) {
        Stats::Group g{req.get_param_value("cortOfcCd"), req.get_param_value("adongSdCd"),
                       req.get_param_value("adongSggCd"),
                       month_of(req.get_param_value("startDate")),
                       month_of(req.get_param_value("endDate"))};
        Json rows = Json::array();
        for (const auto& [usage, figures] :
             stats->answer(g, ctx->today, ctx->scenario.get("court_stats_few_sales")))
            rows.push_back(row_of(usage, figures));
        res.set_content(Json({{"group", stats->group_name(g)}, {"rows", rows}}).dump(), JSON_TYPE);
    });
}

}  // namespace sim::court
