// 카카오알림, inside the module: the pieces of the link and the send. The sources of
// the module and its tests include this; the rest of the program uses kakao_link.h.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "kakao/kakao_link.h"
#include "kakao/kakao_settings_p.h"

namespace kakao {

inline constexpr int KAKAO_TIMEOUT_MS = 10000;
inline constexpr double DEFAULT_ACCESS_LIFETIME_S = 21599;
inline constexpr double DEFAULT_REFRESH_LIFETIME_S = 5183999;
inline constexpr double RENEW_MARGIN_S = 60;
inline constexpr int CALLBACK_POLL_MS = 300;

// Tests and the demo may move the callback server off 8877 (several links on one
// machine at once): NURIGOM_KAKAO_CALLBACK_PORT. The redirect URI follows the port, so
// with the default it is exactly REDIRECT_URI.
inline constexpr const char* CALLBACK_PORT_ENV = "NURIGOM_KAKAO_CALLBACK_PORT";
// When set, the link writes the authorize address into this file (whole, atomically)
// instead of opening a browser: whoever reads the file plays the browser (the window
// opens it in the user's browser; a test fetches it with an HTTP client).
inline constexpr const char* AUTHORIZE_URL_FILE_ENV = "NURIGOM_KAKAO_AUTHORIZE_URL_FILE";

int callback_port();
std::string redirect_uri();

// One link's secrets: the state and the PKCE verifier (each 32 bytes from the system's
// secure random source, base64url without padding) and the challenge,
// base64url(SHA-256(verifier)).
struct LinkSecrets {
    std::string state;
    std::string code_verifier;
    std::string code_challenge;
};
LinkSecrets make_link_secrets();
std::string pkce_challenge(const std::string& verifier);

// The authorize page's address on the kakao_auth host: client_id, redirect_uri,
// response_type=code, scope, state, code_challenge, code_challenge_method=S256, in
// this order, every value percent-encoded.
std::string authorize_url(const std::string& rest_api_key, const LinkSecrets& secrets);

// What the callback decided: a code, or an error text.
struct CallbackResult {
    bool has_code = false;
    std::string value;  // the code, or the error text
};

// The shared result holder of the callback server: written once, by the first
// deciding request.
class CallbackHolder {
public:
    // Records r unless a result is held already; true when it was recorded.
    bool offer(const CallbackResult& r);
    std::optional<CallbackResult> get() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::optional<CallbackResult> result_;
};

// The answer of the callback handler to one GET.
struct CallbackAnswer {
    int status = 404;
    std::string content_type;
    std::string body;
};
// The rule of the callback handler (the request handler of the callback server;
// spelled in lower case, as a name beginning with "_" and a capital is reserved): only path
// "/oauth" with the expected state decides; the first such request's code (first value of code) or
// error (first value of error, "unknown" without it) is offered to the holder and answered with the
// page text of that request's own outcome; every other request is a plain 404. first_value(key)
// returns the first value of a query key, or none.
CallbackAnswer _callback_handler(
    const std::string& path,
    const std::function<std::optional<std::string>(const std::string&)>& first_value,
    const std::string& expected_state, CallbackHolder& holder);

inline constexpr const char* PAGE_DONE = "카카오 로그인이 완료되었습니다. 이 창은 닫으셔도 됩니다.";
inline constexpr const char* PAGE_FAILED = "로그인에 실패했습니다. 창을 닫고 다시 시도해주세요.";

// Limits of the callback server. The browser sends its one request at once, a line and
// a few headers, so a connection that has not sent a whole request within the deadline,
// or more than the size, is closed; at the connection bound the oldest connection is
// closed to make room for a new one, so slow or idle connections can neither hold the
// link past its time nor lock the real callback out.
inline constexpr int CALLBACK_REQUEST_DEADLINE_MS = 3000;
inline constexpr std::size_t CALLBACK_MAX_REQUEST_BYTES = 16384;
inline constexpr std::size_t CALLBACK_MAX_CONNECTIONS = 64;
// How soon the serving thread notices stop().
inline constexpr int CALLBACK_STOP_POLL_MS = 50;

// Thrown by CallbackServer::start when another socket holds the port.
class CallbackPortInUse : public std::runtime_error {
public:
    explicit CallbackPortInUse(int port_in_use)
        : std::runtime_error("the callback port " + std::to_string(port_in_use) + " is in use"),
          port(port_in_use) {}
    int port;
};

// The callback server on the loopback addresses: a small HTTP/1.1 server of its own,
// one thread serving every connection through poll() on non-blocking sockets, so no
// connection waits for another. It serves _callback_handler for GET (every other method
// is a plain 404) from start() until stop() or destruction, one request per connection.
class CallbackServer {
public:
    CallbackServer(int port, std::string expected_state, CallbackHolder& holder);
    ~CallbackServer();
    CallbackServer(const CallbackServer&) = delete;
    CallbackServer& operator=(const CallbackServer&) = delete;
    // Binds 127.0.0.1 and ::1 exclusively (no shared or reused port: a second link on the
    // same port fails) and serves. ::1 is skipped only when the machine has no IPv6
    // loopback. Throws CallbackPortInUse when either address's port is taken, and
    // std::runtime_error for any other failure to listen.
    void start();
    // Ends serving and closes every connection; returns within CALLBACK_STOP_POLL_MS and
    // the time the thread needs to close its sockets, whatever the clients do.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Opens the authorize address: into the file of AUTHORIZE_URL_FILE_ENV when it is
// set, else in the default browser. A link worker sets its own opener.
using BrowserOpener = std::function<bool(const std::string& url)>;
bool _open_browser(const std::string& url);
void _set_browser_opener(BrowserOpener opener);  // empty: back to the default

// Seconds since the Unix epoch, with fraction (the system clock).
double epoch_seconds();

// Renewal with the refresh token of cfg; returns the updated and saved map. Throws
// std::runtime_error with a Korean message when the answer is 400 or above, cannot be
// had, or carries no access token.
Json _refresh_access_token(Json cfg);
// A usable access token, renewing first when it expires within RENEW_MARGIN_S (an
// absent expiry counts as 0). Throws std::runtime_error(MSG_NOT_LINKED) without a
// refresh token, and what the renewal throws.
std::string _ensure_valid_token();

// The send's template: {"object_type":"text","text":first 200 characters,
// "link":{"web_url","mobile_web_url"}} with the court auction site's home address.
Json message_template(const QString& text);
// The first max_chars code points of text (never half of a surrogate pair).
QString first_chars(const QString& text, int max_chars);

}  // namespace kakao
