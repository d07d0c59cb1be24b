/*
 * Scans typed amounts from left to right into a running total, checks typed dates against two
 * patterns, and builds the texts shown back to the user. read_amount cuts out runs of digits for
 * read_figure and looks up unit signs with unit_of; figures gather in a part, which a big unit
 * multiplies into the total. A failure from the readers is the bare reason, in the form the
 * refusal functions take to wrap it with the field's name, the typed text and examples.
 */
#include "platform/typed_input.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <optional>

namespace platform {
namespace {

// Amounts are added up in millionths of a won, so that "1.5억" stays exact; a figure
// may carry at most this many decimals.
constexpr int DECIMALS = 6;
constexpr __int128 SCALE = 1'000'000;
// This is 10^21 in millionths, beyond a long long (about 9.2 × 10^18), hence the 128-bit sums.
constexpr __int128 LIMIT = static_cast<__int128>(MAX_TYPED_WON) * SCALE;
constexpr long long MAN = 10'000;

struct Unit {
    QChar sign;
    long long value;
    bool big;  // 조, 억, 만 close a part; 천, 백, 십 count inside one
};

std::optional<Unit> unit_of(QChar c) {
    static const Unit units[] = {
        {QChar(0xC870), 1'000'000'000'000LL, true},  // 조
        {QChar(0xC5B5), 100'000'000LL, true},        // 억
        {QChar(0xB9CC), MAN, true},                  // 만
        {QChar(0xCC9C), 1'000, false},               // 천
        {QChar(0xBC31), 100, false},                 // 백
        {QChar(0xC2ED), 10, false},                  // 십
    };
    for (const Unit& u : units) {
        if (u.sign == c) return u;
    }
    return std::nullopt;
}

const QChar WON(0xC6D0);  // 원

// The present flag, not a zero value, tells whether a figure was typed: "0억" is 0, while a bare
// "억" counts as 1억.
struct Figure {
    __int128 scaled = 0;  // millionths of a won
    bool decimal = false;
    bool present = false;  // a figure was read and waits for its unit
};

// The token must hold only ASCII digits, points and commas, as read_amount cuts it: digits are
// converted by subtracting '0' without another check.
Result<Figure> read_figure(const QString& token) {
    const QStringList halves = token.split(QLatin1Char('.'));
    if (halves.size() > 2 || halves[0].isEmpty() || (halves.size() == 2 && halves[1].isEmpty()))
        return Failure{QStringLiteral("소수점이 잘못 쓰였습니다")};
    const QStringList groups = halves[0].split(QLatin1Char(','));
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const qsizetype n = groups[i].size();
        // Without commas any length will do. With them the first group has one to three digits and
        // the others exactly three: "1,500" passes, "3,5000" does not.
        const bool fits = groups.size() == 1 ? n > 0 : (i == 0 ? n >= 1 && n <= 3 : n == 3);
        if (!fits) return Failure{QStringLiteral("쉼표는 세 자리마다 찍습니다")};
    }
    if (halves.size() == 2 && halves[1].contains(QLatin1Char(',')))
        return Failure{QStringLiteral("쉼표는 세 자리마다 찍습니다")};
    Figure f;
    f.present = true;
    const QString digits = QString(halves[0]).remove(QLatin1Char(','));
    for (const QChar c : digits) {
        f.scaled = f.scaled * 10 + (c.unicode() - u'0');
        // Checking at each digit keeps an endless row of digits from overflowing; what leaves the
        // loop still fits after the multiplication by SCALE.
        if (f.scaled > LIMIT) return Failure{QStringLiteral("금액이 너무 큽니다")};
    }
    f.scaled *= SCALE;
    if (f.scaled > LIMIT) return Failure{QStringLiteral("금액이 너무 큽니다")};
    if (halves.size() == 2) {
        const QString& fraction = halves[1];
        if (fraction.size() > DECIMALS) return Failure{QStringLiteral("소수점 아래가 너무 깁니다")};
        __int128 part = 0;
        for (const QChar c : fraction) part = part * 10 + (c.unicode() - u'0');
        // Pads the fraction to six places: for "1.5" part goes from 5 to 500,000, and scaled
        // becomes 1,500,000.
        for (qsizetype i = fraction.size(); i < DECIMALS; ++i) part *= 10;
        f.scaled += part;
        f.decimal = true;
    }
    return f;
}

bool is_digit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Takes the hyphen, the minus sign and the en dash, so that each gets the message about negative
// amounts instead of the one about unusable letters.
bool is_dash(QChar c) {
    return c == QLatin1Char('-') || c == QChar(0x2212) || c == QChar(0x2013);
}

}  // namespace

Result<long long> read_amount(const QString& text) {
    QString t = text.trimmed();
    // Drops one closing 원 only; another one further inside is refused in the loop. The second trim
    // serves "3억 원".
    if (t.endsWith(WON)) t = t.chopped(1).trimmed();
    if (t.isEmpty()) return Failure{QStringLiteral("금액이 비어 있습니다")};

    __int128 total = 0;
    __int128 part = 0;  // the figures counted with 천, 백, 십 since the last big unit
    Figure pending;     // the figure read last, until its unit comes
    std::optional<Unit> last_big;
    std::optional<Unit> last_small;
    bool part_used = false;
    const auto too_large = [](__int128 v) { return v > LIMIT; };

    qsizetype i = 0;
    while (i < t.size()) {
        const QChar c = t[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (is_digit(c) || c == QLatin1Char('.') || c == QLatin1Char(',')) {
            qsizetype end = i;
            while (end < t.size() &&
                   (is_digit(t[end]) || t[end] == QLatin1Char('.') || t[end] == QLatin1Char(',')))
                ++end;
            // Spaces are skipped, so "3 5억" arrives here with the 3 still waiting for a unit.
            if (pending.present)
                return Failure{QStringLiteral("숫자 두 개 사이에 단위가 없습니다")};
            Result<Figure> f = read_figure(t.mid(i, end - i));
            if (!f) return Failure{f.message()};
            pending = *f;
            i = end;
            continue;
        }
        if (is_dash(c)) return Failure{QStringLiteral("음수는 금액으로 쓸 수 없습니다")};
        if (c == WON) return Failure{QStringLiteral("'원'은 맨 끝에만 씁니다")};
        const std::optional<Unit> unit = unit_of(c);
        if (!unit) return Failure{QStringLiteral("금액에 쓸 수 없는 글자입니다: '%1'").arg(c)};
        // Big and small units keep separate orders: in "2천 3억" the 억 is not compared with the 천,
        // and the part 2,003 is multiplied by 억.
        std::optional<Unit>& last = unit->big ? last_big : last_small;
        if (last && last->value == unit->value)
            return Failure{QStringLiteral("'%1' 단위가 두 번 나옵니다").arg(unit->sign)};
        if (last && last->value < unit->value)
            return Failure{QStringLiteral("단위는 큰 것부터 씁니다: '%1' 다음에 '%2'")
                               .arg(last->sign, unit->sign)};
        if (!unit->big) {
            const __int128 coefficient = pending.present ? pending.scaled : SCALE;
            part += coefficient * unit->value;
            if (too_large(part)) return Failure{QStringLiteral("금액이 너무 큽니다")};
            part_used = true;
            pending = Figure{};
            last_small = unit;
        } else {
            if (pending.present) {
                // A decimal figure must be the whole count of its big unit: "1.5억" is fine,
                // "2천1.5억" is refused.
                if (pending.decimal && part_used)
                    return Failure{
                        QStringLiteral("소수점은 단위 바로 앞에서만 씁니다 (예: 1.5억)")};
                part += pending.scaled;
                part_used = true;
            }
            // part_used, not part, decides whether a bare unit counts once; otherwise "0억" would
            // turn into 1억.
            const __int128 counted = part_used ? part : SCALE;
            total += counted * unit->value;
            if (too_large(total)) return Failure{QStringLiteral("금액이 너무 큽니다")};
            part = 0;
            part_used = false;
            pending = Figure{};
            // Small units start afresh after each big one, so the second 천 of "2천만 3천" is no
            // repetition.
            last_small.reset();
            last_big = unit;
        }
        ++i;
    }
    if (pending.present) {
        if (pending.decimal)
            return Failure{QStringLiteral("소수점은 단위 바로 앞에서만 씁니다 (예: 1.5억)")};
        part += pending.scaled;
        part_used = true;
    }
    // Only a remainder from 1 to 9,999 won after 억 or 조 is unclear. "1억 50000000" passes, and so
    // does "1만 5000", whose last big unit is 만 itself.
    if (part_used && part > 0 && part < static_cast<__int128>(MAN) * SCALE && last_big &&
        last_big->value > MAN)
        return Failure{QStringLiteral("'%1' 뒤의 작은 숫자는 만 단위인지 원 단위인지 알 수 "
                                      "없습니다: '만'을 붙이거나 원 단위로 모두 써 주세요 (예: "
                                      "1억 2천만)")
                           .arg(last_big->sign)};
    total += part;
    // The earlier checks let a value equal to LIMIT through and only bound the sums; this one
    // refuses exactly 1,000조 as well.
    if (too_large(total) || total >= LIMIT) return Failure{QStringLiteral("금액이 너무 큽니다")};
    // "1.23456만" is 12,345.6 won and leaves a remainder of 600,000 millionths.
    if (total % SCALE != 0) return Failure{QStringLiteral("원 단위 아래는 쓸 수 없습니다")};
    return static_cast<long long>(total / SCALE);
}

Result<QDate> read_date(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return Failure{QStringLiteral("날짜가 비어 있습니다")};
    static const QRegularExpression eight(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    // The back-reference \2 demands the same separator twice. A closing point is captured apart,
    // since it is accepted only when the separators are points: "2000.12.31." passes,
    // "2000-12-31." does not.
    static const QRegularExpression parted(
        QStringLiteral("^(\\d{4})\\s*([-./])\\s*(\\d{1,2})\\s*\\2\\s*(\\d{1,2})(\\s*\\.)?$"));
    int year = 0;
    int month = 0;
    int day = 0;
    if (const QRegularExpressionMatch m = eight.match(t); m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else if (const QRegularExpressionMatch p = parted.match(t);
               p.hasMatch() && (!p.hasCaptured(5) || p.captured(2) == QStringLiteral("."))) {
        year = p.captured(1).toInt();
        month = p.captured(3).toInt();
        day = p.captured(4).toInt();
    } else {
        return Failure{QStringLiteral("연도 네 자리, 월, 일 순서로 씁니다")};
    }
    // Tested before QDate, so that month 13 gets its own message and not the one about a day the
    // month lacks.
    if (month < 1 || month > 12) return Failure{QStringLiteral("월은 1부터 12까지입니다")};
    const QDate d(year, month, day);
    if (!d.isValid())
        return Failure{
            QStringLiteral("%1년 %2월에는 %3일이 없습니다").arg(year).arg(month).arg(day)};
    return d;
}

namespace {

// 을 after a final consonant, 를 after a vowel, both forms after anything but Hangul.
QString object_particle(const QString& word) {
    // Steps back over closing brackets and the like to the last letter or digit. Hangul syllables
    // are coded in runs of 28 by final consonant, 0 being none: 금 (U+AE08) gives 520 % 28 = 16, so
    // 을; 짜 (U+C9DC) gives 7644 % 28 = 0, so 를.
    for (qsizetype i = word.size() - 1; i >= 0; --i) {
        const char16_t c = word[i].unicode();
        if (c >= 0xAC00 && c <= 0xD7A3)
            return (c - 0xAC00) % 28 != 0 ? QStringLiteral("을") : QStringLiteral("를");
        if (word[i].isLetterOrNumber()) break;
    }
    return QStringLiteral("을(를)");
}

QString refusal(const QString& field, const QString& as_kind, const QString& typed,
                const QString& examples, const QString& reason) {
    // One arg call with all six texts replaces the markers in a single pass, so a "%1" typed by
    // the user stays as typed. Chained calls would substitute into it.
    return QStringLiteral("%1%2 %3 읽을 수 없습니다: %4 — 예: %5\n(%6)")
        .arg(field, object_particle(field), as_kind, typed.trimmed(), examples, reason);
}

}  // namespace

QString amount_refusal(const QString& field, const QString& typed, const QString& reason) {
    return refusal(field, QStringLiteral("금액으로"), typed,
                   QStringLiteral("3억 5천만, 350,000,000"), reason);
}

QString date_refusal(const QString& field, const QString& typed, const QString& reason) {
    return refusal(field, QStringLiteral("날짜로"), typed,
                   QStringLiteral("2003-05-23, 2003.05.23, 20030523"), reason);
}

QString site_date_text(const QString& text) {
    static const QRegularExpression eight(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    // The text is matched untrimmed, so eight digits with a space before them come back as they
    // are.
    const QRegularExpressionMatch m = eight.match(text);
    if (!m.hasMatch()) return text;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : text;
}

QString korean_amount_text(long long won) {
    if (won < 0) return QStringLiteral("-") + korean_amount_text(-won);
    const auto grouped = [](long long n) { return QLocale(QLocale::English).toString(n); };
    const long long eok = won / 100'000'000LL;
    // The second division's remainder drops the 억 already counted: 123,456,789 / 10,000 is 12,345,
    // which leaves 2,345만.
    const long long man = won / 10'000LL % 10'000LL;
    const long long rest = won % 10'000LL;
    QStringList parts;
    if (eok > 0) parts << grouped(eok) + QStringLiteral("억");
    if (man > 0) parts << grouped(man) + QStringLiteral("만");
    // An empty list here means the amount is zero, which still needs its "0".
    if (rest > 0 || parts.isEmpty()) parts << grouped(rest);
    return parts.join(QLatin1Char(' ')) + QStringLiteral("원");
}

}  // namespace platform
