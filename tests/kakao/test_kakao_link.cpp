// The account link end to end: first_time_setup in this process, the simulated Kakao
// authorization server over real HTTP, and a real HTTP client playing the browser on
// the authorize page and the callback.
#include <QFile>
#include <QNetworkInterface>
#include <future>

#include "tests/kakao/kakao_link_fixture.h"
#include "tests/support/wine.h"

namespace {

using namespace kakaotest;
using platform::Json;

using LinkResult = std::pair<bool, QString>;

class KakaoLink : public LinkTest {
protected:
    // first_time_setup blocks until the callback or the time limit, so it runs on a thread of its
    // own while the test plays the browser. Keep the returned future: its destructor waits for the
    // task, so a dropped one would block at once, and a test that stops early still waits for the
    // link to end.
    std::future<LinkResult> start_link(int timeout_s) {
        return std::async(std::launch::async,
                          [timeout_s] { return kakao::first_time_setup(timeout_s); });
    }
    // A key but no tokens, plus an entry of another program that a link must leave as it is.
    Json linked_cfg() const {
        return Json{{"rest_api_key", REST_KEY}, {"other_program", {{"keep", 1}}}};
    }
};

TEST_F(KakaoLink, ALinkStoresBothTokensWithTheirExpiryAndKeepsTheOtherKeys) {
    write_settings(linked_cfg());
    auto link = start_link(30);
    const BrowserVisit visit = play_browser();
    const LinkResult result = link.get();
    // Taken after the link has ended, so the stored times, computed a little earlier, lie slightly
    // below this time plus the lifetime. The tolerance of 5 s covers the gap.
    const double after = kakao::epoch_seconds();

    EXPECT_EQ(result, LinkResult(true, QStringLiteral("카카오 연동이 완료되었습니다.")));
    // 302 and not the callback's status, because browse() does not follow redirects by itself and
    // records the two answers separately.
    EXPECT_EQ(visit.authorize_status, 302);
    EXPECT_EQ(visit.callback_status, 200);
    EXPECT_EQ(visit.callback_body, "카카오 로그인이 완료되었습니다. 이 창은 닫으셔도 됩니다.");
    EXPECT_EQ(visit.callback_content_type, "text/html; charset=utf-8");

    const Json cfg = settings();
    EXPECT_FALSE(cfg.value("access_token", "").empty());
    EXPECT_FALSE(cfg.value("refresh_token", "").empty());
    EXPECT_EQ(cfg["other_program"], Json({{"keep", 1}}));
    EXPECT_EQ(cfg["rest_api_key"], REST_KEY);
    // now + 21599 and now + 5183999, written within the last few seconds
    EXPECT_NEAR(cfg.value("access_token_expires_at", 0.0), after + 21599, 5);
    EXPECT_NEAR(cfg.value("refresh_token_expires_at", 0.0), after + 5183999, 5);

    // What the authorize page was asked, in order and percent-encoded.
    const std::string port = std::to_string(port_);
    const std::string state = state_of(visit.authorize_url);
    // 32 bytes are 256 bits; at 6 bits a character that makes 42.7, so 43 characters without
    // padding.
    EXPECT_EQ(state.size(), 43u);  // 32 random bytes, base64url
    // Ends at "state=", since what follows is random. The comparison therefore fixes the order and
    // the encoding of everything before it.
    const std::string head =
        sim_->base_url().toStdString() +
        "/oauth/authorize?client_id=sim-rest-key-4471&redirect_uri=http%3A%2F%2Flocalhost%3A" +
        port + "%2Foauth&response_type=code&scope=talk_message&state=";
    EXPECT_EQ(visit.authorize_url.substr(0, head.size()), head);
    EXPECT_NE(visit.authorize_url.find("&code_challenge_method=S256"), std::string::npos);
    // The exchange sent the PKCE verifier; the simulator refuses a code without it.
    const auto tokens = requests_to("/oauth/token");
    // A code is exchanged once; a second request would mean a retry or a callback handled twice.
    ASSERT_EQ(tokens.size(), 1u);

    // The file holds the tokens: its owner alone reads it.
    NURIGOM_SKIP_UNDER_WINE(testsupport::WINE_KEEPS_NO_ACCESS_LIST);
    EXPECT_TRUE(testsupport::owner_only(shared_file()));
    // And its folder, made with the common mode 0755 before the link, is the owner's alone.
    EXPECT_TRUE(testsupport::owner_only(shared_dir()));
}

TEST_F(KakaoLink, EachLinkHasItsOwnStateAndChallenge) {
    write_settings(linked_cfg());
    std::vector<std::string> urls;
    for (int i = 0; i < 2; ++i) {
        // Without this, the second round would find the first link's address at once and visit it
        // with a state that the new callback server does not accept.
        QFile::remove(url_file_);
        auto link = start_link(30);
        const BrowserVisit v = play_browser();
        ASSERT_TRUE(link.get().first);
        urls.push_back(v.authorize_url);
    }
    EXPECT_NE(state_of(urls[0]), state_of(urls[1]));
    EXPECT_NE(urls[0], urls[1]);
}

TEST_F(KakaoLink, StrayAndForgedRequestsGetA404AndChangeNothing) {
    write_settings(linked_cfg());
    auto link = start_link(30);
    // Only read, not visited: the link stays open while the stray requests are sent.
    const std::string url = wait_for_authorize_url();
    ASSERT_FALSE(url.empty());
    const std::string state = state_of(url);
    struct Stray {
        std::string path;
    };
    const std::vector<Stray> strays = {
        {"/favicon.ico"},
        {"/"},
        {"/oauth?code=forged"},                      // no state
        {"/oauth?code=forged&state=wrong"},          // another state
        {"/oauth?error=access_denied&state=wrong"},  // a forged refusal
        {"/other?code=forged&state=" + state},       // the right state on another path
        {"/oauth/?code=forged&state=" + state},      // not the callback path
    };
    // The path must match exactly and the state must be right before a code or an error counts.
    // Anything else gets the same plain 404, and the link goes on waiting.
    for (const Stray& s : strays) {
        const auto r = callback_get(s.path);
        EXPECT_TRUE(r.ok) << s.path;
        EXPECT_EQ(r.status, 404) << s.path;
        EXPECT_EQ(r.body, "Not Found") << s.path;
    }
    // A POST with the right state decides nothing either.
    const auto post = platform::http_post_form(
        "http://localhost:" + std::to_string(port_) + "/oauth", {{"code", "x"}, {"state", state}});
    EXPECT_EQ(post.status, 404);

    // The address file is still there, so this visits the same link. Its success shows that none
    // of the requests above ended it or used it up.
    const BrowserVisit visit = play_browser();
    EXPECT_EQ(visit.callback_status, 200);
    EXPECT_EQ(link.get(), LinkResult(true, QStringLiteral("카카오 연동이 완료되었습니다.")));
}

TEST_F(KakaoLink, TheCallbackServerListensOnTheLoopbackAddressesOnly) {
    write_settings(linked_cfg());
    auto link = start_link(30);
    // The address also serves as the sign that the server is listening: a link that cannot take
    // its port writes none, as the busy port test shows.
    ASSERT_FALSE(wait_for_authorize_url().empty());
    const std::string port = std::to_string(port_);
    platform::HttpOptions quick;
    // Bounds the wait for an address that drops packets instead of refusing the connection.
    quick.timeout = std::chrono::milliseconds(2000);
    // A 404 is enough to prove that the server answers here, and a stray path leaves the link
    // open.
    EXPECT_EQ(platform::http_get("http://127.0.0.1:" + port + "/favicon.ico", {}, {}, quick).status,
              404);
    // ::1 where the machine has IPv6.
    if (QTcpServer().listen(QHostAddress::LocalHostIPv6, 0)) {
        EXPECT_EQ(platform::http_get("http://[::1]:" + port + "/favicon.ico", {}, {}, quick).status,
                  404);
    }
    // The machine's other addresses do not reach it.
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.isLoopback() || a.protocol() != QAbstractSocket::IPv4Protocol) continue;
        const auto r = platform::http_get(
            "http://" + a.toString().toStdString() + ":" + port + "/oauth", {}, {}, quick);
        // Not ok means that no HTTP answer came at all, unlike the 404 that a reachable server
        // would give.
        EXPECT_FALSE(r.ok) << a.toString().toStdString();
    }
    // Completes the link, so that the future does not have to wait out its 30 s.
    play_browser();
    EXPECT_TRUE(link.get().first);
}

