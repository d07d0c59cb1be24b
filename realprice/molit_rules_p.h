// 국토부실거래가, inside the module: the pure rules behind the lookups. The sources of
// the module, its tests and its benchmark include this; the rest of the program uses
// realprice/molit_rules.h.
//
// The property types and their API operations, the cleaning of a pasted service key,
// areas and their bands, amounts, the month walk's labels, the ministry's XML answer,
// and the complex-name rules. Plain values in, plain values out: no files, no network.
#pragma once

#include <QDate>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "realprice/molit_rules.h"

namespace realprice {

// ---- operations -------------------------------------------------------------------------------

// Paths under the gateway's base address (service "data_portal_api").
inline const std::map<std::string, std::string> TRADE_ENDPOINTS = {
    {"아파트", "/1613000/RTMSDataSvcAptTrade/getRTMSDataSvcAptTrade"},
    {"연립다세대", "/1613000/RTMSDataSvcRHTrade/getRTMSDataSvcRHTrade"},
    {"단독다가구", "/1613000/RTMSDataSvcSHTrade/getRTMSDataSvcSHTrade"},
    {"토지", "/1613000/RTMSDataSvcLandTrade/getRTMSDataSvcLandTrade"},
    {"일반건물", "/1613000/RTMSDataSvcNrgTrade/getRTMSDataSvcNrgTrade"},
    {"공장창고", "/1613000/RTMSDataSvcInduTrade/getRTMSDataSvcInduTrade"},
    {"오피스텔", "/1613000/RTMSDataSvcOffiTrade/getRTMSDataSvcOffiTrade"},
};
// Rent records exist for four types only.
inline const std::map<std::string, std::string> RENT_ENDPOINTS = {
    {"아파트", "/1613000/RTMSDataSvcAptRent/getRTMSDataSvcAptRent"},
    {"연립다세대", "/1613000/RTMSDataSvcRHRent/getRTMSDataSvcRHRent"},
    {"단독다가구", "/1613000/RTMSDataSvcSHRent/getRTMSDataSvcSHRent"},
    {"오피스텔", "/1613000/RTMSDataSvcOffiRent/getRTMSDataSvcOffiRent"},
};
// The same area and complex-name elements serve the sale and the rent records of a type.
inline const std::map<std::string, std::string> AREA_FIELDS = {
    {"아파트", "excluUseAr"},   {"연립다세대", "excluUseAr"}, {"단독다가구", "totalFloorAr"},
    {"토지", "dealArea"},       {"일반건물", "buildingAr"},   {"공장창고", "buildingAr"},
    {"오피스텔", "excluUseAr"},
};
inline const std::map<std::string, std::string> COMPLEX_NAME_FIELDS = {
    {"아파트", "aptNm"},
    {"연립다세대", "mhouseNm"},
    {"오피스텔", "offiNm"},
};

// The table's entry for a type, or none.
std::optional<std::string> _table_value(const std::map<std::string, std::string>& table,
                                        const std::string& type);

// ±15 %: a record of the same legal dong counts as of similar size.
inline constexpr double AREA_TOLERANCE = 0.15;
// ±5 %: a record of the same complex counts as the same unit size.
inline constexpr double COMPLEX_AREA_TOLERANCE = 0.05;
// Longest period of the widened complex lookup, in months.
inline constexpr int WIDEN_MONTHS_BACK = 24;

// ---- service key ------------------------------------------------------------------------------

// The key without a pasted label ("service_key":, serviceKey=, Service Key: …, quoted or
// not), surrounding quotes and trailing commas. May come out empty.
// A key that still holds percent escapes (the portal's "Encoding" form, "Abc%2B%2F%3D")
// is decoded to its plain form ("Abc+/="), so that either form of the same key works:
// the HTTP client encodes the query value itself.
std::string _clean_pasted_key(const std::string& raw);

// ---- property type ----------------------------------------------------------------------------

inline constexpr std::array<const char*, 3> ROW_HOUSE_KEYWORDS = {"다세대", "연립", "빌라"};
inline constexpr std::array<const char*, 2> DETACHED_HOUSE_KEYWORDS = {"단독", "다가구"};
// 전 and 답 count only as a whole use word (so 발전시설 stays a commercial building);
// the other land words are substring tests like every other keyword.
inline constexpr std::array<const char*, 8> LAND_KEYWORDS = {
    "전", "답", "임야", "대지", "잡종지", "과수원", "목장용지", "토지"};
inline constexpr std::array<const char*, 6> INDUSTRIAL_KEYWORDS = {
    "공장", "창고", "위험물저장", "자동차관련시설", "동물및식물관련시설", "분뇨및쓰레기처리시설"};
inline constexpr std::array<const char*, 19> GENERAL_BUILDING_KEYWORDS = {
    "근린",         "상가",     "업무시설",     "문화및집회",   "종교시설",
    "판매시설",     "운수시설", "의료시설",     "교육연구시설", "노유자시설",
    "수련시설",     "운동시설", "숙박시설",     "위락시설",     "교정및군사시설",
    "방송통신시설", "발전시설", "묘지관련시설", "관광휴게시설"};

// The same rule on the joined use text ("{용도} {세부용도}").
std::optional<std::string> _property_type_of_text(const std::string& use_text);

// ---- areas ------------------------------------------------------------------------------------

// A query's area in ㎡; none when absent, zero or not finite.
std::optional<double> _normalize_item_area(const std::optional<double>& area);
// A decimal text as the ministry writes areas ("59.9236", " 84.97 "); none when it does
// not parse or is not finite.
std::optional<double> _parse_area_text(std::string_view text);
// [area × (1 − tolerance), area × (1 + tolerance)], computed in exactly this form.
std::pair<double, double> _area_band(double area, double tolerance);

// ---- amounts ----------------------------------------------------------------------------------

// An amount text of the ministry (units of 10,000 won, thousands commas, blanks around)
// in whole won: every comma removed, trimmed, digits only, times 10,000. None when the
// text is empty, holds anything but digits, or the amount would not fit.
std::optional<long long> _parse_amount(std::string_view text);

// ---- months -----------------------------------------------------------------------------------

// The labels (YYYYMM) of the months_back calendar months up to and including the month
// of `today`, newest first, each once.
std::vector<std::string> _month_labels(const QDate& today, int months_back);

// ---- the ministry's XML answer ----------------------------------------------------------------

// One <item>: the texts of the child elements that the rules read (umdNm, dealAmount,
// deposit, monthlyRent, the area and complex-name elements of every type, cdealType),
// by name; all other elements are ignored. The first element of a name wins.
class TradeItem {
public:
    // The element's text, or none when the item has no such element.
    const std::string* find(std::string_view name) const;
    // The element's text, "" when missing.
    std::string text(std::string_view name) const;
    void set(std::string name, std::string value);
    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

struct ApiResponse {
    bool well_formed = false;                // the body parsed as XML
    std::optional<std::string> result_code;  // text of the first resultCode anywhere, trimmed
    std::vector<TradeItem> items;            // every <item> in document order
    // The gateway's error envelope (OpenAPI_ServiceResponse): its returnReasonCode,
    // trimmed; none for the ministry's own envelope.
    std::optional<std::string> gateway_reason;
};

// Deeper than any answer of the service goes (response/body/items/item/field is five).
inline constexpr int MAX_XML_DEPTH = 32;

// Reads a body. A body that is not the service's XML gives well_formed false and no
// items: not well-formed XML (plain text such as "Unauthorized", a cut-off answer, an
// empty body), a document whose root is neither the ministry's <response> nor the
// gateway's <OpenAPI_ServiceResponse> (an HTML page), or one nested deeper than
// MAX_XML_DEPTH. Such a month is a failed month, never one without trades.
ApiResponse _parse_response(std::string_view body);
// How one month's request came out. Ok: the records are to be read (possibly none).
// KeyRefused: the gateway refused the key (HTTP 401, 403 or 429; the error envelope's
// reason codes 20 access denied, 22 quota, 30 unregistered, 31 expired, 32 unregistered
// IP). Unreachable: every other failure (no connection, a time-out, a redirect, any
// other status, a body that is not XML, another resultCode than "000" or the "no data"
// code "03", the envelope's other reason codes). The envelope's reason 03 (no data)
// and resultCode "03" are an empty month, not a failure.
// This is the one rule for the service's envelopes: the walk, the benchmark and the tests
// read answers by it.
enum class MonthOutcome { Ok, Unreachable, KeyRefused };
MonthOutcome _month_outcome(bool reached, int status, const ApiResponse& parsed);
// The outcome of an answer that came with HTTP 200 (_month_outcome(true, 200, parsed)).
MonthOutcome _answer_outcome(const ApiResponse& parsed);

// A record that the ministry marks as a cancelled deal (cdealType "O"): it is no
// transaction price and is left out of every figure and list.
bool _is_cancelled_deal(const TradeItem& it);

// ---- complex names ----------------------------------------------------------------------------

// The complex name that the court site appends as "(법정동,단지명)" at the very end of an
// address, trimmed; none otherwise (also when the final group has no comma).
std::optional<std::string> _extract_complex_from_addr(const std::string& addr);
// The name with all white space removed.
std::string _normalize_name(const std::string& name);
// Same complex: equal without white space, or, both at least two characters long, one
// containing the other. Empty names never match.
bool _names_match(const std::string& a, const std::string& b);
// The candidate list is not empty and the name matches one of them.
bool _matches_any_complex(const std::string& name, const std::vector<std::string>& candidates);
// The texts in order without empty entries and without repeats (exact text).
std::vector<std::string> _unique_nonempty(const std::vector<std::string>& names);

// The record's area element lies in [lo, hi] (both ends included); true when there is no
// band. A missing or unparsable area gives false.
bool _matches_area(const TradeItem& it, const std::string& area_field,
                   std::optional<double> area_lo, std::optional<double> area_hi);

}  // namespace realprice
