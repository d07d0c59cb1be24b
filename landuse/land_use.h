// 토지이용계획: may a facility be built on an auction item's parcel? The land-use
// site (its home page is the setting land_use, platform/service_addresses.h) is
// asked for the parcel's land-use zones and its permission table, and the table's
// row for the facility is read as shown: "가능", "불가" or "정보없음". No law is
// interpreted here; the answer is the site's own table.
//
// Three steps:
//   parse_address   the pure part: an item's 소재지 text split into province,
//                   district, neighbourhood, village, mountain-lot flag and lot numbers;
//   resolve_address a road-name address (…로/…길 and a building number, as court
//                   addresses of apartments are written) turned into its lot address
//                   through Kakao's address search (kakao/local_search.h), then parsed;
//   check_facility  drives headless Chrome (platform/browser) through the site's form
//                   for one address and reads the table.
//
// Failures: check_facility never throws for what it can tell the user about
// (an address it cannot read, a road-name address without a Kakao key or that Kakao
// does not know, a district, neighbourhood or village the site does not offer, a
// facility without a row in the table): those end in a FacilityResult with ok false
// and a Korean message. What the browser itself reports — the home page not loading
// within 30 s, a choice or typing the page refuses, the "열람" link missing, the
// result page not showing "행위가능여부" within the time-out, no browser at all — is
// thrown as browser::Error (TimeoutError, LaunchError) with the driver's own message;
// the worker records it under the address.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "platform/failure_kind.h"
#include "platform/json_file.h"

namespace browser {
class Browser;
}

namespace landuse {

using platform::Json;

// The provinces in the order they are tried. 광주광역시 and 전라남도 are not among
// them: that region's addresses begin with 전남광주통합특별시 (or 전남광주통합).
inline constexpr std::array<const char*, 16> SIDO_LIST = {
    "서울특별시",     "전남광주통합특별시", "부산광역시", "대구광역시",
    "인천광역시",     "대전광역시",         "울산광역시", "세종특별자치시",
    "경기도",         "강원특별자치도",     "충청북도",   "충청남도",
    "전북특별자치도", "경상북도",           "경상남도",   "제주특별자치도",
};

// The site's home page (EUM_URL): HOME_PATH under the land_use host, where the
// facility check starts and where the window sends the user for a look by hand.
inline constexpr const char* HOME_PATH = "/web/am/amMain.jsp";
QString eum_url();

inline constexpr const char* DEFAULT_FACILITY = "주차장";
inline constexpr int DEFAULT_TIMEOUT_MS = 60000;

// An address split into what the site's form asks for.
struct AddressParts {
    QString sido;  // the full name from SIDO_LIST
    // The district part as written ("서울 강남구", "수원시 영통구"); empty for
    // 세종특별자치시, which has no district level.
    QString sigungu_raw;
    QString dong;  // neighbourhood (…동/읍/면/가/리); for a village address the town (…읍/면)
    std::optional<QString> ri;  // the village (…리) of a town-and-village address
    bool is_san = false;        // mountain lot (산)
    QString bonbun;             // main lot number, digits
    QString bubun;              // sub lot number, digits or empty

