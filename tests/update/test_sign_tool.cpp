// The maker's tool: a key pair, a signed manifest the program accepts, a verify that
// tells a good signature from a changed manifest.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "tests/support/program_folder.h"
#include "tests/support/wine.h"
#include "update/update_p.h"

namespace u = update;

namespace {

// Runs the built tool as a separate process with this test's own environment and hands back its
// exit code and output, so the tests see what a maker would see at the command line.
testsupport::RunResult sign_tool(const QStringList& args, const QString& dir) {
    return testsupport::run_program(testsupport::built_executable("nurigom-sign"), args,
                                    QProcessEnvironment::systemEnvironment(), dir, 30000);
}

// Returns void because ASSERT_TRUE needs it; a failure here ends only this helper, not the calling
// test. An existing file is replaced, and the QFile closes on return, so the tool started next
// reads the full content.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so callers notice it through their comparison.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(SignTool, KeygenSignAndVerify) {
    QTemporaryDir dir;
    const testsupport::RunResult keygen =
        sign_tool({"keygen", dir.filePath("maker.pem")}, dir.path());
    ASSERT_EQ(keygen.exit_code, 0) << keygen.err.toStdString();
    // The key is printed as a line of text; its line end has to go before it serves as an argument
    // and as the key for read_manifest.
    const std::string public_key = keygen.out.trimmed().toStdString();
    // 32 bytes is the length of the raw key, 44 characters in base64.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(public_key)).size(), 32);

    write(dir.filePath("package.zip"), "abc");
    write(dir.filePath("versions.json"),
          R"({"auction":{"version":"1.8.0","changes":[{"v":"1.8.0","t":"새 기능"}]},"other":{}})");
    // Signing rewrites versions.json in place, so the manifest is read back from the same path.
    const testsupport::RunResult sign =
        sign_tool({"sign", dir.filePath("maker.pem"), dir.filePath("versions.json"),
                   dir.filePath("package.zip")},
                  dir.path());
    ASSERT_EQ(sign.exit_code, 0) << sign.err.toStdString();
    const u::Json manifest = u::Json::parse(read(dir.filePath("versions.json")).toStdString());
    // SHA-256 of "abc" (FIPS 180-2's example).
    EXPECT_EQ(
        manifest["auction"]["package"],
        (u::Json{{"size", 3},
                 {"sha256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}}));
    // The manifest is passed on as dump() writes it, so the signature has to hold for the
    // re-serialised text too. 1.7.3 stands for an installed version older than the 1.8.0 on offer.
    const auto offer = u::read_manifest(manifest.dump(), QStringLiteral("1.7.3"), public_key);
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(offer->version, QStringLiteral("1.8.0"));

    EXPECT_EQ(
        sign_tool({"verify", QString::fromStdString(public_key), dir.filePath("versions.json")},
                  dir.path())
            .exit_code,
        0);
    // Only the version changes; the signature made for 1.8.0 stays in place and no longer fits.
    // The exit code must be exactly 1, so a tool that ends with another code does not pass as a
    // refusal.
    u::Json changed = manifest;
    changed["auction"]["version"] = "1.9.0";
    write(dir.filePath("versions.json"), QByteArray::fromStdString(changed.dump()));
    EXPECT_EQ(
        sign_tool({"verify", QString::fromStdString(public_key), dir.filePath("versions.json")},
                  dir.path())
            .exit_code,
        1);

    // The private key: its owner alone reads it.
    NURIGOM_SKIP_UNDER_WINE(testsupport::WINE_KEEPS_NO_ACCESS_LIST);
    // Kept last, so that the checks above have already run when this one is skipped.
    EXPECT_TRUE(testsupport::owner_only(dir.filePath("maker.pem")));
}
