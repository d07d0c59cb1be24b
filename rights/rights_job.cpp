/*
 * Turns the requests and results of a rights job into JSON and back. A request travels through
 * to_json and request_from_json; a result through to_json, output and result_of, and then one of
 * the two result readers. Those readers check the form first, then "ok", and only then fill the
 * value, so the member reads at the end can count on the types. Reading a request is lenient
 * instead: a member that does not fit falls back to empty, absent or a default.
 */
#include "rights/rights_job.h"

namespace rights::worker {

using rights::DocumentUrl;
using rights::RightsInfo;

namespace {

// A non-object, a missing key, null and a value of another type all give nullopt, so the caller
// chooses the fallback and cannot tell these cases apart.
std::optional<QString> text_of(const Json& j, const char* key) {
    if (!j.is_object()) return std::nullopt;
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

Json text_or_null(const std::optional<QString>& t) {
    return t ? Json(t->toStdString()) : Json();
}

// Elements that are not texts are skipped one by one: ["a", 1, "b"] would read as a, b.
// rights_info_from_json refuses such a list before it gets here.
QStringList texts_of(const Json& j, const char* key) {
    QStringList out;
    if (!j.is_object() || !j.contains(key) || !j[key].is_array()) return out;
    for (const Json& e : j[key])
        if (e.is_string()) out << QString::fromStdString(e.get<std::string>());
    return out;
}

// Only the JSON boolean true counts, not 1 or "true". The contains test has to come first, because
// [] on a const object must not be given an absent key.
bool ok_of(const Json& j) {
    return j.is_object() && j.contains("ok") && j["ok"] == true;
}

// A failure's output: "failure" names its kind when it is known.
Json failure_json(const QString& error, platform::FailureKind kind) {
    Json out{{"ok", false}, {"error", error.toStdString()}};
    if (kind != platform::FailureKind::Other)
        out["failure"] = platform::failure_kind_name(kind).toStdString();
    return out;
}

}  // namespace

Json to_json(const Request& request) {
    if (const auto* d = std::get_if<DocumentRequest>(&request)) {
        return Json{{"모드", DOCUMENT_MODE},
                    {"사건번호", d->사건번호.toStdString()},
                    {"소재지", text_or_null(d->소재지)},
                    {"법원", text_or_null(d->법원)},
                    {"문서종류", d->문서종류.toStdString()}};
    }
    // This form carries no 모드, and request_from_json recognises a rights request by that absence.
    const auto& r = std::get<RightsRequest>(request);
    return Json{{"사건번호", r.사건번호.toStdString()},
                {"소재지", text_or_null(r.소재지)},
                {"법원", text_or_null(r.법원)}};
}

Request request_from_json(const Json& input) {
    const QString case_no = text_of(input, "사건번호").value_or(QString());
    // An absent 모드 compares unequal to the text, so it leads to a rights request, as an unknown
    // mode does.
    if (text_of(input, "모드") == QString::fromUtf8(DOCUMENT_MODE)) {
        DocumentRequest d{case_no, text_of(input, "소재지"), text_of(input, "법원")};
        // Assigned only when the input has it; otherwise the default of DocumentRequest stays in
        // place.
        if (const auto t = text_of(input, "문서종류")) d.문서종류 = *t;
        return d;
    }
    return RightsRequest{case_no, text_of(input, "소재지"), text_of(input, "법원")};
}

Json to_json(const RightsInfo& info) {
    if (!info.ok) return failure_json(info.error, info.failure_kind);
    // Created as an array so that an empty keyword list is written as [] and not as null.
    Json keywords = Json::array();
    for (const QString& k : info.위험키워드) keywords.push_back(k.toStdString());
    return Json{
        {"ok", true},
        {"감정가", info.감정가},
        {"최저매각가", info.최저매각가},
        {"매각기일", text_or_null(info.매각기일)},
        {"선순위담보권_원문", info.선순위담보권_원문.toStdString()},
        {"선순위담보권_추정일",
         info.선순위담보권_추정일
             ? Json(info.선순위담보권_추정일->toString(QStringLiteral("yyyy-MM-dd")).toStdString())
             : Json()},
        {"배당요구종기", text_or_null(info.배당요구종기)},
        {"물건특이사항", info.물건특이사항.toStdString()},
        {"위험키워드", keywords}};
}

Json to_json(const DocumentUrl& url) {
    if (!url.ok) return failure_json(url.error, url.failure_kind);
    return Json{{"ok", true}, {"url", url.url.toStdString()}};
}

namespace {

// The first member of a result that breaks the form to_json writes, "" when none does.
QString result_form_problem(const Json& result, bool document) {
    if (!result.is_object()) return QStringLiteral("(result)");
    const auto present = [&](const char* key) { return platform::json_member(result, key); };
    if (QString bad = platform::ok_error_form_problem(result); !bad.isEmpty()) return bad;
    // Both lists are of type std::initializer_list<const char*> whatever their length, which lets
    // the conditional below pick one of them.
    const auto texts = {"url"};
    const auto info_texts = {"매각기일", "선순위담보권_원문", "선순위담보권_추정일", "배당요구종기",
                             "물건특이사항"};
    for (const char* key : document ? texts : info_texts)
        if (const Json* t = present(key); t && !t->is_string()) return QString::fromUtf8(key);
    if (document) return {};
    // The amounts may be numbers or texts, because RightsInfo keeps them as raw JSON and does not
    // convert them.
    for (const char* key : {"감정가", "최저매각가"})
        if (const Json* n = present(key); n && !n->is_number() && !n->is_string())
            return QString::fromUtf8(key);
    if (const Json* k = present("위험키워드")) {
        if (!k->is_array()) return QStringLiteral("위험키워드");
        for (const Json& e : *k)
            if (!e.is_string()) return QStringLiteral("위험키워드");
    }
    return {};
}

QString form_message(const QString& member) {
    return QStringLiteral("권리분석 조회 결과의 형식이 올바르지 않습니다 (%1)").arg(member);
}

}  // namespace

RightsInfo rights_info_from_json(const Json& result) {
    if (const QString bad = result_form_problem(result, false); !bad.isEmpty())
        return RightsInfo::failure(form_message(bad));
    if (!ok_of(result))
        return RightsInfo::failure(
            text_of(result, "error").value_or(QString()),
            platform::failure_kind_from_name(text_of(result, "failure").value_or(QString())));
    RightsInfo r;
    r.ok = true;
    // value() throws on anything but an object; the form check above has ruled that out. A missing
    // amount becomes null.
    r.감정가 = result.value("감정가", Json());
    r.최저매각가 = result.value("최저매각가", Json());
    r.매각기일 = text_of(result, "매각기일");
    r.선순위담보권_원문 = text_of(result, "선순위담보권_원문").value_or(QString());
    if (const auto d = text_of(result, "선순위담보권_추정일")) {
        const QDate date = QDate::fromString(*d, QStringLiteral("yyyy-MM-dd"));
        // A text of the right pattern can still be no date: "2024-02-30" gives an invalid QDate
        // and leaves the field absent.
        if (date.isValid()) r.선순위담보권_추정일 = date;
    }
    r.배당요구종기 = text_of(result, "배당요구종기");
    r.물건특이사항 = text_of(result, "물건특이사항").value_or(QString());
    r.위험키워드 = texts_of(result, "위험키워드");
    return r;
}

// Same order of steps as rights_info_from_json, but of the facts only "url" is checked for its
// type.
DocumentUrl document_url_from_json(const Json& result) {
    if (const QString bad = result_form_problem(result, true); !bad.isEmpty())
        return DocumentUrl::failure(form_message(bad));
    if (!ok_of(result))
        return DocumentUrl::failure(
            text_of(result, "error").value_or(QString()),
            platform::failure_kind_from_name(text_of(result, "failure").value_or(QString())));
    DocumentUrl d;
    d.ok = true;
    d.url = text_of(result, "url").value_or(QString());
    return d;
}

Json output(const Json& result) {
    return Json{{"done", true}, {"result", result}};
}

// A "result" that is itself null looks the same to the caller as a missing one.
Json result_of(const Json& out) {
    if (!out.is_object() || !out.contains("result")) return nullptr;
    return out["result"];
}

}  // namespace rights::worker
