// send_to_me and the token renewal against the simulated Kakao over real HTTP.
#include <QFile>

#include "tests/kakao/kakao_link_fixture.h"

namespace {

using namespace kakaotest;
using platform::Json;

// Each test writes a linked state into the settings, sends through kakao::send_to_me, and then
// compares the settings file, the token requests and the messages the simulator received.
class KakaoSend : public LinkTest {
protected:
    // Tokens as a link would leave them, issued by the simulator; the access token
    // expires access_left seconds from now as far as the settings say.
    Json link_with(double access_left, double refresh_lifetime = 5183999) {
        const Json tokens = sim_post(
            "/__sim/kakao/issue",
            Json{{"access_expires_in", 21599}, {"refresh_expires_in", refresh_lifetime}}.dump());
        EXPECT_TRUE(tokens.contains("access_token"));
        const double now = kakao::epoch_seconds();
        Json cfg{{"rest_api_key", REST_KEY},
                 {"access_token", tokens.value("access_token", "")},
                 {"refresh_token", tokens.value("refresh_token", "")},
                 {"access_token_expires_at", now + access_left},
                 {"refresh_token_expires_at", now + refresh_lifetime},
                 {"other_program", "kept"}};
        write_settings(cfg);
        return cfg;
    }
};

TEST_F(KakaoSend, RenewalHappensOnlyWithinSixtySecondsOfTheExpiry) {
    struct Case {
        double access_left;
        bool renewed;
    };
    // 59 and 61 lie one second either side of the limit; exactly 60 would depend on the time that
    // passes before the send. -3600 is a token that ran out an hour ago.
    for (const Case c : {Case{59, true}, Case{61, false}, Case{-3600, true}}) {
        // The token requests are counted for each case, so those of the previous case must be
        // gone.
        sim_->reset();
        const Json before = link_with(c.access_left);
        const kakao::SendOutcome sent = kakao::send_to_me(QStringLiteral("알림"));
        EXPECT_TRUE(sent.ok) << c.access_left << " " << sent.message.toStdString();
        EXPECT_EQ(sent.message, QStringLiteral("전송 성공"));
        const Json after = settings();
        EXPECT_EQ(requests_to("/oauth/token").size(), c.renewed ? 1u : 0u) << c.access_left;
        // Checks both directions: the access token changes when a renewal is due and stays the
        // same when it is not.
        EXPECT_EQ(after["access_token"] != before["access_token"], c.renewed) << c.access_left;
        // Without a new refresh token from Kakao the old one and its expiry stay.
        EXPECT_EQ(after["refresh_token"], before["refresh_token"]);
        EXPECT_EQ(after["refresh_token_expires_at"], before["refresh_token_expires_at"]);
        EXPECT_EQ(after["other_program"], "kept");
        if (c.renewed) {
            EXPECT_NEAR(after.value("access_token_expires_at", 0.0), kakao::epoch_seconds() + 21599,
                        5);
        }
    }
    // Each case's message arrived.
    EXPECT_EQ(memos().size(), 3u);
}

TEST_F(KakaoSend, ANewRefreshTokenFromTheRenewalIsStoredWithItsExpiry) {
    // Kakao hands out a new refresh token only when the old one has less than a month left.
    const Json before = link_with(0, 86400);
    ASSERT_TRUE(kakao::send_to_me(QStringLiteral("알림")).ok);
    const Json after = settings();
    EXPECT_NE(after["refresh_token"], before["refresh_token"]);
    EXPECT_NEAR(after.value("refresh_token_expires_at", 0.0), kakao::epoch_seconds() + 5183999, 5);
    // The new one works for the next renewal.
    Json cfg = after;
    // Marks the fresh access token as long expired, so the next send must renew with the stored
    // refresh token and fails if the wrong one was saved.
    cfg["access_token_expires_at"] = 0;
    write_settings(cfg);
    EXPECT_TRUE(kakao::send_to_me(QStringLiteral("다음")).ok);
}

TEST_F(KakaoSend, ARenewalWithoutExpiresInGivesTheDefaultLifetime) {
    link_with(10);
    // The simulator normally answers with 21599 as well, so only leaving the field out shows that
    // the value comes from the module's own default.
    sim_->set_scenario({{"kakao_token_omit", {"expires_in"}}});
    ASSERT_TRUE(kakao::send_to_me(QStringLiteral("알림")).ok);
    EXPECT_NEAR(settings().value("access_token_expires_at", 0.0), kakao::epoch_seconds() + 21599,
                5);
}

TEST_F(KakaoSend, ARevokedRefreshTokenFailsTheSendAndLeavesTheSettings) {
    link_with(10);
    // Kept as raw bytes, so even a rewrite with the same content in another layout would be
    // noticed.
    const QByteArray before = read_bytes(shared_file());
    sim_->set_scenario({{"kakao_refresh_revoked", true}});
    const kakao::SendOutcome sent = kakao::send_to_me(QStringLiteral("알림"));
    EXPECT_FALSE(sent.ok);
    // The message carries the status and the body exactly as the service sent them.
    EXPECT_EQ(
        sent.message,
        QStringLiteral("토큰 갱신 실패: 400 {\"error\":\"invalid_grant\",\"error_description\":"
                       "\"expired_or_invalid_refresh_token\",\"error_code\":\"KOE322\"}"));
    EXPECT_EQ(read_bytes(shared_file()), before);
    // By the settings the old access token had ten seconds left, yet no send is tried with it once
    // the renewal has failed.
    EXPECT_TRUE(memos().empty());
}

TEST_F(KakaoSend, AnUnreachableRenewalFailsTheSend) {
    link_with(10);
    // Only the token service is cut off; the message endpoint still answers, so the failure can
    // come only from the renewal. It is returned as an outcome and not thrown.
    sim_->point(folder_, Json{{"kakao_auth", "http://127.0.0.1:1"}});
    const kakao::SendOutcome sent = kakao::send_to_me(QStringLiteral("알림"));
    EXPECT_FALSE(sent.ok);
    EXPECT_TRUE(sent.message.startsWith(
        QStringLiteral("토큰 갱신 실패: 카카오 인증 서버에 연결할 수 없습니다.")))
        << sent.message.toStdString();
}

TEST_F(KakaoSend, WithoutARefreshTokenTheSendSaysTheAccountIsNotLinked) {
    write_settings(Json{{"rest_api_key", REST_KEY}, {"access_token", "x"}});
    const kakao::SendOutcome sent = kakao::send_to_me(QStringLiteral("알림"));
    EXPECT_FALSE(sent.ok);
    EXPECT_EQ(sent.message, QStringLiteral("카카오 연동이 안 되어 있습니다. "
                                           "first_time_setup()을 먼저 실행하세요."));
    // The missing refresh token is noticed from the settings alone, before any request goes out.
    EXPECT_TRUE(sim_->requests().empty());
}

TEST_F(KakaoSend, TheMessageIsATextTemplateCutToTwoHundredCharacters) {
    link_with(3600);
    // 199 syllables, an emoji outside the basic plane (one character, two UTF-16
    // units), then more: the first 200 characters end with the emoji.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8F\xA0");  // 🏠
    // The text has 199 + 2 + 50 = 251 UTF-16 units. Cutting at 200 units would split the emoji's
    // pair, whereas 200 characters take 201 units and keep it whole.
    const QString long_text = QString(199, QChar(0xAC00)) + emoji + QString(50, QChar(0xB098));
    const QString exact = QString(200, QChar(0xB2E4));
    const QString short_text = QStringLiteral("신규 물건 1건\n서울특별시 강남구");
    struct Case {
        QString text;
        QString sent;
    };
    // One text over the limit, one exactly on it and one below: only the first may be changed.
    const std::vector<Case> cases = {
        {long_text, QString(199, QChar(0xAC00)) + emoji}, {exact, exact}, {short_text, short_text}};
    for (const Case& c : cases) ASSERT_TRUE(kakao::send_to_me(c.text).ok);

    const Json got = memos();
    ASSERT_EQ(got.size(), cases.size());
    const std::string home = sim_->base_url().toStdString();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Json t = got[i]["template_object"];
        // The whole object is compared, so an additional or missing field fails too.
        EXPECT_EQ(t, Json({{"object_type", "text"},
                           {"text", cases[i].sent.toStdString()},
                           {"link", {{"web_url", home}, {"mobile_web_url", home}}}}));
    }
    // Non-ASCII goes as itself in the form field's JSON.
    EXPECT_NE(got[2]["template_raw"].get<std::string>().find("신규 물건"), std::string::npos);
}

