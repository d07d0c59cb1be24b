// Shared set-up of the price tests that run against the simulator: one simulator
// (today 2026-03-14), one program folder pointed at it, the module's program folder
// and LOCALAPPDATA moved there, a Kakao REST key and a service key stored.
//
// These tests check the whole path: the walk's requests over HTTP, the XML, the months,
// the address resolution, the messages and the match log. Their records are read raw
// over HTTP from the simulator's ministry API (own request, own XML reading), and the
// tests pick the records of a subject from them (a complex by its exact name, a dong,
// a size band). The figures of those records are made by the module's own statistics
// (molit_stats_p.h), whose results are worked out by hand in test_molit_figures.cpp;
// nothing here computes a figure a second way. The world (sim::World, the same
// options file) only chooses the subjects: districts, complexes, addresses, sizes.
#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/json_file.h"
#include "realprice/molit_stats.h"
#include "sim/world.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"

namespace molittest {

using platform::Json;

inline const QDate TODAY(2026, 3, 14);
inline constexpr const char* TODAY_TEXT = "2026-03-14";
inline constexpr const char* SERVICE_KEY = "molit-test-key";
inline constexpr const char* KAKAO_KEY = "kakao-test-key";

// Operation paths, written out again for the raw reader.
inline constexpr const char* APT_TRADE = "/1613000/RTMSDataSvcAptTrade/getRTMSDataSvcAptTrade";
inline constexpr const char* APT_RENT = "/1613000/RTMSDataSvcAptRent/getRTMSDataSvcAptRent";
inline constexpr const char* SH_TRADE = "/1613000/RTMSDataSvcSHTrade/getRTMSDataSvcSHTrade";
inline constexpr const char* SH_RENT = "/1613000/RTMSDataSvcSHRent/getRTMSDataSvcSHRent";
inline constexpr const char* LAND_TRADE = "/1613000/RTMSDataSvcLandTrade/getRTMSDataSvcLandTrade";

struct Env {
    testsupport::ProgramFolder folder;
    testsupport::SimProcess sim{QString::fromUtf8(TODAY_TEXT)};
    const sim::World& world;
    Env();
};

// The environment, started on first use and kept for the whole test program.
Env& env();
// Back to the common state: scenario and request log cleared, clock at TODAY, the test
// service key stored, match log removed, the plain (sequential) walk without cache.
void reset_state();

// One raw record: element → text as sent (entities decoded, nothing trimmed).
using RawItem = std::map<std::string, std::string>;
// The records of one month as the simulator serves them (first page of 1000 rows),
// read with the simulator's default scenario (cached).
const std::vector<RawItem>& raw_month(const std::string& path, const std::string& lawd,
                                      const std::string& ym);
// Independent XML reading of an answer body.
std::vector<RawItem> read_items(const std::string& body);
// The month labels i = from … to−1 months before TODAY.
std::vector<std::string> months(int from, int to);
// The records of a district over months [from, to), optionally of one dong, without
// cancelled deals unless asked.
std::vector<RawItem> raw_records(const std::string& path, const std::string& lawd, int from, int to,
                                 const std::string& dong = {}, bool keep_cancelled = false);
std::string field(const RawItem& r, const char* name);
bool cancelled(const RawItem& r);

// The amounts of records, in won, as the module reads them; records without a valid
// amount are left out.
std::vector<long long> amounts(const std::vector<RawItem>& records,
                               const char* element = "dealAmount");
// The area element of a record, as the module reads it.
std::optional<double> area_in(const RawItem& r, const char* element);
// The area lies in [area × (1 − tolerance), area × (1 + tolerance)].
bool in_band(const RawItem& r, const char* element, double item_area, double tolerance);
// The figures the module makes of amounts: the outlier filter, then count/min/avg/max.
realprice::Summary figures(const std::vector<long long>& amounts);

// ---- subjects ---------------------------------------------------------------------------------
// Complexes whose names no other complex of a dong of the same name shares (by the
// name rule), whose road address and lot are their own: Kakao's keyword search and the
// name comparison can then only ever mean this complex.
std::vector<std::pair<const sim::District*, const sim::Complex*>> unambiguous_complexes(
    sim::BuildingKind kind);
// "서울특별시 강남구 역삼테헤란로 123, 101동 5층501호 (역삼동,래미안역삼)" as the court writes it.
std::string court_address(const sim::District& d, const sim::Complex& c);
// The area as the results table writes it and reads it back: one decimal.
double table_area(double area);

// Asserting helpers.
void expect_figures(const realprice::Summary& got, const realprice::Summary& want);
// The match log's lines after the header ("" when the file is missing).
std::vector<std::string> match_log_lines();
QByteArray match_log_bytes();

}  // namespace molittest
