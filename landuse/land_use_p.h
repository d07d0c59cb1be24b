// The facility check's own helpers and fixed values, for the module's sources and its
// tests: the site's element identifiers, placeholders and waits, the option matching
// and the two scripts that read the result page.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "kakao/local_search.h"
#include "landuse/land_use.h"

namespace landuse {

// The form as the site offers it.
inline constexpr const char* SIDO_SELECT = "#selSido";
inline constexpr const char* SGG_SELECT = "#selSgg";
inline constexpr const char* UMD_SELECT = "#selUmd";
inline constexpr const char* RI_SELECT = "#selRi";
inline constexpr const char* LAND_KIND_SELECT = "#landGbn";
inline constexpr const char* MAIN_NO_INPUT = "#bobn";
inline constexpr const char* SUB_NO_INPUT = "#bubn";
inline constexpr const char* SGG_PLACEHOLDER = "시군구";
inline constexpr const char* UMD_PLACEHOLDER = "읍면동";
inline constexpr const char* RI_PLACEHOLDER = "리";
inline constexpr const char* MOUNTAIN_OPTION = "산";
inline constexpr const char* VIEW_LINK = "열람";
inline constexpr const char* PERMISSION_TEXT = "행위가능여부";
inline constexpr const char* PERMISSION_TABLE = "#resultTb";
// The close controls of the site's notices: layer windows over a dimmed page that it
// opens at load and later (the page closes them before each click).
inline constexpr const char* NOTICE_CLOSE =
    "div[role=\"dialog\"][aria-modal=\"true\"] .pop_close, "
    "div[role=\"dialog\"][aria-modal=\"true\"] [aria-label=\"닫기\"]";
inline constexpr int NOTICE_PASSES = 5;
inline constexpr int NOTICE_CLICK_TIMEOUT_MS = 2000;
inline constexpr int NOTICE_PASS_MS = 300;

// The fixed waits of the flow, in milliseconds: after each choice the site refills the
// next select by script, and the result page settles after it shows.
inline constexpr int HOME_TIMEOUT_MS = 30000;
inline constexpr int AFTER_SIDO_MS = 600;
inline constexpr int AFTER_SGG_MS = 600;
inline constexpr int AFTER_UMD_MS = 300;
inline constexpr int AFTER_RI_MS = 300;
inline constexpr int AFTER_RESULT_MS = 500;
inline constexpr int AFTER_TABLE_MS = 300;

// Option texts trimmed, without empty ones and without the placeholder.
QStringList clean_options(const QStringList& texts, const QString& placeholder);
// The district option for the district part (the rule of check_facility in land_use.h):
// exact name (blanks not counted), else the longest option whose words stand in a row
// among the part's words, else the single option among whose words the part's words
// stand; nullopt when none, or when that last step finds several.
std::optional<QString> pick_sigungu(const QStringList& options, const QString& sigungu_raw);
// The first option equal to the text.
std::optional<QString> pick_exact(const QStringList& options, const QString& wanted);

// A page expression giving the zones next to the cell of the first span whose rendered
// text contains "국토의 계획": a list of texts (empty when anything is missing).
QString zones_script();
// A page expression reading the permission table "#resultTb" for the facility: null
// when there is no table; {"answer": "가능"|"불가"|"정보없음"} from the facility's row;
// {"names": [the rows' facility names…]} when the table has no row for it.
QString permission_script(const QString& facility);

// The lot address for the site from Kakao's lot parts, under the province of the
// address that was looked up: "{sido} {district} {dong} [산]{main}[-{sub}]" (no
// district word when Kakao gives none, as for 세종특별자치시).
QString lot_address_text(const QString& sido, const kakao::local_search::LotAddress& lot);

// The message that stops a run whose facility the site's table does not list: it names
// the facility and, when there are some, the table's names that contain it or that it
// contains.
QString unlisted_facility_message(const QString& facility, const QStringList& table_names);

}  // namespace landuse
