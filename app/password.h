// The local password, kept only as a salted, slow digest in app_auth.dat in the
// per-user data folder (platform::auth_path()), readable by its owner only (0600 on
// POSIX). Every save writes one line
//   pbkdf2-sha256${iterations}${salt}${hash}
//   iterations  decimal, PASSWORD_ITERATIONS for every new save;
//   salt        32 lowercase hex characters, 16 bytes from the system's secure random
//               source, made anew at every save;
//   hash        64 lowercase hex characters, PBKDF2-HMAC-SHA256 of the UTF-8 bytes of
//               the password with the salt's 16 bytes, 32 bytes long.
// Files of earlier versions hold "{salt}:{hash}" (hash: one SHA-256 pass over the salt
// text followed by the password, see hash_password); they are still read, and the
// first successful login rewrites them in the form above (upgrade_password), as it does
// a file of another iteration count or mode. A count above MAX_PASSWORD_ITERATIONS is damage.
// Reading ignores white space around the whole content. A file that is empty, has an
// empty salt, a hash that is not 64 lowercase hex characters, or is in neither form is
// damaged: it lets no password in, and the screens say so.
#pragma once

#include <QString>

namespace app {

enum class PasswordFile {
    Absent,   // no file: the login screen asks for a first password
    Valid,    // a well-formed line of either form
    Damaged,  // present but unusable; no password is accepted
};

inline constexpr int MIN_PASSWORD_LENGTH = 4;
// One derivation takes about a third of a second on a current desktop processor: slow
// enough against guessing from a copied file, quick enough not to hold up the login.
inline constexpr int PASSWORD_ITERATIONS = 600000;
// Counts above this in a file are refused as damage: twice the current count, so no
// file can make a login take more than about two thirds of a second.
inline constexpr int MAX_PASSWORD_ITERATIONS = 2 * PASSWORD_ITERATIONS;

// The hexadecimal SHA-256 digest of salt followed by password (the legacy form).
QString hash_password(const QString& password, const QString& salt);
// The hexadecimal PBKDF2-HMAC-SHA256 digest (32 bytes) of the password's UTF-8 bytes
// with the given salt bytes and iteration count.
QString derive_password(const QString& password, const QByteArray& salt, int iterations);
// Makes a new salt and replaces the password file, in the current form and readable by
// its owner only. Throws platform::JsonWriteError when the file cannot be written.
void save_password(const QString& password);
// False when the file is absent or damaged; otherwise true exactly when the digest of
// the stored salt and the password equals the stored hash (compared in constant time).
bool verify_password(const QString& password);
// After a successful verify_password: rewrites the file with the same password when it
// is not exactly as a save writes it now: the legacy form, another iteration count than
// PASSWORD_ITERATIONS (fewer are weaker against guessing, more slow every login), or on
// POSIX another mode than 0600. True when the file is as a save writes it afterwards; a
// failed write is logged and leaves the old file as it was.
bool upgrade_password(const QString& password);

PasswordFile password_file_state();

}  // namespace app