TEST_F(KakaoLink, AWrongStateNeverCompletesTheLinkWhichTimesOut) {
    const Json before = linked_cfg();
    write_settings(before);
    // Short, because this link is meant to run into its limit; it still leaves time for the forged
    // request below.
    auto link = start_link(2);
    ASSERT_FALSE(wait_for_authorize_url().empty());
    EXPECT_EQ(callback_get("/oauth?code=forged&state=not-the-state").status, 404);
    EXPECT_EQ(link.get(), LinkResult(false, QStringLiteral("로그인 대기 시간이 초과되었습니다.")));
    // Equal as a whole: a failed link leaves neither tokens nor expiry times behind.
    EXPECT_EQ(settings(), before);
    // The server is gone with the link.
    EXPECT_FALSE(callback_get("/oauth").ok);
}

TEST_F(KakaoLink, AnUnansweredBrowserTimesOut) {
    write_settings(linked_cfg());
    // Called on the test's own thread, since nobody has to visit the address; it returns after its
    // 1 s limit.
    EXPECT_EQ(kakao::first_time_setup(1),
              LinkResult(false, QStringLiteral("로그인 대기 시간이 초과되었습니다.")));
    EXPECT_TRUE(requests_to("/oauth/token").empty());
}

TEST_F(KakaoLink, ARefusedConsentEndsTheLinkWithKakaosError) {
    const Json before = linked_cfg();
    write_settings(before);
    // The simulator now redirects to the callback with an error in place of a code.
    sim_->set_scenario({{"kakao_consent", "deny"}});
    auto link = start_link(30);
    const BrowserVisit visit = play_browser();
    EXPECT_EQ(link.get(), LinkResult(false, QStringLiteral("카카오 인증 실패: access_denied")));
    // The callback is a valid one, as its state is right, so it is answered with 200. Only the
    // text of the page tells the user that the login failed.
    EXPECT_EQ(visit.callback_status, 200);
    EXPECT_EQ(visit.callback_body, "로그인에 실패했습니다. 창을 닫고 다시 시도해주세요.");
    EXPECT_EQ(settings(), before);
    // Without a code there is nothing to exchange, so the token endpoint is not asked.
    EXPECT_TRUE(requests_to("/oauth/token").empty());
}

