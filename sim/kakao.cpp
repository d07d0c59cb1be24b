// Kakao as the simulator serves it: the local search API, answering from sim::World,
// and (further down) the authorization server and the message API.
//
//   GET /v2/local/search/address.json?query=…[&page=1..45][&size=1..30, default 10]
//   GET /v2/local/search/keyword.json?query=…[&page=1..45][&size=1..15, default 15]
//   header Authorization: KakaoAK {REST API key}
//
// Answers as the real service: {"meta":{…},"documents":[…]} with every document
// value a string, Content-Type "application/json;charset=UTF-8", province names in
// Kakao's short form ("서울", "경기", …) inside the documents.
//
// Address search understands the forms that court addresses and Kakao's own
// place addresses take, with the full or the short province name, or none:
//   road address   "서울특별시 강남구 테헤란로 123, 101동 12층1203호 (역삼동,래미안역삼)"
//                  → ROAD_ADDR document of the complex (road_address.building_name
//                    is the complex's Kakao name); an unknown road number finds nothing
//   lot address    "서울 강남구 역삼동 123-4" (also "산12", "123번지")
//                  → REGION_ADDR document; road_address is the complex's when one
//                    stands on the lot, else null
//   dong           "서울특별시 강남구 역삼동" → REGION document of the dong
//   district       "경기도 수원시 영통구" → REGION document, region_3depth_name "",
//                  b_code = district code + "00000"
//   province       "서울특별시" → REGION document of the province
// Whatever follows the road or lot number (a comma, units, floors, a parenthesised
// group) is ignored. Anything else gives an empty documents list.
//
// Keyword search: the query's words that name a province, a district or a legal dong
// of the world set the region; the other words, joined without blanks, are the
// place name, compared without blanks with each complex's ministry name and Kakao
// name, containment either way (at least two characters each side). Exact names
// rank first, then hits in the named dong, then in the named district, then the
// same name elsewhere in the country.
// An apartment complex yields its own place ("부동산 > 주거시설 > 아파트") together with
// its management office ("… > 아파트 > 관리사무소") and, for some, its shopping arcade
// ("… > 아파트 > 아파트상가"); for many complexes the office or the arcade is listed
// before the complex itself, as the real ranking often does. Row houses and
// officetels yield one place each.
//
// Errors as Kakao sends them:
//   401 {"errorType":"AccessDeniedError","message":"cannot find appkey"}  missing or unknown key
//   400 {"errorType":"MissingParameter","message":"query parameter required"}
//
// Scenario switches (POST /__sim/scenario):
//   kakao_valid_keys      array of accepted REST API keys; unset: any non-empty key works.
//   kakao_local_disabled  true: the application lacks the map/local product: HTTP 403
//                         {"errorType":"NotAuthorizedError","message":"App(NAME) disabled
//                         OPEN_MAP_AND_LOCAL service."} for every accepted key.
//   kakao_delay_ms        wait this long before each local-search answer.
//   kakao_non_json        true: HTTP 200 with an HTML page instead of JSON.
//   kakao_b_code          text: every address document carries this b_code instead
//                         (malformed codes, e.g. "114").
//
// Kakao's authorization server and message API (the account link and send-to-me):
//
//   GET  /oauth/authorize?client_id&redirect_uri&response_type=code&scope[&state]
//        [&code_challenge&code_challenge_method=S256]
//        → 302 to {redirect_uri}?code=…&state=… (the user agreed), or
//          {redirect_uri}?error=access_denied&error_description=…&state=… (refused);
//          a redirect_uri that is not http://localhost:PORT/oauth (or not one of
//          kakao_redirect_uris) or a missing parameter: a 400 HTML error page.
//   POST /oauth/token (form)
//        grant_type=authorization_code, client_id, redirect_uri, code
//          [, client_secret][, code_verifier]: a code is good once, for 10 minutes, for
//          the client and redirect_uri it was given to; a code given with a
//          code_challenge needs the code_verifier whose S256 matches.
//        grant_type=refresh_token, client_id, refresh_token[, client_secret]: a new
//          access token; a new refresh token (the old one then void) only when the old
//          one has less than 30 days left.
//        → {"access_token","token_type":"bearer","refresh_token","expires_in",
//           "scope":"talk_message","refresh_token_expires_in"}; errors HTTP 400
//          {"error":"invalid_grant","error_description","error_code":"KOE320"} (code),
//          "KOE322" (refresh token), HTTP 401 "invalid_client" "KOE010" (client).
//   POST /v2/api/talk/memo/default/send, header Authorization: Bearer {access token},
//        form template_object (JSON) → {"result_code":0}; 401
//        {"msg":"this access token does not exist","code":-401} (unknown or expired
//        token), 400 {"msg":"template_object is invalid","code":-2}.
//
// Control paths:
//   GET  /__sim/kakao/memos   the messages received: [{"seq","template_object"
//                             (parsed), "template_raw"}], oldest first
//   POST /__sim/kakao/issue   body {"access_expires_in","refresh_expires_in"} (seconds,
//                             optional): tokens issued without a login, as a link
//                             would leave them → {"access_token","refresh_token"}
//   POST /__sim/kakao/clear   forget codes, tokens and memos
//   GET  /__sim/kakao/held    {"held": N}: the messages held back by kakao_memo_hold_after
//
// Switches of the link and the send:
//   kakao_consent                  "deny": the authorize page redirects with
//                                  error=access_denied (default: the user agrees)
//   kakao_redirect_uris            array of registered redirect URIs (unset: any
//                                  http://localhost:PORT/oauth)
//   kakao_client_secret            text: token requests must carry this client_secret
//   kakao_access_token_lifetime_s  expires_in of new access tokens (default 21599)
//   kakao_refresh_token_lifetime_s refresh_token_expires_in of new refresh tokens
//                                  (default 5183999)
//   kakao_token_omit               array of members left out of token answers
//                                  (e.g. ["expires_in"])
//   kakao_refresh_revoked          true: every refresh token is refused (KOE322)
//   kakao_memo_hold_after          N: a message beyond the first N recorded gets no answer
//                                  until the switch is cleared or kakao_hang_ms (default
//                                  60000) passed, then HTTP 503; it is never recorded (a
//                                  test ends the sender meanwhile)
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "sim/sim.h"

