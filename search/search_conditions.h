// The main window's search conditions outside the widgets: the saved conditions
// file 검색조건.json, the sale-date and year choices, the district summary and the
// request of the condition-search job. QtCore only.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include "platform/json_file.h"
#include "search/search_job.h"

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

// The conditions as the controls hold them, named as in the search request. "전체"
// means no condition; an empty district list means the whole province.
struct SearchConditions {
    QString sido = QString::fromUtf8(ALL);
    QStringList sigungu;
    QString category_main = QString::fromUtf8(ALL);
    QString category_mid = QString::fromUtf8(ALL);
    QString category_sub = QString::fromUtf8(ALL);
    QString price_min = QString::fromUtf8(ALL);
    QString price_max = QString::fromUtf8(ALL);
    QString date_start;  // a sale-date choice, "YYYY.MM.DD(요일)"
    QString date_end;

    bool operator==(const SearchConditions&) const = default;
};

// The seven saved keys: sido, sigungu (a list), 대분류, 중분류, 소분류, 가격최소, 가격최대.
Json config_of(const SearchConditions& c);
// The saved conditions read back by the rules of config_text and config_districts;
// the dates are not saved and stay empty.
SearchConditions conditions_from_config(const Json& cfg);
// The request of the condition search: "전체" and an empty district list become
// absent; the dates are the first ten characters of the choices (absent when empty).
search::worker::ConditionRequest condition_request(const SearchConditions& c);

// "YYYY.MM.DD(요일)" for today and each of the next 14 days.
QStringList sale_date_choices(const QDate& today);
// The date of a sale-date choice (its first ten characters); invalid when unreadable.
QDate sale_date_of(const QString& choice);
// The years from today's year down to 1995, as texts.
QStringList year_choices(const QDate& today);

// "전체", the single name, or "{first} 외 {others}곳".
QString sigungu_summary(const QStringList& districts);

}  // namespace search
