// The rights worker's job contract: what the window writes into in.json and what
// 권리분석_워커 writes into out.json, used by both sides of the process boundary
// (the rights window and feature in app/, and rights_worker.cpp).
//
// Input (one JSON object):
//   {"사건번호": "2024타경1234", "소재지": "…" | null, "법원": "…" | null}
//     the rights facts of the item;
//   {"모드": "문서URL", "사건번호", "소재지", "법원", "문서종류": "매각물건명세서"}
//     the viewer address of a document of the item.
// A missing or non-text 사건번호 reads as empty (the retrieval then refuses it), a
// missing or non-text 소재지/법원 as absent, a missing 문서종류 as 매각물건명세서.
//
// Output: {"done": true, "result": {…}} where result is
//   {"ok": true, "감정가", "최저매각가", "매각기일", "선순위담보권_원문",
//    "선순위담보권_추정일": "YYYY-MM-DD" | null, "배당요구종기", "물건특이사항", "위험키워드": […]}
//   {"ok": true, "url": "…"} for a document, or {"ok": false, "error": "…"} with
//   "failure": the kind's name when the browser met a known kind (platform/failure_kind.h;
//   absent or unknown: no kind).
// A result that breaks this form (a member of another type: texts not texts, the two
// amounts neither a number nor a text, 위험키워드 not a list of texts) reads as the
// failure "권리분석 조회 결과의 형식이 올바르지 않습니다 ({member})".
#pragma once

#include <QString>
#include <optional>
#include <variant>

#include "platform/json_file.h"
#include "rights/case_rights.h"

namespace rights::worker {

using platform::Json;

inline constexpr const char* WORKER_NAME = "권리분석_워커";
inline constexpr const char* DOCUMENT_MODE = "문서URL";

struct RightsRequest {
    QString 사건번호;
    std::optional<QString> 소재지, 법원;
    bool operator==(const RightsRequest&) const = default;
};

struct DocumentRequest {
    QString 사건번호;
    std::optional<QString> 소재지, 법원;
    QString 문서종류 = QString::fromUtf8(rights::SALE_ITEM_STATEMENT);
    bool operator==(const DocumentRequest&) const = default;
};

using Request = std::variant<RightsRequest, DocumentRequest>;

Json to_json(const Request& request);
Request request_from_json(const Json& input);

// The result member of the output file.
Json to_json(const rights::RightsInfo& info);
Json to_json(const rights::DocumentUrl& url);
// Reading it back: a result whose "ok" is not true is a failure with its "error"
// (empty when missing: the window then says "알 수 없는 오류"). An estimated date
// that is not "YYYY-MM-DD" reads as absent.
rights::RightsInfo rights_info_from_json(const Json& result);
rights::DocumentUrl document_url_from_json(const Json& result);

// {"done": true, "result": result}.
Json output(const Json& result);
// The result member of an output file; null when there is none.
Json result_of(const Json& output);

}  // namespace rights::worker