namespace sim {

namespace {

constexpr const char* JSON_TYPE = "application/json;charset=UTF-8";

// ---------------------------------------------------------------- text helpers

std::vector<std::string> split_blanks(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) out.push_back(word);
    return out;
}

std::string without_blanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
    return out;
}

int char_count(const std::string& text) {
    return static_cast<int>(QString::fromStdString(text).size());
}

bool all_digits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Kakao writes provinces in their short form inside documents.
std::string kakao_sido(const std::string& sido) {
    static const std::map<std::string, std::string> forms = {{"서울특별시", "서울"},
                                                             {"부산광역시", "부산"},
                                                             {"대구광역시", "대구"},
                                                             {"인천광역시", "인천"},
                                                             {"광주광역시", "광주"},
                                                             {"대전광역시", "대전"},
                                                             {"울산광역시", "울산"},
                                                             {"세종특별자치시", "세종특별자치시"},
                                                             {"경기도", "경기"},
                                                             {"강원특별자치도", "강원특별자치도"},
                                                             {"충청북도", "충북"},
                                                             {"충청남도", "충남"},
                                                             {"전북특별자치도", "전북특별자치도"},
                                                             {"경상북도", "경북"},
                                                             {"경상남도", "경남"},
                                                             {"제주특별자치도", "제주특별자치도"}};
    const auto it = forms.find(sido);
    return it != forms.end() ? it->second : World::short_sido(sido);
}

// Every written form of a province that an address may start with.
std::vector<std::string> sido_forms(const std::string& sido) {
    std::vector<std::string> forms{sido, World::short_sido(sido), kakao_sido(sido)};
    static const std::map<std::string, std::vector<std::string>> extra = {
        {"강원특별자치도", {"강원", "강원도"}},
        {"전북특별자치도", {"전북", "전라북도"}},
        {"제주특별자치도", {"제주", "제주도"}},
        {"세종특별자치시", {"세종", "세종시"}}};
    if (const auto it = extra.find(sido); it != extra.end())
        forms.insert(forms.end(), it->second.begin(), it->second.end());
    return forms;
}

bool is_sido_word(const std::string& word, const std::string& sido) {
    const auto forms = sido_forms(sido);
    return std::find(forms.begin(), forms.end(), word) != forms.end();
}

// "123", "123-4", "산12", "123번지" → (mountain, main, sub)
struct LotNo {
    bool mountain = false;
    int main = 0;
    int sub = 0;
};

std::optional<LotNo> parse_lot(std::string word) {
    LotNo lot;
    if (word.rfind("산", 0) == 0) {
        lot.mountain = true;
        word = word.substr(std::string("산").size());
    }
    if (ends_with(word, "번지")) word.resize(word.size() - std::string("번지").size());
    const auto dash = word.find('-');
    const std::string main = word.substr(0, dash);
    const std::string sub = dash == std::string::npos ? std::string() : word.substr(dash + 1);
    if (!all_digits(main) || main.size() > 5) return std::nullopt;
    if (dash != std::string::npos && (!all_digits(sub) || sub.size() > 5)) return std::nullopt;
    lot.main = std::stoi(main);
    lot.sub = sub.empty() ? 0 : std::stoi(sub);
    if (lot.main <= 0) return std::nullopt;
    return lot;
}

std::string lot_text(int main, int sub) {
    return sub ? std::to_string(main) + "-" + std::to_string(sub) : std::to_string(main);
}

// --------------------------------------------------------------- coordinates

std::string coord(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.12f", v);
    return buf;
}

double spread(const std::string& seed, double width) {
    return (static_cast<double>(stable_hash(seed) % 1000000007ULL) / 1000000007.0 - 0.5) * width;
}

// Rough centre of a province (x = longitude, y = latitude) and how far its districts spread.
struct Centre {
    double x, y, reach;
};

