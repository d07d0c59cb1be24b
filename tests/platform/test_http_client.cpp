// The HTTP client against a real cpp-httplib server on loopback, inside the test.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http_client.h"
#include "platform/json_file.h"
#include "platform/paths.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

using platform::HttpOptions;
using platform::HttpResponse;

// Tests put this where a secret would go and then search the error text for the word CANARY.
// CANARY_AUTH contains the same word, so one search covers both values, and letters, digits and
// hyphens look the same after percent-encoding.
constexpr const char* CANARY = "CANARY-7f3a9c-SECRET";
constexpr const char* CANARY_AUTH = "CANARY-AUTH-51d2e8";

// A gate that a handler waits on until the test opens it (or, as a safety net, for
// at most half a minute so that a broken test never hangs the run).
class Gate {
public:
    void wait() {
        // The predicate covers a gate that is already open and wake-ups without a reason. The
        // result of the wait is ignored, so after 30 seconds the handler simply carries on.
        std::unique_lock lock(m_);
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return open_; });
    }
    void open() {
        {
            // The flag changes under the mutex, so a waiter that has just seen it false cannot
            // miss the notification. The gate never closes again, which makes a second open() from
            // TearDown harmless.
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// An HTTP server that listens from construction until stop() or destruction. Tests add their
// handlers while it is already running, each before the request that needs it.
class LocalServer {
public:
    LocalServer() {
        // Binding happens before the thread starts, so port_ is final by the time url() can be
        // called, and parallel test runs do not fight over a fixed port.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The constructor then waits until the server reports that it runs. httplib's stop() acts
        // only on a running server, so without the wait an early stop() could join a thread that
        // never ends.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~LocalServer() { stop(); }
    void stop() {
        // After the join the thread is no longer joinable, so a second call, such as the
        // destructor after an explicit stop(), does nothing.
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    httplib::Server& server() { return server_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int port() const { return port_; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Gives each test its own program folder, gate and server. Members are destroyed in reverse order:
// local_ goes first and joins its thread while gate_ and program_ still exist.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No 서비스_주소.json in this folder: no ca_bundle setting.
        platform::override_program_dir(program_.path());
    }
    // Runs before the members are destroyed, also after a failed ASSERT. A handler still held at
    // the gate is let go here, so stopping the server does not have to sit out the 30 seconds.
    void TearDown() override { gate_.open(); }

    // The HTTPS tests write their certificate and settings file here. As every test gets a new
    // folder, a ca_bundle set by one is not seen by the next.
    QTemporaryDir program_;
    Gate gate_;  // outlives the server, whose handlers may still wait on it
    LocalServer local_;
};

// Finds a header whatever its upper or lower case and returns the first match. An absent header
// and an empty one both give "", which the redirect test uses to show that a header is not there.
std::string header_of(const HttpResponse& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
        if (QString::fromStdString(k).compare(QString::fromStdString(name), Qt::CaseInsensitive) ==
            0)
            return v;
    return {};
}

// A file that cannot be opened gives a marker text instead of an empty array, so a comparison with
// expected contents fails visibly and a missing file is not taken for an empty one.
QByteArray read_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

// ASSERT_TRUE returns only from this helper: the failure is recorded but the calling test goes on.
// The file is closed, and so flushed, when f goes out of scope.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

TEST(UrlEncode, KoreanBlanksAndReservedCharacters) {
    // Encoding works on the UTF-8 bytes: one Hangul syllable is three bytes, so 서 becomes
    // %EC%84%9C. A blank becomes %20 and not the "+" of HTML forms.
    EXPECT_EQ(platform::url_encode("서울 강남구"),
              "%EC%84%9C%EC%9A%B8%20%EA%B0%95%EB%82%A8%EA%B5%AC");
    // The percent sign is encoded too, so text that is already encoded would be encoded a second
    // time: "%20" would turn into "%2520".
    EXPECT_EQ(platform::url_encode("a+b=c&d/e?f#g%"), "a%2Bb%3Dc%26d%2Fe%3Ff%23g%25");
    // These are the unreserved characters of RFC 3986, which have to pass through unchanged.
    EXPECT_EQ(platform::url_encode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(platform::url_encode(""), "");
}

TEST(RedactSecrets, RemovesEverySecretKindAndKeepsTheRest) {
    // Covers the shapes a secret can take in a message: a query parameter ended by "&", a value
    // ended by a blank, an Authorization header with a scheme word, and a JSON string.
    const std::string text = std::string("GET https://host/p?LAWD_CD=11680&serviceKey=") + CANARY +
                             "&DEAL_YMD=202401 code=" + CANARY + " access_token=" + CANARY +
                             "&refresh_token=" + CANARY + "&client_secret=" + CANARY +
                             " Authorization: KakaoAK " + CANARY_AUTH + " {\"access_token\":\"" +
                             CANARY + "\"}";
    const std::string out = platform::redact_secrets(text);
    EXPECT_EQ(out.find("CANARY"), std::string::npos) << out;
    EXPECT_NE(out.find("serviceKey=***"), std::string::npos) << out;
    EXPECT_NE(out.find("LAWD_CD=11680"), std::string::npos) << out;
    // DEAL_YMD comes straight after the serviceKey value, so its survival shows that the
    // replacement stops at the "&" and does not swallow the rest of the query.
    EXPECT_NE(out.find("DEAL_YMD=202401"), std::string::npos) << out;
    // The scheme word stays readable and only the credential behind it is replaced.
    EXPECT_NE(out.find("Authorization: KakaoAK ***"), std::string::npos) << out;
}

TEST(RedactSecrets, KeyNamesThatOnlyEndInCodeStay) {
    // "code" is a secret name when it stands alone, as in the test above, so the match has to be
    // on the whole parameter name and not on its ending.
    EXPECT_EQ(platform::redact_secrets("?zipcode=12345&LAWD_CD=11680"),
              "?zipcode=12345&LAWD_CD=11680");
    // A Bearer token is hidden even with no "Authorization:" in front of it.
    EXPECT_EQ(platform::redact_secrets("Bearer abc.def"), "Bearer ***");
}

TEST_F(HttpClientTest, GetEncodesKoreanAndBlanksAsPercent20AndSendsHeaders) {
    // The handler fills these on a server thread. Reading them without a lock works because the
    // answer goes out only after the handler has returned, and http_get returns after that answer.
    std::string target, auth, custom;
    std::string decoded_q, decoded_amp;
    local_.server().Get("/search", [&](const httplib::Request& req, httplib::Response& res) {
        // The target is the raw request line part, before any decoding, so the encoding can be
        // compared character by character. get_param_value below gives the decoded view of the
        // same query.
        target = req.target;
        auth = req.get_header_value("Authorization");
        custom = req.get_header_value("X-Test");
        decoded_q = req.get_param_value("query");
        // A parameter name can need encoding as well. Sent raw, "a&b" would split into a parameter
        // "a" and another one "b"; as a%26b it arrives as one name.
        decoded_amp = req.get_param_value("a&b");
        res.set_header("X-Answer", "42");
        res.set_content("{\"documents\":[]}", "application/json; charset=utf-8");
    });
    const HttpResponse r = platform::http_get(
        local_.url("/search"), {{"query", "서울 강남구 역삼동"}, {"a&b", "x=y+z"}},
        {{"Authorization", "KakaoAK key123"}, {"X-Test", "하나 둘"}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"documents\":[]}");
    EXPECT_TRUE(r.error.empty());
    EXPECT_EQ(header_of(r, "X-Answer"), "42");
    EXPECT_EQ(header_of(r, "Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(target,
              "/search?query=%EC%84%9C%EC%9A%B8%20%EA%B0%95%EB%82%A8%EA%B5%AC%20%EC%97%AD%EC%82%BC%"
              "EB%8F%99"
              "&a%26b=x%3Dy%2Bz");
    EXPECT_EQ(decoded_q, "서울 강남구 역삼동");
    EXPECT_EQ(decoded_amp, "x=y+z");
    EXPECT_EQ(auth, "KakaoAK key123");
    // Header values are not percent-encoded: the Korean text arrives as the same UTF-8 bytes that
    // were passed in.
    EXPECT_EQ(custom, "하나 둘");
}

TEST_F(HttpClientTest, GetAppendsToAnExistingQuery) {
    std::string target;
    local_.server().Get("/p", [&](const httplib::Request& req, httplib::Response& res) {
        target = req.target;
        res.set_content("x", "text/plain");
    });
    // The URL already has a "?", so the new parameter must be joined with "&". With a second "?"
    // the server would read "fixed" as "1?k=v w" and find no "k".
    const HttpResponse r = platform::http_get(local_.url("/p?fixed=1"), {{"k", "v w"}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(target, "/p?fixed=1&k=v%20w");
}

TEST_F(HttpClientTest, OtherStatusesArriveWithTheirBody) {
    local_.server().Get("/denied", [](const httplib::Request&, httplib::Response& res) {
        res.status = 403;
        res.set_content(R"({"errorType":"NotAuthorizedError"})", "application/json");
    });
    const HttpResponse r = platform::http_get(local_.url("/denied"));
    // ok only says that a complete answer arrived. A caller that needs success has to look at
    // status as well.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.failure, platform::FailureKind::Other);  // an answer is no failure of the transfer
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, R"({"errorType":"NotAuthorizedError"})");
    // No handler is registered for this path, so the 404 comes from httplib itself.
    const HttpResponse missing = platform::http_get(local_.url("/nowhere"));
    ASSERT_TRUE(missing.ok);
    EXPECT_EQ(missing.status, 404);
}

TEST_F(HttpClientTest, PostFormIsUrlEncoded) {
    std::string content_type, body, grant, text, auth;
    local_.server().Post("/oauth/token", [&](const httplib::Request& req, httplib::Response& res) {
        content_type = req.get_header_value("Content-Type");
        body = req.body;
        // httplib parses a form-encoded body into parameters, so this reads the decoded field from
        // the body and not from the URL.
        grant = req.get_param_value("grant_type");
        text = req.get_param_value("template_object");
        auth = req.get_header_value("Authorization");
        res.set_content(R"({"access_token":"t"})", "application/json");
    });
    // The value has quotes, braces, Korean, blanks and an "&". Sent unencoded, the "&" would cut
    // the field off after "3건 ".
    const std::string tmpl = R"({"object_type":"text","text":"새 물건 3건 & 끝"})";
    const HttpResponse r =
        platform::http_post_form(local_.url("/oauth/token"),
                                 {{"grant_type", "authorization_code"}, {"template_object", tmpl}},
                                 {{"Authorization", "Bearer tok"}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"access_token":"t"})");
    EXPECT_EQ(content_type, "application/x-www-form-urlencoded");
    // Fields go out in the order given, and values are encoded by the same rules as url_encode, so
    // blanks are %20 here too.
    EXPECT_EQ(body, "grant_type=authorization_code&template_object=" + platform::url_encode(tmpl));
    EXPECT_EQ(grant, "authorization_code");
    EXPECT_EQ(text, tmpl);
    EXPECT_EQ(auth, "Bearer tok");
}

TEST_F(HttpClientTest, TimeOutGivesOkFalseWithAClearErrorFreeOfSecrets) {
    local_.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        // The answer is held back until the test opens the gate, so within the test only the
        // client's own 300 ms limit can end the request.
        gate_.wait();
        res.set_content("late", "text/plain");
    });
    HttpOptions opt;
    opt.timeout = std::chrono::milliseconds(300);
    const HttpResponse r =
        platform::http_get(local_.url("/slow?serviceKey=") + CANARY,
                           {{"LAWD_CD", "11680"}, {"code", CANARY}, {"access_token", CANARY}},
                           {{"Authorization", std::string("KakaoAK ") + CANARY_AUTH}}, opt);
    // Opened before the checks, so the handler is released early whatever their outcome.
    gate_.open();
    EXPECT_FALSE(r.ok);
    // Status 0 means that no HTTP answer was received.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.error.find("timed out"), std::string::npos) << r.error;
    EXPECT_EQ(r.failure, platform::FailureKind::TimedOut);
    EXPECT_NE(r.error.find("/slow"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("LAWD_CD=11680"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("CANARY"), std::string::npos) << r.error;
}

TEST_F(HttpClientTest, SecretsWithCharactersThatNeedEncodingNeverShow) {
    // Public-data keys are often handed out already percent-encoded or with + / =.
    const std::string key = std::string(CANARY) + "+a/b==";
    // Only a failed call has an error text to look at, so the request goes to a port at which this
    // test runs no server.
    const HttpResponse r = platform::http_post_form(
        "http://127.0.0.1:1/oauth/token", {{"client_secret", key}, {"refresh_token", key}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.find("CANARY"), std::string::npos) << r.error;
}

TEST_F(HttpClientTest, ConnectionRefusedGivesOkFalse) {
    std::string url;
    {
        // This server exists only to obtain a port number. Its destructor stops it at the end of
        // the block, while the URL text lives on outside.
        LocalServer closed;
        url = closed.url("/v2/local/search/address.json");
    }  // the port is free again: nothing listens there
    const HttpResponse r = platform::http_get(url, {{"query", "서울"}, {"serviceKey", CANARY}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.error.find("connection refused"), std::string::npos) << r.error;
    EXPECT_EQ(r.failure, platform::FailureKind::ConnectionRefused);
    EXPECT_EQ(r.error.find("CANARY"), std::string::npos) << r.error;
}

TEST_F(HttpClientTest, RedirectsAreFollowedOrReportedAsAsked) {
    local_.server().Get("/old", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/new", 302);
        res.set_header("X-Hop", "first");
    });
    local_.server().Get("/new", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("arrived", "text/plain");
    });
    const HttpResponse followed = platform::http_get(local_.url("/old"));
    ASSERT_TRUE(followed.ok) << followed.error;
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "arrived");
    EXPECT_EQ(header_of(followed, "X-Hop"), "");  // headers of the final answer only

    // With following switched off, the 302 itself is the answer, and it counts as ok.
    HttpOptions no_follow;
    no_follow.follow_redirects = false;
    const HttpResponse stopped = platform::http_get(local_.url("/old"), {}, {}, no_follow);
    ASSERT_TRUE(stopped.ok) << stopped.error;
    EXPECT_EQ(stopped.status, 302);
    // Location is handed over as the server sent it, still relative and not resolved against the
    // request URL.
    EXPECT_EQ(header_of(stopped, "Location"), "/new");
}

TEST_F(HttpClientTest, RedirectLoopEndsWithAnError) {
    local_.server().Get("/loop", [](const httplib::Request&, httplib::Response& res) {
        // The path redirects to itself on every request, so only a limit on the client side can
        // end this.
        res.set_redirect("/loop");
    });
    const HttpResponse r = platform::http_get(local_.url("/loop"));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("redirect"), std::string::npos) << r.error;
}

TEST_F(HttpClientTest, DownloadWritesTheWholeFileAndReplacesAnOldOne) {
    std::string payload(300000, '\0');
    // The values run from 0 to 250 and include zero, line feed and carriage return, so a text-mode
    // write would show. The pattern repeats every 251 bytes, a prime, so a lost or doubled block
    // of, say, 4096 bytes shifts all that follows.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 % 251);
    local_.server().Get("/downloads/pkg.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(payload, "application/zip");
    });
    QTemporaryDir dir;
    // The folder "sub" does not exist yet: the download has to create it.
    const QString target = QDir(dir.path()).filePath("sub/pkg.zip");
    HttpResponse r = platform::http_download(local_.url("/downloads/pkg.zip"), target);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(read_file(target), QByteArray::fromStdString(payload));
    // The contents go to the file only; a successful download leaves the body empty.
    EXPECT_TRUE(r.body.empty());

    // The old file is much shorter than the new one and has other contents, so both appending and
    // keeping it would fail the comparison below.
    write_file(target, "old contents");
    r = platform::http_download(local_.url("/downloads/pkg.zip"), target);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(read_file(target), QByteArray::fromStdString(payload));
    // The listing must show the target alone: no temporary file may remain beside it.
    EXPECT_EQ(QDir(dir.path() + "/sub").entryList(QDir::Files), QStringList{"pkg.zip"});
}

TEST_F(HttpClientTest, FailedDownloadLeavesTheExistingFileUntouched) {
    local_.server().Get("/gone.zip", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("pkg.zip");
    write_file(target, "previous version");

    const HttpResponse r = platform::http_download(local_.url("/gone.zip"), target);
    // A 404 is still a completed exchange, so ok is true. The error page goes into the response
    // body and must not reach the target file, so callers have to check status before they use the
    // file.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "not here");
    EXPECT_EQ(read_file(target), "previous version");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"pkg.zip"});
}

TEST_F(HttpClientTest, DownloadBrokenOffHalfwayLeavesTheExistingFileUntouched) {
    // The server sends part of the body, then stalls until the client has given up.
    local_.server().Get("/stall.zip", [&](const httplib::Request&, httplib::Response& res) {
        // The length promises 1,000,000 bytes. The first call, at offset 0, delivers 50,000; the
        // next call comes with offset 50,000 and waits at the gate, so the transfer stops with 5
        // percent sent.
        res.set_content_provider(1000000, "application/zip",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0) {
                                         const std::string part(50000, 'p');
                                         sink.write(part.data(), part.size());
                                         return true;
                                     }
                                     gate_.wait();
                                     // Returning false tells httplib to break the answer off, so
                                     // it does not ask for the remaining 950,000 bytes.
                                     return false;
                                 });
    });
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("pkg.zip");
    write_file(target, "previous version");
    HttpOptions opt;
    opt.timeout = std::chrono::milliseconds(500);
    const HttpResponse r =
        platform::http_download(local_.url("/stall.zip"), target,
                                {{"Authorization", std::string("Bearer ") + CANARY}}, opt);
    gate_.open();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("timed out"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("CANARY"), std::string::npos) << r.error;
    // Part of the new file was already under way, yet the old one is intact: data may not be
    // written over the target before the transfer is complete.
    EXPECT_EQ(read_file(target), "previous version");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"pkg.zip"});
}

TEST_F(HttpClientTest, DownloadIntoAnUnwritablePlaceFailsCleanly) {
    local_.server().Get("/f", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("x", "text/plain");
    });
    QTemporaryDir dir;
    // An ordinary file stands where the path needs a folder, so "inside" cannot be created. Unlike
    // a permission bit, this also stops a test that runs as root.
    const QString blocker = QDir(dir.path()).filePath("file");
    write_file(blocker, "I am a file");
    const HttpResponse r = platform::http_download(local_.url("/f"), blocker + "/inside/pkg.zip");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(read_file(blocker), "I am a file");
}

