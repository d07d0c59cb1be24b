/*
 * Runs tables of typed text through the amount and date readers and compares either the value or
 * the exact Korean refusal. The remaining tests fix the text made from won amounts, the refusal
 * sentences that name a field, and the reshaping of eight-digit dates. Table texts are UTF-8
 * literals turned into QString on the way in, and SCOPED_TRACE names the failing row.
 */
#include "platform/typed_input.h"

#include <gtest/gtest.h>

namespace {

using platform::read_amount;
using platform::read_date;

// 천 and 백 add up inside the group that a following 만 or 억 closes: 3천5백만 is (3000 + 500) × 10,000 =
// 35,000,000 and 5천5만 is 5005 × 10,000 = 50,050,000. A unit without a digit before it counts as
// one, so 만원 is 10,000.
TEST(TypedAmount, ReadsWonWrittenWithUnitsAndSeparators) {
    const struct {
        const char* text;
        long long won;
    } cases[] = {
        {"3억", 300'000'000},
        {"3억 5천만", 350'000'000},
        {"3억5000만", 350'000'000},
        {"1억 2,600만원", 126'000'000},
        {"350,000,000", 350'000'000},
        {"350000000원", 350'000'000},
        {"5천만", 50'000'000},
        {"5,000만", 50'000'000},
        {" 5,000만 원 ", 50'000'000},
        {"3 억 5 천 만", 350'000'000},
        {"1.5억", 150'000'000},
        {"2.35억", 235'000'000},
        {"천만", 10'000'000},
        {"만원", 10'000},
        {"3만 5천", 35'000},
        {"3천5백만", 35'000'000},
        {"5천5만", 50'050'000},
        {"1조 2억", 1'000'200'000'000},
        {"3억 100,000", 300'100'000},
        {"12억 3456만 7890원", 1'234'567'890},
        {"0", 0},
        {"50,000,000", 50'000'000},
        {" 3000 ", 3'000},
        {"999조 9999억 9999만 9999", 999'999'999'999'999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const platform::Result<long long> r = read_amount(QString::fromUtf8(c.text));
        // ASSERT ends the whole test at the first refused row, because the next line reads a value
        // that a refusal does not have.
        ASSERT_TRUE(r.ok()) << r.message().toStdString();
        EXPECT_EQ(*r, c.won);
    }
}

// Digits are split in groups of four: 123,456,789 is 1억, 2,345만 and 6,789. A group of zero is left
// out, zero alone still gives 0원, and 억 is the largest unit written, so 1,234,500,000,000 gives
// 12,345억원 without 조.
TEST(AmountText, WritesWonIn억And만) {
    const struct {
        long long won;
        const char* text;
    } cases[] = {
        {126'000'000, "1억 2,600만원"},
        {100'000'000, "1억원"},
        {5'000'000, "500만원"},
        {123'456'789, "1억 2,345만 6,789원"},
        {100'006'789, "1억 6,789원"},
        {9'500, "9,500원"},
        {0, "0원"},
        {1'234'500'000'000, "12,345억원"},
        {-35'000'000, "-3,500만원"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.won);
        EXPECT_EQ(platform::korean_amount_text(c.won).toStdString(), c.text);
    }
}

TEST(TypedAmount, RefusesWithAReason) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "금액이 비어 있습니다"},
        {"   ", "금액이 비어 있습니다"},
        {"원", "금액이 비어 있습니다"},
        {"3억억", "'억' 단위가 두 번 나옵니다"},
        {"5천만 3억", "단위는 큰 것부터 씁니다: '만' 다음에 '억'"},
        {"3천5천만", "'천' 단위가 두 번 나옵니다"},
        {"-5", "음수는 금액으로 쓸 수 없습니다"},
        {"−3억", "음수는 금액으로 쓸 수 없습니다"},
        {"3억 abc", "금액에 쓸 수 없는 글자입니다: 'a'"},
        {"5천만원 2", "'원'은 맨 끝에만 씁니다"},
        {"1e6", "금액에 쓸 수 없는 글자입니다: 'e'"},
        {"350 000 000", "숫자 두 개 사이에 단위가 없습니다"},
        {"35,0000", "쉼표는 세 자리마다 찍습니다"},
        {",500", "쉼표는 세 자리마다 찍습니다"},
        {"1,000,", "쉼표는 세 자리마다 찍습니다"},
        {"1.2.3억", "소수점이 잘못 쓰였습니다"},
        {".5억", "소수점이 잘못 쓰였습니다"},
        {"3.5", "소수점은 단위 바로 앞에서만 씁니다 (예: 1.5억)"},
        {"1.0000001억", "소수점 아래가 너무 깁니다"},
        {"1.234567만", "원 단위 아래는 쓸 수 없습니다"},
        {"1000조", "금액이 너무 큽니다"},
        {"99999999999999999999999999999", "금액이 너무 큽니다"},
        {"1,000,000,000,000,000", "금액이 너무 큽니다"},
        {"1억 2천",
         "'억' 뒤의 작은 숫자는 만 단위인지 원 단위인지 알 수 없습니다: '만'을 붙이거나 원 단위로 "
         "모두 써 주세요 (예: 1억 2천만)"},
        {"1억 5000",
         "'억' 뒤의 작은 숫자는 만 단위인지 원 단위인지 알 수 없습니다: '만'을 붙이거나 원 단위로 "
         "모두 써 주세요 (예: 1억 2천만)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const platform::Result<long long> r = read_amount(QString::fromUtf8(c.text));
        // The streamed *r is evaluated only when the assertion fails, which is when r does hold a
        // value.
        ASSERT_FALSE(r.ok()) << *r;
        EXPECT_EQ(r.message().toStdString(), c.reason);
    }
}

// Eight digits need no separator, and month and day may have one digit. A closing dot goes with
// dotted dates only: 2000.1.2. is read here, and 2020-03-09. is refused below.
TEST(TypedDate, ReadsTheFormsPeopleAndTheCourtWrite) {
    const struct {
        const char* text;
        QDate date;
    } cases[] = {
        {"2000-12-31", QDate(2000, 12, 31)},    {"2000.12.31", QDate(2000, 12, 31)},
        {"2000/12/31", QDate(2000, 12, 31)},    {"20001231", QDate(2000, 12, 31)},
        {"2000. 12. 31.", QDate(2000, 12, 31)}, {"2003.05.23", QDate(2003, 5, 23)},
        {"2020-3-9", QDate(2020, 3, 9)},        {" 2020-03-09 ", QDate(2020, 3, 9)},
        {"2024-02-29", QDate(2024, 2, 29)},     {"2000.1.2.", QDate(2000, 1, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const platform::Result<QDate> r = read_date(QString::fromUtf8(c.text));
        ASSERT_TRUE(r.ok()) << r.message().toStdString();
        EXPECT_EQ(*r, c.date);
    }
}

// 2020 is a leap year, so its February rows use the 30th, while 2001 and 2023 already fail on the
// 29th. Mixed separators, two-digit years and seven digits all get the one reason about the order
// of the parts.
TEST(TypedDate, RefusesWithAReason) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "날짜가 비어 있습니다"},
        {"   ", "날짜가 비어 있습니다"},
        {"2001-02-29", "2001년 2월에는 29일이 없습니다"},
        {"2023-02-29", "2023년 2월에는 29일이 없습니다"},
        {"20200230", "2020년 2월에는 30일이 없습니다"},
        {"2020-02-30", "2020년 2월에는 30일이 없습니다"},
        {"2020-04-31", "2020년 4월에는 31일이 없습니다"},
        {"2020-13-01", "월은 1부터 12까지입니다"},
        {"2020-00-10", "월은 1부터 12까지입니다"},
        {"20-03-09", "연도 네 자리, 월, 일 순서로 씁니다"},
        {"2020-03-09x", "연도 네 자리, 월, 일 순서로 씁니다"},
        {"2020-03/09", "연도 네 자리, 월, 일 순서로 씁니다"},
        {"2020-03-09.", "연도 네 자리, 월, 일 순서로 씁니다"},
        {"2020039", "연도 네 자리, 월, 일 순서로 씁니다"},
        {"09.03.2020", "연도 네 자리, 월, 일 순서로 씁니다"},
        {"2020년 3월 9일", "연도 네 자리, 월, 일 순서로 씁니다"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const platform::Result<QDate> r = read_date(QString::fromUtf8(c.text));
        ASSERT_FALSE(r.ok()) << r->toString(Qt::ISODate).toStdString();
        EXPECT_EQ(r.message().toStdString(), c.reason);
    }
}

// The particle follows the last sound of the field name: 보증금 ends in a consonant and takes 을, 전입일자
// ends in a vowel and takes 를. The typed text is quoted without its outer blanks.
TEST(TypedInput, RefusalsNameTheFieldWithItsParticle) {
    EXPECT_EQ(platform::amount_refusal(QStringLiteral("보증금"), QStringLiteral(" 3억억 "),
                                       QStringLiteral("'억' 단위가 두 번 나옵니다"))
                  .toStdString(),
              "보증금을 금액으로 읽을 수 없습니다: 3억억 — 예: 3억 5천만, 350,000,000\n"
              "('억' 단위가 두 번 나옵니다)");
    EXPECT_EQ(platform::amount_refusal(QStringLiteral("낙찰(예상)가"), QStringLiteral("x"),
                                       QStringLiteral("r"))
                  .toStdString(),
              "낙찰(예상)가를 금액으로 읽을 수 없습니다: x — 예: 3억 5천만, 350,000,000\n(r)");
    EXPECT_EQ(
        platform::date_refusal(QStringLiteral("'홍길동' 전입일자"), QStringLiteral("2001-02-29"),
                               QStringLiteral("2001년 2월에는 29일이 없습니다"))
            .toStdString(),
        "'홍길동' 전입일자를 날짜로 읽을 수 없습니다: 2001-02-29 — 예: 2003-05-23, "
        "2003.05.23, 20030523\n(2001년 2월에는 29일이 없습니다)");
    EXPECT_EQ(platform::date_refusal(QStringLiteral("말소기준권리일"), QStringLiteral("x"),
                                     QStringLiteral("r"))
                  .toStdString(),
              "말소기준권리일을 날짜로 읽을 수 없습니다: x — 예: 2003-05-23, 2003.05.23, "
              "20030523\n(r)");
}

// Only eight digits that make a real date are rewritten: 20261341 would be month 13 and stays as
// typed, as do nine digits and texts that already have separators.
TEST(SiteDate, EightDigitsBecomeYearMonthDay) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"20261221", "2026-12-21"},
        {"2026-12-21", "2026-12-21"},
        {"2026.12.21", "2026.12.21"},
        {"20261341", "20261341"},
        {"", ""},
        {"2025년3월1", "2025년3월1"},
        {"202612211", "202612211"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::site_date_text(QString::fromUtf8(c.text)).toStdString(), c.shown);
    }
}

}  // namespace
