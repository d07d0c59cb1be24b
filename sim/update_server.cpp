// The maker's update server, over TLS on a loopback port of its own.
//
// Options (main.cpp passes every --update-* option here):
//   --update-port-file F    the port is written there; without it no update server starts
//   --update-cert-file F    the server's self-signed certificate (made at start, for the
//                           client's ca_bundle) is written there
//   --update-dir D          D/package.zip is the package, D/manual.pdf (optional) the manual
//   --update-signing-key K  the maker's private key (PEM, from nurigom-sign keygen)
//   --update-version V      the version the manifest offers (default 1.8.0)
// Paths: GET /versions.json, /downloads/누리곰경매프로그램.zip, /downloads/사용설명서.pdf.
// The manifest is made and signed at each request: its "auction" map has version,
// changes, notice and package {size, sha256} of the package as served.
// Switches (POST /__sim/scenario on the main port):
//   update_version: "V"          offer V instead
//   update_changes: [...]        the "changes" list (default: one entry for the version)
//   update_notice: "text"        the "notice"
//   update_unsigned: true        no signature
//   update_wrong_signature: true signed with another key
//   update_tampered_manifest: true  the version changed after signing
//   update_tampered_package: true   one byte of the package flipped as it is served
//   update_truncated: true       Content-Length of the whole, half the body, then the
//                                connection closes
//   update_traversal_member: true   the package served has an extra "../escaped.txt"
//                                   (the manifest describes that archive honestly)
//   update_deflate: true         the package sent compressed (Content-Encoding: deflate),
//                                Content-Length the compressed size
//   update_link_member: true     the package served has an extra symbolic link member
//   update_manual_bytes: N       the manual's size (default 20000)
//   update_manual_status: N      the manual's HTTP status (default 200)
//   update_redirect: "BASE"      every update path answered 302 to BASE followed by the path
//                                (another host, or plain http)
//   update_trickle: true         the package sent 100 bytes every 200 ms, never stalling
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/zip_modes.h"
#include "sim/sim.h"
#include "update/update_p.h"