TEST_F(HttpClientTest, CallsOnSeveralThreadsAtOnce) {
    local_.server().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_param_value("n"), "text/plain");
    });
    constexpr int N = 8;
    std::vector<std::thread> threads;
    threads.reserve(N);
    // Sized before the threads start: each thread writes its own element, so the vector never
    // reallocates and needs no lock.
    std::vector<std::string> bodies(N);
    // The index is captured by value, because i moves on while the threads run. Everything else is
    // captured by reference and outlives them through the joins below.
    for (int i = 0; i < N; ++i)
        threads.emplace_back([&, i] {
            bodies[static_cast<std::size_t>(i)] =
                platform::http_get(local_.url("/echo"), {{"n", std::to_string(i)}}).body;
        });
    for (auto& t : threads) t.join();
    // Each thread asked for its own number, so an answer delivered to the wrong call would show
    // here.
    for (int i = 0; i < N; ++i) EXPECT_EQ(bodies[static_cast<std::size_t>(i)], std::to_string(i));
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreAllowed) {
    QTemporaryDir dir;
    // The file really exists and is readable, so the failure below cannot be put down to a missing
    // file.
    write_file(QDir(dir.path()).filePath("secret.txt"), "local file");
    const HttpResponse r =
        platform::http_get("file://" + QDir(dir.path()).filePath("secret.txt").toStdString());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.empty());

    // Checking the scheme of the first URL is not enough: the same rule has to hold for the
    // address a server redirects to.
    local_.server().Get("/to-file", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file://" + QDir(dir.path()).filePath("secret.txt").toStdString());
    });
    const HttpResponse redirected = platform::http_get(local_.url("/to-file"));
    EXPECT_FALSE(redirected.ok);
    EXPECT_EQ(redirected.body.find("local file"), std::string::npos);
}

