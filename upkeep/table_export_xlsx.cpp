// The workbook writer over libxlsxwriter.
#include <xlsxwriter.h>

#include <QFile>
#include <algorithm>

#include "search/auction_item.h"
#include "upkeep/table_export_p.h"

namespace upkeep {

namespace {

// Caps the column width only; a longer text is still stored whole in its cell.
constexpr int MAX_WIDTH = 60;

// The text a cell is expected to display, used for measuring column widths and not for writing.
// One decimal matches the "0.0" format: 84.97 is measured as "85.0".
QString shown(const QVariant& v) {
    if (!v.isValid()) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(Qt::ISODate);
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        return search::format_won(v.toLongLong());  // as "#,##0" shows it
    }
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'f', 1);
    return v.toString();
}

// Looks at the stored type, so a QString made of digits does not count as a number and is written
// as text.
bool is_number(const QVariant& v) {
    const int t = v.typeId();
    return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::Double;
}

}  // namespace

// The calls build the workbook through the library, and workbook_close finishes the file and frees
// the book with its sheets and formats. A new early return after workbook_new would therefore leak
// the book unless it closes it first. On failure the file at `path` is left for the caller to
// remove.
platform::Status _write_xlsx(const ExportTable& table, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook* book = workbook_new(name.constData());
    if (!book) return platform::Failure{QStringLiteral("workbook_new failed")};

    // Formats belong to the workbook and cells refer to them by pointer, so they are not freed
    // here.
    lxw_format* heading = workbook_add_format(book);
    format_set_bold(heading);
    lxw_format* won = workbook_add_format(book);
    format_set_num_format(won, "#,##0");
    lxw_format* number = workbook_add_format(book);
    format_set_num_format(number, "0.0");
    // Integers in a Number column use this format, so that a count shows as 3 and not as 3.0.
    lxw_format* whole = workbook_add_format(book);
    format_set_num_format(whole, "0");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* when = workbook_add_format(book);
    format_set_num_format(when, "yyyy-mm-dd hh:mm");

    lxw_worksheet* sheet = workbook_add_worksheet(book, "검색결과");
    const auto columns = static_cast<lxw_col_t>(table.columns.size());
    // Widths start at 4 and grow to the longest text plus 2 for padding: a heading measuring 10
    // gives at least 12.
    std::vector<int> widths(table.columns.size(), 4);
    for (lxw_col_t c = 0; c < columns; ++c) {
        const QByteArray text = table.columns[c].heading.toUtf8();
        worksheet_write_string(sheet, 0, c, text.constData(), heading);
        widths[c] = std::max(widths[c], _text_width(table.columns[c].heading) + 2);
    }
    for (size_t r = 0; r < table.rows.size(); ++r) {
        // The heading occupies row 0, so data row r lands one lower.
        const auto row = static_cast<lxw_row_t>(r + 1);
        const std::vector<QVariant>& cells = table.rows[r];
        // A short row leaves its last cells empty, and cells beyond the columns are skipped
        // because they have no kind or width entry.
        for (lxw_col_t c = 0; c < columns && c < cells.size(); ++c) {
            const QVariant& v = cells[c];
            const CellKind kind = table.columns[c].kind;
            if (!v.isValid()) continue;
            // Kind and stored type must both fit. A date column may hold a QString such as "조회실패",
            // which has to reach the text branch instead of being converted to an invalid date.
            if (kind == CellKind::Date && v.typeId() == QMetaType::QDate) {
                const QDate d = v.toDate();
                lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0.0};
                worksheet_write_datetime(sheet, row, c, &dt, date);
            } else if ((kind == CellKind::Won || kind == CellKind::Number) && is_number(v)) {
                lxw_format* f = kind == CellKind::Won             ? won
                                : v.typeId() == QMetaType::Double ? number
                                                                  : whole;
                // Workbook numbers are doubles, which hold whole amounts exactly up to 2^53, about
                // 9 * 10^15.
                worksheet_write_number(sheet, row, c, v.toDouble(), f);
            } else {
                const QByteArray text = v.toString().toUtf8();
                worksheet_write_string(sheet, row, c, text.constData(), nullptr);
            }
            // The displayed form is measured, separators included: 1234567 shows as "1,234,567", 9
            // characters, and asks for a width of 11.
            widths[c] = std::max(widths[c], _text_width(shown(v)) + 2);
        }
    }
    for (lxw_col_t c = 0; c < columns; ++c)
        worksheet_set_column(sheet, c, c, std::min(widths[c], MAX_WIDTH), nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    // The guard matters because columns - 1 would wrap to a huge unsigned index for an empty
    // table. The last row index equals the number of data rows, as the heading is row 0: ten rows
    // give the range 0 to 10.
    if (columns > 0)
        worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(table.rows.size()), columns - 1);

    lxw_worksheet* conditions = workbook_add_worksheet(book, "검색조건");
    worksheet_write_string(conditions, 0, 0, "항목", heading);
    worksheet_write_string(conditions, 0, 1, "값", heading);
    int label_width = 8;
    int value_width = 8;
    // The next free row. The search time takes row 1 when it is known; otherwise the conditions
    // start there.
    lxw_row_t at = 1;
    if (table.searched_at.isValid()) {
        const QDateTime t = table.searched_at;
        lxw_datetime dt{t.date().year(), t.date().month(),  t.date().day(),
                        t.time().hour(), t.time().minute(), static_cast<double>(t.time().second())};
        worksheet_write_string(conditions, at, 0, "검색 시각", nullptr);
        worksheet_write_datetime(conditions, at, 1, &dt, when);
        // "yyyy-mm-dd hh:mm" shows 16 characters, plus the padding of 2.
        value_width = std::max(value_width, 18);
        ++at;
    }
    for (const auto& [label, value] : table.conditions) {
        const QByteArray l = label.toUtf8();
        const QByteArray v = value.toUtf8();
        worksheet_write_string(conditions, at, 0, l.constData(), nullptr);
        worksheet_write_string(conditions, at, 1, v.constData(), nullptr);
        label_width = std::max(label_width, _text_width(label) + 2);
        value_width = std::max(value_width, _text_width(value) + 2);
        ++at;
    }
    worksheet_set_column(conditions, 0, 0, std::min(label_width, MAX_WIDTH), nullptr);
    worksheet_set_column(conditions, 1, 1, std::min(value_width, MAX_WIDTH), nullptr);

    // Errors in producing the file surface here, so success can be reported only after this call.
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) return platform::Failure{QString::fromUtf8(lxw_strerror(closed))};
    return platform::ok();
}

}  // namespace upkeep
