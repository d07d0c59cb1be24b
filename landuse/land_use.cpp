#include "landuse/land_use.h"

#include <QRegularExpression>
#include <memory>

#include "landuse/land_use_p.h"
#include "platform/browser/browser.h"
#include "platform/service_addresses.h"

namespace 토지이용계획 {

namespace {

// A word of Hangul syllables and digits.
#define WORD "[\\x{AC00}-\\x{D7A3}0-9]+"
// Optional 산, the main number, optional "-" and the sub-number.
#define LOT "\\s*(산)?\\s*([0-9]+)(?:-([0-9]+))?"

const QRegularExpression& village_pattern() {
    static const QRegularExpression re(QStringLiteral("(" WORD "[읍면])\\s+(" WORD "리)\\s+" LOT));
    return re;
}

const QRegularExpression& neighbourhood_pattern() {
    static const QRegularExpression re(QStringLiteral("(" WORD "[동읍면리])\\s+" LOT));
    return re;
}

const QRegularExpression& mountain_pattern() {
    static const QRegularExpression re(QStringLiteral("\\s산\\s*[0-9]"));
    return re;
}

#undef WORD
#undef LOT

QString js_string(const QString& text) {
    return QString::fromStdString(Json(text.toStdString()).dump());
}

}  // namespace

std::optional<AddressParts> parse_address(const QString& address) {
    const QString text = address.trimmed();
    AddressParts parts;
    QString remainder;
    bool found = false;
    for (const char* entry : SIDO_LIST) {
        const QString full = QString::fromUtf8(entry);
        QString short_form = full;
        short_form.remove(QStringLiteral("특별시")).remove(QStringLiteral("광역시"));
        if (text.startsWith(full)) {
            remainder = text.mid(full.size()).trimmed();
        } else if (short_form != full && text.startsWith(short_form)) {
            remainder = text;
        } else {
            continue;
        }
        parts.sido = full;
        found = true;
        break;
    }
    if (!found) return std::nullopt;

    parts.is_san = mountain_pattern().match(remainder).hasMatch();
    QRegularExpressionMatch m = village_pattern().match(remainder);
    if (m.hasMatch()) {
        parts.dong = m.captured(1);
        parts.ri = m.captured(2);
        parts.bonbun = m.captured(4);
        parts.bubun = m.captured(5);
    } else {
        m = neighbourhood_pattern().match(remainder);
        if (!m.hasMatch()) return std::nullopt;
        parts.dong = m.captured(1);
        parts.bonbun = m.captured(3);
        parts.bubun = m.captured(4);
    }
    parts.sigungu_raw = remainder.left(remainder.indexOf(parts.dong)).trimmed();
    if (parts.sigungu_raw.isEmpty()) return std::nullopt;
    return parts;
}

FacilityResult FacilityResult::failure(const QString& message) {
    FacilityResult r;
    r.error = message;
    return r;
}

Json to_json(const FacilityResult& result) {
    Json j = Json::object();
    j["ok"] = result.ok;
    j["error"] = result.error ? Json(result.error->toStdString()) : Json(nullptr);
    if (result.용도지역) {
        Json zones = Json::array();
        for (const QString& z : *result.용도지역) zones.push_back(z.toStdString());
        j["용도지역"] = zones;
    }
    if (result.ok) {
        j["시설"] = result.시설.toStdString();
        j["가능여부"] = result.가능여부.toStdString();
    }
    return j;
}

namespace {

// The first member of a facility result that breaks its form, "" when none does.
QString result_form_problem(const Json& value) {
    if (!value.is_object()) return QStringLiteral("(result)");
    const auto present = [&](const char* key) -> const Json* {
        const auto it = value.find(key);
        return it == value.end() || it->is_null() ? nullptr : &*it;
    };
    if (const Json* ok = present("ok"); ok && !ok->is_boolean()) return QStringLiteral("ok");
    if (const Json* e = present("error"); e && !e->is_string()) return QStringLiteral("error");
    if (const Json* z = present("용도지역")) {
        if (!z->is_array()) return QStringLiteral("용도지역");
        for (const Json& item : *z)
            if (!item.is_string()) return QStringLiteral("용도지역");
    }
    for (const char* key : {"시설", "가능여부"})
        if (const Json* t = present(key); t && !t->is_string()) return QString::fromUtf8(key);
    return {};
}

}  // namespace

FacilityResult facility_result_from_json(const Json& value) {
    FacilityResult r;
    if (const QString bad = result_form_problem(value); !bad.isEmpty())
        return FacilityResult::failure(
            QStringLiteral("행위가능여부 확인 결과의 형식이 올바르지 않습니다 (%1)").arg(bad));
    r.ok = value.value("ok", Json(false)) == Json(true);
    if (const auto e = value.find("error"); e != value.end() && e->is_string())
        r.error = QString::fromStdString(e->get<std::string>());
    if (const auto z = value.find("용도지역"); z != value.end() && z->is_array()) {
        QStringList zones;
        for (const Json& item : *z)
            if (item.is_string()) zones << QString::fromStdString(item.get<std::string>());
        r.용도지역 = zones;
    }
    r.시설 = platform::json_qstring(value, "시설");
    r.가능여부 = platform::json_qstring(value, "가능여부");
    return r;
}

QString eum_url() {
    return platform::service_url("land_use", QString::fromUtf8(HOME_PATH));
}

QStringList clean_options(const QStringList& texts, const QString& placeholder) {
    QStringList out;
    for (const QString& t : texts) {
        const QString s = t.trimmed();
        if (!s.isEmpty() && s != placeholder) out << s;
    }
    return out;
}

std::optional<QString> pick_sigungu(const QStringList& options, const QString& sigungu_raw) {
    for (const QString& o : options)
        if (sigungu_raw.contains(o) || o.contains(sigungu_raw)) return o;
    return std::nullopt;
}

std::optional<QString> pick_exact(const QStringList& options, const QString& wanted) {
    for (const QString& o : options)
        if (o == wanted) return o;
    return std::nullopt;
}

QString zones_script() {
    return QStringLiteral(R"JS((() => {
  const span = Array.from(document.querySelectorAll('span'))
      .find(s => (s.innerText || '').includes('국토의 계획'));
  if (!span) return [];
  const cell = span.closest('td, th');
  if (!cell) return [];
  let next = cell.nextElementSibling;
  while (next && next.tagName !== 'TD' && next.tagName !== 'TH') next = next.nextElementSibling;
  if (!next) return [];
  return (next.innerText || '').split(',').map(s => s.trim()).filter(s => s.length > 0);
})())JS");
}

