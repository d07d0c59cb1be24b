// 권리분석: what the court site tells about a case before a bid.
//
// Two retrievals share one walk from the court site's front page to an item's detail
// (the detail search form, court and year, the case number, the list answer, the
// click on the item that brings the detail answer):
//   * fetch_case_rights_info reads the senior security rights' dates, the
//     dividend-demand deadline and the court's remarks of the item;
//   * fetch_case_document_url finds the address of the window in which the site shows
//     the item's sale-item statement, so that the user's own browser can open it.
// Both start their own headless Chrome and close it before they return; they block
// and run only inside the worker 권리분석_워커 (rights_worker.h).
//
// Failures never reach the caller as errors, with one exception: each retrieval gives
// `ok` false and a Korean message for the user. Only a detail answer of a shape the
// site never sends (a level that is present but not an object, a text that is no
// text) makes fetch_case_rights_info throw DetailShapeError, whose message the worker
// reports. A case number that is not "{year}타경{number}" fails before any browser
// starts. Unexpected failures of the walk read "조회 중 오류가 발생했습니다: …" with a
// diagnostic trace after "[상세]"; that text names no local path outside the program
// folder and carries no secret.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <stdexcept>

#include "platform/failure_kind.h"
#include "platform/json_file.h"

namespace rights {

using platform::Json;

inline constexpr const char* SALE_ITEM_STATEMENT = "매각물건명세서";
inline constexpr std::array<const char*, 1> SUPPORTED_DOCUMENT_TYPES{SALE_ITEM_STATEMENT};

// The facts of one item, or why they could not be read (ok false, error).
struct RightsInfo {
    bool ok = false;
    QString error;
    // When !ok: the kind of failure the browser met (platform/failure_kind.h); Other for
    // the retrievals' own messages.
    platform::FailureKind failure_kind = platform::FailureKind::Other;
    Json 감정가;                               // the site's number (as it gives it), or null
    Json 최저매각가;                           // likewise
    std::optional<QString> 매각기일;           // "YYYYMMDD" as the site gives it
    QString 선순위담보권_원문;                 // trimmed, may be empty
    std::optional<QDate> 선순위담보권_추정일;  // the earliest valid date in that text
    std::optional<QString> 배당요구종기;       // "YYYYMMDD", from the first deadline entry
    QString 물건특이사항;                      // trimmed, may be empty
    QStringList 위험키워드;  // search::RISK_WORDS found in the remarks, in its order

    static RightsInfo failure(const QString& message,
                              platform::FailureKind kind = platform::FailureKind::Other);
    bool operator==(const RightsInfo&) const = default;
};

// The viewer window's address of a document, or why it was not found.
struct DocumentUrl {
    bool ok = false;
    QString error;
    QString url;
    platform::FailureKind failure_kind = platform::FailureKind::Other;  // as RightsInfo's

    static DocumentUrl failure(const QString& message,
                               platform::FailureKind kind = platform::FailureKind::Other);
    bool operator==(const DocumentUrl&) const = default;
};

class DetailShapeError : public std::runtime_error {
public:
    explicit DetailShapeError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

RightsInfo fetch_case_rights_info(const QString& case_no,
                                  const std::optional<QString>& address_hint = std::nullopt,
                                  const std::optional<QString>& court_name = std::nullopt);

// Never throws. A document type outside SUPPORTED_DOCUMENT_TYPES fails before any
// browser starts.
DocumentUrl fetch_case_document_url(
    const QString& case_no, const std::optional<QString>& address_hint = std::nullopt,
    const std::optional<QString>& court_name = std::nullopt,
    const QString& doc_type = QString::fromUtf8(SALE_ITEM_STATEMENT));

// True when the address may be handed to the user's browser: an http or https address
// whose host (and port) is the court site's, as `court_base` ("https://host[:port]")
// names it. The viewer address comes from a page of that site and is opened outside
// the program, so anything else (another host, another scheme, a malformed text) is
// refused.
bool viewer_address_allowed(const QString& url, const QString& court_base);
// The address to hand to the browser: the text without the white space around it (a
// page may wrap it in blanks or line breaks, which a browser would not open) when that
// is allowed, else none. The check and the opening use the same text.
std::optional<QString> viewer_address(const QString& url, const QString& court_base);

}  // namespace rights