Centre province_centre(const std::string& sido) {
    static const std::map<std::string, Centre> centres = {
        {"서울특별시", {126.98, 37.56, 0.12}},     {"부산광역시", {129.07, 35.18, 0.12}},
        {"대구광역시", {128.60, 35.87, 0.12}},     {"인천광역시", {126.70, 37.46, 0.12}},
        {"광주광역시", {126.85, 35.16, 0.10}},     {"전남광주통합특별시", {126.85, 35.00, 0.50}},
        {"대전광역시", {127.38, 36.35, 0.10}},     {"울산광역시", {129.31, 35.54, 0.12}},
        {"세종특별자치시", {127.29, 36.48, 0.06}}, {"경기도", {127.20, 37.40, 0.50}},
        {"강원특별자치도", {128.20, 37.80, 0.70}}, {"충청북도", {127.70, 36.80, 0.50}},
        {"충청남도", {126.80, 36.50, 0.50}},       {"전북특별자치도", {127.10, 35.80, 0.50}},
        {"경상북도", {128.80, 36.30, 0.70}},       {"경상남도", {128.40, 35.30, 0.60}},
        {"제주특별자치도", {126.55, 33.40, 0.20}}};
    const auto it = centres.find(sido);
    return it != centres.end() ? it->second : Centre{127.5, 36.5, 1.0};
}

std::pair<double, double> district_point(const District& d) {  // (x, y)
    const Centre c = province_centre(d.sido);
    const std::string seed = "kakao-xy|" + d.sido + "|" + d.sigungu;
    return {c.x + spread(seed + "x", 2 * c.reach), c.y + spread(seed + "y", 2 * c.reach)};
}

std::pair<double, double> dong_point(const District& d, const std::string& dong) {
    auto [x, y] = district_point(d);
    return {x + spread(d.lawd_cd + dong + "x", 0.04), y + spread(d.lawd_cd + dong + "y", 0.04)};
}

std::pair<double, double> lot_point(const District& d, const std::string& dong, int main, int sub) {
    auto [x, y] = dong_point(d, dong);
    const std::string seed = d.lawd_cd + dong + lot_text(main, sub);
    return {x + spread(seed + "x", 0.006), y + spread(seed + "y", 0.006)};
}

// ------------------------------------------------------------ document parts

std::string region_2depth(const District& d) {
    return d.sigungu == d.sido ? std::string() : d.sigungu;
}

std::string kakao_prefix(const District& d) {
    std::string a = kakao_sido(d.sido);
    if (d.sigungu != d.sido) a += " " + d.sigungu;
    return a;
}

std::string h_code(const District& d, const std::string& dong) {
    if (dong.empty()) return d.lawd_cd + "00000";
    for (size_t i = 0; i < d.dongs.size(); ++i) {
        if (d.dongs[i] != dong) continue;
        char tail[32];
        std::snprintf(tail, sizeof tail, "%03d00", static_cast<int>((510 + 10 * i) % 1000));
        return d.lawd_cd + tail;
    }
    return d.lawd_cd + "00000";
}

std::string zone_no(const Complex& c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%05d",
                  static_cast<int>(stable_hash("zone|" + c.aptSeq) % 63000) + 1000);
    return buf;
}

Json address_part(const District& d, const std::string& dong, const std::optional<LotNo>& lot,
                  std::pair<double, double> xy) {
    std::string name = kakao_prefix(d);
    if (!dong.empty()) name += " " + dong;
    if (lot) name += std::string(" ") + (lot->mountain ? "산" : "") + lot_text(lot->main, lot->sub);
    return Json{{"address_name", name},
                {"region_1depth_name", kakao_sido(d.sido)},
                {"region_2depth_name", region_2depth(d)},
                {"region_3depth_name", dong},
                {"region_3depth_h_name", dong},
                {"h_code", h_code(d, dong)},
                {"b_code", dong.empty() ? d.lawd_cd + "00000" : d.b_code(dong)},
                {"mountain_yn", lot && lot->mountain ? "Y" : "N"},
                {"main_address_no", lot ? std::to_string(lot->main) : std::string()},
                {"sub_address_no", lot && lot->sub ? std::to_string(lot->sub) : std::string()},
                {"x", coord(xy.first)},
                {"y", coord(xy.second)}};
}

Json road_part(const District& d, const Complex& c, std::pair<double, double> xy) {
    return Json{
        {"address_name", kakao_prefix(d) + " " + c.road_name + " " + std::to_string(c.road_no)},
        {"region_1depth_name", kakao_sido(d.sido)},
        {"region_2depth_name", region_2depth(d)},
        {"region_3depth_name", c.dong},
        {"road_name", c.road_name},
        {"underground_yn", "N"},
        {"main_building_no", std::to_string(c.road_no)},
        {"sub_building_no", ""},
        {"building_name", c.kakao_name},
        {"zone_no", zone_no(c)},
        {"x", coord(xy.first)},
        {"y", coord(xy.second)}};
}

Json complex_document(const District& d, const Complex& c, bool road_form) {
    const auto xy = lot_point(d, c.dong, c.bonbun, c.bubun);
    const LotNo lot{false, c.bonbun, c.bubun};
    Json address = address_part(d, c.dong, lot, xy);
    Json road = road_part(d, c, xy);
    const std::string name = road_form ? road["address_name"].get<std::string>()
                                       : address["address_name"].get<std::string>();
    return Json{{"address_name", name}, {"address_type", road_form ? "ROAD_ADDR" : "REGION_ADDR"},
                {"x", coord(xy.first)}, {"y", coord(xy.second)},
                {"address", address},   {"road_address", road}};
}

