// 배당: the small-tenant tables (소액임차인 보증금 한도와 최우선변제금), housing and commercial,
// as the program keeps them in 소액임차인_기준.json beside the executable, and the region
// class of an address.
//
// The file (amounts in 만원 as the decrees write them; the program works in won):
//   {"형식": 1,
//    "목록": {"<name>": ["서울특별시", "수원시", "남양주시 호평동", ...], ...},
//    "주택": [row, ...], "상가": [row, ...]}
//   row:    {"시행일": "YYYY-MM-DD", "구분": [column, ...]}
//   column: {"구분": "서울" | "과밀억제권역" | "광역시" | "그밖의지역",
//            "보증금한도": 만원, "최우선변제금": 만원,
//            "지역": [area, ...], "일부": [area, ...], "제외": [area, ...]}
// An area is a run of address words ("인천광역시 서구", "남양주시 호평동"), or "@name" for
// the shared list of that name. Rows stand in the order of their first day in force,
// strictly increasing; each row's columns are tried in their order and its last column
// is "그밖의지역", which takes every address the others do not (and has no lists).
// Anything else (a missing member, a wrong type, a date that is no date, an amount not
// a whole positive number, a protected amount above its ceiling, an unknown list name)
// makes the whole file refused with a Korean message naming the place; nothing is ever
// filled in by default.
//
// Region class of an address for a row: the first column whose "제외" does not hold the
// address and whose "지역" does is the class; when instead its "일부" holds it (a city
// only partly inside the 과밀억제권역, such as 남양주시 outside the listed 동), the class
// is ambiguous between that column and the class the later columns give, and the user
// picks. An address matches an area when the area's words stand in it one after the
// other; the leading province may be written short ("서울", "경기", "인천 서구").
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

#include "platform/json_file.h"
#include "platform/result.h"

namespace distribution {

enum class PropertyKind { Housing, Commercial };

enum class RegionClass { Seoul, Overcrowded, Metropolitan, Other };

inline constexpr const char* SMALL_TENANT_FILE = "소액임차인_기준.json";

// "서울", "과밀억제권역", "광역시", "그밖의지역": the file's words.
QString region_key(RegionClass region);
std::optional<RegionClass> region_from_key(const QString& key);
// "서울", "과밀억제권역", "광역시", "그 밖의 지역": as the window shows them.
QString region_text(RegionClass region);

struct Column {
    RegionClass region = RegionClass::Other;
    qint64 ceiling = 0;              // won
    qint64 protected_amount = 0;     // won
    std::vector<QStringList> areas;  // each area as its words
    std::vector<QStringList> partly;
    std::vector<QStringList> excluded;
};

struct TableRow {
    QDate from;
    std::vector<Column> columns;
};

struct SmallTenantTables {
    std::vector<TableRow> housing;
    std::vector<TableRow> commercial;

    const std::vector<TableRow>& rows(PropertyKind kind) const {
        return kind == PropertyKind::Housing ? housing : commercial;
    }
};

// The row a figure came from, as the window names it.
struct TableRef {
    PropertyKind kind = PropertyKind::Housing;
    QDate from;
    RegionClass region = RegionClass::Other;
    qint64 ceiling = 0;
    qint64 protected_amount = 0;
    bool operator==(const TableRef&) const = default;
};

platform::Result<SmallTenantTables> parse_small_tenant_tables(const platform::Json& file);
// The file at the path; an absent or unreadable file is refused like a damaged one.
platform::Result<SmallTenantTables> load_small_tenant_tables(const QString& path);

// The row in force on the date: the last whose first day is not after it; none when the
// date lies before the first row.
const TableRow* row_in_force(const SmallTenantTables& tables, PropertyKind kind, const QDate& date);

// The column of the region in the row; none when the row has no such column (the old rows
// have no 과밀억제권역 or 광역시 column: an address of that class falls to the column its
// lists give).
const Column* column_of(const TableRow& row, RegionClass region);

struct RegionReading {
    enum class Kind { Decided, Ambiguous, Unknown };
    Kind kind = Kind::Unknown;
    RegionClass region = RegionClass::Other;  // Decided
    std::vector<RegionClass> choices;         // Ambiguous: the classes the user picks from
    QString area;  // the area of the list that decided it or made it ambiguous
};

// The class of the address for the row. An empty address is Unknown.
RegionReading region_of(const QString& address, const TableRow& row);

}  // namespace distribution
