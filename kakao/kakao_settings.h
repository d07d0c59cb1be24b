// 카카오알림, the settings file: 카카오_설정.json, shared with the other programs of
// 누리곰랩.
//
// One JSON object (UTF-8, two-space indent): rest_api_key, client_secret,
// access_token, refresh_token, access_token_expires_at, refresh_token_expires_at, and
// whatever other programs that share the file keep in it. The file lies in the shared
// settings folder (누리곰랩 under LOCALAPPDATA, else inside the program folder), is read
// afresh at every use and is always written whole, so keys this program does not know
// survive every write. A copy handed out with the program in the program folder (the
// legacy location) is read only while the shared file does not exist, and is then
// copied to the shared location; from then on the shared file rules.
//
// The paths are functions because the location depends on LOCALAPPDATA and the program
// folder at the moment of the call. Reading and writing the raw map stays inside the
// module (kakao_settings_p.h): the rest of the program asks the questions below, so
// that the merge-and-keep rule of the shared file lives in one place.
//
// Text arguments are UTF-8 std::string.
#pragma once

#include <QString>
#include <string>

namespace kakao {

inline constexpr const char* CONFIG_FILE_NAME = "카카오_설정.json";

// The shared settings folder (…/누리곰랩) and the settings file in it.
QString shared_config_dir();
QString shared_config_path();
// The legacy location: 카카오_설정.json in the program folder.
QString config_path();

// Stores rest_api_key (trimmed) and, when given and not blank, client_secret (trimmed;
// an existing secret is never removed), keeping every other key. Throws
// platform::JsonWriteError when the shared folder or file cannot be written.
void setup_rest_api_key(const std::string& rest_api_key, const std::string& client_secret = {});
// rest_api_key present, not empty and without CR or LF (the local search refuses such a
// key, so the settings never claim one).
bool is_key_configured();
// is_key_configured() and refresh_token present and not empty (expiry not consulted).
bool is_authorized();

}  // namespace kakao
