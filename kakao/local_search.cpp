/*
 * Asks Kakao's local search about an address or a keyword and reduces the JSON answer to small
 * typed results. Requests go through local_search, which turns a missing key, a failed request, a
 * status other than 200 or a body that is no object into none. The address lookups share
 * _geocode_raw, which keeps the first document, and each then picks and checks its own members.
 * The results hold copies, so none of them depends on the parsed answer after the return.
 */
#include "kakao/local_search.h"

#include <QString>
#include <algorithm>

#include "kakao/kakao_settings_p.h"
#include "kakao/local_search_p.h"
#include "platform/http_client.h"
#include "platform/service_addresses.h"

namespace kakao::local_search {

namespace {

// The REST API key, or "" when there is none usable. A key with a line break would
// smuggle a second header into the request, so such a value counts as no key.
std::string rest_api_key() {
    std::string key = string_member(_load_config(), "rest_api_key");
    if (key.find_first_of("\r\n") != std::string::npos) return {};
    return key;
}

// One local-search call; the parsed object of a 200 answer, else none.
std::optional<Json> local_search(const char* path, const std::string& query) {
    const std::string key = rest_api_key();
    if (key.empty()) return std::nullopt;
    platform::HttpOptions options;
    options.timeout = std::chrono::milliseconds(LOCAL_TIMEOUT_MS);
    const std::string url =
        platform::service_url("kakao_local", QString::fromUtf8(path)).toStdString();
    const platform::HttpResponse r =
        platform::http_get(url, {{"query", query}}, {{"Authorization", "KakaoAK " + key}}, options);
    if (!r.ok || r.status != 200) return std::nullopt;
    Json body = platform::parse_json(r.body);
    // The callers look up members by name, so anything but an object has to end here.
    if (!body.is_object()) return std::nullopt;
    return body;
}

// The documents list of an answer, when it is a non-empty list.
const Json* documents_of(const Json& body) {
    const auto it = body.find("documents");
    if (it == body.end() || !it->is_array() || it->empty()) return nullptr;
    // The pointer leads into the caller's body and holds only while that body lives; the callers
    // keep the answer in a local for as long as they use it.
    return &*it;
}

// A coordinate as Kakao sends it: a decimal text (or, leniently, a number).
std::optional<double> coordinate(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    bool ok = false;
    const double v = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

}  // namespace

std::optional<Json> _geocode_raw(const std::string& 주소) {
    const std::optional<Json> body = local_search(ADDRESS_SEARCH_PATH, 주소);
    if (!body) return std::nullopt;
    const Json* docs = documents_of(*body);
    // The callers use find and value on the document, and value throws on anything but an object
    // or null.
    if (docs == nullptr || !docs->front().is_object()) return std::nullopt;
    return docs->front();
}

std::optional<std::pair<double, double>> geocode_address(const std::string& 주소) {
    const std::optional<Json> doc = _geocode_raw(주소);
    if (!doc) return std::nullopt;
    const auto x = doc->find("x");
    const auto y = doc->find("y");
    if (x == doc->end() || y == doc->end()) return std::nullopt;
    const std::optional<double> lon = coordinate(*x);
    const std::optional<double> lat = coordinate(*y);
    if (!lat || !lon) return std::nullopt;
    // The order turns round here: x is the longitude and y the latitude, so x "127.1" and y "37.5"
    // come back as (37.5, 127.1).
    return std::make_pair(*lat, *lon);
}

std::optional<DistrictRecord> geocode_lawd(const std::string& 주소) {
    const std::optional<Json> doc = _geocode_raw(주소);
    if (!doc) return std::nullopt;
    const Json address = doc->value("address", Json());
    const QString b_code = QString::fromStdString(string_member(address, "b_code"));
    // left(5) on a shorter text would return it whole, so the length is checked first. A b_code of
    // "1168010100" gives lawd_cd "11680".
    if (b_code.size() < 5) return std::nullopt;

    DistrictRecord record;
    record.lawd_cd = b_code.left(5).toStdString();
    record.umd_nm = string_member(address, "region_3depth_name");
    const std::string building = string_member(doc->value("road_address", Json()), "building_name");
    if (!building.empty()) record.building_name = building;
    return record;
}

std::optional<Json> search_apartment_place(const std::string& query) {
    const std::optional<Json> body = local_search(KEYWORD_SEARCH_PATH, query);
    if (!body) return std::nullopt;
    const Json* docs = documents_of(*body);
    if (docs == nullptr) return std::nullopt;
    // The documents are tried in Kakao's order and the first fitting category wins; a category
    // that names both 아파트 and 상가 is passed over.
    for (const Json& doc : *docs) {
        const std::string category = string_member(doc, "category_name");
        if (category.find("아파트") != std::string::npos &&
            category.find("관리") == std::string::npos &&
            category.find("상가") == std::string::npos)
            return doc;
    }
    // With no fitting category the first document is returned whatever it is, so a result is not
    // proof of an apartment complex.
    if (!docs->front().is_object()) return std::nullopt;
    return docs->front();
}

namespace {

bool digits_only(const std::string& text) {
    // An empty text is not a number here, so lot_address tests for an empty sub number on its own.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<LotAddress> lot_address(const std::string& 주소) {
    const std::optional<Json> doc = _geocode_raw(주소);
    if (!doc) return std::nullopt;
    const auto part = doc->find("address");
    if (part == doc->end() || !part->is_object()) return std::nullopt;
    LotAddress lot;
    lot.region_2depth =
        QString::fromStdString(string_member(*part, "region_2depth_name")).trimmed().toStdString();
    lot.region_3depth =
        QString::fromStdString(string_member(*part, "region_3depth_name")).trimmed().toStdString();
    lot.mountain = string_member(*part, "mountain_yn") == "Y";
    lot.main_no = string_member(*part, "main_address_no");
    lot.sub_no = string_member(*part, "sub_address_no");
    // A sub number of "0" means none: main "12" with sub "0" is lot 12, not 12-0.
    if (lot.sub_no == "0") lot.sub_no.clear();
    if (lot.region_3depth.empty() || !digits_only(lot.main_no)) return std::nullopt;
    if (!lot.sub_no.empty() && !digits_only(lot.sub_no)) return std::nullopt;
    return lot;
}

// Tells only that a key is set and has no line break; a key that Kakao refuses still gives true.
bool has_rest_api_key() {
    return !rest_api_key().empty();
}

}  // namespace kakao::local_search