TEST_F(KakaoSend, AnotherStatusOfTheMessageEndpointIsAFailedSend) {
    // The settings claim an hour of validity for tokens the simulator never issued, so no renewal
    // takes place and the refusal comes from the message endpoint.
    write_settings(Json{{"rest_api_key", REST_KEY},
                        {"access_token", "never-issued"},
                        {"refresh_token", "never-issued-either"},
                        {"access_token_expires_at", kakao::epoch_seconds() + 3600}});
    const kakao::SendOutcome sent = kakao::send_to_me(QStringLiteral("알림"));
    EXPECT_FALSE(sent.ok);
    // A 401 does not set off a renewal and a second try; it is reported with its status and body.
    EXPECT_EQ(sent.message,
              QStringLiteral(
                  "전송 실패: 401 {\"msg\":\"this access token does not exist\",\"code\":-401}"));
}

TEST_F(KakaoSend, AnUnreachableMessageEndpointReachesTheCaller) {
    // An hour left keeps the renewal out of the way, so the message request itself is what fails.
    link_with(3600);
    sim_->point(folder_, Json{{"kakao_api", "http://127.0.0.1:1"}});
    // A failed connection here is thrown, not returned as an outcome, so a caller has to handle
    // both an exception and ok being false.
    EXPECT_THROW(kakao::send_to_me(QStringLiteral("알림")), std::runtime_error);
}

}  // namespace
