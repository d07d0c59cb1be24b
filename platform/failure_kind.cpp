/*
 * Translates failure kinds to and from their short names, and Chromium's error texts to kinds,
 * through two constant tables searched from the top. The name table serves both directions, so a
 * new kind needs only one entry there to survive a round trip.
 */
#include "platform/failure_kind.h"

#include <array>
#include <utility>

namespace platform {
namespace {

// Other has no entry; it is what remains when no name matches, and its own name is empty.
constexpr std::array<std::pair<FailureKind, const char*>, 6> NAMES{{
    {FailureKind::NotJson, "not_json"},
    {FailureKind::Blocked, "blocked"},
    {FailureKind::ConnectionRefused, "refused"},
    {FailureKind::TimedOut, "timeout"},
    {FailureKind::NetworkDown, "network"},
    {FailureKind::BrowserFailed, "browser"},
}};

// Chromium's net error names (net/base/net_error_list.h) of each kind.
constexpr std::array<std::pair<const char*, FailureKind>, 11> NET_ERRORS{{
    {"ERR_CONNECTION_REFUSED", FailureKind::ConnectionRefused},
    {"ERR_CONNECTION_RESET", FailureKind::ConnectionRefused},
    {"ERR_CONNECTION_CLOSED", FailureKind::ConnectionRefused},
    {"ERR_EMPTY_RESPONSE", FailureKind::ConnectionRefused},
    {"ERR_TIMED_OUT", FailureKind::TimedOut},
    {"ERR_CONNECTION_TIMED_OUT", FailureKind::TimedOut},
    {"ERR_INTERNET_DISCONNECTED", FailureKind::NetworkDown},
    {"ERR_NAME_NOT_RESOLVED", FailureKind::NetworkDown},
    {"ERR_NETWORK_CHANGED", FailureKind::NetworkDown},
    {"ERR_ADDRESS_UNREACHABLE", FailureKind::NetworkDown},
    {"ERR_NETWORK_ACCESS_DENIED", FailureKind::NetworkDown},
}};

}  // namespace

QString failure_kind_name(FailureKind kind) {
    for (const auto& [k, name] : NAMES)
        if (k == kind) return QString::fromLatin1(name);
    return {};
}

FailureKind failure_kind_from_name(const QString& name) {
    for (const auto& [k, n] : NAMES)
        if (name == QLatin1String(n)) return k;
    return FailureKind::Other;
}

FailureKind failure_kind_of_net_error(const QString& error_text) {
    // Table order decides when a text holds several known names, not their position in the text.
    for (const auto& [name, kind] : NET_ERRORS) {
        const QString full = QStringLiteral("net::") + QLatin1String(name);
        // A whole name: ERR_CONNECTION_TIMED_OUT is not ERR_TIMED_OUT's prefix case.
        qsizetype at = error_text.indexOf(full);
        // A hit counts only if the name ends there. "net::ERR_TIMED_OUT at" matches because a
        // blank follows; "net::ERR_TIMED_OUT_X" does not, and the search goes on behind it.
        while (at >= 0) {
            const qsizetype end = at + full.size();
            if (end == error_text.size() ||
                !(error_text.at(end).isLetterOrNumber() || error_text.at(end) == QLatin1Char('_')))
                return kind;
            at = error_text.indexOf(full, end);
        }
    }
    return FailureKind::Other;
}

}  // namespace platform
