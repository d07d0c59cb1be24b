// 국토부실거래가: real-transaction prices from the land ministry's open API on the
// public data portal.
//
// Layers, bottom up:
//   - the service key in 국토부_설정.json beside the executable ({"service_key": …},
//     UTF-8, two-space indent; a missing or unreadable file reads as empty);
//   - the walk over one district's records, month by month (_iter_matching_items):
//     one GET per month with serviceKey, LAWD_CD, DEAL_YMD and numOfRows=1000, a
//     15-second time-out, the months counted from the local date (platform::today()),
//     newest first. Network failures, a status other than 200, a redirect, a body that
//     is not XML, the gateway's error envelope and a resultCode other than "000" skip
//     the month, and the lookups count the months skipped (see below);
//   - address resolution through Kakao's local search (_resolve_lawd) and the
//     complex-name comparison;
//   - the statistics: sales (fetch_stats), jeonse and monthly rent (fetch_rent_stats),
//     both for a typed address (lookup_by_address), sale prices per unit size of one
//     complex (fetch_complex_area_breakdown) and the apartment complexes of a district
//     (get_apartment_names_in_region).
//
// Records that the ministry marks as cancelled deals (cdealType "O") are no
// transaction prices: the walk never yields them, so they are in no statistic, no
// breakdown and no name list.
//
// Every lookup returns a result map and never throws towards its caller: ok true with
// the figures, or ok false with a Korean message in error. An outage is no "no trades":
// when every month of a lookup's walk failed (no connection, a time-out, an error
// status, a redirect, an answer that is not the ministry's), the lookup fails with a
// message that the ministry's service could not be reached, or that it refused the key
// for the gateway's key errors; 누락_개월 then holds the months asked. When only some
// months failed, the result (success or failure) carries 누락_개월, the number of
// months it lacks.
//
// Within one run, the ministry's answer for an (operation, district code, month) is
// fetched once and shared by every lookup on every thread (failed months are asked
// again next time); the months of a walk load in parallel, at most four calls at once,
// and one lookup gives up on months not answered within 30 seconds.
//
// Amounts are whole won; averages are exact means rounded half to even.
//
// Match log 실거래가_매칭_로그.csv beside the executable: one line each time sale or
// rent statistics cannot be restricted to a named complex (UTF-8 with a byte-order
// mark at the start of a new file, "\n" line ends, header
// "일시,소재지,물건면적,법정동,단지후보,사유", fields never quoted: a comma or line
// break inside a field is written as a blank so that no line ever shifts its columns).
//
// The service key is a secret: it goes only into the request's query (the HTTP client
// removes it from its own error texts), never into a result, a message or the match log.
// Nothing here writes the debug log.
//
// All calls block; they share no mutable state (the settings file is read afresh at
// each walk), so several may run at once on different threads.
//
// This header is what the rest of the program may call: the key set-up and the five
// lookups, which answer in result maps. The walk, the address resolution, the choice
// of records and the match log are inside the module (molit_p.h, molit_choice_p.h),
// so that every figure the program shows comes through one of these lookups and obeys
// the rules above.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_file.h"

namespace realprice {

using platform::Json;

inline constexpr const char* CONFIG_FILE_NAME = "국토부_설정.json";
inline constexpr const char* MATCH_LOG_FILE_NAME = "실거래가_매칭_로그.csv";

// The files in the program folder (functions: the folder is known only at run time).
QString config_path();
QString match_log_path();

// ---- service key ------------------------------------------------------------------------------

// A non-empty key is stored.
bool is_configured();
// Cleans the pasted text (labels such as "service_key": or serviceKey=, quotes and
// trailing commas go) and replaces the settings file with {"service_key": cleaned}.
// Throws platform::JsonWriteError when the file cannot be written.
void setup_service_key(const std::string& service_key);

// ---- answers ----------------------------------------------------------------------------------

// Whether a body of an operation is the service's XML: well-formed, with the ministry's
// <response> or the gateway's <OpenAPI_ServiceResponse> as its root, and no deeper than
// any real answer. An HTML page or a text nested without end is a failure of the
// service, never an answer without trades; the health check reads by the same rule.
bool is_service_xml(std::string_view body);

// ---- lookups ----------------------------------------------------------------------------------

// Sale statistics of an auction item (or a map with 소재지, 면적, 단지명 and, when no
// type is given, 용도/세부용도). On success: ok, 유형, count, min, avg, max, 면적기준,
// 물건면적, 단지기준, 단지명 and, for a widened complex result, 조회기간_개월. On
// failure: ok false and error (plus 단지명 and 단지확인됨 for a complex without a sale
// of the item's size). 월별: the monthly series of the sales the figures were made of
// (after the outlier filter), oldest month first, one entry per month of the period
// [{월: "YYYYMM", count, avg (null without deals)}…]; null for a widened complex lookup.
Json fetch_stats(const Json& item, int months_back = 3,
                 const std::optional<std::string>& ptype = std::nullopt);

// Jeonse and monthly-rent statistics: ok, 유형, 전세, 월세, 단지명,
// 전세_단지확인_평형없음, 월세_단지확인_평형없음; or ok false and error.
Json fetch_rent_stats(const Json& item, int months_back = 3,
                      const std::optional<std::string>& ptype = std::nullopt);

// fetch_stats of every item (type from pick_property_type), `parallel` items at a time
// on threads of its own (the ministry calls stay shared and at most four at once, see
// above). on_result(index, result) is called on those threads, once per item, as each
// is done, in any order; it must not throw. Blocks until every item is done.
void fetch_stats_each(const std::vector<Json>& items, int months_back, int parallel,
                      const std::function<void(std::size_t, Json)>& on_result);

// {"매매": fetch_stats, "전세월세": fetch_rent_stats} of the item {소재지: 주소, 면적: area,
// 단지명: complex_name}. area is a JSON number (whole from the area buttons, with
// decimals from the results table) or null; it goes into the match log as it is.
Json lookup_by_address(const std::string& 주소, const std::optional<std::string>& ptype,
                       const Json& area, int months_back = 3,
                       const std::optional<std::string>& complex_name = std::nullopt);

// Sale prices per unit size (3 ㎡ groups) of the item's complex: ok, 단지명, 평형별
// [{면적, count, min, avg, max}…] ascending by size; or ok false and error.
Json fetch_complex_area_breakdown(const Json& item, int months_back = 3,
                                  const std::optional<std::string>& ptype = std::nullopt);

// The apartment complexes of a district's recent sales: ok, names (sorted by character
// code, each once, trimmed); or ok false and error.
Json get_apartment_names_in_region(const std::string& 시도, const std::string& 시군구,
                                   int months_back = 12);

}  // namespace realprice
