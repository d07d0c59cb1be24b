// "내보내기": the results table as it is on screen (the rows the filter keeps, in the
// order shown, the columns shown) written to an Excel workbook or a CSV file
// (upkeep/table_export.h), from the main window and from the watchlist window alike.
//
// Each column goes out with its unit in the heading ("감정가(원)") and its cells as
// values: amounts and prices in won, 최저가율, 유찰횟수, 면적 and 최저가/시세 as numbers,
// 매각기일 as a date; where a row holds no value the cell is the text the table shows
// ("-", "조회실패"). The workbook's second sheet lists the conditions given by the
// caller and the time of the search.
#pragma once

#include <QDateTime>
#include <QString>
#include <utility>
#include <vector>

#include "search/auction_item.h"
#include "search/search_query.h"
#include "upkeep/row_filter.h"
#include "upkeep/table_export.h"

class QWidget;

namespace app {

class ResultsView;

using ConditionLines = std::vector<std::pair<QString, QString>>;

// The heading (with its unit) and the kind of a column of the results table.
upkeep::ExportColumn export_column(search::Col column);

// The table as the view shows it, with the conditions and the time for the second sheet.
upkeep::ExportTable export_table(const ResultsView& view, ConditionLines conditions,
                                 const QDateTime& searched_at);

// The lines of a search's conditions ("시/도", "시/군/구", …; "전체" for an absent one).
ConditionLines condition_lines(const search::SearchQuery& query);
// The lines of the filter's conditions that are set ("표시 조건: …"); none for an empty one.
ConditionLines filter_lines(const upkeep::RowFilter& filter);

// Asks where to save (the default name upkeep::default_export_name of now, as .xlsx, or
// .csv), writes the table and tells the user the outcome through the Dialogs seam: a
// refused folder or a failed write as an error box in Korean; nothing written when the
// user cancels. A table without rows in view is not written.
void export_results(QWidget* parent, const ResultsView& view, ConditionLines conditions,
                    const QDateTime& searched_at);

}  // namespace app
