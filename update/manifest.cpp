// The manifest: its canonical form, the Ed25519 signature and the offer it makes.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>
#include <vector>

#include "update/update_p.h"

namespace update {
namespace {

// These deleters let unique_ptr release the OpenSSL objects on every path, including the many
// early returns below. unique_ptr does not call them for a null pointer.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Gives null for text that is not a private key and also for a key of another type, so callers
// need a single check before they sign or derive anything.
Pkey private_key_from_pem(const std::string& pem) {
    // The memory BIO reads straight from the string without copying it, so the string has to
    // outlive the BIO. Here both last until the function returns.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

// Capital letters are refused because the download compares this text directly with its own
// digest, which is written in lower case. A digest in capitals could never match there.
bool is_hex_sha256(const std::string& s) {
    if (s.size() != 64) return false;
    for (const char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Appends the canonical text of `value` at nesting `depth`. Objects are written with
// their members in byte order of the names, found through pointers into the value
// (nothing is copied); scalars are written by the library, which quotes and escapes a
// string exactly as the canonical form asks. The walk recurses once per level, so a
// value deeper than the JSON reader's own limit is refused rather than walked. The
// member named `skip` of this object (not of those below it) is left out.
void append_canonical(std::string& out, const Json& value, int depth, const char* skip = nullptr) {
    // The outermost object counts as depth 1, so a value exactly at the limit is still written and
    // one level more throws. signature_valid turns that exception into a plain refusal.
    if (depth > platform::MAX_JSON_DEPTH)
        throw std::length_error("manifest nested deeper than the JSON reader's limit");
    // An indent of -1 gives compact text, and the false keeps characters outside ASCII as UTF-8.
    // The strict handler throws on invalid UTF-8 instead of replacing it, so two different inputs
    // cannot end up as the same signed text.
    const auto scalar = [&out](const auto& v) {
        out += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    };
    if (value.is_object()) {
        // The pointers stay valid because the value is const and is not changed during the walk.
        std::vector<std::pair<const std::string*, const Json*>> members;
        members.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it)
            if (skip == nullptr || it.key() != skip) members.emplace_back(&it.key(), &it.value());
        // Sorting makes the text independent of the order in which the members arrived:
        // {"b":1,"a":[true,null]} and the same object with its members swapped both give
        // {"a":[true,null],"b":1}.
        std::sort(members.begin(), members.end(),
                  [](const auto& a, const auto& b) { return *a.first < *b.first; });
        out += '{';
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0) out += ',';
            // The name is wrapped in a JSON string so that it gets the same quoting and escaping
            // as a string value.
            scalar(Json(*members[i].first));
            out += ':';
            // The skip argument is not passed on, so a member called "signature" further down
            // stays in the text and is covered by the signature.
            append_canonical(out, *members[i].second, depth + 1);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const Json& element : value) {
            if (!first) out += ',';
            first = false;
            append_canonical(out, element, depth + 1);
        }
        out += ']';
    } else {
        scalar(value);
    }
}

}  // namespace

// Signing and checking both go through this function, so they agree on the exact bytes. The
// signature itself is left out because it cannot be part of the text it signs. Throws for a value
// that is too deep or holds invalid UTF-8.
std::string canonical_form(const Json& auction) {
    std::string out;
    append_canonical(out, auction, 1, "signature");
    return out;
}

// Checks the signature inside the object against the canonical text of everything else in it. A
// missing member, bad Base64, a wrong length or a library failure gives the same answer as a
// signature that does not match: false.
bool signature_valid(const Json& auction, const std::string& public_key_b64) {
    if (!auction.is_object()) return false;
    const auto sig = auction.find("signature");
    if (sig == auction.end() || !sig->is_string()) return false;
    // With this option a text that is not proper Base64 decodes to an empty array, which the
    // length check below then refuses.
    const QByteArray key = QByteArray::fromBase64(QByteArray::fromStdString(public_key_b64),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray signature =
        QByteArray::fromBase64(QByteArray::fromStdString(sig->get<std::string>()),
                               QByteArray::AbortOnBase64DecodingErrors);
    // A raw Ed25519 public key has 32 bytes and a signature has 64. The check comes before OpenSSL
    // is handed the pointers.
    if (key.size() != 32 || signature.size() != 64) return false;
    Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*>(key.constData()),
                                          static_cast<size_t>(key.size())));
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing. It also takes the message in one
    // call, which is why the whole canonical text is built first.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    std::string message;
    try {
        message = canonical_form(auction);
    } catch (const std::exception&) {
        return false;
    }
    // Only 1 means verified. OpenSSL reports a mismatch as 0 and other errors as values that may
    // be negative, so testing for non-zero would be wrong.
    return EVP_DigestVerify(
               ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               static_cast<size_t>(signature.size()),
               reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// Returns an offer only when the manifest is well formed, correctly signed and newer than the
// current version. The other outcomes all look the same to the caller, as no offer.
std::optional<Offer> read_manifest(const std::string& body, const QString& current,
                                   const std::string& public_key_b64) {
    // The program's one JSON reader: a text beyond its depth or size limit reads as null.
    const Json manifest = platform::parse_json(body);
    if (!manifest.is_object()) return std::nullopt;
    const auto it = manifest.find("auction");
    if (it == manifest.end() || !it->is_object()) return std::nullopt;
    const Json& auction = *it;
    // The signature covers the "auction" object alone, so the fields used below are all read from
    // inside it. Checking it first means no field is interpreted before it is verified.
    if (!signature_valid(auction, public_key_b64)) return std::nullopt;
    const auto version = auction.find("version");
    if (version == auction.end() || !version->is_string()) return std::nullopt;
    const auto package = auction.find("package");
    if (package == auction.end() || !package->is_object()) return std::nullopt;
    // The size must be a non-negative whole number, since a negative or fractional one is not
    // stored as unsigned. It later becomes the upper limit for the download.
    const auto size = package->find("size");
    const auto sha = package->find("sha256");
    if (size == package->end() || !size->is_number_unsigned() || sha == package->end() ||
        !sha->is_string() || !is_hex_sha256(sha->get<std::string>()))
        return std::nullopt;
    Offer offer;
    offer.version = QString::fromStdString(version->get<std::string>());
    // An equal or older version gives no offer, so an old manifest with a valid signature cannot
    // lead to a downgrade.
    if (offer.version.isEmpty() || !is_newer(offer.version, current)) return std::nullopt;
    offer.change_text = _change_lines(auction, current);
    offer.package_size = size->get<std::uint64_t>();
    offer.package_sha256 = sha->get<std::string>();
    return offer;
}

// Makes a new Ed25519 pair, with the private half as PEM text and the public half as Base64 of its
// raw bytes. If generating or writing the key fails, both texts stay empty.
KeyPair make_key_pair() {
    KeyPair pair;
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        return pair;
    // Ownership passes to the smart pointer at once, so the returns below release the key.
    Pkey key(raw);
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return pair;
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, which has no terminating zero and goes away
    // with the BIO. The text is therefore copied out by length.
    const long n = BIO_get_mem_data(bio.get(), &data);
    pair.private_pem.assign(data, static_cast<size_t>(n));
    // The public half is derived from the PEM text just written, so the two belong together by
    // construction.
    pair.public_b64 = public_key_of(pair.private_pem);
    return pair;
}

// Gives the 32 raw bytes as 44 Base64 characters, the form signature_valid expects, or an empty
// text when the PEM holds no Ed25519 private key.
std::string public_key_of(const std::string& private_pem) {
    const Pkey key = private_key_from_pem(private_pem);
    if (!key) return {};
    unsigned char raw[32];
    size_t len = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key.get(), raw, &len) != 1 || len != 32) return {};
    return QByteArray(reinterpret_cast<const char*>(raw), 32).toBase64().toStdString();
}

