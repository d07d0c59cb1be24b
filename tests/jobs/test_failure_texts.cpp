// The user's sentence of each failure kind, as a table, and how a failure is split
// into the box's text and its details.
#include <gtest/gtest.h>

#include "jobs/failure_texts.h"

using platform::FailureKind;

TEST(FailureTexts, EachKindHasItsSentence) {
    struct Case {
        FailureKind kind;
        const char* sentence;
    };
    const Case cases[] = {
        {FailureKind::NotJson,
         "법원경매정보 사이트에서 요청한 자료 대신 다른 페이지가 왔습니다. 사이트가 점검 중일 수 "
         "있으니 잠시 후 다시 시도해주세요."},
        {FailureKind::Blocked,
         "법원경매정보 사이트에서 이 컴퓨터의 접속을 일시적으로 막았습니다(비정상 접속으로 판단). "
         "약 1시간 뒤에 다시 시도해주세요."},
        {FailureKind::ConnectionRefused,
         "법원경매정보 사이트에 연결할 수 없습니다(연결 거부). 사이트가 멈췄거나 점검 중일 수 "
         "있으니 잠시 후 다시 시도해주세요."},
        {FailureKind::TimedOut,
         "법원경매정보 사이트에서 제시간에 응답이 오지 않았습니다. 잠시 후 다시 시도해주세요."},
        {FailureKind::NetworkDown,
         "법원경매정보 사이트에 접속할 수 없습니다. 인터넷 연결을 확인한 뒤 다시 시도해주세요."},
        {FailureKind::BrowserFailed,
         "자동 조회에 쓰는 Chrome 브라우저를 시작하지 못했습니다. Chrome 또는 Chromium이 설치되어 "
         "있는지 확인한 뒤 다시 시도해주세요."},
        {FailureKind::Other, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::failure_kind_name(c.kind).toStdString());
        EXPECT_EQ(jobs::failure_sentence(c.kind, QStringLiteral("법원경매정보 사이트")),
                  QString::fromUtf8(c.sentence));
    }
    EXPECT_EQ(jobs::failure_sentence(FailureKind::NotJson, QStringLiteral("토지이음 사이트")),
              "토지이음 사이트에서 요청한 자료 대신 다른 페이지가 왔습니다. 사이트가 점검 중일 수 "
              "있으니 잠시 후 다시 시도해주세요.");
}

TEST(FailureTexts, KnownKindsKeepTheTechnicalTextForTheDetails) {
    const QString site = QStringLiteral("법원경매정보 사이트");
    EXPECT_EQ(
        jobs::failure_text(FailureKind::TimedOut, site,
                           QStringLiteral("locator.click: Timeout 10000ms exceeded.")),
        (jobs::FailureText{"법원경매정보 사이트에서 제시간에 응답이 오지 않았습니다. 잠시 후 다시 "
                           "시도해주세요.",
                           "locator.click: Timeout 10000ms exceeded."}));
    // A message without a kind is the program's own sentence: shown as it is.
    EXPECT_EQ(jobs::failure_text(FailureKind::Other, site, QStringLiteral("검색기간은 …")),
              (jobs::FailureText{"검색기간은 …", ""}));
    // Details that say no more than the sentence are left out.
    const QString blocked = jobs::failure_sentence(FailureKind::Blocked, site);
    EXPECT_EQ(jobs::failure_text(FailureKind::Blocked, site, blocked),
              (jobs::FailureText{blocked, ""}));
}
