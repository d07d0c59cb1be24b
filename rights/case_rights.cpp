// The pure rules of the rights retrieval: the case number, dates, keywords, the
// record made from the detail answer, the choice of the item, the failure texts and
// the check of the viewer address.
#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

#include "platform/paths.h"
#include "rights/case_rights.h"
#include "rights/case_rights_p.h"
#include "search/risk_tags.h"

namespace rights {

namespace {

QString text_at(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// A level of the answer: absent or null reads as empty; anything but an object is
// a shape the site never sends.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a key, the place it is at
const Json& level(const Json& parent, const char* key, const char* where) {
    static const Json empty = Json::object();
    const auto it = parent.find(key);
    if (it == parent.end() || it->is_null()) return empty;
    if (!it->is_object())
        throw DetailShapeError(
            QStringLiteral("법원 사이트의 상세 정보 형식이 예상과 다릅니다(%1). 잠시 후 다시 "
                           "시도해주세요.")
                .arg(QString::fromUtf8(where)));
    return *it;
}

// A text member: absent or null is empty; a number is written as the site wrote it.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a key, the place it is at
std::optional<QString> optional_text(const Json& object, const char* key, const char* where) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer() || it->is_number_unsigned())
        return QString::fromStdString(it->dump());
    throw DetailShapeError(
        QStringLiteral(
            "법원 사이트의 상세 정보 형식이 예상과 다릅니다(%1). 잠시 후 다시 시도해주세요.")
            .arg(QString::fromUtf8(where)));
}

Json amount(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return nullptr;
    return *it;
}

}  // namespace

RightsInfo RightsInfo::failure(const QString& message, platform::FailureKind kind) {
    RightsInfo r;
    r.error = message;
    r.failure_kind = kind;
    return r;
}

DocumentUrl DocumentUrl::failure(const QString& message, platform::FailureKind kind) {
    DocumentUrl r;
    r.error = message;
    r.failure_kind = kind;
    return r;
}

QString _case_no_message(const QString& case_no) {
    return QStringLiteral("사건번호 형식을 인식하지 못했습니다: '%1' (예: 2008타경25092)")
        .arg(case_no);
}
QString _not_found_message(const QString& case_no) {
    return QStringLiteral("'%1' 사건을 찾을 수 없습니다. 사건번호를 확인해주세요.").arg(case_no);
}
QString _no_list_message() {
    return QStringLiteral("검색이 응답하지 않습니다. 잠시 후 다시 시도해주세요.");
}
QString _no_detail_message() {
    return QStringLiteral("물건 상세 정보를 불러오지 못했습니다. 잠시 후 다시 시도해주세요.");
}

// White space in the court's texts and in what users paste includes U+3000 and U+00A0:
// \s with Unicode properties covers them; digits stay ASCII ([0-9], not \d).
std::optional<CaseNo> _parse_case_no(const QString& case_no) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*([0-9]{4})\\s*타경\\s*([0-9]+)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = pattern.match(case_no);
    if (!m.hasMatch()) return std::nullopt;
    return CaseNo{m.captured(1), m.captured(2)};
}

std::vector<QDate> _extract_dates(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("([0-9]{4})\\s*[.\\-]\\s*([0-9]{1,2})\\s*[.\\-]\\s*([0-9]{1,2})"),
        QRegularExpression::UseUnicodePropertiesOption);
    std::vector<QDate> out;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (d.isValid()) out.push_back(d);
    }
    return out;
}

QStringList _find_risk_keywords(const QString& text) {
    return search::risk_words_in(text);
}

RightsInfo _rights_record(const Json& detail) {
    if (!detail.is_object() && !detail.is_null())
        throw DetailShapeError(
            QStringLiteral("법원 사이트의 상세 정보 형식이 예상과 다릅니다(응답). 잠시 후 다시 "
                           "시도해주세요."));
    const Json top = detail.is_null() ? Json::object() : detail;
    const Json& data = level(top, "data", "data");
    const Json& result = level(data, "dma_result", "dma_result");
    const Json& info = level(result, "dspslGdsDxdyInfo", "dspslGdsDxdyInfo");

    RightsInfo r;
    r.ok = true;
    r.감정가 = amount(info, "aeeEvlAmt");
    r.최저매각가 = amount(info, "fstPbancLwsDspslPrc");
    r.매각기일 = optional_text(info, "dspslDxdyYmd", "dspslDxdyYmd");
    r.선순위담보권_원문 = optional_text(info, "tprtyRnkHypthcStngDts", "tprtyRnkHypthcStngDts")
                              .value_or(QString())
                              .trimmed();
    const std::vector<QDate> dates = _extract_dates(r.선순위담보권_원문);
    if (!dates.empty()) r.선순위담보권_추정일 = *std::min_element(dates.begin(), dates.end());

    const auto demands = result.find("dstrtDemnInfo");
    if (demands != result.end() && !demands->is_null()) {
        if (!demands->is_array())
            throw DetailShapeError(QStringLiteral(
                "법원 사이트의 상세 정보 형식이 예상과 다릅니다(dstrtDemnInfo). 잠시 "
                "후 다시 시도해주세요."));
        if (!demands->empty()) {
            const Json& first = demands->front();
            if (!first.is_object())
                throw DetailShapeError(
                    QStringLiteral("법원 사이트의 상세 정보 형식이 예상과 다릅니다(dstrtDemnInfo). "
                                   "잠시 후 다시 시도해주세요."));
            r.배당요구종기 = optional_text(first, "dstrtDemnLstprdYmd", "dstrtDemnLstprdYmd");
        }
    }
    r.물건특이사항 =
        optional_text(info, "gdsSpcfcRmk", "gdsSpcfcRmk").value_or(QString()).trimmed();
    r.위험키워드 = _find_risk_keywords(r.물건특이사항);
    return r;
}