// ------------------------------------------------------------------ HTTPS
// A one-file TLS server on loopback with a certificate made here, to see that
// certificates and host names are verified and that the ca_bundle setting adds a
// trusted certificate. (OpenSSL reaches this test through the platform library.)
#ifndef _WIN32
namespace {

// Owns both OpenSSL objects and frees them once, so it is passed by reference or through the
// unique_ptr and not copied. The free functions accept null, so a half-filled object can be
// destroyed too.
struct TlsIdentity {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~TlsIdentity() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// A self-signed certificate whose subjectAltName is `san` (e.g. "IP:127.0.0.1").
std::unique_ptr<TlsIdentity> make_identity(const char* san) {
    auto id = std::make_unique<TlsIdentity>();
    id->key = EVP_EC_gen("P-256");
    id->cert = X509_new();
    // The version field counts from zero, so 2 means X.509 version 3, the one that may carry
    // extensions.
    X509_set_version(id->cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(id->cert), 1);
    // The certificate is valid from an hour ago until a day from now. The earlier start keeps it
    // from counting as not yet valid if the clock steps back a little.
    X509_gmtime_adj(X509_getm_notBefore(id->cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(id->cert), 86400);
    X509_set_pubkey(id->cert, id->key);
    X509_NAME* name = X509_get_subject_name(id->cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("nurigom test"), -1, -1, 0);
    // The issuer is the subject itself, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(id->cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, id->cert, id->cert, nullptr, nullptr, 0);
    // CA:TRUE marks the certificate as an authority, so the same file can be put into ca_bundle
    // and vouch for the server that presents it.
    for (const auto& [nid, value] :
         {std::pair{NID_subject_alt_name, std::string(san)},
          std::pair{NID_basic_constraints, std::string("critical,CA:TRUE")}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        // X509_add_ext stores a copy, so the extension is still owned here and has to be freed
        // afterwards. The -1 appends it at the end.
        X509_add_ext(id->cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last, because the signature covers all fields set above; a later change would
    // make it invalid.
    X509_sign(id->cert, id->key, EVP_sha256());
    return id;
}

// Writes the certificate alone. The private key stays in memory and goes only to TlsServer.
void write_pem(const TlsIdentity& id, const QString& path) {
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    ASSERT_NE(f, nullptr);
    PEM_write_X509(f, id.cert);
    std::fclose(f);
}

// The length 5 matches "hello", and "Connection: close" tells the client not to reuse a connection
// that serve() closes after one answer.
const char* const HELLO = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";

// Answers every request with `answer` (by default "HTTP/1.1 200 … hello") until stopped.
class TlsServer {
public:
    explicit TlsServer(const TlsIdentity& id, std::string answer = HELLO)
        : answer_(std::move(answer)) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, id.cert);
        SSL_CTX_use_PrivateKey(ctx_, id.key);
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
        addr.sin_port = 0;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 8) != 0) {
            // ASSERT macros return from the function and cannot be used in a constructor, so the
            // failure is only recorded here.
            ADD_FAILURE() << "cannot listen on a loopback port";
        }
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, because serve() uses the context, the socket and the answer at once.
        thread_ = std::thread([this] { serve(); });
    }
    ~TlsServer() {
        // The order matters: the flag is set first, then shutdown makes a blocked accept return on
        // Linux, and only after the join are the socket and the context released, as serve() uses
        // them until it ends.
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
        SSL_CTX_free(ctx_);
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    // Takes one connection at a time and sends one answer on each. Connections that come in
    // meanwhile wait in the listen queue.
    void serve() {
        while (!stopping_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) break;
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, c);
            // A client that rejects the certificate breaks off the handshake. That is an expected
            // case here: the connection is cleaned up and the loop goes on to the next one.
            if (SSL_accept(ssl) == 1) {
                std::string req;
                char buf[2048];
                // The request may arrive in several reads, so they are collected until the blank
                // line that ends the headers. The body of a POST is not waited for.
                while (req.find("\r\n\r\n") == std::string::npos) {
                    const int n = SSL_read(ssl, buf, sizeof buf);
                    if (n <= 0) break;
                    req.append(buf, static_cast<size_t>(n));
                }
                SSL_write(ssl, answer_.data(), static_cast<int>(answer_.size()));
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            ::close(c);
        }
    }
    std::string answer_;
    SSL_CTX* ctx_ = nullptr;
    int fd_ = -1;
    int port_ = 0;
    // Atomic because the destructor sets it on the test's thread while serve() reads it on its
    // own.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace

TEST_F(HttpClientTest, HttpsVerifiesTheCertificateAndTrustsTheCaBundleSetting) {
    const auto id = make_identity("IP:127.0.0.1");
    const QString pem = QDir(program_.path()).filePath("test-ca.pem");
    write_pem(*id, pem);
    TlsServer tls(*id);

    // The settings file does not exist yet, so nothing vouches for the self-signed certificate and
    // the request has to fail.
    const HttpResponse untrusted = platform::http_get(tls.url(), {{"serviceKey", CANARY}});
    EXPECT_FALSE(untrusted.ok);
    EXPECT_TRUE(untrusted.body.empty());
    EXPECT_FALSE(untrusted.error.empty());
    EXPECT_EQ(untrusted.error.find("CANARY"), std::string::npos) << untrusted.error;

    // Written between two requests to the same running server. The second one succeeds only if the
    // client looks at the setting again and does not keep what it found at the first.
    platform::write_json_file(QDir(program_.path()).filePath("서비스_주소.json"),
                              platform::Json{{"ca_bundle", pem.toStdString()}},
                              platform::JsonStyle::Settings);
    const HttpResponse trusted = platform::http_get(tls.url());
    ASSERT_TRUE(trusted.ok) << trusted.error;
    EXPECT_EQ(trusted.status, 200);
    EXPECT_EQ(trusted.body, "hello");
}

TEST_F(HttpClientTest, HttpsRefusesACertificateForAnotherHost) {
    const auto id = make_identity("DNS:other.example");
    const QString pem = QDir(program_.path()).filePath("test-ca.pem");
    write_pem(*id, pem);
    TlsServer tls(*id);
    platform::write_json_file(QDir(program_.path()).filePath("서비스_주소.json"),
                              platform::Json{{"ca_bundle", pem.toStdString()}},
                              platform::JsonStyle::Settings);
    const HttpResponse r = platform::http_get(tls.url());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.empty());
}

// A request sent over https never comes down to plain http: a redirect there fails the
// request in every kind of call, and the plain server never sees a request.
TEST_F(HttpClientTest, HttpsNeverFollowsARedirectToPlainHttp) {
    std::atomic<int> plain_hits{0};
    local_.server().Get("/plain", [&](const httplib::Request&, httplib::Response& res) {
        ++plain_hits;
        // A body of some size, so that following the redirect would also show in the stream's byte
        // count and in the downloaded file.
        res.set_content(std::string(20000, 'p'), "application/pdf");
    });
    // Name and trust are both in order here, so the TLS connection succeeds and the failure can
    // only come from the redirect.
    const auto id = make_identity("IP:127.0.0.1");
    const QString pem = QDir(program_.path()).filePath("test-ca.pem");
    write_pem(*id, pem);
    TlsServer tls(*id, "HTTP/1.1 302 Found\r\nLocation: " + local_.url("/plain") +
                           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    platform::write_json_file(QDir(program_.path()).filePath("서비스_주소.json"),
                              platform::Json{{"ca_bundle", pem.toStdString()}},
                              platform::JsonStyle::Settings);
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("manual.pdf");
    std::size_t streamed = 0;
    // One entry for each kind of call, so a kind that handles redirects in its own way cannot slip
    // past the rule. The name goes into the failure messages.
    const struct {
        const char* name;
        std::function<HttpResponse()> call;
    } calls[] = {
        {"get", [&] { return platform::http_get(tls.url()); }},
        {"post",
         [&] {
             return platform::http_post_form(tls.url(), {{"a", "1"}});
         }},
        {"download", [&] { return platform::http_download(tls.url(), target); }},
        {"stream",
         [&] {
             return platform::http_stream(tls.url(),
                                          [&](const char*, std::size_t n) {
                                              streamed += n;
                                              return true;
                                          },
                                          {}, {});
         }},
    };
    for (const auto& c : calls) {
        const HttpResponse r = c.call();
        EXPECT_FALSE(r.ok) << c.name;
        // The wording is checked to make sure that the redirect rule ended the request and not,
        // for example, a certificate error.
        EXPECT_NE(r.error.find("redirect from https"), std::string::npos) << c.name << r.error;
        EXPECT_TRUE(r.body.empty()) << c.name;
    }
    EXPECT_EQ(plain_hits.load(), 0);
    EXPECT_EQ(streamed, 0u);
    EXPECT_FALSE(QFileInfo::exists(target));
}
#endif

// With same_origin_redirects a redirect within the server is followed and one to another
// host or port fails before anything is sent there; without it both are followed.
TEST_F(HttpClientTest, SameOriginRedirectsStayOnTheServer) {
    LocalServer other;
    std::atomic<int> other_hits{0};
    other.server().Get("/elsewhere", [&](const httplib::Request&, httplib::Response& res) {
        ++other_hits;
        res.set_content("elsewhere", "text/plain");
    });
    local_.server().Get("/away", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(other.url("/elsewhere"), 302);
    });
    local_.server().Get("/near", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/here", 302);
    });
    local_.server().Get("/here", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("here", "text/plain");
    });
    HttpOptions strict;
    strict.same_origin_redirects = true;
    const HttpResponse nearby = platform::http_get(local_.url("/near"), {}, {}, strict);
    ASSERT_TRUE(nearby.ok) << nearby.error;
    EXPECT_EQ(nearby.body, "here");

