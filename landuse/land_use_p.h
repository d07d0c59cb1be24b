// The facility check's own helpers and fixed values, for the module's sources and its
// tests: the site's element identifiers, placeholders and waits, the option matching
// and the two scripts that read the result page.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace 토지이용계획 {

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
// The first option contained in the district part or containing it.
std::optional<QString> pick_sigungu(const QStringList& options, const QString& sigungu_raw);
// The first option equal to the text.
std::optional<QString> pick_exact(const QStringList& options, const QString& wanted);

// A page expression giving the zones next to the cell of the first span whose rendered
// text contains "국토의 계획": a list of texts (empty when anything is missing).
QString zones_script();
// A page expression reading the permission table "#resultTb" for the facility: "가능",
// "불가", "정보없음", or null when there is no table or no row for it.
QString permission_script(const QString& facility);

}  // namespace 토지이용계획