ItemClick _choose_item(const Json& rows, const std::optional<QString>& address_hint) {
    if (!rows.is_array() || rows.empty()) return {};
    if (address_hint && rows.size() > 1) {
        for (const Json& row : rows) {
            const QString buld = text_at(row, "buldList").trimmed();
            if (!buld.isEmpty() && address_hint->contains(buld)) return {buld};
        }
    }
    const QString buld = text_at(rows.front(), "buldList").trimmed();
    if (!buld.isEmpty()) return {buld};
    return {text_at(rows.front(), "daepyoLotno").trimmed()};
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a text, the folder to hide
QString _scrub_for_user(const QString& text, const QString& program_dir) {
    QString out = text;
    // Secret-looking parameter values, in queries ("key=…") and in "name: value" form.
    static const QRegularExpression secret(
        QStringLiteral("(?i)\\b((?:service_?key|api_?key|key|token|access_token|refresh_token|"
                       "secret|client_secret|password|passwd|authorization)\\s*[=:]\\s*)"
                       "(?:bearer\\s+)?[^\\s&'\",;]+"));
    out.replace(secret, QStringLiteral("\\1***"));
    const QString own = QDir::fromNativeSeparators(QDir::cleanPath(program_dir));
    // Absolute paths: POSIX ones not inside a URL, Windows drive and UNC paths.
    static const QRegularExpression path(
        QStringLiteral("(?<![\\w:/.%~-])(?:/[^\\s'\"<>|,;()]+|[A-Za-z]:[\\\\/][^\\s'\"<>|,;()]*|"
                       "\\\\\\\\[^\\s'\"<>|,;()]+)"));
    QString result;
    qsizetype last = 0;
    auto it = path.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += out.mid(last, m.capturedStart() - last);
        // A sentence's full stop or colon after a path is no part of it.
        QString raw = m.captured();
        qsizetype end = m.capturedEnd();
        while (raw.size() > 1 &&
               (raw.endsWith(QLatin1Char('.')) || raw.endsWith(QLatin1Char(':')))) {
            raw.chop(1);
            --end;
        }
        const QString found = QDir::fromNativeSeparators(raw);
        const bool inside_own =
            !own.isEmpty() && (found == own || found.startsWith(own + QLatin1Char('/')));
        result += inside_own ? raw : QStringLiteral("<로컬 경로>");
        last = end;
    }
    result += out.mid(last);
    return result;
}

QString _general_failure(const QString& error, const QStringList& trace) {
    return _scrub_for_user(QStringLiteral("조회 중 오류가 발생했습니다: %1\n\n[상세]\n%2")
                               .arg(error, trace.join(QLatin1Char('\n'))),
                           platform::program_dir());
}

namespace {

// The rule of viewer_address on a text without surrounding white space.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): an address, its base
bool address_on_court_host(const QString& url, const QString& court_base) {
    const QUrl u(url, QUrl::StrictMode);
    const QUrl base(court_base.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || !base.isValid()) return false;
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    if (!u.userInfo().isEmpty()) return false;
    if (u.host().isEmpty() || u.host().compare(base.host(), Qt::CaseInsensitive) != 0) return false;
    const auto port_of = [](const QUrl& x) {
        return x.port(x.scheme().toLower() == QLatin1String("https") ? 443 : 80);
    };
    return port_of(u) == port_of(base);
}

}  // namespace

bool viewer_address_allowed(const QString& url, const QString& court_base) {
    return viewer_address(url, court_base).has_value();
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): an address, its base
std::optional<QString> viewer_address(const QString& url, const QString& court_base) {
    const QString address = url.trimmed();
    if (!address_on_court_host(address, court_base)) return std::nullopt;
    return address;
}

}  // namespace rights
