#include "app/password.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include "platform/json_file.h"
#include "platform/paths.h"

namespace app {
namespace {

struct Stored {
    PasswordFile state = PasswordFile::Absent;
    QByteArray salt;
    QByteArray hash;
};

bool is_lower_hex(const QByteArray& text, qsizetype length) {
    if (text.size() != length) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

Stored read_stored() {
    Stored s;
    QFile file(platform::auth_path());
    if (!file.exists()) return s;
    s.state = PasswordFile::Damaged;
    if (!file.open(QIODevice::ReadOnly)) return s;
    const QByteArray content = file.readAll().trimmed();
    const qsizetype colon = content.indexOf(':');
    if (colon < 0) return s;
    s.salt = content.left(colon);
    s.hash = content.mid(colon + 1);
    if (is_lower_hex(s.hash, 64)) s.state = PasswordFile::Valid;
    return s;
}

// Equal-length comparison whose time does not depend on where the texts differ.
bool constant_time_equal(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

}  // namespace

QString _hash_password(const QString& password, const QString& salt) {
    const QByteArray digest =
        QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

void _save_password(const QString& password) {
    QByteArray random(16, '\0');
    QRandomGenerator* source = QRandomGenerator::system();
    for (char& byte : random) byte = static_cast<char>(source->bounded(256));
    const QString salt = QString::fromLatin1(random.toHex());
    const QString line = salt + QLatin1Char(':') + _hash_password(password, salt);
    platform::write_file_atomic(platform::auth_path(), line.toUtf8());
}

bool _verify_password(const QString& password) {
    const Stored s = read_stored();
    if (s.state != PasswordFile::Valid) return false;
    const QByteArray digest = _hash_password(password, QString::fromUtf8(s.salt)).toLatin1();
    return constant_time_equal(digest, s.hash);
}

PasswordFile password_file_state() {
    return read_stored().state;
}

}  // namespace app