    bool operator==(const AddressParts&) const = default;
};

// The parts of a lot address, or nullopt when it is not recognised:
//  1. the text is trimmed;
//  2. the province is the first entry of SIDO_LIST that the address begins with, in
//     full or with "특별시"/"광역시" removed (so "서울", "부산", "전남광주통합" count;
//     "경기도", "세종특별자치시" and the like only in full);
//  3. the remainder is the rest after a full name, or the whole address after a short
//     one (the short word stays in front); it is read as blank-separated words;
//  4. a word (Hangul syllables and digits) is a neighbourhood candidate when it ends
//     in 동, 읍, 면, 가 or 리 and is no building or unit word: one that begins with a
//     digit or with 제 and a digit ("102동", "제3층"), or a block spelled as a letter
//     ("에이동", "비동", "씨동", "디동");
//  5. the lot follows the neighbourhood as a word of its own: an optional "산" (as a
//     word or in front), the main number, optionally "-" and the sub-number, then
//     nothing but an optional "번지" and punctuation — "15층1503호" or "1503호" is no
//     lot, so a building word never passes for the neighbourhood even when its
//     number is the next word;
//  6. the first candidate that is a town (…읍/면) followed by a village word (…리) and
//     then the lot gives the town-and-village form; otherwise the first candidate
//     followed by the lot is the neighbourhood;
//  7. a mountain lot is one with "산";
//  8. the district part is the remainder before the neighbourhood word (which begins
//     there as a whole word, never inside another word), trimmed. Empty: recognised
//     only for 세종특별자치시, whose neighbourhoods lie directly under the province.
std::optional<AddressParts> parse_address(const QString& address);

// The road-name part of an address that parse_address does not recognise: the text
// from its start up to a word ending in 로 or 길 (Hangul and digits, e.g. "테헤란로",
// "중앙로12길", "문화로123번길") followed by its building number ("123", "45-6"; a
// comma may follow), as Kakao's address search takes it; nullopt when there is none.
std::optional<QString> road_address_part(const QString& address);

// What an address turned out to be for the site: its lot parts, the lot address that
// Kakao gave for a road-name address (empty for a lot address), or the message why it
// cannot be looked up.
struct ResolvedAddress {
    std::optional<AddressParts> parts;
    QString lot_address;
    QString error;
};
// parse_address; for a road-name address (road_address_part) Kakao's address search
// gives the lot address (its legal dong, mountain flag and lot numbers, under the
// address's own province), which is parsed in turn. Messages:
//   "주소를 인식하지 못했습니다: {address}"                   neither form
//   "도로명 주소는 카카오 키가 있어야 지번으로 바꿔 조회할 수 있습니다"  no Kakao key
//   "도로명 주소를 지번으로 바꾸지 못했습니다(카카오 주소 검색): {road}"  no answer
ResolvedAddress resolve_address(const QString& address);

// The answer for one address.
struct FacilityResult {
    bool ok = false;
    std::optional<QString> error;  // the failure message when !ok
    // When !ok: the kind the browser met ("failure" in the file, platform/failure_kind.h);
    // with a known kind, `error` is the technical text.
    platform::FailureKind failure_kind = platform::FailureKind::Other;
    // The parcel's land-use zones as the site lists them (may be empty); present on
    // success and when only the facility's row was missing.
    std::optional<QStringList> 용도지역;
    QString 시설;      // the facility asked for (success only)
    QString 가능여부;  // "가능", "불가" or "정보없음" (success only)
    // The lot address the site was asked for, when the address given was a road-name
    // address that Kakao turned into it.
    std::optional<QString> 지번주소;
    // The site's permission table was there but has no row of this name (the facility
    // is not one the site knows); then 표_시설 holds the names its rows have. Not
    // written to out.json: the worker stops the run on it.
    bool facility_unlisted = false;
    QStringList 표_시설;

    static FacilityResult failure(const QString& message,
                                  platform::FailureKind kind = platform::FailureKind::Other);
    bool operator==(const FacilityResult&) const = default;
};

// {"ok", "error" (null on success), "용도지역" (when known), "시설", "가능여부" (success),
//  "지번주소" (when a road-name address was turned into it)}.
Json to_json(const FacilityResult& result);
// The reverse; "ok" counts only when it is true, missing texts read as empty. A value
// of another form than to_json writes ("ok" not a truth value, "error" not a text,
// "용도지역" not a list of texts, "시설" or "가능여부" not a text) reads as a failure,
// "행위가능여부 확인 결과의 형식이 올바르지 않습니다 ({member})": never as a verdict.
FacilityResult facility_result_from_json(const Json& value);

// Checks one address with a browser of its own (started only when the address is
// resolved and closed on every way out). Throws browser::Error as described above.
FacilityResult check_facility(const QString& address,
                              const QString& facility = QString::fromUtf8(DEFAULT_FACILITY),
                              int timeout_ms = DEFAULT_TIMEOUT_MS);

// The same in a running browser: the check opens a fresh page at the site's home page
// and closes it on every way out, so that one browser can serve many addresses with
// the same answers. No page is opened for an address that is not resolved. The page
// closes the site's notices before its clicks (browser::NoticeGuard).
//
// The district: the site's option of exactly the district part's name (blanks not
// counted); else the longest option whose words all stand, in a row, among the
// district part's words ("강남구" in "서울 강남구"; never "서구" inside "강서구"); else
// the one option among whose words the district part's words stand ("의창구" for
// "창원시 의창구"). For 세종특별자치시 (no district part) the step is skipped when the
// site offers no district, as it offers Sejong, or the option named as the province
// is chosen.
FacilityResult check_facility(browser::Browser& browser, const QString& address,
                              const QString& facility = QString::fromUtf8(DEFAULT_FACILITY),
                              int timeout_ms = DEFAULT_TIMEOUT_MS);
// The same for an address resolved already (resolve_address); one that was not
// resolved gives its message without a page.
FacilityResult check_facility(browser::Browser& browser, const ResolvedAddress& resolved,
                              const QString& facility, int timeout_ms = DEFAULT_TIMEOUT_MS);

}  // namespace landuse
