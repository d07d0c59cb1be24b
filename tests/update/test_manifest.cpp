// The manifest's canonical form, its Ed25519 signature and the offer it makes.
#include <gtest/gtest.h>

#include "update/update_p.h"

namespace u = update;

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

// The canonical form, case by case: key order at every level, the escapes JSON needs
// and no others, numbers as the library writes them, the signature dropped only at the top.
TEST(Manifest, CanonicalFormOfEachKindOfValue) {
    const struct {
        const char* name;
        const char* map;
        const char* canonical;
    } cases[] = {
        {"nested objects sorted at every level",
         R"({"b":{"z":1,"a":{"y":[3,{"d":0,"c":1}],"x":null}},"a":true})",
         R"({"a":true,"b":{"a":{"x":null,"y":[3,{"c":1,"d":0}]},"z":1}})"},
        {"keys in byte order of their UTF-8 names", R"({"가":1,"Z":2,"a":3,"_":4})",
         R"({"Z":2,"_":4,"a":3,"가":1})"},
        {"control characters, quote and back-slash escaped, the rest as is",
         "{\"t\":\"a\\u0001\\n\\t\\\"\\\\/\xed\x95\x9c\"}",
         "{\"t\":\"a\\u0001\\n\\t\\\"\\\\/\xed\x95\x9c\"}"},
        {"a signature below the top level stays", R"({"signature":"s","p":{"signature":"t"}})",
         R"({"p":{"signature":"t"}})"},
        {"whole, negative and fractional numbers", R"({"n":[0,-7,18446744073709551615,1.5]})",
         R"({"n":[0,-7,18446744073709551615,1.5]})"},
        {"empty members", R"({"o":{},"l":[],"s":""})", R"({"l":[],"o":{},"s":""})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(u::canonical_form(platform::parse_json(c.map)), c.canonical) << c.name;
}

// A manifest nested far beyond any real one is refused as unreadable, and a map deeper
// than the reader's limit is never walked for its signature; neither may bring the
// program down.
TEST(Manifest, DeeplyNestedManifestsAreRefusedWithoutACrash) {
    const u::KeyPair key = u::make_key_pair();
    const std::string signature =
        QByteArray(64, 'x').toBase64().toStdString();  // well formed, wrong: checked last
    for (const int depth : {300, 100000}) {
        const std::string deep = std::string(static_cast<std::size_t>(depth), '[') +
                                 std::string(static_cast<std::size_t>(depth), ']');
        std::string text = R"({"auction":{"version":"1.8.0","signature":")" + signature;
        text.append(R"(","package":{"size":40000000,"sha256":")")
            .append(SHA)
            .append(R"("},"x":)")
            .append(deep)
            .append("}}");
        EXPECT_FALSE(u::read_manifest(text, QStringLiteral("1.7.3"), key.public_b64).has_value())
            << depth;
    }
    // The same map built in memory (not through the reader): its signature cannot be
    // checked, and signing it is refused with an exception rather than a crash.
    u::Json deep = u::Json::array();
    for (int i = 0; i < 100000; ++i) {
        u::Json outer = u::Json::array();
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    u::Json map = auction("1.8.0");
    map["signature"] = signature;
    map["x"] = std::move(deep);  // last: a later member would make the map copy it
    EXPECT_FALSE(u::signature_valid(map, key.public_b64));
    EXPECT_THROW(u::canonical_form(map), std::length_error);
}
