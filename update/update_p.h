// Module-private parts of 자동업데이트: the version rules, the manifest's canonical
// form and signature, the archive's unpacking, the script texts. Used by the module's
// sources, nurigom-sign and the module's tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json_file.h"
#include "update/update.h"

namespace update {

using Json = platform::Json;

// Every run of decimal digits in the text, in order, as whole numbers (a run too large
// for 64 bits counts as the largest number). "" gives an empty sequence.
std::vector<std::uint64_t> _ver(const QString& text);
// a newer than b: element-wise from the left; a beginning is older than the whole.
bool is_newer(const QString& a, const QString& b);

// The change text of the question: "[바뀐 내용]" and up to `limit` lines "• v{v}: {t}"
// of the entries newer than current, "  …외 {n}건" for the rest; else the notice.
QString _change_lines(const Json& info, const QString& current, int limit = 6);

// The signed form of a manifest's "auction" map: the map without its "signature"
// key, written as compact JSON (no white space) with the keys of every object in
// byte order of their UTF-8 names, strings in UTF-8 as they are (only the escapes
// JSON requires: quote, back-slash and control characters), whole numbers in decimal.
// The signature is Ed25519 (RFC 8032, pure) over these bytes, base64 in
// "signature". The maker signs with nurigom-sign; the program verifies.
std::string canonical_form(const Json& auction);
// True when map["signature"] is a valid Ed25519 signature of canonical_form(map)
// made by the key (raw 32-byte public key, base64).
bool signature_valid(const Json& auction, const std::string& public_key_b64);
// The offer of a manifest's text, or nullopt (not JSON, no "auction" map, bad or
// missing signature, no package entry, not newer than current).
std::optional<Offer> read_manifest(const std::string& body, const QString& current,
                                   const std::string& public_key_b64);

// Signing, for the maker's tool and the tests: a new key pair (private key PEM, public
// key raw base64), the public key of a private key, and the signature (base64).
struct KeyPair {
    std::string private_pem;
    std::string public_b64;
};
KeyPair make_key_pair();
std::string public_key_of(const std::string& private_pem);
std::string sign_canonical(const std::string& canonical, const std::string& private_pem);
// The "auction" map with its "signature" set.
Json signed_auction(Json auction, const std::string& private_pem);

// SHA-256 of a file as lower-case hex, "" when unreadable.
std::string file_sha256(const QString& path);

// Unpacks a zip archive into dest (created), refusing links, absolute paths, "..",
// back-slashes and drive names, and stopping when the inflated bytes pass max_bytes.
// Returns the failure's text, or nullopt on success.
std::optional<QString> unpack_archive(const QString& zip_path, const QString& dest,
                                      std::uint64_t max_bytes);

// The replacement scripts. Arguments: old exe, new exe, old _internal, new _internal,
// _update_extracted.
QByteArray windows_script();
QByteArray posix_script();

}  // namespace update
