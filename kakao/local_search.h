// 카카오알림, Kakao's local search: the district of an address, its coordinates, and
// the apartment complex that a keyword names.
//
// Every call reads the REST API key from the settings file (kakao/kakao_settings.h),
// sends "Authorization: KakaoAK {key}" with a 10-second time-out to the kakao_local
// host of 서비스_주소.json, and fails silently (std::nullopt) on every failure: no key
// (then no request is made), refused key, a status other than 200, network failure,
// time-out, a body that is not the expected JSON. The callers show a missing answer
// as "could not be resolved"; none of them has a use for the reason, and the reason
// could carry the key. Nothing here logs; the key never appears in any text that
// leaves this module.
//
// Text arguments and results are UTF-8 std::string.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/json_file.h"

namespace kakao::local_search {

using platform::Json;

// District record of an address. geocode_lawd fills lawd_cd, umd_nm and
// building_name; complex_candidates is left empty here and filled by the price module
// when it resolves a complex.
struct DistrictRecord {
    std::string lawd_cd;  // five digits: the start of the legal-dong code b_code
    std::string umd_nm;   // legal dong (region_3depth_name); may be empty
    std::optional<std::string>
        building_name;  // road address's building_name as received; none when absent/empty
    std::vector<std::string> complex_candidates;
};

// (latitude, longitude) from y and x of the first address-search document, or none.
std::optional<std::pair<double, double>> geocode_address(const std::string& 주소);
// The district record of the text, or none when there is no document or its b_code
// is missing or shorter than five characters.
std::optional<DistrictRecord> geocode_lawd(const std::string& 주소);
// One keyword-search document: the first whose category_name contains "아파트" and
// neither "관리" nor "상가", else the first document; none on every failure.
std::optional<Json> search_apartment_place(const std::string& query);

// The lot-number address that Kakao gives for an address text (a road-name address,
// typically: its document carries both forms), from the "address" part of the first
// address-search document: the district as Kakao names it (region_2depth_name; empty
// for 세종특별자치시), the legal dong (region_3depth_name; a town and its village for
// a village lot), the mountain flag (mountain_yn "Y") and the lot numbers. None when
// there is no document, no address part, no legal dong or no main number of digits.
struct LotAddress {
    std::string region_2depth, region_3depth;
    bool mountain = false;
    std::string main_no, sub_no;  // digits; sub_no may be empty
    bool operator==(const LotAddress&) const = default;
};
std::optional<LotAddress> lot_address(const std::string& 주소);

// Whether a usable REST API key is set (without one every call above returns none
// without a request), so that a caller can say why a lookup cannot be made.
bool has_rest_api_key();

}  // namespace kakao::local_search
