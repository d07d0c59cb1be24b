#include "search/search_job.h"

#include <cmath>

namespace 경매검색_워커 {
namespace {

Json text_or_null(const std::optional<QString>& v) {
    return v ? Json(v->toStdString()) : Json(nullptr);
}

// A text member; null, missing, another type or blank text count as absent.
std::optional<QString> text_of(const Json& input, const char* key) {
    const QString v = platform::json_qstring(input, key);
    if (v.trimmed().isEmpty()) return std::nullopt;
    return v;
}

// A list of texts; a single text is a list of one; null or missing is absent.
std::optional<QStringList> list_of(const Json& input, const char* key) {
    auto it = input.find(key);
    if (it == input.end() || it->is_null()) return std::nullopt;
    QStringList out;
    if (it->is_array()) {
        for (const Json& v : *it)
            if (v.is_string()) out << QString::fromStdString(v.get<std::string>());
    } else if (it->is_string()) {
        out << QString::fromStdString(it->get<std::string>());
    }
    return out;
}

struct RequestWriter {
    Json operator()(const ConditionRequest& r) const {
        Json in = Json::object();
        in["sido"] = text_or_null(r.sido);
        if (r.sigungu && !r.sigungu->isEmpty()) {
            Json list = Json::array();
            for (const QString& d : *r.sigungu) list.push_back(d.toStdString());
            in["sigungu"] = list;
        } else {
            in["sigungu"] = nullptr;
        }
        in["category_main"] = text_or_null(r.category_main);
        in["category_mid"] = text_or_null(r.category_mid);
        in["category_sub"] = text_or_null(r.category_sub);
        in["price_min"] = text_or_null(r.price_min);
        in["price_max"] = text_or_null(r.price_max);
        in["date_start"] = text_or_null(r.date_start);
        in["date_end"] = text_or_null(r.date_end);
        return in;
    }
    Json operator()(const CaseNoRequest& r) const {
        Json in = Json::object();
        in["사건번호"] = r.사건번호.toStdString();
        in["법원"] = text_or_null(r.법원);
        return in;
    }
};

}  // namespace

Json to_json(const Request& request) {
    return std::visit(RequestWriter{}, request);
}

Request request_from_json(const Json& input) {
    if (!input.is_object()) return ConditionRequest{};
    const QString case_no = platform::json_qstring(input, "사건번호");
    if (!case_no.isEmpty()) {
        CaseNoRequest r;
        r.사건번호 = case_no;
        auto it = input.find("법원");
        if (it != input.end() && it->is_string())
            r.법원 = QString::fromStdString(it->get<std::string>());
        return r;
    }
    ConditionRequest r;
    r.sido = text_of(input, "sido");
    r.sigungu = list_of(input, "sigungu");
    r.category_main = text_of(input, "category_main");
    r.category_mid = text_of(input, "category_mid");
    r.category_sub = text_of(input, "category_sub");
    r.price_min = text_of(input, "price_min");
    r.price_max = text_of(input, "price_max");
    r.date_start = text_of(input, "date_start");
    r.date_end = text_of(input, "date_end");
    return r;
}

Reply Reply::success(std::vector<경매검색::AuctionItem> items, long long total) {
    Reply r;
    r.ok = true;
    r.results = std::move(items);
    r.total = total;
    return r;
}

Reply Reply::failure(const QString& message) {
    Reply r;
    r.error = message;
    return r;
}

Json to_json(const Reply& reply) {
    Json out = Json::object();
    out["ok"] = reply.ok;
    if (!reply.ok) {
        out["error"] = reply.error.toStdString();
        return out;
    }
    Json results = Json::array();
    for (const 경매검색::AuctionItem& item : reply.results)
        results.push_back(경매검색::to_json(item));
    out["results"] = std::move(results);
    out["total"] =
        reply.total ? Json(*reply.total) : Json(static_cast<long long>(reply.results.size()));
    return out;
}

Reply reply_from_json(const Json& output) {
    Reply r;
    if (!output.is_object()) return r;
    auto ok = output.find("ok");
    r.ok = ok != output.end() && ok->is_boolean() && ok->get<bool>();
    if (!r.ok) {
        r.error = platform::json_qstring(output, "error");
        return r;
    }
    auto results = output.find("results");
    if (results != output.end() && results->is_array()) {
        for (const Json& item : *results)
            r.results.push_back(경매검색::auction_item_from_json(item));
    }
    auto total = output.find("total");
    if (total != output.end()) {
        if (total->is_number_integer()) {
            r.total = total->get<long long>();
        } else if (total->is_number_float() && std::isfinite(total->get<double>())) {
            r.total = static_cast<long long>(std::trunc(total->get<double>()));
        }
    }
    return r;
}

}  // namespace 경매검색_워커
