/*
 * Converts the job's request and output between structs and JSON, so that both processes share one
 * reading of the files. Reading is lenient: a wrong-typed member falls back to its default instead
 * of throwing. That hides mistakes, so request_problem has to look at the raw input before
 * request_from_json.
 */
#include "landuse/land_use_job.h"

namespace landuse::worker {

Json to_json(const Request& request) {
    Json addresses = Json::array();
    for (const QString& a : request.주소_목록) addresses.push_back(a.toStdString());
    Json j = {{"주소_목록", addresses}, {"시설", request.시설.toStdString()}};
    // Written only when it differs, so reading restores the default. A value out of range does not
    // survive the round trip: 4000000 is written but reads back as 60000.
    if (request.timeout_ms != landuse::DEFAULT_TIMEOUT_MS) j["timeout_ms"] = request.timeout_ms;
    if (request.browser_per_address) j["browser_per_address"] = true;
    return j;
}

Request request_from_json(const Json& input) {
    Request r;
    if (!input.is_object()) return r;
    if (const auto a = input.find("주소_목록"); a != input.end() && a->is_array()) {
        for (const Json& item : *a)
            if (item.is_string()) r.주소_목록 << QString::fromStdString(item.get<std::string>());
    }
    if (const auto f = input.find("시설"); f != input.end() && f->is_string())
        r.시설 = QString::fromStdString(f->get<std::string>());
    // The range is tested as long long before the cast, so a large number cannot wrap into a
    // plausible int.
    if (const auto t = input.find("timeout_ms"); t != input.end() && t->is_number_integer() &&
                                                 t->get<long long>() > 0 &&
                                                 t->get<long long>() <= 3600000)
        r.timeout_ms = static_cast<int>(t->get<long long>());
    // Comparing JSON values makes 1 or "true" read as false, where get<bool> would throw.
    r.browser_per_address = input.value("browser_per_address", Json(false)) == Json(true);
    return r;
}

// Absent members pass, since they have defaults. timeout_ms is not looked at: a text there passes
// and the run uses 60000.
QString request_problem(const Json& input) {
    if (!input.is_object()) return QStringLiteral("(input)");
    if (const auto a = input.find("주소_목록"); a != input.end()) {
        if (!a->is_array()) return QStringLiteral("주소_목록");
        for (const Json& item : *a)
            if (!item.is_string()) return QStringLiteral("주소_목록");
    }
    if (const auto f = input.find("시설"); f != input.end() && !f->is_string())
        return QStringLiteral("시설");
    if (const auto b = input.find("browser_per_address"); b != input.end() && !b->is_boolean())
        return QStringLiteral("browser_per_address");
    return {};
}

Json to_json(const Output& output) {
    Json results = Json::object();
    // Keyed by address, so a repeated address would keep only its last result.
    for (const auto& [address, result] : output.results)
        results[address.toStdString()] = landuse::to_json(result);
    Json j = {{"done", output.done}, {"results", results}};
    if (output.error) j["error"] = output.error->toStdString();
    return j;
}

Output output_from_json(const Json& output) {
    Output o;
    if (!output.is_object()) return o;
    o.done = output.value("done", Json(false)) == Json(true);
    if (const auto r = output.find("results"); r != output.end() && r->is_object()) {
        for (auto it = r->begin(); it != r->end(); ++it)
            o.results.emplace_back(QString::fromStdString(it.key()),
                                   landuse::facility_result_from_json(it.value()));
    }
    if (const auto e = output.find("error"); e != output.end() && e->is_string())
        o.error = QString::fromStdString(e->get<std::string>());
    return o;
}

}  // namespace landuse::worker
