// Rows for the facility check's window tests: fifteen texts with the given case
// number and address, the other cells as a search leaves them.
#pragma once

#include <QStringList>

#include "search/auction_item.h"

namespace landusetest {

inline QStringList row_with(const QString& case_no, const QString& address) {
    QStringList row;
    for (int c = 0; c < 경매검색::COLUMN_COUNT; ++c) row << QStringLiteral("-");
    row[경매검색::column_index(경매검색::Col::사건번호)] = case_no;
    row[경매검색::column_index(경매검색::Col::소재지)] = address;
    return row;
}

}  // namespace landusetest
