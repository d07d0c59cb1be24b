#include "platform/debug_log.h"

#include <QCoreApplication>
#include <QFile>
#include <QTime>

#include "platform/paths.h"

namespace platform {

QString debug_log_path() {
    return program_file(QStringLiteral("_debug.log"));
}

void append_debug_log(const QString& tag, const QString& message) {
    const QString line =
        QStringLiteral("[%1][%2] %3\n")
            .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), tag, message);
    QFile file(debug_log_path());
    // Unbuffered append: one write() of the whole line on an O_APPEND descriptor.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
    file.write(line.toUtf8());
    file.close();
}

QString pid_tag(const char* writer) {
    return QStringLiteral("%1 pid=%2")
        .arg(QString::fromUtf8(writer))
        .arg(QCoreApplication::applicationPid());
}

void append_process_log(const char* writer, const QString& message) {
    append_debug_log(pid_tag(writer), message);
}

}  // namespace platform