TEST_F(KakaoLink, ACallbackWithTheStateButNeitherCodeNorErrorFailsAsUnknown) {
    write_settings(linked_cfg());
    auto link = start_link(30);
    const std::string state = state_of(wait_for_authorize_url());
    // The right state makes this request count, so it gets 200 and ends the link, unlike the
    // strays with their 404. With no error to quote, the message falls back to "unknown".
    const auto r = callback_get("/oauth?state=" + state);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(link.get(), LinkResult(false, QStringLiteral("카카오 인증 실패: unknown")));
}

TEST_F(KakaoLink, ARefusedExchangeReportsTheStatusAndBody) {
    Json before = linked_cfg();
    // Differs from the secret that the simulator is told to expect below, so the exchange is
    // refused with 401.
    before["client_secret"] = "not-the-secret";
    write_settings(before);
    sim_->set_scenario({{"kakao_client_secret", "the-secret"}});
    auto link = start_link(30);
    const BrowserVisit visit = play_browser();
    // The login itself went well; the refusal concerns the token exchange, so it shows in the
    // link's result and not in the status of this page.
    EXPECT_EQ(visit.callback_status, 200);
    // The message carries the HTTP status and then the body of the answer, unchanged.
    EXPECT_EQ(link.get(),
              LinkResult(false, QStringLiteral("토큰 발급 실패: 401 {\"error\":\"invalid_client\","
                                               "\"error_description\":\"Bad client credentials\","
                                               "\"error_code\":\"KOE010\"}")));
    EXPECT_EQ(settings(), before);
}

TEST_F(KakaoLink, TheClientSecretIsSentWhenTheSettingsHoldOne) {
    Json cfg = linked_cfg();
    cfg["client_secret"] = "the-secret";
    write_settings(cfg);
    // The same demand as in the refused exchange, now met by the settings: the link can succeed
    // only if the secret is sent.
    sim_->set_scenario({{"kakao_client_secret", "the-secret"}});
    auto link = start_link(30);
    play_browser();
    EXPECT_TRUE(link.get().first);
}

TEST_F(KakaoLink, WithoutAKeyNothingIsOpened) {
    // An empty key counts as none, even with a client secret beside it.
    write_settings(Json{{"rest_api_key", ""}, {"client_secret", "s"}});
    EXPECT_EQ(kakao::first_time_setup(30),
              LinkResult(false, QStringLiteral("REST API 키가 설정되지 않았습니다. "
                                               "setup_rest_api_key()를 먼저 호출하세요.")));
    // No address file means that the link stopped before the step that would open the browser.
    EXPECT_FALSE(QFileInfo::exists(url_file_));
}