    const HttpResponse away = platform::http_get(local_.url("/away"), {}, {}, strict);
    EXPECT_FALSE(away.ok);
    EXPECT_NE(away.error.find("redirect to another host refused"), std::string::npos) << away.error;
    std::size_t streamed = 0;
    // Streams take their own options type with their own flag, so the rule is checked separately
    // for them.
    platform::StreamOptions stream_strict;
    stream_strict.same_origin_redirects = true;
    const HttpResponse streamed_away = platform::http_stream(
        local_.url("/away"),
        [&](const char*, std::size_t n) {
            streamed += n;
            return true;
        },
        {}, stream_strict);
    EXPECT_FALSE(streamed_away.ok);
    EXPECT_EQ(streamed, 0u);
    // Has to stay ahead of the call without the option below, which does reach the other server
    // and raises the count to 1.
    EXPECT_EQ(other_hits.load(), 0);

    const HttpResponse followed = platform::http_get(local_.url("/away"));
    ASSERT_TRUE(followed.ok) << followed.error;
    EXPECT_EQ(followed.body, "elsewhere");
    EXPECT_EQ(other_hits.load(), 1);
}

// The whole-transfer limit of a stream: a server that keeps sending a few bytes now and
// then (never stalling long enough for the stall limit) is cut off at the total limit.
TEST_F(HttpClientTest, AStreamEndsAtItsTotalLimitEvenWhileBytesKeepComing) {
    std::atomic<bool> done{false};
    local_.server().Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/zip", [&](std::size_t, httplib::DataSink& sink) {
                if (done) return false;
                // Ten bytes every 100 ms make about 150 bytes in the 1.5 seconds of the total
                // limit, and each pause is far shorter than the stall limit of 5 seconds.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return sink.write("0123456789", 10);
            });
    });
    platform::StreamOptions options;
    options.connect_timeout = std::chrono::seconds(5);
    options.stall_timeout = std::chrono::seconds(5);
    options.total_timeout = std::chrono::milliseconds(1500);
    std::size_t received = 0;
    const HttpResponse r = platform::http_stream(
        local_.url("/trickle"),
        [&](const char*, std::size_t n) {
            received += n;
            // At this pace 100,000 bytes would take some 1,000 seconds. Returning false ends the
            // stream from the sink, which the check for "timed out" below would tell apart from
            // the total limit.
            return received < 100000;  // a hang guard far beyond 1.5 s of trickle
        },
        {}, options);
    // Makes the provider stop the next time it is called, so the handler does not go on sending.
    done = true;
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("timed out"), std::string::npos) << r.error;
    EXPECT_EQ(r.failure, platform::FailureKind::TimedOut);
    // Bytes did arrive before the cut, so it was a running stream that ended and not a connection
    // that never started.
    EXPECT_GT(received, 0u);
    EXPECT_LT(received, 100000u);
}