// Signs the text exactly as given, so it should come from canonical_form for signature_valid to
// accept the result. The 64 bytes become 88 Base64 characters, and any failure gives an empty
// text.
std::string sign_canonical(const std::string& canonical, const std::string& private_pem) {
    const Pkey key = private_key_from_pem(private_pem);
    if (!key) return {};
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return {};
    unsigned char sig[64];
    // On entry this is the room in the buffer, and on return the length written.
    size_t len = sizeof sig;
    if (EVP_DigestSign(ctx.get(), sig, &len,
                       reinterpret_cast<const unsigned char*>(canonical.data()),
                       canonical.size()) != 1 ||
        len != 64)
        return {};
    return QByteArray(reinterpret_cast<const char*>(sig), 64).toBase64().toStdString();
}

// Works on its own copy, so the caller's object keeps its old signature. If signing fails, the new
// member is an empty text, which signature_valid refuses because of its length.
Json signed_auction(Json auction, const std::string& private_pem) {
    auction.erase("signature");
    auction["signature"] = sign_canonical(canonical_form(auction), private_pem);
    return auction;
}

// Reads the file piece by piece, so its size does not matter for memory. The result is 64
// lower-case hex digits, or empty if the file cannot be opened.
std::string file_sha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return {};
    QByteArray piece;
    while (!(piece = f.read(DOWNLOAD_PIECE_BYTES)).isEmpty())
        EVP_DigestUpdate(ctx.get(), piece.constData(), static_cast<size_t>(piece.size()));
    unsigned char digest[32];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) return {};
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(len))
        .toHex()
        .toStdString();
}

}  // namespace update
