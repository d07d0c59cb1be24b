// 토지이용계획: may a facility be built on an auction item's parcel? The land-use
// site (its home page is the setting land_use, platform/service_addresses.h) is
// asked for the parcel's land-use zones and its permission table, and the table's
// row for the facility is read as shown: "가능", "불가" or "정보없음". No law is
// interpreted here; the answer is the site's own table.
//
// Two steps:
//   parse_address  the pure part: an item's 소재지 text split into province,
//                  district, neighbourhood, village, mountain-lot flag and lot numbers;
//   check_facility drives headless Chrome (platform/browser) through the site's form
//                  for one address and reads the table.
//
// Failures: check_facility never throws for what it can tell the user about
// (an address it cannot read, a district, neighbourhood or village the site does
// not offer, a facility without a row in the table): those end in a FacilityResult
// with ok false and a Korean message. What the browser itself reports — the home
// page not loading within 30 s, a choice or typing the page refuses, the "열람"
// link missing, the result page not showing "행위가능여부" within the time-out, no
// browser at all — is thrown as browser::Error (TimeoutError, LaunchError) with
// the driver's own message; the worker records it under the address.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "platform/json_file.h"

namespace browser {
class Browser;
}

namespace 토지이용계획 {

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
    QString sido;         // the full name from SIDO_LIST
    QString sigungu_raw;  // the district part as written ("서울 강남구", "수원시 영통구")
    QString dong;  // neighbourhood (…동/읍/면/리); for a village address the town (…읍/면)
    std::optional<QString> ri;  // the village (…리) of a town-and-village address
    bool is_san = false;        // mountain lot (산)
    QString bonbun;             // main lot number, digits
    QString bubun;              // sub lot number, digits or empty

    bool operator==(const AddressParts&) const = default;
};

// The parts of an address, or nullopt when it is not recognised:
//  1. the text is trimmed;
//  2. the province is the first entry of SIDO_LIST that the address begins with, in
//     full or with "특별시"/"광역시" removed (so "서울", "부산", "전남광주통합" count;
//     "경기도", "세종특별자치시" and the like only in full);
//  3. the remainder is the rest after a full name, or the whole address after a short
//     one (the short word stays in front);
//  4. a mountain lot is a blank, "산", optional blanks and a digit in the remainder;
//  5. a town word (…읍/면), blanks, a village word (…리), blanks, optional "산", the
//     main number and an optional "-sub" is looked for first;
//  6. else a neighbourhood word (…동/읍/면/리), blanks, optional "산" and the numbers;
//     (words are Hangul syllables and digits; neither found: not recognised)
//  7. the district part is the remainder up to the first occurrence of the
//     neighbourhood word, trimmed; empty: not recognised.
std::optional<AddressParts> parse_address(const QString& address);

// The answer for one address.
struct FacilityResult {
    bool ok = false;
    std::optional<QString> error;  // the failure message when !ok
    // The parcel's land-use zones as the site lists them (may be empty); present on
    // success and when only the facility's row was missing.
    std::optional<QStringList> 용도지역;
    QString 시설;      // the facility asked for (success only)
    QString 가능여부;  // "가능", "불가" or "정보없음" (success only)

    static FacilityResult failure(const QString& message);
    bool operator==(const FacilityResult&) const = default;
};

// {"ok", "error" (null on success), "용도지역" (when known), "시설", "가능여부" (success)}.
Json to_json(const FacilityResult& result);
// The reverse; "ok" counts only when it is true, missing texts read as empty. A value
// of another form than to_json writes ("ok" not a truth value, "error" not a text,
// "용도지역" not a list of texts, "시설" or "가능여부" not a text) reads as a failure,
// "행위가능여부 확인 결과의 형식이 올바르지 않습니다 ({member})": never as a verdict.
FacilityResult facility_result_from_json(const Json& value);

// Checks one address with a browser of its own (started only when the address is
// recognised and closed on every way out). Throws browser::Error as described above.
FacilityResult check_facility(const QString& address,
                              const QString& facility = QString::fromUtf8(DEFAULT_FACILITY),
                              int timeout_ms = DEFAULT_TIMEOUT_MS);

// The same in a running browser: the check opens a fresh page at the site's home page
// and closes it on every way out, so that one browser can serve many addresses with
// the same answers. No page is opened for an address that is not recognised.
FacilityResult check_facility(browser::Browser& browser, const QString& address,
                              const QString& facility = QString::fromUtf8(DEFAULT_FACILITY),
                              int timeout_ms = DEFAULT_TIMEOUT_MS);

}  // namespace 토지이용계획
