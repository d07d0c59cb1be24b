/*
 * Judges tenants against the date of the baseline right and words each verdict for the user. The
 * cases are tried in order, so each branch relies on the earlier ones not having applied.
 */
#include "rights/tenants.h"

namespace rights {

namespace {

QString iso(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

QString with_thousands(long long amount) {
    const bool negative = amount < 0;
    QString digits = QString::number(negative ? -amount : amount);
    // Working from the right keeps the positions still to come valid: 1234567 gets commas at 4 and
    // then 1. The i > 0 bound keeps 123456 from starting with one.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

std::vector<JudgedTenant> analyze_tenants(const QDate& baseline_date,
                                          const std::vector<Tenant>& tenants) {
    std::vector<JudgedTenant> out;
    out.reserve(tenants.size());
    for (const Tenant& t : tenants) {
        JudgedTenant j{t, std::nullopt, std::nullopt, {}};
        if (!t.전입일자) {
            j.설명 = QStringLiteral("전입일자가 입력되지 않았습니다.");
        } else if (!(*t.전입일자 < baseline_date)) {
            // With a baseline of 2024-03-05, a move-in on 2024-03-05 lands here and one on
            // 2024-03-04 does not.
            j.대항력 = false;
            j.인수금액 = 0;
            j.설명 = QStringLiteral(
                         "전입일(%1)이 말소기준권리일(%2) 이후라 대항력이 없습니다. 매각으로 "
                         "임차권이 소멸되어 매수인이 추가로 인수할 금액이 없습니다.")
                         .arg(iso(*t.전입일자), iso(baseline_date));
        } else if (!t.배당요구) {
            j.대항력 = true;
            j.인수금액 = t.보증금;
            j.설명 = QStringLiteral(
                "대항력이 있는데 배당요구를 하지 않아, 보증금 전액을 매수인이 인수해야 합니다.");
        } else {
            // 인수금액 stays null here; the deposit appears only in the text, as the worst case.
            j.대항력 = true;
            j.설명 =
                QStringLiteral(
                    "대항력이 있고 배당요구도 했습니다. 확정일자에 따른 배당순위에서 보증금을 "
                    "못 받는 부분만 매수인이 인수합니다 — 다른 채권자 순위까지 확인해야 정확한 "
                    "금액을 알 수 있어 참고용입니다(최악의 경우 보증금 %1원 전액이 인수될 수 "
                    "있습니다).")
                    .arg(with_thousands(t.보증금));
        }
        out.push_back(std::move(j));
    }
    return out;
}

}  // namespace rights
