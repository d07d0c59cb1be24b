/*
 * Puts lookup answers, failure kinds and panel entries into the Korean texts and the link that the
 * price windows show. The small formatters build on each other: money groups digits, money_won
 * adds the unit, min_avg_max joins three amounts, and realprice_lines strings these together with
 * remark into a list that the detail window draws line by line. The functions change no shared
 * state, and where an answer brings no message of its own a fixed text stands in.
 */
#include "app/features/price/realprice_texts.h"

#include <algorithm>

#include "platform/service_addresses.h"

namespace app {

namespace {

QString min_avg_max(const realprice::Summary& s) {
    return QStringLiteral("최저 %1 / 평균 %2 / 최고 %3")
        .arg(money_won(s.min), money_won(s.avg), money_won(s.max));
}

}  // namespace

// The sign is taken off before grouping and put back after; otherwise -123456 would become
// -,123,456.
QString money(long long won) {
    const bool negative = won < 0;
    QString digits = QString::number(negative ? -won : won);
    // Works from the right, so an insertion does not shift the places still to come: 1234567 has 7
    // digits, a comma goes in at 4 and then at 1, giving 1,234,567. The test i > 0 keeps 123 from
    // becoming ,123.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, u',');
    return negative ? QStringLiteral("-") + digits : digits;
}

QString money_won(long long won) {
    return money(won) + QStringLiteral("원");
}

// The complex is tested first, so a widened period is told only for figures of the complex itself;
// after that, a basis without area means the whole neighbourhood. Each text starts with a blank
// because callers append it straight to the count.
QString remark(const realprice::Basis& basis, const QString& complex_name) {
    if (basis.complex) {
        QString period;
        if (basis.widened_months)
            period = QStringLiteral(" / 최근 %1개월로 확장조회").arg(*basis.widened_months);
        // Both values go in with one arg call, so a percent sign and digit in the complex name are
        // not taken for a place to fill. Widened to 12 months, the name X gives (X 단지 기준 / 최근
        // 12개월로 확장조회).
        return QStringLiteral(" (%1 단지 기준%2)").arg(complex_name, period);
    }
    if (!basis.area) return QStringLiteral(" (면적 무관, 동 전체 평균)");
    return QStringLiteral(" (동 전체 유사면적 평균 — 이 단지 거래만 따로 걸러내지 못함)");
}

// Gives the three headings in a fixed order whatever the lookups returned, each followed by a
// figure or a message. The detail window counts on this: it puts the chart before the second
// heading.
std::vector<DetailLine> realprice_lines(const realprice::AddressPrices& result, int months) {
    std::vector<DetailLine> out;
    const realprice::Lookup<realprice::SaleStats>& sale = result.sale;
    const realprice::Lookup<realprice::RentStats>& rent = result.rent;

    out.push_back({DetailLine::Heading, QStringLiteral("매매 (클릭하면 국토부 사이트로 이동)")});
    if (sale.ok()) {
        const realprice::SaleStats& s = *sale.result;
        out.push_back({DetailLine::Figure, min_avg_max(s.figures) +
                                               QStringLiteral(" (%1건)").arg(s.figures.count) +
                                               remark(s.basis, s.complex_name)});
    } else {
        const QString e = sale.message();
        out.push_back({DetailLine::Message, e.isEmpty() ? QStringLiteral("데이터 없음") : e});
    }

    // Null for a failed rent lookup, so the tests of r below send both rent headings to the
    // lookup's message. It points into result and must not outlive it.
    const realprice::RentStats* r = rent.ok() ? &*rent.result : nullptr;
    out.push_back({DetailLine::Heading, QStringLiteral("전세")});
    // Figures win over the missing-size flag. The last branch serves a failed lookup as well as an
    // answer without such deals, which is why an empty message has its own text.
    if (r && r->jeonse) {
        out.push_back(
            {DetailLine::Figure, min_avg_max(r->jeonse->figures) +
                                     QStringLiteral(" (%1건)").arg(r->jeonse->figures.count) +
                                     remark(r->jeonse->basis, r->complex_name)});
    } else if (r && r->jeonse_size_missing) {
        out.push_back(
            {DetailLine::Message,
             QStringLiteral("'%1' 단지로 확인됐으나, 물건과 동일한 평형 전세 거래 내역이 없습니다.")
                 .arg(r->complex_name)});
    } else {
        const QString e = rent.message();
        out.push_back({DetailLine::Message, e.isEmpty() ? QStringLiteral("전세 거래 없음") : e});
    }

    out.push_back({DetailLine::Heading, QStringLiteral("월세")});
    if (r && r->monthly) {
        const realprice::MonthlyRentStats& m = *r->monthly;
        out.push_back(
            {DetailLine::Figure, QStringLiteral("보증금 %1~%2 (평균 %3)")
                                     .arg(money_won(m.deposit.min), money_won(m.deposit.max),
                                          money_won(m.deposit.avg))});
        // The count, taken from the deposits, and the remark are given once, on the second of the
        // two lines.
        out.push_back(
            {DetailLine::Figure,
             QStringLiteral("월세 %1~%2 (평균 %3) (%4건)")
                     .arg(money_won(m.rent.min), money_won(m.rent.max), money_won(m.rent.avg))
                     .arg(m.deposit.count) +
                 remark(m.basis, r->complex_name)});
    } else if (r && r->monthly_size_missing) {
        out.push_back(
            {DetailLine::Message,
             QStringLiteral("'%1' 단지로 확인됐으나, 물건과 동일한 평형 월세 거래 내역이 없습니다.")
                 .arg(r->complex_name)});
    } else {
        // A failed rent lookup says so on both of its lines, the monthly rent's as well.
        const QString e = rent.message();
        out.push_back({DetailLine::Message, e.isEmpty() ? QStringLiteral("월세 거래 없음") : e});
    }

    // The larger gap, not the sum: a month missing from both lookups would otherwise count twice.
    // Sales short of 1 month and rents short of 2 give 2.
    const int missing = std::max(sale.missing_months, rent.missing_months);
    // When both lookups failed, their messages already stand under the headings and the note is
    // left out.
    if (missing > 0 && (sale.ok() || rent.ok())) {
        out.push_back(
            {DetailLine::Message,
             QStringLiteral("※ %1개월은 국토부 서비스가 응답하지 않아 빠졌습니다.").arg(missing)});
    }
    // Names the period asked for, even where remark tells of a widened one.
    out.push_back({DetailLine::Footer,
                   QStringLiteral("※ 국토교통부 실거래가 공개시스템 공식 데이터, 최근 %1개월 기준")
                       .arg(months)});
    return out;
}

QString selected_price_text(const std::optional<upkeep::RowPrices>& prices) {
    using Stage = upkeep::RowPrices::Stage;
    if (!prices) return QString::fromUtf8(PRICE_NOT_CHECKED_TEXT);
    switch (prices->stage) {
        case Stage::Checking:
            return QStringLiteral("확인 중...");
        case Stage::Found:
            // Found without figures leaves the switch and ends in the not-checked text.
            if (!prices->figures) break;
            return QStringLiteral("최저 %1원 / 평균 %2원 / 최고 %3원")
                .arg(money(prices->figures->min), money(prices->figures->avg),
                     money(prices->figures->max));
        case Stage::NoDeals:
            if (!prices->reason.isEmpty()) return prices->reason;
            return QStringLiteral("실거래 내역 없음");
        // The failure kind is tried first, then the stored reason, then the hint to run the check
        // again.
        case Stage::Failed:
            // The short words of its kind: the whole message is the label's tooltip.
            if (prices->failure)
                return QStringLiteral("조회 실패 — ") + failure_summary(*prices->failure);
            if (!prices->reason.isEmpty()) return QStringLiteral("조회 실패 — ") + prices->reason;
            return QStringLiteral(
                "조회 실패 — [국토부 실거래가(최저/평균/최고) 확인] 버튼으로 다시 확인해주세요");
    }
    return QString::fromUtf8(PRICE_NOT_CHECKED_TEXT);
}

// A kind without a case of its own ends in the general text after the switch, as Unexpected does.
QString failure_summary(realprice::FailureKind kind) {
    using K = realprice::FailureKind;
    switch (kind) {
        case K::Unreachable:
            return QStringLiteral("국토부 서비스가 응답하지 않았습니다");
        case K::KeyRefused:
            return QStringLiteral("국토부 서비스가 API 키를 거부했습니다");
        case K::NoKey:
            return QStringLiteral("국토부 API 키가 설정되지 않았습니다");
        case K::NotResolved:
            return QStringLiteral("주소로 지역을 찾지 못했습니다");
        case K::NoAddress:
            return QStringLiteral("소재지 정보가 없습니다");
        case K::NoDeals:
            return QStringLiteral("실거래 내역이 없습니다");
        case K::Unsupported:
            return QStringLiteral("지원하지 않는 물건 종류입니다");
        case K::NoComplex:
            return QStringLiteral("단지를 특정하지 못했습니다");
        case K::Unexpected:
            break;
    }
    return QStringLiteral("예기치 못한 오류가 발생했습니다");
}

// The total counts the failed rows too, so they are taken off for the first number: 10 rows with 2
// of them Unreachable give 8건 and 실패 2건, followed by that kind's words.
QString check_done_text(int total, const std::vector<realprice::FailureKind>& failures) {
    // Returning here also makes failures[0] below valid.
    if (failures.empty()) return QStringLiteral("확인 완료 (%1건)").arg(total);
    const auto failed = static_cast<int>(failures.size());
    const bool one_kind = std::all_of(failures.begin(), failures.end(),
                                      [&](realprice::FailureKind k) { return k == failures[0]; });
    const QString why = one_kind ? failure_summary(failures[0])
                                 : QStringLiteral("이유는 조회실패 칸에 마우스를 올리면 보입니다");
    return QStringLiteral("확인 완료: %1건, 실패 %2건 — %3")
        .arg(total - failed)
        .arg(failed)
        .arg(why);
}

// Joining a list leaves no stray blank when one part is empty; with both empty the text is empty.
QString display_address(const QString& address, const QString& complex_name) {
    QStringList parts;
    if (!address.isEmpty()) parts << address;
    if (!complex_name.isEmpty()) parts << QStringLiteral("(%1)").arg(complex_name);
    return parts.join(u' ');
}

QString manual_address(const QString& sido, const QString& sigungu, const QString& detail) {
    QStringList parts;
    // Only the detail is trimmed. 서울특별시, 선택 and a detail of 역삼동 with blanks around it give 서울특별시
    // 역삼동, the unchosen district being dropped.
    for (const QString& p : {sido, sigungu, detail.trimmed()}) {
        if (!p.isEmpty() && p != u"선택") parts << p;
    }
    return parts.join(u' ');
}

QString price_map_code(const std::optional<QString>& type) {
    if (!type) return QStringLiteral("A");
    // Matched on the whole text, so a type spelt otherwise gets A like an unknown one.
    static const std::vector<std::pair<QString, const char*>> codes = {
        {"아파트", "A"},   {"연립다세대", "B"}, {"단독다가구", "C"}, {"오피스텔", "D"},
        {"일반건물", "F"}, {"토지", "G"},       {"공장창고", "H"}};
    for (const auto& [t, c] : codes) {
        if (t == *type) return QString::fromLatin1(c);
    }
    return QStringLiteral("A");
}

// The code is a single Latin letter, so it needs no escaping in the query.
QString price_map_url(const std::optional<QString>& type) {
    return platform::service_url("molit_price_map", QStringLiteral("/pt/gis/gis.do")) +
           QStringLiteral("?srhThingSecd=") + price_map_code(type) + QStringLiteral("&mobileAt=");
}

}  // namespace app
