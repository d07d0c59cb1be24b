/*
 * Keeps one password as a salted digest in a file and checks candidates against it.
 * verify_password, upgrade_password and password_file_state each read the file anew through
 * read_stored, so nothing is cached between calls. The parsed result goes to matches, which
 * recomputes the digest in the form the file uses and compares it with the stored text.
 * save_password writes a fresh line, and upgrade_password calls it once the given password has
 * matched.
 */
#include "app/password.h"

#include <openssl/evp.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include "platform/debug_log.h"
#include "platform/json_file.h"
#include "platform/paths.h"

namespace app {
namespace {

constexpr char PBKDF2_PREFIX[] = "pbkdf2-sha256$";
constexpr int SALT_BYTES = 16;
constexpr int HASH_BYTES = 32;

enum class Form { Legacy, Pbkdf2 };

// What was read from the file. salt and hash may be filled even when the state is Damaged, so the
// state has to be looked at before they are used.
struct Stored {
    PasswordFile state = PasswordFile::Absent;
    Form form = Form::Legacy;
    QByteArray salt;  // as written: hex text
    QByteArray hash;  // as written: hex text
    int iterations = 0;
};

bool is_lower_hex(const QByteArray& text, qsizetype length) {
    if (text.size() != length) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// "{iterations}${salt}${hash}" after the prefix; false when any part is malformed.
bool parse_pbkdf2(const QByteArray& rest, Stored& s) {
    const QList<QByteArray> parts = rest.split('$');
    if (parts.size() != 3) return false;
    const QByteArray& count = parts[0];
    // Nine digits at most keep toInt in range (999999999 fits an int). Refusing a leading zero, as
    // in "0600000", also rules out a count of zero and leaves each count one spelling.
    if (count.isEmpty() || count.size() > 9 || count.startsWith('0')) return false;
    for (char c : count)
        if (c < '0' || c > '9') return false;
    const int iterations = count.toInt();
    if (iterations < 1 || iterations > MAX_PASSWORD_ITERATIONS) return false;
    if (!is_lower_hex(parts[1], qsizetype{2} * SALT_BYTES) ||
        !is_lower_hex(parts[2], qsizetype{2} * HASH_BYTES))
        return false;
    // s is filled in only after every part has passed, so a false return leaves it untouched.
    s.form = Form::Pbkdf2;
    s.iterations = iterations;
    s.salt = parts[1];
    s.hash = parts[2];
    return true;
}

Stored read_stored() {
    Stored s;
    QFile file(platform::auth_path());
    if (!file.exists()) return s;
    // The file exists from here on, so Damaged is the answer of every early return until a check
    // below sets Valid.
    s.state = PasswordFile::Damaged;
    if (!file.open(QIODevice::ReadOnly)) return s;
    const QByteArray content = file.readAll().trimmed();
    if (content.startsWith(PBKDF2_PREFIX)) {
        // sizeof counts the terminating NUL: 15 for this prefix, less 1 gives the 14 characters to
        // skip.
        if (parse_pbkdf2(content.mid(qsizetype{sizeof PBKDF2_PREFIX} - 1), s))
            s.state = PasswordFile::Valid;
        return s;
    }
    const qsizetype colon = content.indexOf(':');
    if (colon <= 0) return s;  // no colon, or an empty salt
    s.form = Form::Legacy;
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
        // Differences are gathered with OR: 'a' ^ 'c' is 2, and no later byte can clear that bit
        // again.
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

// The file's mode is 0600 (on Windows the folder's access list is the user's own, and
// there is no mode to check).
bool owner_only_file() {
#ifdef _WIN32
    return true;
#else
    const QFileDevice::Permissions all =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The mask drops the flags Qt adds for the current user (ReadUser and the like), which would
    // spoil the comparison. Mode 0644 leaves ReadGroup and ReadOther set and so compares unequal.
    return (QFile::permissions(platform::auth_path()) & all) ==
           (QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

bool matches(const Stored& s, const QString& password) {
    if (s.state != PasswordFile::Valid) return false;
    const QByteArray digest =
        s.form == Form::Pbkdf2
            ? derive_password(password, QByteArray::fromHex(s.salt), s.iterations).toLatin1()
            : hash_password(password, QString::fromUtf8(s.salt)).toLatin1();
    return constant_time_equal(digest, s.hash);
}

}  // namespace

QString hash_password(const QString& password, const QString& salt) {
    const QByteArray digest =
        QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

QString derive_password(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray secret = password.toUtf8();
    QByteArray out(HASH_BYTES, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     static_cast<int>(salt.size()), iterations, EVP_sha256(),
                                     HASH_BYTES, reinterpret_cast<unsigned char*>(out.data()));
    // Fails only when the library cannot run at all; an empty digest then matches nothing.
    return ok == 1 ? QString::fromLatin1(out.toHex()) : QString();
}

void save_password(const QString& password) {
    QByteArray salt(SALT_BYTES, '\0');
    QRandomGenerator* source = QRandomGenerator::system();
    for (char& byte : salt) byte = static_cast<char>(source->bounded(256));
    const QString hash = derive_password(password, salt, PASSWORD_ITERATIONS);
    // Stopping before the write keeps the old file; a line with an empty hash would be read back
    // as damaged.
    if (hash.isEmpty()) throw platform::JsonWriteError("cannot derive the password digest");
    const QByteArray line = QByteArray(PBKDF2_PREFIX) + QByteArray::number(PASSWORD_ITERATIONS) +
                            '$' + salt.toHex() + '$' + hash.toLatin1();
    platform::write_file_atomic(platform::auth_path(), line, platform::FileAccess::OwnerOnly);
}

bool verify_password(const QString& password) {
    return matches(read_stored(), password);
}

bool upgrade_password(const QString& password) {
    const Stored s = read_stored();
    if (s.state != PasswordFile::Valid) return false;
    // This answer comes without looking at the password, so true here does not mean that the
    // password is right.
    if (s.form == Form::Pbkdf2 && s.iterations == PASSWORD_ITERATIONS && owner_only_file())
        return true;
    // Without this check a wrong password would be saved as the new one.
    if (!matches(s, password)) return false;
    try {
        save_password(password);
        return true;
    } catch (const std::exception& e) {
        platform::append_debug_log(
            QStringLiteral("gui"),
            QStringLiteral("cannot rewrite the password file as a save writes it: %1")
                .arg(QString::fromUtf8(e.what())));
        return false;
    }
}

PasswordFile password_file_state() {
    return read_stored().state;
}

}  // namespace app
