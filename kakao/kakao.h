// 카카오알림: the Kakao settings file and Kakao's local search.
//
// Settings file 카카오_설정.json, one JSON object (UTF-8, two-space indent):
//   rest_api_key, client_secret, access_token, refresh_token,
//   access_token_expires_at, refresh_token_expires_at, and whatever other programs
//   that share the file keep in it. The file lies in the shared settings folder
//   (누리곰랩 under LOCALAPPDATA, else inside the program folder), is read afresh at
//   every use and is always written whole, so keys this program does not know
//   survive every write. A copy handed out with the program in the program folder
//   (the legacy location) is read only while the shared file does not exist, and is
//   then copied to the shared location; from then on the shared file rules.
//
// The path "constants" are functions: the location depends on LOCALAPPDATA and the
// program folder at the moment of the call.
//
// Local search: every call reads the REST API key through _load_config, sends
// "Authorization: KakaoAK {key}" with a 10-second time-out to the kakao_local host
// of 서비스_주소.json, and fails silently (std::nullopt) on every failure: no key
// (then no request is made), refused key, a status other than 200, network failure,
// time-out, a body that is not the expected JSON. Nothing here logs; the key never
// appears in any text that leaves this module.
//
// Text arguments and results are UTF-8 std::string.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/json_file.h"

namespace 카카오알림 {

using platform::Json;

inline constexpr const char* CONFIG_FILE_NAME = "카카오_설정.json";
inline constexpr const char* ADDRESS_SEARCH_PATH = "/v2/local/search/address.json";
inline constexpr const char* KEYWORD_SEARCH_PATH = "/v2/local/search/keyword.json";
inline constexpr int LOCAL_TIMEOUT_MS = 10000;

// The shared settings folder (…/누리곰랩) and the settings file in it.
QString SHARED_CONFIG_DIR();
QString SHARED_CONFIG_PATH();
// The legacy location: 카카오_설정.json in the program folder.
QString CONFIG_PATH();

// The settings map, read afresh: the shared file when it exists (an unreadable or
// damaged one reads as empty, and the legacy file is then not consulted); else the
// legacy file, which is then saved to the shared location (empty when it cannot be
// parsed or that save fails); else empty. Always an object.
Json _load_config();
// Creates the shared folder when needed and replaces the shared file with cfg.
// Throws platform::JsonWriteError on failure.
void _save_config(const Json& cfg);

// Stores rest_api_key (trimmed) and, when given and not blank, client_secret (trimmed;
// an existing secret is never removed), keeping every other key. Throws like _save_config.
void setup_rest_api_key(const std::string& rest_api_key, const std::string& client_secret = {});
// rest_api_key present and not empty.
bool is_key_configured();
// rest_api_key and refresh_token both present and not empty (expiry not consulted).
bool is_authorized();

// District record of an address. geocode_lawd fills lawd_cd, umd_nm and
// building_name; complex_candidates is left empty here and filled by
// 국토부실거래가::_resolve_lawd.
struct DistrictRecord {
    std::string lawd_cd;                       // five digits: the start of the legal-dong code b_code
    std::string umd_nm;                        // legal dong (region_3depth_name); may be empty
    std::optional<std::string> building_name;  // road address's building_name as received; none when absent/empty
    std::vector<std::string> complex_candidates;
};

// The first address-search document for the text, or none.
std::optional<Json> _geocode_raw(const std::string& 주소);
// (latitude, longitude) from y and x of that document, or none.
std::optional<std::pair<double, double>> geocode_address(const std::string& 주소);
// The district record of the text, or none when there is no document or its b_code
// is missing or shorter than five characters.
std::optional<DistrictRecord> geocode_lawd(const std::string& 주소);
// One keyword-search document: the first whose category_name contains "아파트" and
// neither "관리" nor "상가", else the first document; none on every failure.
std::optional<Json> search_apartment_place(const std::string& query);

}  // namespace 카카오알림
