// The texts of the price windows, made from the typed answers of 국토부실거래가
// (realprice/molit.h): the money formats, the remark after a count, the lines of the
// detail window, the selected item's price summary, the check's closing status, the
// addresses of the manual panel and the price-map link. Plain values in, plain values out.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "realprice/molit.h"
#include "upkeep/result_row.h"

namespace app {

// 1234567 → "1,234,567" (table cells, breakdown table).
QString money(long long won);
// 1234567 → "1,234,567원" (detail window).
QString money_won(long long won);

// The remark after a count: " ({단지명} 단지 기준[ / 최근 N개월로 확장조회])",
// " (면적 무관, 동 전체 평균)" or " (동 전체 유사면적 평균 — 이 단지 거래만 따로 걸러내지 못함)".
QString remark(const realprice::Basis& basis, const QString& complex_name);

// One line of the detail window's body.
struct DetailLine {
    enum Kind { Heading, Figure, Message, Footer };
    Kind kind;
    QString text;
};
// The lines of a lookup_by_address answer (sale, and jeonse and monthly rent) for a
// period of `months`: the sale, jeonse and monthly-rent headings with their figure lines
// (clickable) or messages, a note of the months the ministry did not answer, and the footer.
std::vector<DetailLine> realprice_lines(const realprice::AddressPrices& result, int months);

// The selected item's price summary before its row was checked.
inline constexpr const char* PRICE_NOT_CHECKED_TEXT =
    "아직 확인 안 됨 — [국토부 실거래가(최저/평균/최고) 확인] 버튼을 눌러주세요";

// The selected item's price summary for its row's prices: "최저 …원 / 평균 …원 / 최고 …원"
// for figures, "확인 중..." while the check looks the row up, what the ministry answered
// for a row without figures (the lookup's message), the failure for a row whose lookup
// failed (the short words of its kind when known, as failure_summary gives them: the
// label has two lines), and PRICE_NOT_CHECKED_TEXT for a row never checked.
QString selected_price_text(const std::optional<upkeep::RowPrices>& prices);

// The short words for the check's status of a failed lookup's kind, such as
// "국토부 서비스가 응답하지 않았습니다".
QString failure_summary(realprice::FailureKind kind);
// The check's status once all `total` rows are done, with the kinds of the lookups that
// failed (answers without figures are no failures): "확인 완료 (27건)" without failures,
// else "확인 완료: 24건, 실패 3건 — " and the failures' summary when all are of one kind,
// or a sentence that sends the user to the cells' tooltips.
QString check_done_text(int total, const std::vector<realprice::FailureKind>& failures);

// "{주소} ({단지명})", leaving out what is empty.
QString display_address(const QString& address, const QString& complex_name);
// The manual panel's address: province, district and detail joined by blanks, without
// empty parts and the entry "선택".
QString manual_address(const QString& sido, const QString& sigungu, const QString& detail);

// The price map's type code (srhThingSecd): A 아파트, B 연립다세대, C 단독다가구,
// D 오피스텔, F 일반건물, G 토지, H 공장창고; A for no type or another.
QString price_map_code(const std::optional<QString>& type);
// The price-map page of the land ministry's price map site (molit_price_map).
QString price_map_url(const std::optional<QString>& type);

}  // namespace app