// A stream's progress: after each piece, the bytes the sink took and the length the
// server announced; without a Content-Length (a chunked answer) the length is unknown (0).
TEST_F(HttpClientTest, AStreamReportsItsProgressWithTheAnnouncedLength) {
    // 3 MiB and 17 bytes, 3,145,745 in all: the odd remainder means that the last piece cannot be
    // a full block of a round size.
    const std::size_t size = std::size_t{3} * 1024 * 1024 + 17;
    local_.server().Get("/sized", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(size, 'z'), "application/zip");
    });
    local_.server().Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/zip",
            [sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                // Five pieces of ten bytes give the 50 expected below. done() ends the chunked
                // body properly; returning false here would break the transfer off. The counter
                // lives in the lambda, so each request starts at zero.
                if (sent >= 5) {
                    sink.done();
                    return true;
                }
                ++sent;
                return sink.write("0123456789", 10);
            });
    });
    struct Case {
        const char* path;
        std::uint64_t body;
        std::uint64_t expected;
    };
    for (const Case& c : {Case{"/sized", size, size}, Case{"/chunked", 50, 0}}) {
        SCOPED_TRACE(c.path);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
        // The sink adds to this and the progress callback compares with it, so a report made
        // before its piece reached the sink would fail.
        std::uint64_t sunk = 0;
        platform::StreamOptions options;
        options.connect_timeout = std::chrono::seconds(10);
        options.stall_timeout = std::chrono::seconds(10);
        options.progress = [&](std::uint64_t received, std::uint64_t expected) {
            // Each report counts exactly what the sink has taken by then.
            EXPECT_EQ(received, sunk);
            seen.emplace_back(received, expected);
        };
        const HttpResponse r = platform::http_stream(
            local_.url(c.path),
            [&](const char*, std::size_t n) {
                sunk += n;
                return true;
            },
            {}, options);
        ASSERT_TRUE(r.ok) << r.error;
        // Must stop the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().first, c.body);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].second, c.expected) << i;
            if (i > 0) {
                // Strictly greater: a report that repeats the previous count fails as well.
                EXPECT_GT(seen[i].first, seen[i - 1].first) << i;
            }
        }
    }
}

