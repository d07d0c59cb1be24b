// nurigom-sign: the maker's tool for publishing an update.
//
//   nurigom-sign keygen KEY.pem
//       makes an Ed25519 key pair: the private key to KEY.pem (owner-only), the public
//       key (base64, the value of update_public_key / MAKER_PUBLIC_KEY) to standard output.
//   nurigom-sign sign KEY.pem versions.json [PACKAGE.zip]
//       with a package: sets "auction"/"package" to its size and SHA-256; then signs the
//       "auction" map and rewrites versions.json.
//   nurigom-sign verify PUBLIC_KEY versions.json
//       exits 0 when the manifest's signature holds for the key, 1 otherwise.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

#include "update/update_p.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: nurigom-sign keygen KEY.pem\n"
                 "       nurigom-sign sign KEY.pem versions.json [PACKAGE.zip]\n"
                 "       nurigom-sign verify PUBLIC_KEY versions.json\n");
    return 2;
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    namespace u = update;
    const QStringList a = app.arguments();
    if (a.size() == 3 && a[1] == QLatin1String("keygen")) {
        const u::KeyPair pair = u::make_key_pair();
        QSaveFile f(a[2]);
        if (pair.private_pem.empty() || !f.open(QIODevice::WriteOnly) ||
            f.write(pair.private_pem.data(), static_cast<qint64>(pair.private_pem.size())) < 0 ||
            !f.commit()) {
            std::fprintf(stderr, "cannot write the key\n");
            return 1;
        }
        QFile::setPermissions(a[2], QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        std::printf("%s\n", pair.public_b64.c_str());
        return 0;
    }
    if ((a.size() == 4 || a.size() == 5) && a[1] == QLatin1String("sign")) {
        const std::string key = read_all(a[2]).toStdString();
        u::Json manifest = platform::parse_json(read_all(a[3]).toStdString());
        if (key.empty() || !manifest.is_object() || !manifest.contains("auction") ||
            !manifest["auction"].is_object()) {
            std::fprintf(stderr, "need a private key and a manifest with an \"auction\" map\n");
            return 1;
        }
        if (a.size() == 5) {
            const std::string sha = u::file_sha256(a[4]);
            if (sha.empty()) {
                std::fprintf(stderr, "cannot read the package\n");
                return 1;
            }
            manifest["auction"]["package"] = {
                {"size", static_cast<std::uint64_t>(QFileInfo(a[4]).size())}, {"sha256", sha}};
        }
        manifest["auction"] = u::signed_auction(manifest["auction"], key);
        if (manifest["auction"]["signature"].get<std::string>().empty()) {
            std::fprintf(stderr, "the key is not an Ed25519 private key\n");
            return 1;
        }
        platform::write_json_file(a[3], manifest, platform::JsonStyle::Settings);
        return 0;
    }
    if (a.size() == 4 && a[1] == QLatin1String("verify")) {
        const u::Json manifest = platform::parse_json(read_all(a[3]).toStdString());
        const bool ok = manifest.is_object() && manifest.contains("auction") &&
                        u::signature_valid(manifest["auction"], a[2].toStdString());
        std::printf("%s\n", ok ? "signature valid" : "signature INVALID");
        return ok ? 0 : 1;
    }
    return usage();
}
