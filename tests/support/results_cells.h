// The results table as the user sees it, for the window tests: the text and tooltip a
// cell shows (through the model's data(), as the view reads it), and rows given as the
// fifteen texts a table shows (read as a saved watchlist record is read).
#pragma once

#include <QStringList>
#include <vector>

#include "app/results_model.h"
#include "upkeep/result_row.h"

namespace testsupport {

inline QString shown(const app::ResultsModel& m, int row, search::Col c) {
    return m.data(m.index(row, search::column_index(c))).toString();
}
inline QString tip_shown(const app::ResultsModel& m, int row, search::Col c) {
    return m.data(m.index(row, search::column_index(c)), Qt::ToolTipRole).toString();
}
inline QStringList shown_row(const app::ResultsModel& m, int row) {
    QStringList out;
    for (int c = 0; c < search::COLUMN_COUNT; ++c)
        out << shown(m, row, static_cast<search::Col>(c));
    return out;
}

inline std::vector<upkeep::ResultRow> rows_of(const std::vector<QStringList>& texts) {
    std::vector<upkeep::ResultRow> rows;
    rows.reserve(texts.size());
    for (const QStringList& t : texts) rows.push_back(upkeep::row_from_stored_texts(t));
    return rows;
}

// Appends rows given as their fifteen texts.
inline void append_texts(app::ResultsModel& m, const std::vector<QStringList>& texts) {
    m.append_rows(rows_of(texts));
}

}  // namespace testsupport
