// Hosts of the outside services. Every host is a setting: the optional file
// 서비스_주소.json in the program folder holds one JSON object with a key per
// service ("court_auction", "land_use", "data_portal_api", …), each a scheme and
// host with a port where needed, plus "chrome" (browser path) and "ca_bundle"
// (an extra trusted certificate file). A missing key takes the real service.
// The file is read afresh at every use, so a test or the demo may rewrite it.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* SERVICE_ADDRESSES_FILE = "서비스_주소.json";

// The scheme and host of a service, without a trailing slash ("https://www.courtauction.go.kr").
QString service_base(const std::string& key);
// The host name (with port when the address has one) of a service, for messages.
QString service_host(const std::string& key);
// True when the service is served from this machine (its host is "localhost" or a
// loopback address): the simulator of the demo and the tests, whose data the windows
// must never pass off as real.
bool service_is_local(const std::string& key);
// service_base(key) + path.
QString service_url(const std::string& key, const QString& path);

// The browser path setting ("" when unset).
QString chrome_path_setting();
// The extra certificate file setting ("" when unset).
QString ca_bundle_setting();

// The service keys with their built-in defaults, in order.
const std::vector<std::pair<std::string, std::string>>& default_service_bases();

}  // namespace platform