namespace sim {
namespace {

struct Identity {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

Identity make_identity() {
    Identity id;
    id.key = EVP_EC_gen("P-256");
    id.cert = X509_new();
    X509_set_version(id.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(id.cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(id.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(id.cert), 86400L * 30);
    X509_set_pubkey(id.cert, id.key);
    X509_NAME* name = X509_get_subject_name(id.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("nurigom-sim update"), -1, -1,
                               0);
    X509_set_issuer_name(id.cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, id.cert, id.cert, nullptr, nullptr, 0);
    for (const auto& [nid, value] :
         {std::pair{NID_subject_alt_name, std::string("IP:127.0.0.1,DNS:localhost")},
          std::pair{NID_basic_constraints, std::string("critical,CA:TRUE")}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        X509_add_ext(id.cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(id.cert, id.key, EVP_sha256());
    return id;
}

struct UpdateServer {
    Context* context = nullptr;
    QString dir;
    std::string signing_key;
    std::string version = "1.8.0";
    QTemporaryDir work;  // variants of the package
    std::unique_ptr<httplib::SSLServer> server;

    QString package() const { return QDir(dir).filePath(QStringLiteral("package.zip")); }

    // The archive served: the package, or a variant of it with an extra member.
    QString served_package() {
        const bool traversal = context->scenario.flag("update_traversal_member");
        const bool link = context->scenario.flag("update_link_member");
        if (!traversal && !link) return package();
        QString variant =
            work.filePath(traversal ? QStringLiteral("traversal.zip") : QStringLiteral("link.zip"));
        if (QFileInfo::exists(variant)) return variant;
        QFile::copy(package(), variant);
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(variant).constData(), 0, &err);
        if (z == nullptr) return package();
        static const char text[] = "outside";
        zip_source_t* src = zip_source_buffer(z, text, sizeof text - 1, 0);
        const zip_int64_t index = zip_file_add(
            z, traversal ? "../escaped.txt" : "_internal/link_to_passwd", src, ZIP_FL_OVERWRITE);
        if (index >= 0 && link) {
            static const char target[] = "/etc/passwd";
            zip_source_t* t = zip_source_buffer(z, target, sizeof target - 1, 0);
            zip_file_replace(z, static_cast<zip_uint64_t>(index), t, 0);
            zip_file_set_external_attributes(
                z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                static_cast<zip_uint32_t>(platform::zip_mode::LINK | 0777) << 16);
        }
        zip_close(z);
        return variant;
    }

    Json manifest() {
        const QString served = served_package();
        const std::string offered =
            context->scenario.get("update_version", version).get<std::string>();
        Json auction = Json::object();
        auction["version"] = offered;
        auction["changes"] = context->scenario.get(
            "update_changes", Json::array({{{"v", offered}, {"t", "시뮬레이터의 새 버전"}}}));
        if (const Json notice = context->scenario.get("update_notice"); notice.is_string())
            auction["notice"] = notice;
        auction["package"] = {{"size", static_cast<std::uint64_t>(QFileInfo(served).size())},
                              {"sha256", update::file_sha256(served)}};
        if (!context->scenario.flag("update_unsigned")) {
            std::string key = signing_key;
            if (context->scenario.flag("update_wrong_signature"))
                key = update::make_key_pair().private_pem;
            auction = update::signed_auction(auction, key);
        }
        if (context->scenario.flag("update_tampered_manifest")) auction["version"] = "9.9.9";
        return Json{{"auction", auction}, {"other_program", {{"version", "3.0.0"}}}};
    }

    void serve_package(httplib::Response& res) {
        const QString path = served_package();
        if (context->scenario.flag("update_deflate")) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                res.status = 404;
                return;
            }
            // qCompress: a 4-byte length, then a zlib stream, which "deflate" names in HTTP.
            const QByteArray packed = qCompress(f.readAll(), 9).mid(4);
            res.set_header("Content-Encoding", "deflate");
            res.set_content(packed.toStdString(), "application/zip");
            return;
        }
        const auto size = static_cast<std::size_t>(QFileInfo(path).size());
        const bool tamper = context->scenario.flag("update_tampered_package");
        const bool truncate = context->scenario.flag("update_truncated");
        const bool trickle = context->scenario.flag("update_trickle");
        const std::size_t stop_at = truncate ? size / 2 : size;
        auto file = std::make_shared<QFile>(path);
        if (!file->open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        res.set_content_provider(
            size, "application/zip",
            [file, size, tamper, trickle, stop_at](std::size_t offset, std::size_t length,
                                                   httplib::DataSink& sink) {
                if (offset >= stop_at) return false;  // closes the connection
                length = std::min({length, std::size_t{262144}, stop_at - offset});
                if (trickle) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    length = std::min(length, std::size_t{100});
                }
                file->seek(static_cast<qint64>(offset));
                QByteArray piece = file->read(static_cast<qint64>(length));
                if (piece.isEmpty()) return false;
                const std::size_t middle = size / 2;
                if (tamper && middle >= offset &&
                    middle < offset + static_cast<std::size_t>(piece.size()))
                    piece[static_cast<qsizetype>(middle - offset)] ^= 0x5a;
                return sink.write(piece.constData(), static_cast<std::size_t>(piece.size()));
            });
    }

    void serve_manual(httplib::Response& res) {
        const int status = context->scenario.get("update_manual_status", 200).get<int>();
        const QString file = QDir(dir).filePath(QStringLiteral("manual.pdf"));
        std::string body;
        if (QFile f(file); f.open(QIODevice::ReadOnly)) {
            body = f.readAll().toStdString();
        } else {
            const auto n = context->scenario.get("update_manual_bytes", 20000).get<std::size_t>();
            body = "%PDF-1.4\n% nurigom-sim manual\n";
            body.resize(std::max(n, body.size()), ' ');
            body.resize(n);
        }
        res.status = status;
        res.set_content(body, "application/pdf");
    }
};

}  // namespace

bool start_update_server(Context& context, const std::map<QString, QString>& options) {
    const auto option = [&](const char* name) {
        const auto it = options.find(QString::fromUtf8(name));
        return it == options.end() ? QString() : it->second;
    };
    const QString port_file = option("--update-port-file");
    if (port_file.isEmpty()) return true;  // no update server asked for
    static UpdateServer u;
    u.context = &context;
    u.dir = option("--update-dir");
    if (!option("--update-version").isEmpty()) u.version = option("--update-version").toStdString();
    if (QFile f(option("--update-signing-key")); f.open(QIODevice::ReadOnly))
        u.signing_key = f.readAll().toStdString();
    const Identity id = make_identity();
    if (const QString cert_file = option("--update-cert-file"); !cert_file.isEmpty()) {
        FILE* f = std::fopen(QFile::encodeName(cert_file).constData(), "wb");
        if (f == nullptr) return false;
        PEM_write_X509(f, id.cert);
        std::fclose(f);
    }
    u.server = std::make_unique<httplib::SSLServer>(id.cert, id.key);
    if (!u.server->is_valid()) return false;
    u.server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        u.context->requests.add(req);
        if (const Json to = u.context->scenario.get("update_redirect"); to.is_string()) {
            res.set_redirect(to.get<std::string>() + req.path, 302);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    u.server->Get("/versions.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(u.manifest().dump(2), "application/json");
    });
    u.server->Get(update::UPDATE_ZIP_PATH,
                  [](const httplib::Request&, httplib::Response& res) { u.serve_package(res); });
    u.server->Get(update::UPDATE_MANUAL_PATH,
                  [](const httplib::Request&, httplib::Response& res) { u.serve_manual(res); });
    const int port = u.server->bind_to_any_port("127.0.0.1");
    if (port <= 0) return false;
    std::thread([] { u.server->listen_after_bind(); }).detach();
    QSaveFile f(port_file);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QByteArray::number(port));
    return f.commit();
}

}  // namespace sim
