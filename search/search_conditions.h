// The main window's search conditions outside the widgets: the saved conditions
// file 검색조건.json (a serialized form of the query, search_query.h), the "전체"
// choice of the controls, the sale-date and year choices and the district summary.
// QtCore only.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/json_file.h"
#include "search/search_query.h"

namespace search {

using platform::Json;

inline constexpr const char* CONFIG_PATH = "검색조건.json";
inline constexpr const char* ALL = "전체";

// The saved conditions: an object, empty when the file is missing, unreadable or not
// a JSON object.
Json load_config();
// Replaces the file with the given object (UTF-8, two-space indent). Throws
// platform::JsonWriteError.
void save_config(const Json& cfg);

// A text member of the saved conditions, "전체" when missing or not a text.
QString config_text(const Json& cfg, const char* key);
// The saved districts: a list of texts as it stands; a single text is one district,
// except "전체", which means none; anything else none.
QStringList config_districts(const Json& cfg);

// The seven saved keys of a query: sido, sigungu (a list), 대분류, 중분류, 소분류,
// 가격최소, 가격최대, each absent condition written as "전체" (an absent district list as
// an empty one). The dates are not saved.
Json config_of(const SearchQuery& query);
// The saved conditions read back by the rules of config_text and config_districts,
// "전체", a blank text and an empty district list as absent; the dates stay absent.
SearchQuery query_from_config(const Json& cfg);

// The sale date of a sale-date choice as the query holds it ("YYYY.MM.DD", its first
// ten characters); absent for an empty choice.
std::optional<QString> query_date(const QString& choice);
// A query member as a choice of the controls: the value, or "전체" when absent.
QString choice_of(const std::optional<QString>& value);
// A choice of the controls as a query member: absent for "전체".
std::optional<QString> unless_all(const QString& choice);

// "YYYY.MM.DD(요일)" for today and each of the next 14 days.
QStringList sale_date_choices(const QDate& today);
// The date of a sale-date choice (its first ten characters); invalid when unreadable.
QDate sale_date_of(const QString& choice);
// The years from today's year down to 1995, as texts.
QStringList year_choices(const QDate& today);

// "전체", the single name, or "{first} 외 {others}곳".
QString sigungu_summary(const QStringList& districts);

}  // namespace search
