// The manifest's canonical form, its Ed25519 signature and the offer it makes.
#include <gtest/gtest.h>

#include "update/update_p.h"

namespace u = 자동업데이트;

namespace {

const char* const SHA = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

u::Json auction(const char* version) {
    return u::Json{{"version", version},
                   {"changes", u::Json::array({{{"v", version}, {"t", "고침"}}})},
                   {"package", {{"size", 40000000}, {"sha256", SHA}}}};
}

std::string manifest_text(const u::Json& map) {
    return u::Json{{"auction", map}, {"other", {{"version", "99"}}}}.dump();
}

}  // namespace

TEST(Manifest, CanonicalFormSortsKeysAndDropsTheSignature) {
    const u::Json map = u::Json::parse(
        R"({"version":"1.8","signature":"x","package":{"size":5,"sha256":"ab"},"changes":[{"v":"1.8","t":"한글 \"따옴표\""}]})");
    EXPECT_EQ(
        u::canonical_form(map),
        R"({"changes":[{"t":"한글 \"따옴표\"","v":"1.8"}],"package":{"sha256":"ab","size":5},"version":"1.8"})");
}

TEST(Manifest, SignedManifestOffersANewerVersion) {
    const u::KeyPair key = u::make_key_pair();
    ASSERT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(key.public_b64)).size(), 32);
    const auto offer =
        u::read_manifest(manifest_text(u::signed_auction(auction("1.8.0"), key.private_pem)),
                         QStringLiteral("1.7.3"), key.public_b64);
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(offer->version, QStringLiteral("1.8.0"));
    EXPECT_EQ(offer->package_size, 40000000u);
    EXPECT_EQ(offer->package_sha256, SHA);
    EXPECT_EQ(offer->change_text, QStringLiteral("[바뀐 내용]\n• v1.8.0: 고침"));
}

TEST(Manifest, RefusedManifests) {
    const u::KeyPair key = u::make_key_pair();
    const u::KeyPair other = u::make_key_pair();
    const u::Json good = u::signed_auction(auction("1.8.0"), key.private_pem);
    u::Json changed_after = good;
    changed_after["version"] = "1.9.0";
    u::Json bigger_package = good;
    bigger_package["package"]["size"] = 1;
    u::Json unsigned_map = auction("1.8.0");
    u::Json no_package = auction("1.8.0");
    no_package.erase("package");
    u::Json bad_sha = auction("1.8.0");
    bad_sha["package"]["sha256"] = "ABC";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"same version", manifest_text(u::signed_auction(auction("1.7.3"), key.private_pem))},
        {"older version (a replayed manifest)",
         manifest_text(u::signed_auction(auction("1.6.9"), key.private_pem))},
        {"signed by another key",
         manifest_text(u::signed_auction(auction("1.8.0"), other.private_pem))},
        {"version changed after signing", manifest_text(changed_after)},
        {"package size changed after signing", manifest_text(bigger_package)},
        {"unsigned", manifest_text(unsigned_map)},
        {"signed without a package", manifest_text(u::signed_auction(no_package, key.private_pem))},
        {"signed with a malformed hash",
         manifest_text(u::signed_auction(bad_sha, key.private_pem))},
        {"not JSON", "<html>"},
        {"no auction map", R"({"other":{"version":"9"}})"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(u::read_manifest(c.text, QStringLiteral("1.7.3"), key.public_b64).has_value())
            << c.name;
    EXPECT_FALSE(
        u::read_manifest(manifest_text(good), QStringLiteral("1.7.3"), "not a key").has_value());
}
