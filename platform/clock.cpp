/*
 * Answers date questions from one optional fixed date, guarded by a mutex and filled from the
 * environment at first use or by set_today, and falls back to the system clock.
 */
#include "platform/clock.h"

#include <QMutex>

namespace platform {
namespace {
QMutex g_mutex;
std::optional<QDate> g_today;
bool g_env_read = false;

std::optional<QDate> fixed_today() {
    QMutexLocker lock(&g_mutex);
    if (!g_env_read) {
        g_env_read = true;
        const QString env = qEnvironmentVariable("NURIGOM_TODAY");
        if (!env.isEmpty() && !g_today) {
            // An invalid date is ignored and the real one stays in use.
            const QDate d = QDate::fromString(env, Qt::ISODate);
            if (d.isValid()) g_today = d;
        }
    }
    return g_today;
}
}  // namespace

QDate today() {
    if (auto d = fixed_today()) return *d;
    return QDate::currentDate();
}

QDateTime now() {
    QDateTime real = QDateTime::currentDateTime();
    if (auto d = fixed_today()) return QDateTime(*d, real.time());
    return real;
}

void set_today(std::optional<QDate> date) {
    QMutexLocker lock(&g_mutex);
    // Stops a later first read of the environment from overriding this choice, even when the date
    // is cleared.
    g_env_read = true;
    g_today = date;
}

}  // namespace platform
