// A scripted court site for the condition search's rules: it answers each set of
// conditions (district, main, middle and sub category, period, price band) with a
// hand-made result (the site's count and its pages of rows) and records every call in
// order. Its clock moves by `seconds_per_search` with each search sent, for the rules'
// time budget.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/json_file.h"
#include "search/court_site.h"

namespace testsupport {

using platform::Json;

// One row as the site sends it.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a row's texts, most defaulted
inline Json site_row(const std::string& docid, const std::string& usage = "대지",
                     const std::string& case_no = "2025타경1",
                     const std::string& address = "서울특별시 강남구 1") {
    Json r = Json::object();
    r["srnSaNo"] = case_no;
    r["printSt"] = address;
    r["dspslUsgNm"] = usage.empty() ? Json() : Json(usage);
    r["docid"] = docid.empty() ? Json() : Json(docid);
    return r;
}

// What the site answers for one set of conditions.
struct FakeAnswer {
    Json total = nullptr;     // dma_pageInfo.totalCnt as sent; null: not sent
    std::vector<Json> pages;  // the rows of page 1, 2, …
    int buttons = -1;         // page buttons the pager shows; -1: one per page
};

class FakeCourtSite final : public search::CourtSite {
public:
    // "district/main/middle", "-" for an absent condition.
    std::map<std::string, FakeAnswer> answers;
    std::set<QString> missing_districts;                // districts the drop-down lacks
    std::map<int, int> page_failures;                   // page n: how many of its next fetches fail
    std::map<QString, QStringList> middles;             // middle categories of a main category
    std::map<QString, QStringList> subs;                // sub categories of "main>middle"
    std::map<QString, QStringList> province_districts;  // districts of a province
    double now_s = 0;                                   // the clock
    double seconds_per_search = 0;                      // how far each submit moves it
    std::map<int, search::SiteAnswer> raw;  // page n answers this (status, body) instead
    bool period_alert = false;              // submit fails with the period alert
    std::string submit_error;               // non-empty: submit fails with this driver error
    std::vector<std::string>
        calls;  // "open", "fill 강남구/건물/-", "submit", "page 2", "pause 1000"
    std::vector<search::RegionQuery> filled;

    // "district/main/middle", then "/sub" when a sub category is set with a middle one
    // (the form takes a sub category only under a middle one), "/start-end" when a
    // period is set, "/min~max" when a price is set ("-" for an absent part).
    static std::string key(const search::RegionQuery& q) {
        const auto part = [](const std::optional<QString>& v) {
            return v ? v->toStdString() : std::string("-");
        };
        std::string k = part(q.sigungu) + "/" + part(q.category_main) + "/" + part(q.category_mid);
        if (q.category_mid && q.category_sub) k += "/" + part(q.category_sub);
        if (q.date_start || q.date_end) k += "/" + part(q.date_start) + "-" + part(q.date_end);
        if (q.price_min || q.price_max) k += "/" + part(q.price_min) + "~" + part(q.price_max);
        return k;
    }

    void open_detail_search() override {
        calls.push_back("open");
        current_ = nullptr;
    }
    bool fill_conditions(const search::RegionQuery& q) override {
        calls.push_back("fill " + key(q));
        filled.push_back(q);
        if (q.sigungu && missing_districts.count(*q.sigungu)) return false;
        auto it = answers.find(key(q));
        if (it == answers.end()) {
            ADD_FAILURE() << "no answer for " << key(q);
            current_ = &empty_;
        } else {
            current_ = &it->second;
        }
        return true;
    }
    search::SiteAnswer submit() override {
        calls.push_back("submit");
        now_s += seconds_per_search;
        if (period_alert) throw search::SearchError(QString::fromUtf8(search::PERIOD_MESSAGE));
        if (!submit_error.empty()) throw std::runtime_error(submit_error);
        return answer(1);
    }
    bool has_page_button(int n) override {
        const int buttons =
            current_->buttons >= 0 ? current_->buttons : static_cast<int>(current_->pages.size());
        return n <= buttons;
    }
    search::SiteAnswer fetch_page(int n) override {
        calls.push_back("page " + std::to_string(n));
        auto f = page_failures.find(n);
        if (f != page_failures.end() && f->second > 0) {
            --f->second;
            throw std::runtime_error("page " + std::to_string(n) + " did not answer");
        }
        return answer(n);
    }
    QStringList middle_categories(const QString& main) override {
        calls.push_back("middles " + main.toStdString());
        return middles.count(main) ? middles.at(main) : QStringList();
    }
    QStringList sub_categories(const QString& main, const QString& middle) override {
        calls.push_back("subs " + (main + ">" + middle).toStdString());
        const QString k = main + ">" + middle;
        return subs.count(k) ? subs.at(k) : QStringList();
    }
    QStringList districts(const QString& province) override {
        calls.push_back("districts " + province.toStdString());
        return province_districts.count(province) ? province_districts.at(province) : QStringList();
    }
    void pause(int ms) override { calls.push_back("pause " + std::to_string(ms)); }

private:
    search::SiteAnswer answer(int n) const {
        auto r = raw.find(n);
        if (r != raw.end()) return r->second;
        return {200, body(n)};
    }
    Json body(int n) const {
        Json data = Json::object();
        const size_t i = static_cast<size_t>(n - 1);
        data["dlt_srchResult"] = i < current_->pages.size() ? current_->pages[i] : Json::array();
        if (!current_->total.is_null()) data["dma_pageInfo"] = Json{{"totalCnt", current_->total}};
        return Json{{"data", data}};
    }
    FakeAnswer empty_;
    const FakeAnswer* current_ = &empty_;
};

}  // namespace testsupport
