// The local password: stored only as a salted SHA-256 digest in app_auth.dat in the
// per-user data folder (platform::auth_path()), one line "{salt}:{hash}":
//   salt  32 lowercase hex characters, 16 bytes from the system's secure random source,
//         made anew at every save;
//   hash  64 lowercase hex characters, SHA-256 of the UTF-8 bytes of the salt text
//         followed by the password (the hex text itself is hashed).
// Reading ignores white space around the whole content and splits at the first colon.
// A file that is empty, has no colon or whose hash is not 64 lowercase hex characters is
// damaged: it lets no password in, and the screens say so.
#pragma once

#include <QString>

namespace app {

enum class PasswordFile {
    Absent,   // no file: the login screen asks for a first password
    Valid,    // "{salt}:{hash}" with a well-formed hash
    Damaged,  // present but unusable; no password is accepted
};

inline constexpr int MIN_PASSWORD_LENGTH = 4;

// The hexadecimal SHA-256 digest of salt followed by password.
QString _hash_password(const QString& password, const QString& salt);
// Makes a new salt and replaces the password file. Throws platform::JsonWriteError
// when the file cannot be written.
void _save_password(const QString& password);
// False when the file is absent or damaged; otherwise true exactly when the digest of
// the stored salt and the password equals the stored hash (compared in constant time).
bool _verify_password(const QString& password);

PasswordFile password_file_state();

}  // namespace app