// Every answer has a size limit: a server that sends more (with a length announced or
// streamed without one, without end) fails the request instead of filling the memory.
TEST_F(HttpClientTest, AnAnswerLargerThanItsLimitFailsTheRequest) {
    // Taken from the constant itself, so the boundary cases below move along when the limit
    // changes.
    const std::size_t limit = platform::MAX_HTTP_BODY_BYTES;
    local_.server().Get("/sized", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::string(std::stoul(req.get_param_value("n")), 'a'), "text/plain");
    });
    std::atomic<std::size_t> streamed{0};
    local_.server().Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
            const std::string chunk(std::size_t{64} * 1024, '[');
            // Counted before the write, so the total also includes a chunk that the client no
            // longer took. It is atomic because the test reads it while the handler may still be
            // running.
            streamed += chunk.size();
            // Ends by itself only far beyond any limit, should the client not stop it.
            return streamed < std::size_t{256} * 1024 * 1024 &&
                   sink.write(chunk.data(), chunk.size());
        });
    });
    struct Case {
        const char* name;
        std::string path;
        std::size_t max_body;
        bool ok;
    };
    // The limit is inclusive: 1000 bytes pass with a limit of 1000 and 1001 bytes fail. The
    // endless case has no length to check in advance, so the client has to count what it receives.
    const Case cases[] = {
        {"exactly the default limit", "/sized?n=" + std::to_string(limit), limit, true},
        {"one byte over the default limit", "/sized?n=" + std::to_string(limit + 1), limit, false},
        {"an endless stream", "/endless", limit, false},
        {"a smaller limit of the caller", "/sized?n=1001", 1000, false},
        {"within a smaller limit", "/sized?n=1000", 1000, true},
    };
    for (const Case& c : cases) {
        HttpOptions opt;
        opt.max_body_bytes = c.max_body;
        const HttpResponse r =
            platform::http_get(local_.url(c.path), {{"serviceKey", CANARY}}, {}, opt);
        EXPECT_EQ(r.ok, c.ok) << c.name << ": " << r.error;
        if (c.ok) {
            EXPECT_EQ(r.status, 200) << c.name;
            // Works for both passing cases because each asks for exactly as many bytes as its
            // limit allows.
            EXPECT_EQ(r.body.size(), c.max_body) << c.name;
        } else {
            // The server did send a 200, but an answer that was cut off is reported like no answer
            // at all, so nobody takes the part for the whole.
            EXPECT_EQ(r.status, 0) << c.name;
            EXPECT_NE(r.error.find("answer larger than the limit of " + std::to_string(c.max_body) +
                                   " bytes"),
                      std::string::npos)
                << c.name << ": " << r.error;
            EXPECT_EQ(r.error.find("CANARY"), std::string::npos) << r.error;
        }
    }
    // The endless answer was cut off near the limit, not read to its end.
    EXPECT_LT(streamed.load(), std::size_t{64} * 1024 * 1024);

    // The form POST has the same limit.
    local_.server().Post("/big-post", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(platform::MAX_HTTP_BODY_BYTES + 1, 'p'), "text/plain");
    });
    // No options are passed, so the default limit applies, and the answer is one byte over it.
    const HttpResponse post = platform::http_post_form(local_.url("/big-post"), {{"a", "1"}});
    EXPECT_FALSE(post.ok);
    EXPECT_NE(post.error.find("answer larger than the limit"), std::string::npos) << post.error;
}

TEST_F(HttpClientTest, ADownloadHasItsOwnLargerLimit) {
    const std::string payload(std::size_t{12} * 1024 * 1024, 'z');  // over the ordinary limit
    local_.server().Get("/pkg.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(payload, "application/zip");
    });
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("pkg.zip");
    HttpResponse r = platform::http_download(local_.url("/pkg.zip"), target);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(read_file(target).size(), static_cast<qsizetype>(payload.size()));

    write_file(target, "previous version");
    // The last argument lowers the limit for this one call to 1 MiB, the 1048576 in the message,
    // while the file has 12 MiB.
    r = platform::http_download(local_.url("/pkg.zip"), target, {}, {}, std::uint64_t{1024} * 1024);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("file larger than the limit of 1048576 bytes"), std::string::npos)
        << r.error;
    // Going over the limit counts as a failed download: the old file stays and no partial file is
    // left beside it.
    EXPECT_EQ(read_file(target), "previous version");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"pkg.zip"});
}
