/*
 * Builds the web addresses that the shortcuts open, taking the hosts from the service settings
 * through platform or notify, so that none is written here.
 */
#include "app/features/shortcuts/outside_pages.h"

#include <QUrl>
#include <array>
#include <charconv>
#include <string>

#include "notify/new_items.h"
#include "platform/service_addresses.h"

namespace app {
namespace {

// Without a precision, to_chars writes the fewest digits that read back as the same double:
// 37.5665 stays "37.5665", where 17 digits could show rounding noise. The 17-digit form is only
// the fallback if the conversion fails.
QString shortest(double value) {
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc()) return QString::number(value, 'g', 17);
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(end - buffer.data()));
}

// UTF-8 percent-encoding; letters, digits, "-._~" and the characters of `safe` stay.
QString encoded(const QString& value, const char* safe) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArray(safe)));
}

}  // namespace

QString naver_land_map_url(double lat, double lng) {
    // For 37.5665 and 126.978 the query is "?ms=37.5665,126.978,17"; without "," in the safe set
    // the commas would become %2C.
    return platform::service_url("naver_land", QStringLiteral("/search")) + QStringLiteral("?ms=") +
           encoded(QStringLiteral("%1,%2,17").arg(shortest(lat), shortest(lng)), ",");
}

// The same addresses as the morning messages give.
QString naver_land_search_url(const QString& 주소) {
    return notify::naver_land_search_url(주소);
}

QString auction1_search_url() {
    return notify::auction1_search_url();
}

QString asil_url() {
    return platform::service_base("asil");
}

QString valuemap_url() {
    return platform::service_base("valuemap");
}

QString ddangya_url() {
    return platform::service_url("ddangya", QStringLiteral("/search"));
}

QString contact_url() {
    return platform::service_base("contact");
}

}  // namespace app
