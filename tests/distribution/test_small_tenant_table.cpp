// 배당: the shipped small-tenant file read, rows in force by date, the region class of
// addresses, and a damaged file refused with the place named.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "distribution/small_tenant_table.h"

namespace {

using namespace distribution;
using platform::Json;

// Checks the small-tenant tables against the JSON file in the source tree rather than a fixture. A
// lookup runs in steps: a property kind and a date pick a row, then a region class picks a column
// of that row, while an address is turned into a region class with the help of the row. The damage
// test skips the file loader, spoils parsed JSON in memory and hands it to the parser. The
// expected amounts and regions are literals, so an edit to the shipped data may need a matching
// edit here.
QString shipped() {
    return QStringLiteral(NURIGOM_SOURCE_DIR "/data/소액임차인_기준.json");
}

Json shipped_json() {
    QFile f(shipped());
    // EXPECT, because ASSERT_TRUE returns without a value and does not compile in a function that
    // returns Json. After a failed open the code still goes on, with empty text to parse.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return platform::parse_json(f.readAll().toStdString());
}

QDate d(const char* iso) {
    // Text that is not an ISO date gives an invalid QDate instead of an error, so the literals
    // passed in must be real dates.
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

}  // namespace

TEST(SmallTenantTable, RowsInForceByTheirFirstDay) {
    const auto t = load_small_tenant_tables(shipped());
    ASSERT_TRUE(t) << t.message().toStdString();
    const struct {
        PropertyKind kind;
        const char* date;
        RegionClass region;
        qint64 ceiling, protected_amount;  // won
    } cases[] = {
        {PropertyKind::Housing, "2023-02-20", RegionClass::Seoul, 150'000'000, 50'000'000},
        {PropertyKind::Housing, "2023-02-21", RegionClass::Seoul, 165'000'000, 55'000'000},
        {PropertyKind::Housing, "2023-02-21", RegionClass::Other, 75'000'000, 25'000'000},
        {PropertyKind::Housing, "2018-09-18", RegionClass::Overcrowded, 100'000'000, 34'000'000},
        {PropertyKind::Housing, "1990-02-19", RegionClass::Seoul, 20'000'000, 7'000'000},
        {PropertyKind::Housing, "2001-09-15", RegionClass::Overcrowded, 40'000'000, 16'000'000},
        {PropertyKind::Commercial, "2014-01-01", RegionClass::Metropolitan, 38'000'000, 13'000'000},
        {PropertyKind::Commercial, "2013-12-31", RegionClass::Seoul, 50'000'000, 15'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        // A row counts from its first day on: for Seoul housing, 2023-02-20 still gives a ceiling
        // of 150,000,000 won and 2023-02-21 gives 165,000,000.
        const TableRow* row = row_in_force(*t, c.kind, d(c.date));
        ASSERT_NE(row, nullptr);
        const Column* col = column_of(*row, c.region);
        ASSERT_NE(col, nullptr);
        EXPECT_EQ(col->ceiling, c.ceiling);
        EXPECT_EQ(col->protected_amount, c.protected_amount);
    }
    // A date before the first row gives null, not the earliest row.
    EXPECT_EQ(row_in_force(*t, PropertyKind::Housing, d("1984-06-13")), nullptr);
    // The old rows have no 과밀억제권역 column.
    EXPECT_EQ(column_of(*row_in_force(*t, PropertyKind::Housing, d("1999-01-01")),
                        RegionClass::Overcrowded),
              nullptr);
}

TEST(SmallTenantTable, RegionClassOfAnAddress) {
    const auto t = load_small_tenant_tables(shipped());
    ASSERT_TRUE(t) << t.message().toStdString();
    const TableRow& now = *row_in_force(*t, PropertyKind::Housing, d("2024-01-01"));
    // The older row shows that the class depends on the date as well as the address: the same 해운대구
    // address is Metropolitan in the 2024 row but Seoul in the 1991 row.
    const TableRow& old = *row_in_force(*t, PropertyKind::Housing, d("1991-01-01"));
    using K = RegionReading::Kind;
    const struct {
        const TableRow* row;
        const char* address;
        K kind;
        RegionClass region;                // Decided
        std::vector<RegionClass> choices;  // Ambiguous
    } cases[] = {
        {&now, "서울특별시 강남구 역삼동 123", K::Decided, RegionClass::Seoul, {}},
        {&now, "서울 마포구 합정동 1", K::Decided, RegionClass::Seoul, {}},
        {&now, "경기도 수원시 팔달구 인계동 1", K::Decided, RegionClass::Overcrowded, {}},
        {&now, "경기도 용인시 수지구 풍덕천동 1", K::Decided, RegionClass::Overcrowded, {}},
        {&now, "경기도 남양주시 호평동 10", K::Decided, RegionClass::Overcrowded, {}},
        {&now,
         "경기도 남양주시 화도읍 10",
         K::Ambiguous,
         RegionClass::Other,
         {RegionClass::Overcrowded, RegionClass::Other}},
        {&now,
         "인천광역시 서구 청라동 1",
         K::Ambiguous,
         RegionClass::Other,
         {RegionClass::Overcrowded, RegionClass::Other}},
        {&now, "인천광역시 서구 마전동 1", K::Decided, RegionClass::Other, {}},
        {&now, "인천 부평구 부평동 1", K::Decided, RegionClass::Overcrowded, {}},
        {&now, "인천광역시 강화군 강화읍 1", K::Decided, RegionClass::Other, {}},
        {&now, "부산광역시 해운대구 우동 1", K::Decided, RegionClass::Metropolitan, {}},
        {&now, "부산광역시 기장군 기장읍 1", K::Decided, RegionClass::Other, {}},
        {&now, "경기도 광주시 오포읍 1", K::Decided, RegionClass::Metropolitan, {}},
        {&now, "광주광역시 북구 용봉동 1", K::Decided, RegionClass::Metropolitan, {}},
        {&now, "충청북도 청주시 상당구 1", K::Decided, RegionClass::Other, {}},
        {&now, "   ", K::Unknown, RegionClass::Other, {}},
        {&old, "부산광역시 해운대구 우동 1", K::Decided, RegionClass::Seoul, {}},  // 특별시·직할시
        {&old, "경기도 수원시 팔달구 1", K::Decided, RegionClass::Other, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const RegionReading r = region_of(QString::fromUtf8(c.address), *c.row);
        EXPECT_EQ(r.kind, c.kind);
        // For an Ambiguous or Unknown case the region in the table is only a filler and is not
        // compared.
        if (c.kind == K::Decided) {
            EXPECT_EQ(r.region, c.region);
        }
        if (c.kind == K::Ambiguous) {
            // Vector equality also checks the order, so Overcrowded has to come before Other in
            // the choices.
            EXPECT_EQ(r.choices, c.choices);
        }
    }
}

TEST(SmallTenantTable, ADamagedFileIsRefusedNamingThePlace) {
    const struct {
        const char* what;
        std::function<void(Json&)> damage;
        // Places count from one while the JSON indexes count from zero: damage at
        // j["주택"][11]["구분"][3] is reported as 주택[12].구분[4].
        const char* place;  // in the message
    } cases[] = {
        {"no form", [](Json& j) { j.erase("형식"); }, "형식"},
        {"a row without its day", [](Json& j) { j["주택"][2].erase("시행일"); }, "주택[3]"},
        {"a day that is no date", [](Json& j) { j["상가"][0]["시행일"] = "2002-13-01"; },
         "상가[1]"},
        {"rows out of order", [](Json& j) { j["주택"][5]["시행일"] = "1990-01-01"; }, "주택[6]"},
        {"an amount as text", [](Json& j) { j["주택"][11]["구분"][0]["최우선변제금"] = "5500"; },
         "주택[12].구분[1]"},
        {"a protected amount above its ceiling",
         [](Json& j) { j["주택"][11]["구분"][3]["최우선변제금"] = 9000; }, "주택[12].구분[4]"},
        {"an unknown list", [](Json& j) { j["주택"][11]["구분"][1]["지역"][0] = "@없는목록"; },
         "주택[12].구분[2]"},
        {"an unknown class", [](Json& j) { j["상가"][1]["구분"][2]["구분"] = "광역"; },
         "상가[2].구분[3]"},
        {"no fallback column", [](Json& j) { j["상가"][2]["구분"].erase(3); }, "상가[3]"},
        {"no commercial rows", [](Json& j) { j.erase("상가"); }, "상가"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Parsed anew for each case, so one case's damage cannot carry over to the next. Parsing
        // it once before the damage shows that the refusal comes from the damage alone.
        Json j = shipped_json();
        ASSERT_TRUE(parse_small_tenant_tables(j)) << "the shipped file reads";
        c.damage(j);
        const auto r = parse_small_tenant_tables(j);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.message().startsWith(QStringLiteral("소액임차인_기준.json 파일이 손상되어")))
            << r.message().toStdString();
        // The opening bracket and the colon pin the whole place: a message naming 상가[1] does not
        // satisfy the case that expects 상가, nor does 주택[12] satisfy 주택[12].구분[1].
        EXPECT_TRUE(r.message().contains(QStringLiteral("(%1:").arg(QString::fromUtf8(c.place))))
            << r.message().toStdString();
    }
    // A file that cannot be read has its own message, distinct from the one for a damaged file.
    const auto missing =
        load_small_tenant_tables(QStringLiteral("/nonexistent/소액임차인_기준.json"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(
        missing.message(),
        QStringLiteral(
            "소액임차인_기준.json 파일이 없거나 읽을 수 없습니다. 프로그램을 다시 설치해주세요."));
}
