/*
 * Links a Kakao account through a browser login and sends text messages to it. first_time_setup
 * makes fresh secrets, starts the loopback server, opens the authorize page and polls a
 * CallbackHolder that the server's thread fills through _callback_handler; it then trades the code
 * for tokens and saves them. send_to_me takes its token from _ensure_valid_token, which calls
 * _refresh_access_token near the expiry. The settings file joins the two halves: sending needs the
 * refresh token that a link has stored.
 */
#include "kakao/kakao_link.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "kakao/kakao_link_p.h"
#include "platform/http_client.h"
#include "platform/service_addresses.h"

namespace kakao {

namespace {

std::string base64url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

// 32 random bytes become 43 URL-safe characters once the padding is dropped, which is also the
// shortest length PKCE allows for a verifier; fewer bytes here would make the verifier too short.
std::string random_token() {
    QByteArray bytes(32, '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return base64url(bytes);
}

std::string query_of(const platform::Params& params) {
    std::string out;
    for (const auto& [key, value] : params) {
        if (!out.empty()) out += '&';
        out += key + '=' + platform::url_encode(value);
    }
    return out;
}

// Redirects are not followed, so a 3xx answer comes back with its own status and the form with its
// code, tokens or secret is not sent on to another address.
platform::HttpOptions kakao_options() {
    platform::HttpOptions options;
    options.timeout = std::chrono::milliseconds(KAKAO_TIMEOUT_MS);
    options.follow_redirects = false;
    return options;
}

std::string service(const char* key, const char* path) {
    return platform::service_url(key, QString::fromUtf8(path)).toStdString();
}

// A value with a line break would smuggle a header or a form field; such a value
// counts as absent.
std::string clean(const std::string& value) {
    return value.find_first_of("\r\n") == std::string::npos ? value : std::string();
}

// A member of another type counts as absent: an expires_in sent as the string "3600" yields def,
// not 3600.
double number_member(const Json& object, const char* key, double def) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : def;
}

QString answer_text(const platform::HttpResponse& r) {
    return QStringLiteral("%1 %2").arg(r.status).arg(QString::fromUtf8(r.body));
}

std::mutex opener_mutex;
BrowserOpener custom_opener;

bool default_open(const std::string& url) {
    // With the variable set, the URL goes into the named file instead of a browser; the file is
    // owner-only since the URL carries the link's state. An empty variable counts as unset.
    const QByteArray file = qgetenv(AUTHORIZE_URL_FILE_ENV);
    if (!file.isEmpty()) {
        try {
            platform::write_file_atomic(QString::fromLocal8Bit(file),
                                        QByteArray::fromStdString(url),
                                        platform::FileAccess::OwnerOnly);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    // A console process has no desktop session object of its own; each system's
    // opener of addresses takes the URL as one argument, never through a shell.
    const QString address = QString::fromStdString(url);
#if defined(Q_OS_WIN)
    return QProcess::startDetached(QStringLiteral("rundll32"),
                                   {QStringLiteral("url.dll,FileProtocolHandler"), address});
#elif defined(Q_OS_MACOS)
    return QProcess::startDetached(QStringLiteral("open"), {address});
#else
    return QProcess::startDetached(QStringLiteral("xdg-open"), {address});
#endif
}

}  // namespace

// ------------------------------------------------------------------ the link's parts

int callback_port() {
    // Text that is no number, 0 or 70000 falls back to REDIRECT_PORT, so the result fits the 16
    // bits of a TCP port.
    bool ok = false;
    const int port = qEnvironmentVariableIntValue(CALLBACK_PORT_ENV, &ok);
    return ok && port > 0 && port < 65536 ? port : REDIRECT_PORT;
}

// Built afresh at each call from callback_port(). The authorize request, the code exchange and the
// listening server have to agree on the port, so the environment variable must not change while a
// link runs.
std::string redirect_uri() {
    return "http://localhost:" + std::to_string(callback_port()) + "/oauth";
}

// Hashes the verifier's text, not the 32 bytes it was made from, because the token endpoint
// receives that text and repeats the same calculation. The 32-byte digest again gives 43
// characters.
std::string pkce_challenge(const std::string& verifier) {
    return base64url(
        QCryptographicHash::hash(QByteArray::fromStdString(verifier), QCryptographicHash::Sha256));
}

LinkSecrets make_link_secrets() {
    LinkSecrets s;
    s.state = random_token();
    s.code_verifier = random_token();
    s.code_challenge = pkce_challenge(s.code_verifier);
    return s;
}

std::string authorize_url(const std::string& rest_api_key, const LinkSecrets& secrets) {
    return service("kakao_auth", AUTHORIZE_URL) + "?" +
           query_of({{"client_id", rest_api_key},
                     {"redirect_uri", redirect_uri()},
                     {"response_type", "code"},
                     {"scope", SCOPE},
                     {"state", secrets.state},
                     {"code_challenge", secrets.code_challenge},
                     {"code_challenge_method", "S256"}});
}

// The first result wins and later ones are refused, so a reloaded callback page cannot replace the
// code that the link is about to use. The lock is needed because the server's thread offers while
// the link's thread reads.
bool CallbackHolder::offer(const CallbackResult& r) {
    std::lock_guard lock(mutex_);
    if (result_) return false;
    result_ = r;
    return true;
}

std::optional<CallbackResult> CallbackHolder::get() const {
    std::lock_guard lock(mutex_);
    return result_;
}

void CallbackHolder::clear() {
    std::lock_guard lock(mutex_);
    result_.reset();
}

CallbackAnswer _callback_handler(
    const std::string& path,
    const std::function<std::optional<std::string>(const std::string&)>& first_value,
    const std::string& expected_state, CallbackHolder& holder) {
    // Path and state are checked before code or error is looked at, so a request that fails here
    // leaves the holder untouched. The test for an empty expected_state is needed because "state="
    // would otherwise match it.
    const std::optional<std::string> state = first_value("state");
    if (path != "/oauth" || expected_state.empty() || !state || *state != expected_state)
        return {404, "text/plain; charset=utf-8", "Not Found"};
    CallbackResult result;
    if (const auto code = first_value("code")) {
        result = {true, *code};
    } else {
        const auto error = first_value("error");
        result = {false, error ? *error : std::string("unknown")};
    }
    holder.offer(result);
    return {200, "text/html; charset=utf-8", result.has_code ? PAGE_DONE : PAGE_FAILED};
}

bool _open_browser(const std::string& url) {
    // The opener is copied under the lock and called outside it, so a slow opener does not hold
    // the lock and may itself call _set_browser_opener without a deadlock.
    BrowserOpener opener;
    {
        std::lock_guard lock(opener_mutex);
        opener = custom_opener;
    }
    return opener ? opener(url) : default_open(url);
}

void _set_browser_opener(BrowserOpener opener) {
    std::lock_guard lock(opener_mutex);
    custom_opener = std::move(opener);
}

double epoch_seconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// ------------------------------------------------------------------------ the link

QString port_in_use_text(int port) {
    return QStringLiteral("다른 프로그램이 연동 포트(%1)를 쓰고 있습니다").arg(port);
}

std::pair<bool, QString> first_time_setup(int timeout_s) {
    Json cfg = _load_config();
    // A key that contains a line break counts as missing here and ends the link with MSG_NO_KEY
    // before a port or browser is opened.
    const std::string key = clean(string_member(cfg, "rest_api_key"));
    if (key.empty()) return {false, QString::fromUtf8(MSG_NO_KEY)};

    const LinkSecrets secrets = make_link_secrets();
    // Declared before the server so that it is destroyed after it: the server's thread uses the
    // holder until the server has joined that thread.
    CallbackHolder holder;
    CallbackServer server(callback_port(), secrets.state, holder);
    try {
        // Listening starts before the browser opens, so even an immediate redirect finds the port
        // open.
        server.start();
    } catch (const CallbackPortInUse& e) {
        return {false, port_in_use_text(e.port)};
    }

    _open_browser(authorize_url(key, secrets));
    const auto opened = std::chrono::steady_clock::now();
    std::optional<CallbackResult> result;
    while (!(result = holder.get())) {
        if (std::chrono::steady_clock::now() - opened > std::chrono::seconds(timeout_s)) {
            server.stop();
            return {false, QString::fromUtf8(MSG_LOGIN_TIMEOUT)};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(CALLBACK_POLL_MS));
    }
    // The server's thread makes its first attempt to send the result page in the same pass that
    // fills the holder, so the join in stop() does not come before that attempt.
    server.stop();
    if (!result->has_code)
        return {false, QString::fromUtf8(MSG_AUTH_FAILED) + QString::fromStdString(result->value)};

    platform::Params form{{"grant_type", "authorization_code"},
                          {"client_id", key},
                          {"redirect_uri", redirect_uri()},
                          {"code", result->value}};
    const std::string secret = clean(string_member(cfg, "client_secret"));
    if (!secret.empty()) form.emplace_back("client_secret", secret);
    form.emplace_back("code_verifier", secrets.code_verifier);
    const platform::HttpResponse r =
        platform::http_post_form(service("kakao_auth", TOKEN_URL), form, {}, kakao_options());
    if (!r.ok) throw std::runtime_error("token endpoint unreachable: " + r.error);
    if (r.status != 200) return {false, QString::fromUtf8(MSG_TOKEN_FAILED) + answer_text(r)};

    const Json body = platform::parse_json(r.body);
    const std::string access = string_member(body, "access_token");
    const std::string refresh = string_member(body, "refresh_token");
    if (access.empty() || refresh.empty())
        throw std::runtime_error("token answer without access_token and refresh_token");
    const double now = epoch_seconds();
    cfg["access_token"] = access;
    cfg["refresh_token"] = refresh;
    // A lifetime becomes a point in time: at now = 1000 an expires_in of 600 stores 1600.
    cfg["access_token_expires_at"] =
        now + number_member(body, "expires_in", DEFAULT_ACCESS_LIFETIME_S);
    cfg["refresh_token_expires_at"] =
        now + number_member(body, "refresh_token_expires_in", DEFAULT_REFRESH_LIFETIME_S);
    _save_config(cfg);
    return {true, QString::fromUtf8(MSG_LINKED)};
}

// ------------------------------------------------------------------ renewal and send

Json _refresh_access_token(Json cfg) {
    // cfg is a private copy, so a throw before the save leaves both the caller's settings and the
    // file as they were.
    platform::Params form{{"grant_type", "refresh_token"},
                          {"client_id", clean(string_member(cfg, "rest_api_key"))},
                          {"refresh_token", clean(string_member(cfg, "refresh_token"))}};
    const std::string secret = clean(string_member(cfg, "client_secret"));
    if (!secret.empty()) form.emplace_back("client_secret", secret);
    const platform::HttpResponse r =
        platform::http_post_form(service("kakao_auth", TOKEN_URL), form, {}, kakao_options());
    if (!r.ok)
        throw std::runtime_error("토큰 갱신 실패: 카카오 인증 서버에 연결할 수 없습니다. (" +
                                 r.error + ")");
    if (r.status >= 400)
        throw std::runtime_error("토큰 갱신 실패: " + answer_text(r).toStdString());
    const Json body = platform::parse_json(r.body);
    const std::string access = string_member(body, "access_token");
    if (access.empty()) throw std::runtime_error("토큰 갱신 실패: 응답에 access_token이 없습니다.");

    const double now = epoch_seconds();
    cfg["access_token"] = access;
    cfg["access_token_expires_at"] =
        now + number_member(body, "expires_in", DEFAULT_ACCESS_LIFETIME_S);
    // The answer may omit a new refresh token; the stored one and its expiry are then kept.
    // Overwriting it with an empty string would undo the link.
    const std::string refresh = string_member(body, "refresh_token");
    if (!refresh.empty()) {
        cfg["refresh_token"] = refresh;
        cfg["refresh_token_expires_at"] =
            now + number_member(body, "refresh_token_expires_in", DEFAULT_REFRESH_LIFETIME_S);
    }
    _save_config(cfg);
    return cfg;
}

std::string _ensure_valid_token() {
    Json cfg = _load_config();
    if (string_member(cfg, "refresh_token").empty()) throw std::runtime_error(MSG_NOT_LINKED);
    // A missing expiry reads as 0 and forces a renewal. With a stored expiry of 10000 and a margin
    // of 60, renewal starts once the clock passes 9940, which leaves time for the request that
    // uses the token.
    if (epoch_seconds() > number_member(cfg, "access_token_expires_at", 0) - RENEW_MARGIN_S)
        cfg = _refresh_access_token(std::move(cfg));
    return clean(string_member(cfg, "access_token"));
}

QString first_chars(const QString& text, int max_chars) {
    // Counting in UCS-4 keeps a surrogate pair whole: an emoji held as two QChars counts as one
    // character and is not cut in half.
    const QList<uint> points = text.toUcs4();
    if (points.size() <= max_chars) return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), max_chars);
}

Json message_template(const QString& text) {
    const std::string home = platform::service_base("court_auction").toStdString();
    Json t = Json::object();
    t["object_type"] = "text";
    t["text"] = first_chars(text, MAX_MESSAGE_CHARS).toStdString();
    t["link"] = Json{{"web_url", home}, {"mobile_web_url", home}};
    return t;
}

SendOutcome send_to_me(const QString& text) {
    std::string token;
    try {
        token = _ensure_valid_token();
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what())};
    }
    const std::string template_object =
        platform::dump_json(message_template(text), platform::JsonStyle::Job);
    const platform::HttpResponse r = platform::http_post_form(
        service("kakao_api", SEND_URL), {{"template_object", template_object}},
        {{"Authorization", "Bearer " + token}}, kakao_options());
    if (!r.ok) throw std::runtime_error("message request failed: " + r.error);
    if (r.status == 200) return {true, QString::fromUtf8(MSG_SENT)};
    return {false, QStringLiteral("전송 실패: ") + answer_text(r)};
}

}  // namespace kakao