// A callback port that another program holds, on either loopback address, fails the
// link at once with its message: no browser opened, the settings untouched. A taken
// ::1 is no more skipped than a taken 127.0.0.1 (a browser trying ::1 first would hand
// the code to whoever listens there).
TEST_F(KakaoLink, ABusyCallbackPortFailsAtOnceWithoutTouchingTheSettings) {
    const Json before = linked_cfg();
    write_settings(before);
    // Probed once with any free port, so that a machine without IPv6 skips the ::1 turn instead of
    // failing in it.
    const bool has_ipv6 = QTcpServer().listen(QHostAddress::LocalHostIPv6, 0);
    for (const QHostAddress& address :
         {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        if (address == QHostAddress(QHostAddress::LocalHostIPv6) && !has_ipv6) continue;
        // Lives for one turn of the loop, so the port is free again before the next address is
        // tried.
        QTcpServer taken;
        ASSERT_TRUE(taken.listen(address, static_cast<quint16>(port_)));
        // The port is held throughout, so the message must name the port and not the time limit of
        // 5 s.
        EXPECT_EQ(
            kakao::first_time_setup(5),
            LinkResult(false,
                       QStringLiteral("다른 프로그램이 연동 포트(%1)를 쓰고 있습니다").arg(port_)))
            << address.toString().toStdString();
        EXPECT_FALSE(QFileInfo::exists(url_file_));
        EXPECT_EQ(settings(), before);
    }
}

TEST_F(KakaoLink, AnExchangeAnswerWithoutExpiryTakesTheDefaultLifetimes) {
    write_settings(linked_cfg());
    // Drops both lifetimes from the token answer, which leaves the link to its own defaults.
    sim_->set_scenario({{"kakao_token_omit", {"expires_in", "refresh_token_expires_in"}}});
    auto link = start_link(30);
    play_browser();
    ASSERT_TRUE(link.get().first);
    const double after = kakao::epoch_seconds();
    // 21599 s is one second less than 6 hours, and 5183999 s one second less than 60 days. The
    // first link test expects the same two values.
    EXPECT_NEAR(settings().value("access_token_expires_at", 0.0), after + 21599, 5);
    EXPECT_NEAR(settings().value("refresh_token_expires_at", 0.0), after + 5183999, 5);
}

// The simulator's side of PKCE, which the link relies on: the code is good only with
// the verifier whose S256 challenge the authorize page was given.
TEST_F(KakaoLink, TheSimulatedTokenEndpointChecksTheVerifier) {
    const kakao::LinkSecrets secrets = kakao::make_link_secrets();
    EXPECT_EQ(secrets.code_challenge.size(), 43u);
    // Computing the challenge again from the verifier must give the same text; the line below
    // rules out that the verifier itself is passed on as the challenge.
    EXPECT_EQ(secrets.code_challenge, kakao::pkce_challenge(secrets.code_verifier));
    EXPECT_NE(secrets.code_challenge, secrets.code_verifier);
    const std::string redirect = "http://localhost:" + std::to_string(port_) + "/oauth";
    // Fetches a new code for every case, so a refused exchange cannot influence the next one. The
    // state and the challenge stay the same throughout.
    auto code_for = [&] {
        platform::HttpOptions o;
        // No callback server runs in this test, so the redirect is not followed; the code is read
        // from its Location header.
        o.follow_redirects = false;
        const auto page = platform::http_get(sim_->base_url().toStdString() + "/oauth/authorize",
                                             {{"client_id", REST_KEY},
                                              {"redirect_uri", redirect},
                                              {"response_type", "code"},
                                              {"scope", "talk_message"},
                                              {"state", secrets.state},
                                              {"code_challenge", secrets.code_challenge},
                                              {"code_challenge_method", "S256"}},
                                             {}, o);
        std::string location;
        for (const auto& [k, v] : page.headers)
            if (k == "Location" || k == "location") location = v;
        return QUrlQuery(QUrl(QString::fromStdString(location)))
            .queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded)
            .toStdString();
    };
    // An empty verifier means that the field is left out of the form, which is not the same as
    // sending it empty.
    struct Case {
        const char* what;
        std::optional<std::string> verifier;
        long status;
    };
    // The second case uses the verifier of a fresh set of secrets: well formed, but not the one
    // behind the challenge. A 400 there shows that the value is compared and not just required.
    const std::vector<Case> cases = {
        {"no verifier", std::nullopt, 400},
        {"another verifier", kakao::make_link_secrets().code_verifier, 400},
        {"the verifier", secrets.code_verifier, 200}};
    for (const Case& c : cases) {
        const std::string code = code_for();
        ASSERT_FALSE(code.empty());
        // Uses the same redirect address as the authorize request, so the cases differ only in
        // their verifier.
        platform::Params form{{"grant_type", "authorization_code"},
                              {"client_id", REST_KEY},
                              {"redirect_uri", redirect},
                              {"code", code}};
        if (c.verifier) form.emplace_back("code_verifier", *c.verifier);
        const auto r =
            platform::http_post_form(sim_->base_url().toStdString() + "/oauth/token", form);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    }
}

}  // namespace