Json lot_document(const District& d, const std::string& dong, const LotNo& lot) {
    for (const Complex& c : d.complexes)
        if (!lot.mountain && c.dong == dong && c.bonbun == lot.main && c.bubun == lot.sub)
            return complex_document(d, c, false);
    const auto xy = lot_point(d, dong, lot.main, lot.sub);
    Json address = address_part(d, dong, lot, xy);
    return Json{{"address_name", address["address_name"]},
                {"address_type", "REGION_ADDR"},
                {"x", coord(xy.first)},
                {"y", coord(xy.second)},
                {"address", address},
                {"road_address", nullptr}};
}

Json region_document(const District& d, const std::string& dong) {
    const auto xy = dong.empty() ? district_point(d) : dong_point(d, dong);
    Json address = address_part(d, dong, std::nullopt, xy);
    return Json{{"address_name", address["address_name"]},
                {"address_type", "REGION"},
                {"x", coord(xy.first)},
                {"y", coord(xy.second)},
                {"address", address},
                {"road_address", nullptr}};
}

Json province_document(const World& world, const std::string& sido) {
    std::string code = "00";
    for (const District& d : world.districts())
        if (d.sido == sido) {
            code = d.lawd_cd.substr(0, 2);
            break;
        }
    const Centre centre = province_centre(sido);
    const auto xy = std::make_pair(centre.x, centre.y);
    Json address{{"address_name", kakao_sido(sido)},
                 {"region_1depth_name", kakao_sido(sido)},
                 {"region_2depth_name", ""},
                 {"region_3depth_name", ""},
                 {"region_3depth_h_name", ""},
                 {"h_code", code + "00000000"},
                 {"b_code", code + "00000000"},
                 {"mountain_yn", "N"},
                 {"main_address_no", ""},
                 {"sub_address_no", ""},
                 {"x", coord(xy.first)},
                 {"y", coord(xy.second)}};
    return Json{{"address_name", kakao_sido(sido)},
                {"address_type", "REGION"},
                {"x", coord(xy.first)},
                {"y", coord(xy.second)},
                {"address", address},
                {"road_address", nullptr}};
}

// ----------------------------------------------------------- address search

// The words of an address up to its first comma or parenthesis.
std::vector<std::string> address_words(const std::string& query) {
    std::string head = query;
    const auto cut = head.find_first_of(",(");
    if (cut != std::string::npos) head.resize(cut);
    return split_blanks(head);
}

// How many words of `words`, from `at`, spell the district's name (0: no match).
size_t sigungu_words(const District& d, const std::vector<std::string>& words, size_t at) {
    if (d.sigungu == d.sido) return 0;
    const auto parts = split_blanks(d.sigungu);
    if (at + parts.size() > words.size()) return 0;
    for (size_t i = 0; i < parts.size(); ++i)
        if (words[at + i] != parts[i]) return 0;
    return parts.size();
}

// The documents after the district's own words (rest = the words that follow).
std::optional<Json> within_district(const District& d, const std::vector<std::string>& rest) {
    if (rest.empty()) return region_document(d, {});
    const std::string& first = rest[0];
    if (std::find(d.dongs.begin(), d.dongs.end(), first) != d.dongs.end()) {
        if (rest.size() == 1) return region_document(d, first);
        size_t next = 1;
        std::string lot_word = rest[1];
        if (lot_word == "산" && rest.size() > 2) lot_word = "산" + rest[++next];
        if (const auto lot = parse_lot(lot_word)) return lot_document(d, first, *lot);
        return region_document(d, first);  // a dong followed by a building name or unit
    }
    if (rest.size() >= 2) {
        const auto no = parse_lot(rest[1]);
        for (const Complex& c : d.complexes)
            if (c.road_name == first && no && !no->mountain && no->main == c.road_no &&
                no->sub == 0)
                return complex_document(d, c, true);
    }
    return std::nullopt;
}

Json address_documents(const World& world, const std::string& query) {
    Json docs = Json::array();
    const auto words = address_words(query);
    if (words.empty()) return docs;

    // With a province first.
    bool province_named = false;
    for (const District& d : world.districts()) {
        if (!is_sido_word(words[0], d.sido)) continue;
        province_named = true;
        if (d.sigungu == d.sido) {
            if (auto doc = within_district(d, {words.begin() + 1, words.end()}))
                docs.push_back(*doc);
            break;
        }
        if (const size_t n = sigungu_words(d, words, 1)) {
            if (auto doc =
                    within_district(d, {words.begin() + static_cast<long>(1 + n), words.end()}))
                docs.push_back(*doc);
            break;
        }
    }
    if (!docs.empty()) return docs;
    if (province_named) {
        if (words.size() == 1)
            for (const District& d : world.districts())
                if (is_sido_word(words[0], d.sido))
                    return Json::array({province_document(world, d.sido)});
        return docs;
    }
    // Without a province: the first district whose name fits (Kakao ranks the same way).
    for (const District& d : world.districts()) {
        if (const size_t n = sigungu_words(d, words, 0)) {
            if (auto doc =
                    within_district(d, {words.begin() + static_cast<long>(n), words.end()})) {
                docs.push_back(*doc);
                break;
            }
        }
    }
    return docs;
}