QString permission_script(const QString& facility) {
    return QStringLiteral(R"JS((() => {
  const facility = %1;
  const table = document.querySelector('#resultTb');
  if (!table) return null;
  for (const tr of table.querySelectorAll('tr')) {
    const name = tr.querySelector('td.left');
    if (!name || name.textContent.trim() !== facility) continue;
    const marks = Array.from(tr.querySelectorAll('td.mb'));
    if (marks.length === 0) return '정보없음';
    if (marks.some(td => td.textContent.trim() === 'X')) return '불가';
    if (marks.some(td => td.querySelector('img') !== null)) return '가능';
    return '정보없음';
  }
  return null;
})())JS")
        .arg(js_string(facility));
}

FacilityResult check_facility(browser::Browser& browser, const QString& address,
                              const QString& facility, int timeout_ms) {
    const std::optional<AddressParts> parts = parse_address(address);
    if (!parts)
        return FacilityResult::failure(
            QStringLiteral("주소를 인식하지 못했습니다: %1").arg(address));

    browser::Page& page = browser.new_page();
    // The page goes on every way out, so that the next address starts afresh.
    const auto close_page = [](browser::Page* p) {
        try {
            p->close();
        } catch (const std::exception&) {
            // A page of a browser that has gone is closed already.
        }
    };
    const std::unique_ptr<browser::Page, decltype(close_page)> guard(&page, close_page);

    page.navigate(eum_url(), browser::LoadState::NetworkIdle, HOME_TIMEOUT_MS);
    page.locator(QString::fromUtf8(SIDO_SELECT)).select_option(parts->sido);
    page.wait_for_timeout(AFTER_SIDO_MS);

    const QStringList sgg_options =
        clean_options(page.locator(QString::fromUtf8(SGG_SELECT)).option_texts(),
                      QString::fromUtf8(SGG_PLACEHOLDER));
    const std::optional<QString> sgg = pick_sigungu(sgg_options, parts->sigungu_raw);
    if (!sgg)
        return FacilityResult::failure(
            QStringLiteral("시군구를 찾지 못했습니다: %1").arg(parts->sigungu_raw));
    page.locator(QString::fromUtf8(SGG_SELECT)).select_option(*sgg);
    page.wait_for_timeout(AFTER_SGG_MS);

    const QStringList umd_options =
        clean_options(page.locator(QString::fromUtf8(UMD_SELECT)).option_texts(),
                      QString::fromUtf8(UMD_PLACEHOLDER));
    const std::optional<QString> umd = pick_exact(umd_options, parts->dong);
    if (!umd)
        return FacilityResult::failure(
            QStringLiteral("읍면동을 찾지 못했습니다: %1").arg(parts->dong));
    page.locator(QString::fromUtf8(UMD_SELECT)).select_option(*umd);
    page.wait_for_timeout(AFTER_UMD_MS);

    if (parts->ri) {
        const QStringList ri_options =
            clean_options(page.locator(QString::fromUtf8(RI_SELECT)).option_texts(),
                          QString::fromUtf8(RI_PLACEHOLDER));
        const std::optional<QString> ri = pick_exact(ri_options, *parts->ri);
        if (!ri)
            return FacilityResult::failure(
                QStringLiteral("리를 찾지 못했습니다: %1").arg(*parts->ri));
        page.locator(QString::fromUtf8(RI_SELECT)).select_option(*ri);
        page.wait_for_timeout(AFTER_RI_MS);
    }

    if (parts->is_san)
        page.locator(QString::fromUtf8(LAND_KIND_SELECT))
            .select_option(QString::fromUtf8(MOUNTAIN_OPTION));
    page.locator(QString::fromUtf8(MAIN_NO_INPUT)).fill(parts->bonbun);
    if (!parts->bubun.isEmpty()) page.locator(QString::fromUtf8(SUB_NO_INPUT)).fill(parts->bubun);

    page.link(QString::fromUtf8(VIEW_LINK)).click();
    page.text(QString::fromUtf8(PERMISSION_TEXT))
        .wait_for(browser::ElementState::Attached, timeout_ms);
    page.wait_for_timeout(AFTER_RESULT_MS);

    QStringList zones;
    try {
        const Json value = page.evaluate(zones_script());
        if (value.is_array())
            for (const Json& z : value)
                if (z.is_string()) zones << QString::fromStdString(z.get<std::string>());
    } catch (const browser::Error&) {
        zones.clear();
    }

    try {
        page.link_containing(QString::fromUtf8(PERMISSION_TEXT)).click(timeout_ms);
        page.locator(QString::fromUtf8(PERMISSION_TABLE))
            .wait_for(browser::ElementState::Attached, timeout_ms);
        page.wait_for_timeout(AFTER_TABLE_MS);
    } catch (const browser::Error&) {
        // No table: the reading below finds no answer.
    }

    std::optional<QString> answer;
    try {
        const Json value = page.evaluate(permission_script(facility));
        if (value.is_string()) answer = QString::fromStdString(value.get<std::string>());
    } catch (const browser::Error&) {
        answer.reset();
    }

    if (!answer) {
        FacilityResult r = FacilityResult::failure(
            QStringLiteral("'%1' 항목을 표에서 찾지 못했습니다.").arg(facility));
        r.용도지역 = zones;
        return r;
    }
    FacilityResult r;
    r.ok = true;
    r.용도지역 = zones;
    r.시설 = facility;
    r.가능여부 = *answer;
    return r;
}

FacilityResult check_facility(const QString& address, const QString& facility, int timeout_ms) {
    if (!parse_address(address))
        return FacilityResult::failure(
            QStringLiteral("주소를 인식하지 못했습니다: %1").arg(address));
    const std::unique_ptr<browser::Browser> b = browser::Browser::launch();
    return check_facility(*b, address, facility, timeout_ms);
}

}  // namespace 토지이용계획
