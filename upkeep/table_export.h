// Export of a table as the user sees it: to an Excel workbook (.xlsx) or to a CSV file.
//
// The caller hands the table as data (ExportTable: the headings with their units, each
// column's kind and the cells' typed values, in the order shown) and a path. The file
// is written beside its target under a temporary name and renamed over the target only
// once it is whole, so a failed or interrupted export never leaves a partial file; the
// temporary one is removed. A folder that is missing or cannot be written fails with a
// Korean message naming it.
//
// The workbook: the first sheet "검색결과" holds the table, the headings in bold in the
// first row, which stays in view (frozen) and carries an autofilter over the whole
// table; amounts in won are numbers shown "#,##0", rates and areas numbers shown "0.0"
// where they have a fraction, dates real dates shown "yyyy-mm-dd", every other cell
// text; each column is as wide as its longest text. The second sheet "검색조건" lists
// the conditions (label, value) and the time of the search.
//
// The CSV: UTF-8 with a byte-order mark (so Excel reads Korean), the heading row first,
// fields separated by commas, lines ended with CRLF; a field holding a comma, a quote
// or a line break is quoted, its quotes doubled (RFC 4180). Amounts are written as plain
// digits, dates as yyyy-MM-dd.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace upkeep {

enum class CellKind {
    Text,
    Won,     // whole won (qlonglong)
    Number,  // a rate in percent, an area, a count (qlonglong or double)
    Date,    // a QDate
};

struct ExportColumn {
    QString heading;  // with its unit: "감정가(원)"
    CellKind kind = CellKind::Text;
};

struct ExportTable {
    std::vector<ExportColumn> columns;
    // The cells, row by row, in the columns' order. A cell holds a value of its column's
    // kind, or a QString (what the table shows where there is no value: "-", "조회실패"),
    // or nothing (an empty cell).
    std::vector<std::vector<QVariant>> rows;
    // The second sheet of a workbook: label and value, in order.
    std::vector<std::pair<QString, QString>> conditions;
    QDateTime searched_at;  // invalid: not known
};

// The default file name: "경매검색_{YYYYMMDD_HHMM}.xlsx" at that time.
QString default_export_name(const QDateTime& at);

// The CSV file's bytes (see above).
QByteArray csv_bytes(const ExportTable& table);

// Writes the table to `path`: a workbook when the name ends in ".xlsx", else CSV (see
// above). The failure's message is Korean, for the user.
platform::Status write_export(const ExportTable& table, const QString& path);

// Whether this build can write workbooks (it can wherever libxlsxwriter is linked).
bool xlsx_export_available();

}  // namespace upkeep
