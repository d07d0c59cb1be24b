// The read-only data files beside the executable: the region and category options
// (지역_용도_목록.json) and the court list (법원_목록.json). Both hold the labels of
// the court site's drop-downs, since every search chooses by label.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/json_file.h"

namespace search {

inline constexpr const char* OPTIONS_PATH = "지역_용도_목록.json";
inline constexpr const char* COURT_LIST_PATH = "법원_목록.json";

// The options object unchanged; a missing or unreadable file gives
// {"regions": {}, "categories": {}} (no "subcategories").
platform::Json load_options();
// The court names; empty when the file is missing.
QStringList load_court_list();

// Readers that treat a missing or mistyped member as empty.
QStringList option_provinces(const platform::Json& options);
QStringList option_districts(const platform::Json& options, const QString& province);
QStringList option_main_categories(const platform::Json& options);
QStringList option_middle_categories(const platform::Json& options, const QString& main);
QStringList option_sub_categories(const platform::Json& options, const QString& main,
                                  const QString& middle);

}  // namespace search
