// Rows for the facility check's window tests: fifteen texts with the given case
// number and address, the other cells as a search leaves them.
#pragma once

#include <QStringList>

#include "search/auction_item.h"

namespace landusetest {

inline QStringList row_with(const QString& case_no, const QString& address) {
    QStringList row;
    for (int c = 0; c < search::COLUMN_COUNT; ++c) row << QStringLiteral("-");
    row[search::column_index(search::Col::CaseNo)] = case_no;
    row[search::column_index(search::Col::Address)] = address;
    return row;
}

}  // namespace landusetest