// ----------------------------------------------------------- keyword search

struct Vocabulary {
    std::set<std::string> region_words;  // province forms, district words, dong names
};

const Vocabulary& vocabulary(const World& world) {
    static const Vocabulary v = [&] {
        Vocabulary out;
        for (const District& d : world.districts()) {
            for (const auto& f : sido_forms(d.sido)) out.region_words.insert(f);
            for (const auto& w : split_blanks(d.sigungu)) out.region_words.insert(w);
            for (const auto& dong : d.dongs) out.region_words.insert(dong);
        }
        return out;
    }();
    return v;
}

bool name_fits(const std::string& wanted, const Complex& c) {
    if (char_count(wanted) < 2) return false;
    for (const std::string& n : {without_blanks(c.name), without_blanks(c.kakao_name)}) {
        if (char_count(n) < 2) continue;
        if (n.find(wanted) != std::string::npos || wanted.find(n) != std::string::npos) return true;
    }
    return false;
}

std::string place_id(const std::string& seed) {
    return std::to_string(stable_hash("place|" + seed) % 1900000000ULL + 10000000ULL);
}

Json place(const District& d, const Complex& c, const std::string& suffix,
           const std::string& category, const std::string& phone) {
    const std::string id = place_id(c.aptSeq + suffix);
    const auto xy = lot_point(d, c.dong, c.bonbun, c.bubun);
    return Json{{"id", id},
                {"place_name", suffix.empty() ? c.kakao_name : c.kakao_name + " " + suffix},
                {"category_name", category},
                {"category_group_code", ""},
                {"category_group_name", ""},
                {"phone", phone},
                {"address_name", kakao_prefix(d) + " " + c.dong + " " + c.jibun()},
                {"road_address_name",
                 kakao_prefix(d) + " " + c.road_name + " " + std::to_string(c.road_no)},
                {"x", coord(xy.first)},
                {"y", coord(xy.second)},
                {"place_url", "http://place.map.kakao.com/" + id},
                {"distance", ""}};
}

std::string phone_of(const District& d, const Complex& c) {
    const uint64_t h = stable_hash("phone|" + c.aptSeq);
    const std::string area =
        d.sido == "서울특별시" ? "02" : "0" + std::to_string(31 + static_cast<int>(h % 33));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s-%03d-%04d", area.c_str(),
                  200 + static_cast<int>(h / 7 % 800), static_cast<int>(h / 13 % 10000));
    return buf;
}

void add_places(Json& out, const District& d, const Complex& c) {
    if (c.kind == BuildingKind::RowHouse) {
        out.push_back(place(d, c, "", "부동산 > 주거시설 > 빌라,주택", ""));
        return;
    }
    if (c.kind == BuildingKind::Officetel) {
        out.push_back(place(d, c, "", "부동산 > 주거시설 > 오피스텔", ""));
        return;
    }
    const Json self = place(d, c, "", "부동산 > 주거시설 > 아파트", "");
    const Json office =
        place(d, c, "관리사무소", "부동산 > 주거시설 > 아파트 > 관리사무소", phone_of(d, c));
    const Json arcade = place(d, c, "상가", "부동산 > 주거시설 > 아파트 > 아파트상가", "");
    switch (stable_hash("rank|" + c.aptSeq) % 3) {
        case 0:
            out.push_back(self);
            out.push_back(office);
            out.push_back(arcade);
            break;
        case 1:
            out.push_back(office);
            out.push_back(self);
            break;
        default:
            out.push_back(arcade);
            out.push_back(office);
            out.push_back(self);
            break;
    }
}

Json keyword_documents(const World& world, const std::string& query) {
    const auto& vocab = vocabulary(world);
    const auto words = split_blanks(query);
    std::set<std::string> named;  // region words of the query
    std::string wanted;
    for (const auto& w : words) {
        if (vocab.region_words.count(w))
            named.insert(w);
        else
            wanted += w;
    }
    wanted = without_blanks(wanted);

    struct Hit {
        int rank;
        const District* d;
        const Complex* c;
    };
    std::vector<Hit> hits;
    for (const District& d : world.districts()) {
        bool district_named = false;
        for (const auto& f : sido_forms(d.sido))
            district_named = district_named || named.count(f) > 0;
        for (const auto& w : split_blanks(d.sigungu))
            district_named = district_named || named.count(w) > 0;
        for (const Complex& c : d.complexes) {
            if (!name_fits(wanted, c)) continue;
            int rank = 0;
            if (wanted == without_blanks(c.name) || wanted == without_blanks(c.kakao_name))
                rank += 4;
            if (named.count(c.dong)) rank += 2;
            if (district_named) rank += 1;
            hits.push_back({rank, &d, &c});
        }
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.rank > b.rank; });
    Json docs = Json::array();
    for (const Hit& h : hits) add_places(docs, *h.d, *h.c);
    return docs;
}

// ------------------------------------------------------------------ serving

int int_param(const httplib::Request& req, const char* key, int def, int lo, int hi) {
    if (!req.has_param(key)) return def;
    const std::string v = req.get_param_value(key);
    if (!all_digits(v) || v.size() > 4) return -1;
    const int n = std::stoi(v);
    return n < lo || n > hi ? -1 : n;
}

