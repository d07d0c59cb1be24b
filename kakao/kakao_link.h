// 카카오알림, the link of a Kakao account and the messages sent to that account.
//
// The link (first_time_setup) is the loopback form of an OAuth native-app login: the
// authorize page of the kakao_auth host is opened in the user's default browser with
// a fresh random state and a PKCE challenge (S256); a small HTTP server on the
// loopback addresses (127.0.0.1 and, where the machine has it, ::1; port
// REDIRECT_PORT) waits for Kakao's redirect to REDIRECT_URI; the code is exchanged
// for an access token and a refresh token together with the PKCE verifier, and both
// tokens are stored in 카카오_설정.json (kakao_settings.h). Only a request on the
// callback path that carries the link's own state decides the link; every other
// request gets a plain 404 and changes nothing, so a page-icon request, a stray call
// or a forged callback can neither complete nor spoil it. Tokens are written only
// after a successful exchange: a failed link leaves the settings as they were.
//
// Every query value is percent-encoded. Each request to Kakao has a 10-second
// time-out. Nothing here logs a token, a code or the key.
//
// send_to_me renews the access token by itself when it is within 60 seconds of its
// expiry (the refresh token changes only when Kakao returns a new one), then sends
// one text message through the send-to-me API.
//
// Failures: the outcomes the user reads come back as a flag and a Korean message.
// The conditions under which nothing sensible can be said to the user are thrown as
// std::runtime_error (English text, secrets removed): in first_time_setup a callback
// port that cannot be opened, a token endpoint that cannot be reached or an answer
// without both tokens, and a settings file that cannot be written; in send_to_me a
// transport failure (no connection, time-out) of the message request itself. The link
// worker (kakao_link_job.h) turns the former into "no output".
#pragma once

#include <QString>
#include <utility>

namespace kakao {

inline constexpr int REDIRECT_PORT = 8877;
// Registered with the Kakao application; sent unchanged in the authorize request and
// in the code exchange.
inline constexpr const char* REDIRECT_URI = "http://localhost:8877/oauth";
inline constexpr const char* SCOPE = "talk_message";
// Paths on the kakao_auth host (authorization server) and the kakao_api host.
inline constexpr const char* AUTHORIZE_URL = "/oauth/authorize";
inline constexpr const char* TOKEN_URL = "/oauth/token";
inline constexpr const char* SEND_URL = "/v2/api/talk/memo/default/send";
// The message text is cut to this many characters (Unicode code points).
inline constexpr int MAX_MESSAGE_CHARS = 200;

// Messages of the link and the send, as the user reads them.
inline constexpr const char* MSG_NO_KEY =
    "REST API 키가 설정되지 않았습니다. setup_rest_api_key()를 먼저 호출하세요.";
inline constexpr const char* MSG_LOGIN_TIMEOUT = "로그인 대기 시간이 초과되었습니다.";
inline constexpr const char* MSG_LINKED = "카카오 연동이 완료되었습니다.";
inline constexpr const char* MSG_NOT_LINKED =
    "카카오 연동이 안 되어 있습니다. first_time_setup()을 먼저 실행하세요.";
inline constexpr const char* MSG_SENT = "전송 성공";
// The beginnings of the link's failures that quote Kakao's answer: the error of the
// redirect, the status and body of the code exchange.
inline constexpr const char* MSG_AUTH_FAILED = "카카오 인증 실패: ";
inline constexpr const char* MSG_TOKEN_FAILED = "토큰 발급 실패: ";

struct SendOutcome {
    bool ok = false;
    QString message;
};

// Sends the first MAX_MESSAGE_CHARS characters of text to the linked account as a
// text message whose link is the court auction site's home address. (true, "전송 성공")
// on status 200; (false, "전송 실패: {status} {body}") on another status; (false,
// MSG_NOT_LINKED) without a refresh token; (false, the renewal's message) when a
// needed renewal is refused or cannot be made (the settings then stay unchanged).
// A transport failure of the message request throws std::runtime_error.
SendOutcome send_to_me(const QString& text);

// "다른 프로그램이 연동 포트({port})를 쓰고 있습니다": the link's failure when another
// program (another link too) holds the callback port on 127.0.0.1 or ::1.
QString port_in_use_text(int port);

// Links the account, waiting at most timeout_s seconds after the browser was opened
// for the callback. (true, MSG_LINKED); (false, MSG_NO_KEY); (false,
// MSG_LOGIN_TIMEOUT); (false, port_in_use_text(port)) at once, before the browser
// opens, when the callback port is taken; (false, "카카오 인증 실패: {error}") when the callback
// carries an error (or neither code nor error: "unknown"); (false, "토큰 발급 실패: {status}
// {body}") when the exchange is answered with another status than 200. Throws
// std::runtime_error as the header says.
std::pair<bool, QString> first_time_setup(int timeout_s = 120);

}  // namespace kakao
