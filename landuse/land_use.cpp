/*
 * Turns a Korean address into the choices of the land-use site's search form, drives a browser
 * through that form and reads whether a facility is possible on the lot. resolve_address yields
 * the parts of a lot address, going through Kakao's search when only a road address is given.
 * check_facility then selects province, district, neighbourhood and village in that order, because
 * each list is read after the choice before it, and reads the zones and the permission table with
 * two scripts. An unresolved address or a missing option comes back as a failed FacilityResult,
 * while a browser error outside the guarded steps leaves as an exception. The JSON functions carry
 * a result out of the process and back.
 */
#include "landuse/land_use.h"

#include <QRegularExpression>
#include <memory>
#include <vector>

#include "landuse/land_use_p.h"
#include "platform/browser/browser.h"
#include "platform/service_addresses.h"

namespace landuse {

namespace {

// Blank-separated words of a text with where each begins.
struct Word {
    // The position in the text that was split, so that left(at) gives everything before the word.
    qsizetype at = 0;
    QString text;
};

std::vector<Word> words_of(const QString& text) {
    static const QRegularExpression re(QStringLiteral("\\S+"));
    std::vector<Word> out;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.push_back({m.capturedStart(), m.captured()});
    }
    return out;
}

bool is_hangul_word(const QString& w) {
    // Digits are allowed for names such as "을지로3가"; a word with a comma, bracket or hyphen does
    // not pass.
    static const QRegularExpression re(QStringLiteral("^[\\x{AC00}-\\x{D7A3}0-9]+$"));
    return re.match(w).hasMatch();
}

// A building or unit word: "102동", "3층", "제3층", "제102동", or a block spelled as
// a letter ("에이동").
bool is_building_word(const QString& w) {
    // 제 counts only with a digit behind it, so "제3층" is a building word and "제기동" is not. Without
    // this test "102동" would pass as a neighbourhood, since it ends in 동.
    static const QRegularExpression number_led(QStringLiteral("^제?[0-9]"));
    static const QStringList spelled = {QStringLiteral("에이동"), QStringLiteral("비동"),
                                        QStringLiteral("씨동"), QStringLiteral("디동")};
    return number_led.match(w).hasMatch() || spelled.contains(w);
}

bool ends_with_any(const QString& w, const QString& endings) {
    // endings is a set of single characters, not one suffix: the last character has to be one of
    // them.
    return !w.isEmpty() && endings.contains(w.back());
}

bool is_neighbourhood_word(const QString& w) {
    return is_hangul_word(w) && ends_with_any(w, QStringLiteral("동읍면가리")) &&
           !is_building_word(w);
}

bool is_village_word(const QString& w) {
    return is_hangul_word(w) && w.endsWith(QStringLiteral("리")) && !is_building_word(w);
}

struct Lot {
    bool san = false;
    QString bonbun, bubun;
};

// The lot at words[i]: "산" as a word of its own or in front, the numbers, an optional
// 번지, then nothing that continues the word (no digit, Hangul or "-").
std::optional<Lot> lot_at(const std::vector<Word>& words, size_t i) {
    // The closing lookahead also bars a digit, so the match cannot fall back to part of a number:
    // "12동" gives no lot instead of lot 1. "123-45번지" gives 123 and 45, and "123-45," passes
    // because a comma does not continue the word.
    static const QRegularExpression re(
        QStringLiteral("^(산)?([0-9]+)(?:-([0-9]+))?(?:번지)?(?![0-9\\x{AC00}-\\x{D7A3}\\-])"));
    if (i >= words.size()) return std::nullopt;
    bool san = false;
    if (words[i].text == QStringLiteral("산")) {
        san = true;
        if (++i >= words.size()) return std::nullopt;
    }
    const QRegularExpressionMatch m = re.match(words[i].text);
    const bool san_in_front = !m.captured(1).isEmpty();
    // "산 12" and "산12" both give a mountain lot 12, but 산 written twice, as in "산 산12", is
    // refused.
    if (!m.hasMatch() || (san && san_in_front)) return std::nullopt;
    return Lot{san || san_in_front, m.captured(2), m.captured(3)};
}

// The province of an address and the remainder that follows it (rules 2 and 3).
struct Province {
    QString sido, remainder;
};

std::optional<Province> province_of(const QString& text) {
    for (const char* entry : SIDO_LIST) {
        const QString full = QString::fromUtf8(entry);
        QString short_form = full;
        // An entry without either ending, such as 경기도, stays as it is and so has no short form to
        // try.
        short_form.remove(QStringLiteral("특별시")).remove(QStringLiteral("광역시"));
        if (text.startsWith(full)) return Province{full, text.mid(full.size()).trimmed()};
        // After a short form the whole text is kept, because what follows may be the rest of a
        // longer spelling: "서울시 강남구" starts with 서울, and a cut there would leave "시 강남구". The
        // province word then ends up in the raw district, and pick_sigungu copes with it by
        // comparing words.
        if (short_form != full && text.startsWith(short_form)) return Province{full, text};
    }
    return std::nullopt;
}

bool has_no_district_level(const QString& sido) {
    return sido == QStringLiteral("세종특별자치시");
}

QString js_string(const QString& text) {
    // A JSON string is also a JavaScript string literal, so dump supplies the quotes and escapes
    // and the text stays one value inside the script.
    return QString::fromStdString(Json(text.toStdString()).dump());
}

QString without_blanks(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Whether the words of `part` stand, in a row, among the words of `whole`.
bool words_within(const QStringList& part, const QStringList& whole) {
    // An empty part counts as not contained; otherwise it would match every list of words.
    if (part.isEmpty() || part.size() > whole.size()) return false;
    for (qsizetype at = 0; at + part.size() <= whole.size(); ++at)
        if (whole.mid(at, part.size()) == part) return true;
    return false;
}

QStringList split_words(const QString& text) {
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

}  // namespace

std::optional<AddressParts> parse_address(const QString& address) {
    const QString text = address.trimmed();
    const std::optional<Province> province = province_of(text);
    if (!province) return std::nullopt;
    const QString& remainder = province->remainder;
    const std::vector<Word> words = words_of(remainder);

    AddressParts parts;
    parts.sido = province->sido;
    // Index of the town or neighbourhood word once its lot is found. Both loops stop when it is
    // set, and everything before that word becomes the district.
    std::optional<size_t> at;
    // Town and village first (rule 6), then a neighbourhood followed by its lot.
    for (size_t i = 0; i + 1 < words.size() && !at; ++i) {
        const QString& w = words[i].text;
        if (!is_neighbourhood_word(w) || !ends_with_any(w, QStringLiteral("읍면"))) continue;
        // A town counts here only with a village and a lot right behind it: "양평읍 양근리 123-4" gives
        // dong 양평읍, ri 양근리, 123 and 4. Without this pass the one below would take 양근리 as the
        // neighbourhood and leave the town in the district.
        if (!is_village_word(words[i + 1].text)) continue;
        const std::optional<Lot> lot = lot_at(words, i + 2);
        if (!lot) continue;
        at = i;
        parts.dong = w;
        parts.ri = words[i + 1].text;
        parts.is_san = lot->san;
        parts.bonbun = lot->bonbun;
        parts.bubun = lot->bubun;
    }
    for (size_t i = 0; i < words.size() && !at; ++i) {
        // A candidate with no lot behind it is passed over and the search goes on, so a district
        // word that happens to end like a neighbourhood does no harm. A town followed directly by
        // its lot is found here too, with no ri.
        if (!is_neighbourhood_word(words[i].text)) continue;
        const std::optional<Lot> lot = lot_at(words, i + 1);
        if (!lot) continue;
        at = i;
        parts.dong = words[i].text;
        parts.is_san = lot->san;
        parts.bonbun = lot->bonbun;
        parts.bubun = lot->bubun;
    }
    if (!at) return std::nullopt;
    // The word positions count from the start of remainder, so the cut must be made there and not
    // in text. For "경기도 성남시 분당구 정자동 178-1" the remainder starts at 성남시, 정자동 is word 2, and the raw
    // district is "성남시 분당구".
    parts.sigungu_raw = remainder.left(words[*at].at).trimmed();
    if (parts.sigungu_raw.isEmpty() && !has_no_district_level(parts.sido)) return std::nullopt;
    return parts;
}

std::optional<QString> road_address_part(const QString& address) {
    const QString text = address.trimmed();
    const std::optional<Province> province = province_of(text);
    if (!province) return std::nullopt;
    static const QRegularExpression road(QStringLiteral("^[\\x{AC00}-\\x{D7A3}0-9]+[로길]$"));
    // A comma may follow the number but stays outside the captured group, so it is not counted in
    // the length used for the cut below.
    static const QRegularExpression number(QStringLiteral("^([0-9]+(?:-[0-9]+)?),?$"));
    // The whole text is split here, province included, because the result must keep the province;
    // the loop therefore starts at the second word.
    const std::vector<Word> words = words_of(text);
    for (size_t i = 1; i + 1 < words.size(); ++i) {
        if (!road.match(words[i].text).hasMatch()) continue;
        const QRegularExpressionMatch m = number.match(words[i + 1].text);
        if (!m.hasMatch()) continue;
        // Everything behind the building number is dropped: "서울특별시 강남구 테헤란로 152, 3층" becomes
        // "서울특별시 강남구 테헤란로 152". The first road word with a number behind it decides.
        return text.left(words[i + 1].at + m.capturedLength(1));
    }
    return std::nullopt;
}

QString lot_address_text(const QString& sido, const kakao::local_search::LotAddress& lot) {
    // Builds a text that parse_address can read again, so the words must keep its order: province,
    // district if there is one, neighbourhood, lot.
    QStringList words{sido};
    const QString district = QString::fromStdString(lot.region_2depth).trimmed();
    if (!district.isEmpty()) words << district;
    words << QString::fromStdString(lot.region_3depth).trimmed();
    QString number = QString::fromStdString(lot.main_no);
    if (!lot.sub_no.empty()) number += QLatin1Char('-') + QString::fromStdString(lot.sub_no);
    // 산 is joined to the number without a blank, a form that lot_at accepts. Main "12" and sub "3"
    // on a mountain give "산12-3".
    words << (lot.mountain ? QStringLiteral("산") : QString()) + number;
    return words.join(QLatin1Char(' '));
}

ResolvedAddress resolve_address(const QString& address) {
    ResolvedAddress r;
    r.parts = parse_address(address);
    // A lot address needs no request and no key. lot_address stays empty, which marks the lot as
    // the user's own.
    if (r.parts) return r;
    const std::optional<QString> road = road_address_part(address);
    if (!road) {
        r.error = QStringLiteral("주소를 인식하지 못했습니다: %1").arg(address);
        return r;
    }
    // Asked beforehand, because lot_address returns the same none for a missing key as for a
    // failed lookup, and the user should learn which it is.
    if (!kakao::local_search::has_rest_api_key()) {
        r.error =
            QStringLiteral("도로명 주소는 카카오 키가 있어야 지번으로 바꿔 조회할 수 있습니다");
        return r;
    }
    const std::optional<kakao::local_search::LotAddress> lot =
        kakao::local_search::lot_address(road->toStdString());
    const std::optional<Province> province = province_of(address.trimmed());
    if (lot && province) {
        const QString text = lot_address_text(province->sido, *lot);
        // Kakao's answer goes through the same parser as a typed address, so both kinds meet the
        // same rules before the form is filled. lot_address is set only when that succeeds.
        r.parts = parse_address(text);
        if (r.parts) {
            r.lot_address = text;
            return r;
        }
    }
    r.error =
        QStringLiteral("도로명 주소를 지번으로 바꾸지 못했습니다(카카오 주소 검색): %1").arg(*road);
    return r;
}

FacilityResult FacilityResult::failure(const QString& message, platform::FailureKind kind) {
    FacilityResult r;
    r.error = message;
    r.failure_kind = kind;
    return r;
}

Json to_json(const FacilityResult& result) {
    Json j = Json::object();
    j["ok"] = result.ok;
    j["error"] = result.error ? Json(result.error->toStdString()) : Json(nullptr);
    // The kind is written only for a failure other than Other, so a failed result without this
    // member is of the kind Other.
    if (!result.ok && result.failure_kind != platform::FailureKind::Other)
        j["failure"] = platform::failure_kind_name(result.failure_kind).toStdString();
    // Zones are written for a failed result too, since they may have been read before the table
    // failed. facility_unlisted and 표_시설 are not written at all and so exist only in the process
    // that made the check.
    if (result.용도지역) {
        Json zones = Json::array();
        for (const QString& z : *result.용도지역) zones.push_back(z.toStdString());
        j["용도지역"] = zones;
    }
    if (result.ok) {
        j["시설"] = result.시설.toStdString();
        j["가능여부"] = result.가능여부.toStdString();
    }
    if (result.지번주소) j["지번주소"] = result.지번주소->toStdString();
    return j;
}

namespace {

// The first member of a facility result that breaks its form, "" when none does.
QString result_form_problem(const Json& value) {
    // The callers put the returned name into their message; "(result)" stands for the value as a
    // whole, which has no member name.
    if (!value.is_object()) return QStringLiteral("(result)");
    const auto present = [&](const char* key) { return platform::json_member(value, key); };
    if (QString bad = platform::ok_error_form_problem(value); !bad.isEmpty()) return bad;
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
    // Compared as JSON values, so only a real true counts and no type conversion can throw.
    r.ok = value.value("ok", Json(false)) == Json(true);
    if (const auto e = value.find("error"); e != value.end() && e->is_string())
        r.error = QString::fromStdString(e->get<std::string>());
    if (!r.ok)
        r.failure_kind = platform::failure_kind_from_name(platform::json_qstring(value, "failure"));
    if (const auto z = value.find("용도지역"); z != value.end() && z->is_array()) {
        QStringList zones;
        for (const Json& item : *z)
            if (item.is_string()) zones << QString::fromStdString(item.get<std::string>());
        r.용도지역 = zones;
    }
    r.시설 = platform::json_qstring(value, "시설");
    r.가능여부 = platform::json_qstring(value, "가능여부");
    // This member is not part of the form check: a value of another type is ignored and does not
    // spoil the result.
    if (const auto a = value.find("지번주소"); a != value.end() && a->is_string())
        r.지번주소 = QString::fromStdString(a->get<std::string>());
    return r;
}

QString eum_url() {
    return platform::service_url("land_use", QString::fromUtf8(HOME_PATH));
}

QStringList clean_options(const QStringList& texts, const QString& placeholder) {
    QStringList out;
    for (const QString& t : texts) {
        // The trimmed text is also what select_option receives later, not the text as the page
        // holds it.
        const QString s = t.trimmed();
        if (!s.isEmpty() && s != placeholder) out << s;
    }
    return out;
}

std::optional<QString> pick_sigungu(const QStringList& options, const QString& sigungu_raw) {
    // The first try ignores blanks, so "성남시분당구" finds the option "성남시 분당구".
    const QString flat = without_blanks(sigungu_raw);
    if (flat.isEmpty()) return std::nullopt;
    for (const QString& o : options)
        if (without_blanks(o) == flat) return o;
    const QStringList raw_words = split_words(sigungu_raw);
    std::optional<QString> best;
    // Next come options whose words stand in a row inside the raw text, which skips a province
    // word left in front: "서울 강남구" finds "강남구". The longest wins, so with both "성남시" and "성남시 분당구"
    // on offer, "경기 성남시 분당구" takes the second.
    for (const QString& o : options)
        if (words_within(split_words(o), raw_words) && (!best || o.size() > best->size())) best = o;
    if (best) return best;
    // Last comes the reverse, a raw text that is only part of an option: "분당구" finds "성남시 분당구",
    // provided no other option contains it.
    std::optional<QString> wider;
    for (const QString& o : options) {
        if (!words_within(raw_words, split_words(o))) continue;
        if (wider) return std::nullopt;  // "수원시" for 장안구, 권선구, …: no guess
        wider = o;
    }
    return wider;
}

std::optional<QString> pick_exact(const QStringList& options, const QString& wanted) {
    for (const QString& o : options)
        if (o == wanted) return o;
    return std::nullopt;
}

// Finds the label cell by its text, steps to the next cell of the row and splits that at the
// commas, so "제1종일반주거지역, 도로" gives two entries. Each missing piece yields an empty list, which the
// caller cannot tell from a lot without zones.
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

// The result has three forms: null without a table, an answer when a row has exactly the
// facility's name, and otherwise the names of the rows seen. Within the row one X outweighs
// everything, so a picture in one cell and an X in another give 불가. A picture without an X gives
// 가능, and a row with no mark cells or with neither sign gives 정보없음.
QString permission_script(const QString& facility) {
    return QStringLiteral(R"JS((() => {
  const facility = %1;
  const table = document.querySelector('#resultTb');
  if (!table) return null;
  const names = [];
  for (const tr of table.querySelectorAll('tr')) {
    const name = tr.querySelector('td.left');
    if (!name) continue;
    const text = name.textContent.trim();
    if (text !== facility) { names.push(text); continue; }
    const marks = Array.from(tr.querySelectorAll('td.mb'));
    if (marks.length === 0) return {answer: '정보없음'};
    if (marks.some(td => td.textContent.trim() === 'X')) return {answer: '불가'};
    if (marks.some(td => td.querySelector('img') !== null)) return {answer: '가능'};
    return {answer: '정보없음'};
  }
  return {names};
})())JS")
        .arg(js_string(facility));
}

QString unlisted_facility_message(const QString& facility, const QStringList& table_names) {
    QStringList near;
    for (const QString& n : table_names) {
        // A single character is contained in too many names to be a useful hint.
        if (n.size() < 2 || facility.size() < 2) continue;
        // Containment counts in both directions, so 주차장 brings up 노외주차장 and the other way round. A
        // name that the table repeats is offered once, and the list ends at five.
        if ((n.contains(facility) || facility.contains(n)) && !near.contains(n)) near << n;
        if (near.size() == 5) break;
    }
    QString text = QStringLiteral(
                       "'%1' 항목이 토지이음의 행위가능여부 표에 없어 확인을 멈췄습니다. 시설 "
                       "이름을 표에 나온 그대로 입력해주세요(예: 주차장).")
                       .arg(facility);
    if (!near.isEmpty())
        text += QStringLiteral(" 비슷한 항목: %1").arg(near.join(QStringLiteral(", ")));
    return text;
}

FacilityResult check_facility(browser::Browser& browser, const ResolvedAddress& resolved,
                              const QString& facility, int timeout_ms) {
    if (!resolved.parts) return FacilityResult::failure(resolved.error);
    const AddressParts& parts = *resolved.parts;

    browser::Page& page = browser.new_page();
    // The page goes on every way out, so that the next address starts afresh.
    const auto close_page = [](browser::Page* p) {
        // This runs inside the guard's destructor, where an exception that got out would end the
        // program.
        try {
            p->close();
        } catch (const std::exception&) {
            // A page of a browser that has gone is closed already.
        }
    };
    // The guard closes the page but does not delete it: new_page hands out a reference, not
    // ownership.
    const std::unique_ptr<browser::Page, decltype(close_page)> guard(&page, close_page);
    // Set before the navigation, so that the guard is already in place when the home page loads.
    page.set_notice_guard(browser::NoticeGuard{QString::fromUtf8(NOTICE_CLOSE), NOTICE_PASSES,
                                               NOTICE_CLICK_TIMEOUT_MS, NOTICE_PASS_MS});

    page.navigate(eum_url(), browser::LoadState::NetworkIdle, HOME_TIMEOUT_MS);
    page.locator(QString::fromUtf8(SIDO_SELECT)).select_option(parts.sido);
    // The district list is read once, straight after this pause, with no second try. If the pause
    // is too short for the site to fill the list, the district is reported as not found; the
    // pauses after the later choices matter in the same way.
    page.wait_for_timeout(AFTER_SIDO_MS);

    const QStringList sgg_options =
        clean_options(page.locator(QString::fromUtf8(SGG_SELECT)).option_texts(),
                      QString::fromUtf8(SGG_PLACEHOLDER));
    std::optional<QString> sgg;
    if (parts.sigungu_raw.isEmpty()) {
        // A province without districts: the site goes on to the neighbourhoods, or
        // offers the province itself as its one district.
        if (!sgg_options.isEmpty()) {
            sgg = pick_exact(sgg_options, parts.sido);
            if (!sgg)
                return FacilityResult::failure(
                    QStringLiteral("시군구를 찾지 못했습니다: %1").arg(parts.sido));
        }
    } else {
        sgg = pick_sigungu(sgg_options, parts.sigungu_raw);
        if (!sgg)
            return FacilityResult::failure(
                QStringLiteral("시군구를 찾지 못했습니다: %1").arg(parts.sigungu_raw));
    }
    // Empty only for a province without districts whose district list offers nothing; the
    // neighbourhood list is then read directly.
    if (sgg) {
        page.locator(QString::fromUtf8(SGG_SELECT)).select_option(*sgg);
        page.wait_for_timeout(AFTER_SGG_MS);
    }

    const QStringList umd_options =
        clean_options(page.locator(QString::fromUtf8(UMD_SELECT)).option_texts(),
                      QString::fromUtf8(UMD_PLACEHOLDER));
    // Neighbourhoods must match to the letter: "역삼1동" does not find "역삼동".
    const std::optional<QString> umd = pick_exact(umd_options, parts.dong);
    if (!umd)
        return FacilityResult::failure(
            QStringLiteral("읍면동을 찾지 못했습니다: %1").arg(parts.dong));
    page.locator(QString::fromUtf8(UMD_SELECT)).select_option(*umd);
    page.wait_for_timeout(AFTER_UMD_MS);

    if (parts.ri) {
        const QStringList ri_options =
            clean_options(page.locator(QString::fromUtf8(RI_SELECT)).option_texts(),
                          QString::fromUtf8(RI_PLACEHOLDER));
        const std::optional<QString> ri = pick_exact(ri_options, *parts.ri);
        if (!ri)
            return FacilityResult::failure(
                QStringLiteral("리를 찾지 못했습니다: %1").arg(*parts.ri));
        page.locator(QString::fromUtf8(RI_SELECT)).select_option(*ri);
        page.wait_for_timeout(AFTER_RI_MS);
    }

    // The land kind is touched only for a mountain lot; otherwise the choice the page opened with
    // stays.
    if (parts.is_san)
        page.locator(QString::fromUtf8(LAND_KIND_SELECT))
            .select_option(QString::fromUtf8(MOUNTAIN_OPTION));
    page.locator(QString::fromUtf8(MAIN_NO_INPUT)).fill(parts.bonbun);
    if (!parts.bubun.isEmpty()) page.locator(QString::fromUtf8(SUB_NO_INPUT)).fill(parts.bubun);

    page.link(QString::fromUtf8(VIEW_LINK)).click();
    // This wait stands outside the try blocks, so a browser error here goes to the caller and
    // yields no result; the guard still closes the page.
    page.text(QString::fromUtf8(PERMISSION_TEXT))
        .wait_for(browser::ElementState::Attached, timeout_ms);
    page.wait_for_timeout(AFTER_RESULT_MS);

    // The zones are an addition to the answer: failing to read them leaves the list empty and the
    // check goes on.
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

    Json table;
    try {
        table = page.evaluate(permission_script(facility));
    } catch (const browser::Error&) {
        // Null leads into the branch for a missing answer below, the same as a page without the
        // table.
        table = Json();
    }
    // Present only when the lot came from Kakao, so that the user can see which lot was looked up
    // for a road address.
    const std::optional<QString> lot_address =
        resolved.lot_address.isEmpty() ? std::nullopt : std::optional(resolved.lot_address);
    const auto answer = table.is_object() ? table.find("answer") : table.end();
    if (!table.is_object() || answer == table.end() || !answer->is_string()) {
        FacilityResult r = FacilityResult::failure(
            QStringLiteral("'%1' 항목을 표에서 찾지 못했습니다.").arg(facility));
        // What was read before the table failed is kept, so a failed check can still show the
        // zones and the lot.
        r.용도지역 = zones;
        r.지번주소 = lot_address;
        // Names come back only when the table was read and no row had the facility's name. This
        // separates a facility the table does not list from a table that never appeared, where
        // facility_unlisted is not set.
        if (const auto names = table.is_object() ? table.find("names") : table.end();
            names != table.end() && names->is_array()) {
            r.facility_unlisted = true;
            for (const Json& n : *names)
                if (n.is_string()) r.표_시설 << QString::fromStdString(n.get<std::string>());
        }
        return r;
    }
    FacilityResult r;
    // ok means that the row was read, not that the facility is possible: 가능여부 may still be 불가 or
    // 정보없음.
    r.ok = true;
    r.용도지역 = zones;
    r.시설 = facility;
    r.가능여부 = QString::fromStdString(answer->get<std::string>());
    r.지번주소 = lot_address;
    return r;
}

FacilityResult check_facility(browser::Browser& browser, const QString& address,
                              const QString& facility, int timeout_ms) {
    return check_facility(browser, resolve_address(address), facility, timeout_ms);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): an address, a facility
FacilityResult check_facility(const QString& address, const QString& facility, int timeout_ms) {
    // Resolved before the launch, so an address that cannot be used does not cost a browser start.
    const ResolvedAddress resolved = resolve_address(address);
    if (!resolved.parts) return FacilityResult::failure(resolved.error);
    const std::unique_ptr<browser::Browser> b = browser::Browser::launch();
    // The page guard inside the call ends before b does, so the page is closed while its browser
    // still exists.
    return check_facility(*b, resolved, facility, timeout_ms);
}

}  // namespace landuse
