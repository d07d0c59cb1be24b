// The link and the send of 카카오알림 in-process against the simulator: a program
// folder and LOCALAPPDATA of their own, the services pointed at the simulator, a
// callback port of the test's own, and a browser played by a real HTTP client.
#pragma once

#include <httplib.h>

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <memory>
#include <string>
#include <vector>

#include "kakao/kakao_link_p.h"
#include "kakao/kakao_settings_p.h"
#include "platform/http_client.h"
#include "platform/json_file.h"
#include "tests/kakao/kakao_sandbox.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"

namespace kakaotest {

using platform::Json;

inline constexpr const char* REST_KEY = "sim-rest-key-4471";

// A loopback port free right now (on 127.0.0.1 and ::1).
inline int free_port() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer v4;
        if (!v4.listen(QHostAddress::LocalHost, 0)) continue;
        const quint16 port = v4.serverPort();
        QTcpServer v6;
        if (!v6.listen(QHostAddress::LocalHostIPv6, port) &&
            v6.serverError() == QAbstractSocket::AddressInUseError)
            continue;
        return port;
    }
    return 0;
}

// What the played browser saw.
struct BrowserVisit {
    std::string authorize_url;
    long authorize_status = 0;
    std::string location;  // the redirect of the authorize page
    long callback_status = 0;
    std::string callback_body;
    std::string callback_content_type;
};

// Plays the user's browser: opens the authorize page, follows its redirect to the
// callback server and reads the page there.
inline BrowserVisit browse(const std::string& authorize_url) {
    BrowserVisit v;
    v.authorize_url = authorize_url;
    if (v.authorize_url.empty()) return v;
    auto header = [](const platform::HttpResponse& r, const char* name) {
        for (const auto& [k, val] : r.headers)
            if (QString::fromStdString(k).compare(QString::fromUtf8(name), Qt::CaseInsensitive) ==
                0)
                return val;
        return std::string();
    };
    platform::HttpOptions o;
    o.follow_redirects = false;
    const auto page = platform::http_get(v.authorize_url, {}, {}, o);
    v.authorize_status = page.status;
    v.location = header(page, "Location");
    if (v.location.empty()) return v;
    const auto cb = platform::http_get(v.location, {}, {}, o);
    v.callback_status = cb.status;
    v.callback_body = cb.body;
    v.callback_content_type = header(cb, "Content-Type");
    return v;
}

class LinkTest : public Sandbox {
protected:
    static void SetUpTestSuite() { sim_ = std::make_unique<testsupport::SimProcess>(); }
    static void TearDownTestSuite() { sim_.reset(); }

    void SetUp() override {
        Sandbox::SetUp();
        sim_->reset();
        sim_post("/__sim/kakao/clear", "");
        sim_->point(folder_);
        port_ = free_port();
        ASSERT_GT(port_, 0);
        qputenv(kakao::CALLBACK_PORT_ENV, QByteArray::number(port_));
        url_file_ = folder_.file(QStringLiteral("authorize_url.txt"));
        qputenv(kakao::AUTHORIZE_URL_FILE_ENV, url_file_.toUtf8());
    }
    void TearDown() override {
        qunsetenv(kakao::CALLBACK_PORT_ENV);
        qunsetenv(kakao::AUTHORIZE_URL_FILE_ENV);
        Sandbox::TearDown();
    }

    static Json sim_post(const std::string& path, const std::string& body) {
        httplib::Client c("127.0.0.1", sim_->port());
        auto r = c.Post(path, body, "application/json");
        return r && r->status == 200 ? platform::parse_json(r->body) : Json();
    }
    static Json sim_get(const std::string& path) {
        httplib::Client c("127.0.0.1", sim_->port());
        auto r = c.Get(path);
        return r && r->status == 200 ? platform::parse_json(r->body) : Json();
    }
    static Json memos() { return sim_get("/__sim/kakao/memos"); }
    // The simulator's log entries of one path.
    static std::vector<Json> requests_to(const std::string& path) {
        std::vector<Json> out;
        for (const Json& e : sim_->requests())
            if (e.value("path", "") == path) out.push_back(e);
        return out;
    }

    void write_settings(const Json& cfg) const {
        QDir().mkpath(shared_dir());
        platform::write_json_file(shared_file(), cfg, platform::JsonStyle::Settings);
    }
    Json settings() const { return platform::read_json_object(shared_file()); }

    // Waits (at most 10 s) for the authorize address that the link writes instead of
    // opening a browser; "" when none came.
    std::string wait_for_authorize_url() const {
        for (int i = 0; i < 1000; ++i) {
            const QByteArray url = read_bytes(url_file_);
            if (!url.isEmpty()) return url.toStdString();
            QThread::msleep(10);
        }
        return {};
    }
    std::string state_of(const std::string& url) const {
        return QUrlQuery(QUrl(QString::fromStdString(url)))
            .queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded)
            .toStdString();
    }
    // A GET of the callback server on this test's port, as a browser would send it.
    platform::HttpResponse callback_get(const std::string& path_and_query) const {
        platform::HttpOptions o;
        o.follow_redirects = false;
        return platform::http_get("http://localhost:" + std::to_string(port_) + path_and_query, {},
                                  {}, o);
    }
    // Plays the user on the address the link wrote.
    BrowserVisit play_browser() const { return browse(wait_for_authorize_url()); }

    static inline std::unique_ptr<testsupport::SimProcess> sim_;
    int port_ = 0;
    QString url_file_;
};

}  // namespace kakaotest