void send_json(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), JSON_TYPE);
}

// Key, scenario and parameter checks shared by both searches; false when answered.
bool admit(const httplib::Request& req, httplib::Response& res, Context& ctx) {
    const Json delay = ctx.scenario.get("kakao_delay_ms", 0);
    if (delay.is_number() && delay.get<double>() > 0)
        std::this_thread::sleep_for(
            std::chrono::milliseconds(static_cast<long long>(delay.get<double>())));

    const std::string auth = req.get_header_value("Authorization");
    const std::string scheme = "KakaoAK ";
    std::string key = auth.rfind(scheme, 0) == 0 ? auth.substr(scheme.size()) : std::string();
    bool accepted = !without_blanks(key).empty();
    const Json valid = ctx.scenario.get("kakao_valid_keys");
    if (accepted && valid.is_array())
        accepted = std::find(valid.begin(), valid.end(), Json(key)) != valid.end();
    if (!accepted) {
        send_json(res, 401,
                  {{"errorType", "AccessDeniedError"}, {"message", "cannot find appkey"}});
        return false;
    }
    if (ctx.scenario.flag("kakao_local_disabled")) {
        send_json(res, 403,
                  {{"errorType", "NotAuthorizedError"},
                   {"message", "App(NAME) disabled OPEN_MAP_AND_LOCAL service."}});
        return false;
    }
    if (ctx.scenario.flag("kakao_non_json")) {
        res.status = 200;
        res.set_content(
            "<html><head><title>Service Temporarily Unavailable</title></head>"
            "<body><h1>잠시 후 다시 시도해 주세요.</h1></body></html>",
            "text/html;charset=UTF-8");
        return false;
    }
    if (!req.has_param("query") || without_blanks(req.get_param_value("query")).empty()) {
        send_json(res, 400,
                  {{"errorType", "MissingParameter"}, {"message", "query parameter required"}});
        return false;
    }
    return true;
}

void answer_page(const httplib::Request& req, httplib::Response& res, Json docs, int max_size,
                 int def_size, const Json& extra_meta) {
    const int size = int_param(req, "size", def_size, 1, max_size);
    const int page = int_param(req, "page", 1, 1, 45);
    if (size < 0 || page < 0) {
        send_json(res, 400,
                  {{"errorType", "InvalidArgument"}, {"message", "page or size is more than max"}});
        return;
    }
    const size_t total = docs.size();
    const size_t from = std::min(total, static_cast<size_t>((page - 1) * size));
    const size_t to = std::min(total, from + static_cast<size_t>(size));
    Json page_docs = Json::array();
    for (size_t i = from; i < to; ++i) page_docs.push_back(docs[i]);
    const size_t pageable = std::min(total, static_cast<size_t>(45 * size));
    Json meta{{"total_count", total}, {"pageable_count", pageable}, {"is_end", to >= pageable}};
    for (auto it = extra_meta.begin(); it != extra_meta.end(); ++it) meta[it.key()] = it.value();
    send_json(res, 200, Json{{"meta", meta}, {"documents", page_docs}});
}

// ------------------------------------------------------- authorization and send-to-me

double now_s() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

