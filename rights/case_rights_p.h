// The rights retrieval's own rules and helpers, for the module's sources and tests.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/json_file.h"
#include "rights/case_rights.h"

namespace rights {

// Fixed waits and time-outs of the rights walk that the search flow does not have
// (the shared ones are in search/court_timing.h). Milliseconds.
struct RightsTiming {
    int link_tries;              // clicks of the detail search link
    int form_check_ms;           // after a click but the last: the form's field showing
    int list_settle_ms;          // after the list answer, before the item's click
    int detail_timeout_ms;       // the detail answer after the item's click
    int document_settle_ms;      // after the detail, before looking for the statement button
    int window_looks;            // looks for the viewer window after the click
    int window_look_ms;          // between two looks
    int window_load_timeout_ms;  // the viewer window's document loading
};
inline constexpr RightsTiming RIGHTS_TIMING{
    .link_tries = 3,
    .form_check_ms = 4000,
    .list_settle_ms = 1000,
    .detail_timeout_ms = 15000,
    .document_settle_ms = 1500,
    .window_looks = 40,
    .window_look_ms = 200,
    .window_load_timeout_ms = 10000,
};

inline constexpr const char* DETAIL_RESPONSE = "selectAuctnCsSrchRslt";
inline constexpr const char* TRIGGER_CLASS = "w2trigger";

// The messages of the walk.
QString _case_no_message(const QString& case_no);
QString _not_found_message(const QString& case_no);
QString _no_list_message();
QString _no_detail_message();

// Year and number of "{year}타경{number}" at the start of the text (blanks allowed
// around each part, anything after the number ignored).
struct CaseNo {
    QString year, number;
    bool operator==(const CaseNo&) const = default;
};
std::optional<CaseNo> _parse_case_no(const QString& case_no);

// Every calendar date the date pattern finds in the text, in order: four digits of
// year, then month and day of one or two digits, each after a "." or "-" with
// optional blanks around it. Matches that are no calendar date are skipped.
std::vector<QDate> _extract_dates(const QString& text);
// The risk words of search::RISK_WORDS (search/risk_tags.h) that occur anywhere in the
// text, in the table's order.
QStringList _find_risk_keywords(const QString& text);

// The facts of the detail answer's JSON; a missing or null level counts as empty.
// Throws DetailShapeError for a level or text of the wrong type.
RightsInfo _rights_record(const Json& detail);

// What to click in the list to open the item: an element whose text contains `text`,
// or (text empty) the first anchor whose href is exactly "#".
struct ItemClick {
    QString text;
    bool operator==(const ItemClick&) const = default;
};
// With a hint and more than one row: the first row whose trimmed buldList is not
// empty and lies inside the hint; otherwise the first row's buldList, or its
// daepyoLotno when that is empty.
ItemClick _choose_item(const Json& rows, const std::optional<QString>& address_hint);

// "조회 중 오류가 발생했습니다: {error}", a blank line, "[상세]" and the trace, with
// _scrub_for_user applied.
QString _general_failure(const QString& error, const QStringList& trace);
// The text with every absolute file path outside the program folder replaced by
// "<로컬 경로>" and the values of secret-looking parameters (key, token, secret,
// password, …) by "***".
QString _scrub_for_user(const QString& text, const QString& program_dir);

}  // namespace rights
