/*
 * Translates the job's request and reply between structs and JSON for both processes. The two
 * readers differ on purpose in strictness: a request always yields something, with defaults in
 * place of bad members, while a reply is refused whole at the first member that breaks the form.
 * Results carry no identifier and belong to the items by position alone, so writers and readers
 * here keep one entry per item in the items' order.
 */
#include "search/sale_stats_job.h"

namespace search::stats::worker {

namespace {

// A missing member and one that is not text both read as an empty string. The reply reader
// therefore checks the type itself before it calls this.
QString text_of(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                              : QString();
}

std::string utf8(const QString& s) {
    return s.toStdString();
}

}  // namespace

Json to_json(const Request& request) {
    Json items = Json::array();
    for (const ItemRequest& i : request.items)
        items.push_back({{"법원", utf8(i.법원)},
                         {"시도", utf8(i.시도)},
                         {"용도", utf8(i.용도)},
                         {"감정가", i.감정가}});
    return {{"물건", items}};
}

// An input without a usable item list gives a request of no items rather than an error.
Request request_from_json(const Json& input) {
    Request r;
    if (!input.is_object() || !input.contains("물건") || !input["물건"].is_array()) return r;
    for (const Json& i : input["물건"]) {
        ItemRequest item;
        if (i.is_object()) {
            item.법원 = text_of(i, "법원");
            item.시도 = text_of(i, "시도");
            item.용도 = text_of(i, "용도");
            // Only a JSON integer counts: 361000000 is taken, while 361000000.0 or the text
            // "361000000" leaves 0.
            if (i.contains("감정가") && i["감정가"].is_number_integer())
                item.감정가 = i["감정가"].get<long long>();
        }
        // An entry that is no object is still pushed, as an empty item. Skipping it would shift
        // every later result onto the wrong item.
        r.items.push_back(item);
    }
    return r;
}

Json to_json(const Reply& reply) {
    Json results = Json::array();
    for (const auto& r : reply.results) {
        // An item not reached yet is written as null to hold its place in the list.
        if (!r) {
            results.push_back(nullptr);
        } else if (!r->ok) {
            results.push_back({{"ok", false}, {"error", utf8(r->error)}});
        } else {
            const Estimate& e = r->estimate;
            // A missing price becomes null, not 0, and the group, period and sales are still
            // written, because the text for too few sales is built from them.
            results.push_back({{"ok", true},
                               {"예상낙찰가", e.price ? Json(*e.price) : Json(nullptr)},
                               {"그룹", utf8(e.group)},
                               {"용도", utf8(e.usage)},
                               {"기간", e.months},
                               {"매각가율", e.rate},
                               {"매각", e.sales}});
        }
    }
    Json out = {{"done", reply.done},
                {"results", results},
                {"requests", reply.requests},
                {"cached", reply.cached},
                {"skipped_rows", reply.skipped_rows}};
    // The member is left out when there is no error; the reader accepts its absence but not a
    // value of another type.
    if (!reply.error.isEmpty()) out["error"] = utf8(reply.error);
    return out;
}

// The local fail lambda lets each check refuse the reply and name the member in one statement. The
// problem pointer may be null.
std::optional<Reply> reply_from_json(const Json& output, QString* problem) {
    const auto fail = [&](const char* member) -> std::optional<Reply> {
        if (problem) *problem = QString::fromUtf8(member);
        return std::nullopt;
    };
    if (!output.is_object()) return fail("(reply)");
    Reply r;
    if (!output.contains("done") || !output["done"].is_boolean()) return fail("done");
    r.done = output["done"].get<bool>();
    // The counts are checked together before any is read, so the get calls below cannot meet
    // another type.
    for (const char* key : {"requests", "cached", "skipped_rows"})
        if (!output.contains(key) || !output[key].is_number_integer()) return fail(key);
    r.requests = output["requests"].get<int>();
    r.cached = output["cached"].get<int>();
    r.skipped_rows = output["skipped_rows"].get<int>();
    if (output.contains("error")) {
        if (!output["error"].is_string()) return fail("error");
        r.error = text_of(output, "error");
    }
    if (!output.contains("results") || !output["results"].is_array()) return fail("results");
    for (const Json& j : output["results"]) {
        if (j.is_null()) {
            // Adds an empty optional, which is how a pending item differs from one that failed.
            r.results.emplace_back();
            continue;
        }
        if (!j.is_object() || !j.contains("ok") || !j["ok"].is_boolean()) return fail("ok");
        ItemResult item;
        item.ok = j["ok"].get<bool>();
        // A failed result needs only its error; the estimate members are neither required nor
        // read.
        if (!item.ok) {
            if (!j.contains("error") || !j["error"].is_string()) return fail("error");
            item.error = text_of(j, "error");
            r.results.push_back(item);
            continue;
        }
        Estimate& e = item.estimate;
        if (!j.contains("예상낙찰가") ||
            !(j["예상낙찰가"].is_null() || j["예상낙찰가"].is_number_integer()))
            return fail("예상낙찰가");
        // For null the price stays unset while ok stays true: too few sales is a valid answer, not
        // a failure.
        if (j["예상낙찰가"].is_number_integer()) e.price = j["예상낙찰가"].get<long long>();
        for (const char* key : {"그룹", "용도"})
            if (!j.contains(key) || !j[key].is_string()) return fail(key);
        e.group = text_of(j, "그룹");
        e.usage = text_of(j, "용도");
        if (!j.contains("기간") || !j["기간"].is_number_integer()) return fail("기간");
        e.months = j["기간"].get<int>();
        // Any number passes here, so a rate of 86 is as good as 86.4, unlike the integer members
        // around it.
        if (!j.contains("매각가율") || !j["매각가율"].is_number()) return fail("매각가율");
        e.rate = j["매각가율"].get<double>();
        if (!j.contains("매각") || !j["매각"].is_number_integer()) return fail("매각");
        e.sales = j["매각"].get<long long>();
        r.results.push_back(item);
    }
    return r;
}

}  // namespace search::stats::worker
