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
// Every lookup answers in a Lookup<T> and never throws towards its caller: the figures
// (T), or a platform::Failure whose message is a Korean sentence for the user with the
// failure's kind (FailureKind), and in both cases the number of months the ministry did
// not answer. An outage is no "no
// trades": when every month of a lookup's walk failed (no connection, a time-out, an
// error status, a redirect, an answer that is not the ministry's), the lookup fails with
// a message that the ministry's service could not be reached, or that it refused the
// key for the gateway's key errors; missing_months then counts the months asked. When
// only some months failed, the answer (success or failure) says how many it lacks.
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
// lookups, which answer in the typed values below. The walk, the address resolution, the choice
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

#include <QStringList>

#include "platform/json_file.h"
#include "platform/result.h"
#include "realprice/molit_rules.h"
#include "realprice/molit_stats.h"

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

// What a lookup is about: an auction item or an address the user typed.
struct PriceQuery {
    // 소재지; a court address may end in "(법정동,단지명)", which names the complex.
    QString address;
    // The item's area in ㎡; none (or zero) when not known. It goes into the match log as
    // a number (whole areas without decimals).
    std::optional<double> area;
    // A complex the user named (단지명); empty for none.
    QString complex_name;
    // 용도 and 세부용도, from which the type is chosen when the lookup is given none.
    QString use;
    QString detail_use;
};

// What kind of answer a failed lookup is, so that a window can tell an answer without
// figures from a lookup that could not be made (its message says the same in words).
enum class FailureKind {
    Unexpected,   // a fault that none of the rules foresees
    NoDeals,      // the ministry answered: no deals of the district, or none of the size
    Unsupported,  // the type has no data of the ministry (or no operation for it)
    NoAddress,    // the query has neither an address nor a complex name
    NoKey,        // no service key is stored
    NotResolved,  // the address could not be resolved to a district
    Unreachable,  // no month of the walk was answered (an outage)
    KeyRefused,   // the gateway refused the key
    NoComplex,    // the breakdown: the type has no complexes, or none is named
};

// Whether a failure of this kind is an answer without figures (no deals, a type without
// data) rather than a lookup that failed.
bool is_answer_without_figures(FailureKind kind);

// The answer of a lookup: the figures or the message for the user, and the months of
// the period that the ministry did not answer (누락_개월) in either case; a failure also
// carries its kind.
template <class T>
struct Lookup {
    platform::Result<T> result;
    int missing_months = 0;
    FailureKind kind = FailureKind::Unexpected;  // only of a failure

    bool ok() const { return result.ok(); }
    QString message() const { return result.message(); }
    // The same figures, or the same message and kind, and the same months missing.
    bool operator==(const Lookup& o) const {
        if (missing_months != o.missing_months || ok() != o.ok()) return false;
        return ok() ? *result == *o.result : message() == o.message() && kind == o.kind;
    }
};

// How the deals of a statistic were chosen.
struct Basis {
    bool complex = false;               // 단지기준: the deals of the item's complex
    bool area = false;                  // 면적기준: of the item's size
    std::optional<int> widened_months;  // 조회기간_개월: the complex's deals over a longer period
    bool operator==(const Basis&) const = default;
};

// One month of the sale figures' series.
struct MonthPoint {
    QString month;                 // YYYYMM
    long long count = 0;           // the month's deals among those the figures were made of
    std::optional<long long> avg;  // their mean; none without deals
    bool operator==(const MonthPoint&) const = default;
};

struct SaleStats {
    QString type;     // 유형, one of PROPERTY_TYPES
    Summary figures;  // count, min, avg, max in won
    Basis basis;
    std::optional<double> item_area;  // 물건면적: the area the deals were matched to
    QString district;                 // the legal dong looked up (법정동)
    QString complex_name;  // 단지명: the complex the item was taken for; empty for none
    // 월별: the monthly series of the deals the figures were made of, oldest month first,
    // one entry per month of the period; none for a widened complex lookup.
    std::optional<std::vector<MonthPoint>> monthly;
    bool operator==(const SaleStats&) const = default;
};

struct JeonseStats {
    Summary figures;  // the deposits
    Basis basis;
    bool operator==(const JeonseStats&) const = default;
};
struct MonthlyRentStats {
    Summary deposit;  // count is the number of leases, the same in both
    Summary rent;
    Basis basis;
    bool operator==(const MonthlyRentStats&) const = default;
};
struct RentStats {
    QString type;
    std::optional<JeonseStats> jeonse;        // 전세; none without jeonse figures
    std::optional<MonthlyRentStats> monthly;  // 월세; none without monthly figures
    QString district;
    QString complex_name;
    // The complex was identified but has no lease of the item's size
    // (전세_/월세_단지확인_평형없음).
    bool jeonse_size_missing = false;
    bool monthly_size_missing = false;
    bool operator==(const RentStats&) const = default;
};

// Sale and rent of an address at once (the detail window).
struct AddressPrices {
    Lookup<SaleStats> sale;
    Lookup<RentStats> rent;
    bool operator==(const AddressPrices&) const = default;
};

struct AreaGroup {
    double area = 0;  // the group's mean area, one decimal
    Summary prices;
    bool operator==(const AreaGroup&) const = default;
};
struct AreaBreakdown {
    QString complex_name;
    std::vector<AreaGroup> groups;  // ascending by size
    bool operator==(const AreaBreakdown&) const = default;
};

// Sale statistics of a query: the type given (or chosen from the use), the item's district
// and complex. Fails with a message when the type is not supported, the address cannot
// be resolved, the complex was identified but has no sale of the item's size (the
// message names the complex), or there is no sale in the district.
Lookup<SaleStats> fetch_stats(const PriceQuery& query, int months_back = 3,
                              const std::optional<QString>& type = std::nullopt);

// Jeonse and monthly-rent statistics; fails when neither kind has figures and the complex
// was not identified without leases of the size.
Lookup<RentStats> fetch_rent_stats(const PriceQuery& query, int months_back = 3,
                                   const std::optional<QString>& type = std::nullopt);

// fetch_stats of every query (type from its use), `parallel` queries at a time on threads
// of its own (the ministry calls stay shared and at most four at once, see above).
// on_result(index, answer) is called on those threads, once per query, as each is done,
// in any order; it must not throw. Blocks until every query is done.
void fetch_stats_each(const std::vector<PriceQuery>& queries, int months_back, int parallel,
                      const std::function<void(std::size_t, Lookup<SaleStats>)>& on_result);

// fetch_stats and fetch_rent_stats of a query under one deadline.
AddressPrices lookup_by_address(const PriceQuery& query, const std::optional<QString>& type,
                                int months_back = 3);

// Sale prices per unit size (3 ㎡ groups) of the query's complex.
Lookup<AreaBreakdown> fetch_complex_area_breakdown(
    const PriceQuery& query, int months_back = 3,
    const std::optional<QString>& type = std::nullopt);

// The apartment complexes of a district's recent sales: sorted by character code, each
// once, trimmed.
Lookup<QStringList> get_apartment_names_in_region(const QString& 시도, const QString& 시군구,
                                                  int months_back = 12);

}  // namespace realprice
