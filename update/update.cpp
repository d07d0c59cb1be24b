// The check: the update server's address, the maker's key and the manifest's fetch.
#include <QFile>

#include "platform/debug_log.h"
#include "platform/http_client.h"
#include "platform/paths.h"
#include "platform/service_addresses.h"
#include "update/update_p.h"

namespace update {

// The maker's release key (Ed25519, raw public key as base64). The setting
// update_public_key of 서비스_주소.json replaces it, as for any built-in key.
const char* const MAKER_PUBLIC_KEY = "uUE62OgezpD8oZu2xMrpdGmjy+lJNiTYEfPpxctdhnA=";

QString update_server_base() {
    const QString base = platform::service_base("update_server");
    return base.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ? base : QString();
}

std::string maker_public_key() {
    const Json settings = platform::read_json_object(
        platform::program_file(QString::fromUtf8(platform::SERVICE_ADDRESSES_FILE)));
    const auto it = settings.find("update_public_key");
    if (it != settings.end() && it->is_string() && !it->get<std::string>().empty())
        return it->get<std::string>();
    return MAKER_PUBLIC_KEY;
}

std::optional<Offer> check_for_update(const QString& current) {
    const QString base = update_server_base();
    if (base.isEmpty()) return std::nullopt;
    platform::HttpOptions options;
    options.timeout = std::chrono::seconds(5);
    options.same_origin_redirects = true;
    const platform::HttpResponse r = platform::http_get(
        (base + QString::fromUtf8(VERSION_CHECK_PATH)).toStdString(), {}, {}, options);
    if (!r.ok || r.status != 200) return std::nullopt;
    auto offer = read_manifest(r.body, current, maker_public_key());
    if (offer)
        platform::append_debug_log(QStringLiteral("update"),
                                   QStringLiteral("newer version offered: %1").arg(offer->version));
    return offer;
}

}  // namespace update
