// The workbook writer, the one part of the export that uses libxlsxwriter
// (table_export_xlsx.cpp); builds without the library leave it out.
#pragma once

#include <QString>

#include "platform/result.h"
#include "upkeep/table_export.h"

namespace upkeep {

// Writes the workbook to `path` as it is (the caller gives a temporary name and renames).
// The failure's message is the library's, for the details.
platform::Status _write_xlsx(const ExportTable& table, const QString& path);

// The width of a column of a workbook, in characters: a Hangul syllable or another wide
// character counts two, anything else one.
int _text_width(const QString& text);

}  // namespace upkeep
