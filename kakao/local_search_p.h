// 카카오알림, inside the module: the operations of the local search and the raw
// address document. The sources of the module and its tests include this; the rest of
// the program uses kakao/local_search.h.
#pragma once

#include "kakao/local_search.h"

namespace kakao::local_search {

inline constexpr const char* ADDRESS_SEARCH_PATH = "/v2/local/search/address.json";
inline constexpr const char* KEYWORD_SEARCH_PATH = "/v2/local/search/keyword.json";
inline constexpr int LOCAL_TIMEOUT_MS = 10000;

// The first address-search document for the text, or none.
std::optional<Json> _geocode_raw(const std::string& 주소);

}  // namespace kakao::local_search