std::string random_text(int bytes) {
    QByteArray b(bytes, '\0');
    QRandomGenerator::global()->generate(b.begin(), b.end());
    return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

std::string s256(const std::string& verifier) {
    return QCryptographicHash::hash(QByteArray::fromStdString(verifier), QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

std::string encode(const std::string& v) {
    return QByteArray::fromStdString(v).toPercentEncoding().toStdString();
}

struct OAuthState {
    struct Code {
        std::string client_id, redirect_uri, challenge;
        double issued = 0;
    };
    std::mutex mutex;
    std::map<std::string, Code> codes;
    std::map<std::string, double> access;   // token → expiry
    std::map<std::string, double> refresh;  // token → expiry
    Json memos = Json::array();
    int seq = 0;
};

OAuthState& oauth_state() {
    static OAuthState state;
    return state;
}

double lifetime(Context& ctx, const char* key, double def) {
    const Json v = ctx.scenario.get(key);
    return v.is_number() ? v.get<double>() : def;
}

bool client_accepted(Context& ctx, const std::string& client_id) {
    if (without_blanks(client_id).empty()) return false;
    const Json valid = ctx.scenario.get("kakao_valid_keys");
    return !valid.is_array() ||
           std::find(valid.begin(), valid.end(), Json(client_id)) != valid.end();
}

bool redirect_accepted(Context& ctx, const std::string& uri) {
    const Json registered = ctx.scenario.get("kakao_redirect_uris");
    if (registered.is_array())
        return std::find(registered.begin(), registered.end(), Json(uri)) != registered.end();
    const std::string head = "http://localhost:";
    if (uri.rfind(head, 0) != 0) return false;
    const std::string rest = uri.substr(head.size());
    const auto slash = rest.find('/');
    return slash != std::string::npos && slash > 0 && all_digits(rest.substr(0, slash)) &&
           rest.substr(slash) == "/oauth";
}

void error_page(httplib::Response& res, int status, const std::string& code,
                const std::string& text) {
    res.status = status;
    res.set_content("<html><head><title>Kakao</title></head><body><h1>" + code + "</h1><p>" + text +
                        "</p></body></html>",
                    "text/html;charset=UTF-8");
}

void token_error(httplib::Response& res, int status, const std::string& error,
                 const std::string& description, const std::string& code) {
    send_json(res, status,
              {{"error", error}, {"error_description", description}, {"error_code", code}});
}

// Issues an access token (and a refresh token unless refresh is given) into the state.
Json issue_tokens(OAuthState& st, double access_life, double refresh_life, bool with_refresh) {
    const std::string access = random_text(32);
    st.access[access] = now_s() + access_life;
    Json out{{"access_token", access}, {"token_type", "bearer"}};
    if (with_refresh) {
        const std::string refresh = random_text(32);
        st.refresh[refresh] = now_s() + refresh_life;
        out["refresh_token"] = refresh;
    }
    return out;
}

Json omit(Context& ctx, Json answer) {
    const Json fields = ctx.scenario.get("kakao_token_omit");
    if (fields.is_array())
        for (const Json& f : fields)
            if (f.is_string()) answer.erase(f.get<std::string>());
    return answer;
}

void authorize(const httplib::Request& req, httplib::Response& res, Context& ctx) {
    const std::string client_id = req.get_param_value("client_id");
    const std::string redirect = req.get_param_value("redirect_uri");
    if (!req.has_param("client_id") || !req.has_param("redirect_uri") ||
        req.get_param_value("response_type") != "code")
        return error_page(res, 400, "KOE101", "잘못된 요청입니다.");
    if (!client_accepted(ctx, client_id))
        return error_page(res, 401, "KOE101", "앱 관리자 설정 오류");
    if (!redirect_accepted(ctx, redirect))
        return error_page(res, 400, "KOE006", "등록되지 않은 리다이렉트 URI입니다.");
    const std::string challenge = req.get_param_value("code_challenge");
    if (!challenge.empty() && req.get_param_value("code_challenge_method") != "S256")
        return error_page(res, 400, "KOE010", "지원하지 않는 code_challenge_method입니다.");

    std::string location = redirect + "?";
    if (ctx.scenario.get("kakao_consent") == "deny") {
        location += "error=access_denied&error_description=" + encode("User denied access");
    } else {
        OAuthState& st = oauth_state();
        std::lock_guard lock(st.mutex);
        const std::string code = random_text(30);
        st.codes[code] = {client_id, redirect, challenge, now_s()};
        location += "code=" + encode(code);
    }
    if (req.has_param("state")) location += "&state=" + encode(req.get_param_value("state"));
    res.status = 302;
    res.set_header("Location", location);
    res.set_content("", "text/html;charset=UTF-8");
}

void token(const httplib::Request& req, httplib::Response& res, Context& ctx) {
    const std::string client_id = req.get_param_value("client_id");
    const Json secret = ctx.scenario.get("kakao_client_secret");
    if (!client_accepted(ctx, client_id) ||
        (secret.is_string() && req.get_param_value("client_secret") != secret.get<std::string>()))
        return token_error(res, 401, "invalid_client", "Bad client credentials", "KOE010");
    const double access_life = lifetime(ctx, "kakao_access_token_lifetime_s", 21599);
    const double refresh_life = lifetime(ctx, "kakao_refresh_token_lifetime_s", 5183999);
    OAuthState& st = oauth_state();
    std::lock_guard lock(st.mutex);
    const std::string grant = req.get_param_value("grant_type");
    if (grant == "authorization_code") {
        const std::string code = req.get_param_value("code");
        const auto it = st.codes.find(code);
        if (it == st.codes.end())
            return token_error(res, 400, "invalid_grant",
                               "authorization code not found for code=" + code, "KOE320");
        const OAuthState::Code c = it->second;
        st.codes.erase(it);  // good once, whatever the outcome
        if (c.client_id != client_id || c.redirect_uri != req.get_param_value("redirect_uri") ||
            now_s() - c.issued > 600)
            return token_error(res, 400, "invalid_grant",
                               "authorization code not found for code=" + code, "KOE320");
        if (!c.challenge.empty() && (!req.has_param("code_verifier") ||
                                     s256(req.get_param_value("code_verifier")) != c.challenge))
            return token_error(res, 400, "invalid_grant", "code_verifier does not match", "KOE320");
        Json answer = issue_tokens(st, access_life, refresh_life, true);
        answer["expires_in"] = access_life;
        answer["scope"] = "talk_message";
        answer["refresh_token_expires_in"] = refresh_life;
        return send_json(res, 200, omit(ctx, answer));
    }
    if (grant == "refresh_token") {
        const std::string refresh = req.get_param_value("refresh_token");
        const auto it = st.refresh.find(refresh);
        if (ctx.scenario.flag("kakao_refresh_revoked") || it == st.refresh.end() ||
            it->second < now_s())
            return token_error(res, 400, "invalid_grant", "expired_or_invalid_refresh_token",
                               "KOE322");
        const bool rotate = it->second - now_s() < 30.0 * 86400;
        if (rotate) st.refresh.erase(it);
        Json answer = issue_tokens(st, access_life, refresh_life, rotate);
        answer["expires_in"] = access_life;
        if (rotate) answer["refresh_token_expires_in"] = refresh_life;
        return send_json(res, 200, omit(ctx, answer));
    }
    token_error(res, 400, "unsupported_grant_type", "grant_type is not supported", "KOE310");
}

// Messages held back by kakao_memo_hold_after, counted since the start.
std::atomic<int> g_held{0};

// kakao_memo_hold_after N: a message beyond the first N recorded is held: no answer until
// the switch is cleared or kakao_hang_ms (default 60000) has passed, then HTTP 503, and
// it is never recorded. True when the message was held.
bool hold_memo(Context& ctx, httplib::Response& res) {
    const Json after = ctx.scenario.get("kakao_memo_hold_after");
    if (!after.is_number_integer()) return false;
    {
        OAuthState& st = oauth_state();
        std::lock_guard lock(st.mutex);
        if (static_cast<int64_t>(st.memos.size()) < after.get<int64_t>()) return false;
    }
    ++g_held;
    const Json hang = ctx.scenario.get("kakao_hang_ms");
    const int64_t limit = hang.is_number_integer() ? hang.get<int64_t>() : 60000;
    for (int64_t waited = 0; waited < limit && ctx.scenario.get("kakao_memo_hold_after") == after;
         waited += 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send_json(res, 503, {{"msg", "service unavailable"}, {"code", -9798}});
    return true;
}

void memo_send(const httplib::Request& req, httplib::Response& res, Context& ctx) {
    if (hold_memo(ctx, res)) return;
    const std::string auth = req.get_header_value("Authorization");
    const std::string scheme = "Bearer ";
    const std::string tok = auth.rfind(scheme, 0) == 0 ? auth.substr(scheme.size()) : std::string();
    OAuthState& st = oauth_state();
    std::lock_guard lock(st.mutex);
    const auto it = st.access.find(tok);
    if (it == st.access.end() || it->second < now_s())
        return send_json(res, 401, {{"msg", "this access token does not exist"}, {"code", -401}});
    const std::string raw = req.get_param_value("template_object");
    const Json parsed = Json::parse(raw, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("object_type"))
        return send_json(res, 400, {{"msg", "template_object is invalid"}, {"code", -2}});
    st.memos.push_back({{"seq", ++st.seq}, {"template_object", parsed}, {"template_raw", raw}});
    send_json(res, 200, {{"result_code", 0}});
}

void register_oauth(httplib::Server& server, Context& ctx) {
    server.Get("/oauth/authorize", [&ctx](const httplib::Request& req, httplib::Response& res) {
        authorize(req, res, ctx);
    });
    server.Post("/oauth/token", [&ctx](const httplib::Request& req, httplib::Response& res) {
        token(req, res, ctx);
    });
    server.Post(
        "/v2/api/talk/memo/default/send",
        [&ctx](const httplib::Request& req, httplib::Response& res) { memo_send(req, res, ctx); });
    server.Get("/__sim/kakao/held", [](const httplib::Request&, httplib::Response& res) {
        send_json(res, 200, {{"held", g_held.load()}});
    });
    server.Get("/__sim/kakao/memos", [](const httplib::Request&, httplib::Response& res) {
        OAuthState& st = oauth_state();
        std::lock_guard lock(st.mutex);
        send_json(res, 200, st.memos);
    });
    server.Post("/__sim/kakao/issue", [](const httplib::Request& req, httplib::Response& res) {
        const Json body = Json::parse(req.body, nullptr, false);
        auto life = [&](const char* key, double def) {
            return body.is_object() && body.contains(key) && body[key].is_number()
                       ? body[key].get<double>()
                       : def;
        };
        OAuthState& st = oauth_state();
        std::lock_guard lock(st.mutex);
        send_json(res, 200,
                  issue_tokens(st, life("access_expires_in", 21599),
                               life("refresh_expires_in", 5183999), true));
    });
    server.Post("/__sim/kakao/clear", [](const httplib::Request&, httplib::Response& res) {
        OAuthState& st = oauth_state();
        std::lock_guard lock(st.mutex);
        st.codes.clear();
        st.access.clear();
        st.refresh.clear();
        st.memos = Json::array();
        send_json(res, 200, {{"ok", true}});
    });
}

}  // namespace

void register_kakao(httplib::Server& server, Context& ctx) {
    register_oauth(server, ctx);
    server.Get("/v2/local/search/address.json",
               [&ctx](const httplib::Request& req, httplib::Response& res) {
                   if (!admit(req, res, ctx)) return;
                   Json docs = address_documents(ctx.world, req.get_param_value("query"));
                   const Json forced = ctx.scenario.get("kakao_b_code");
                   if (forced.is_string())
                       for (Json& doc : docs)
                           if (doc["address"].is_object()) doc["address"]["b_code"] = forced;
                   answer_page(req, res, std::move(docs), 30, 10, Json::object());
               });
    server.Get("/v2/local/search/keyword.json", [&ctx](const httplib::Request& req,
                                                       httplib::Response& res) {
        if (!admit(req, res, ctx)) return;
        const std::string query = req.get_param_value("query");
        Json same_name{{"region", Json::array()}, {"keyword", query}, {"selected_region", ""}};
        answer_page(req, res, keyword_documents(ctx.world, query), 15, 15,
                    Json{{"same_name", same_name}});
    });
}

}  // namespace sim
