/*
 * Resolves a service key to its address, taking a usable entry of the settings file first and the
 * built-in default second. The host, locality and URL functions all go through service_base, so
 * they agree on the address as long as the file does not change between calls.
 */
#include "platform/service_addresses.h"

#include <QHostAddress>
#include <QUrl>

#include "platform/json_file.h"
#include "platform/paths.h"

namespace platform {
namespace {

Json settings() {
    return read_json_object(program_file(QString::fromUtf8(SERVICE_ADDRESSES_FILE)));
}

QString trimmed_base(QString base) {
    base = base.trimmed();
    while (base.endsWith('/')) base.chop(1);
    return base;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& default_service_bases() {
    static const std::vector<std::pair<std::string, std::string>> defaults = {
        {"court_auction", "https://www.courtauction.go.kr"},
        {"land_use", "https://www.eum.go.kr"},
        {"data_portal_api", "https://apis.data.go.kr"},
        {"data_portal_site", "https://www.data.go.kr"},
        {"kakao_local", "https://dapi.kakao.com"},
        {"kakao_auth", "https://kauth.kakao.com"},
        {"kakao_api", "https://kapi.kakao.com"},
        {"molit_price_map", "https://rt.molit.go.kr"},
        {"naver_land", "https://new.land.naver.com"},
        {"naver_search", "https://search.naver.com"},
        {"auction1", "https://www.auction1.co.kr"},
        {"asil", "https://asil.kr"},
        {"valuemap", "https://www.valueupmap.com"},
        {"ddangya", "https://www.ddangya.com"},
        {"iros", "http://www.iros.go.kr"},
        {"wetax", "https://www.wetax.go.kr"},
        {"update_server", "https://update.nurigomlab.com"},
        {"contact", "https://nurigomlab.com"},
    };
    return defaults;
}

QString service_base(const std::string& key) {
    const Json s = settings();
    // An entry that is empty or not a string falls back to the default, as an absent one does.
    if (auto it = s.find(key);
        it != s.end() && it->is_string() && !it->get<std::string>().empty()) {
        return trimmed_base(QString::fromStdString(it->get<std::string>()));
    }
    for (const auto& [name, base] : default_service_bases()) {
        if (name == key) return QString::fromStdString(base);
    }
    // An unknown key gives an empty string, which leaves service_url with the bare path.
    return {};
}

QString service_host(const std::string& key) {
    const QUrl url(service_base(key));
    QString host = url.host();
    if (url.port() != -1) host += QStringLiteral(":%1").arg(url.port());
    return host;
}

bool service_is_local(const std::string& key) {
    const QString host = QUrl(service_base(key)).host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    // QHostAddress parses literal addresses only and looks up no names, so a host name other than
    // "localhost" stays null and counts as remote.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString service_url(const std::string& key, const QString& path) {
    return service_base(key) + path;
}

QString chrome_path_setting() {
    return json_qstring(settings(), "chrome").trimmed();
}

QString ca_bundle_setting() {
    return json_qstring(settings(), "ca_bundle").trimmed();
}

}  // namespace platform
