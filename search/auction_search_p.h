// The condition search's rules over the CourtSite seam, for the module's own sources
// and its tests.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "platform/json_file.h"
#include "search/auction_search.h"
#include "search/court_site.h"

namespace search {

inline constexpr int PAGE_LIMIT = 10;

// The site's two main categories, in order.
inline constexpr std::array<const char*, 2> CATEGORY_MAIN_VALUES = {"토지", "건물"};

// 34 words that mark a building usage.
inline constexpr std::array<const char*, 34> BUILDING_USAGE_KEYWORDS = {"주택",
                                                                        "아파트",
                                                                        "연립",
                                                                        "다세대",
                                                                        "기숙사",
                                                                        "빌라",
                                                                        "오피스텔",
                                                                        "주상복합",
                                                                        "근린",
                                                                        "문화및집회",
                                                                        "종교시설",
                                                                        "판매시설",
                                                                        "운수시설",
                                                                        "의료시설",
                                                                        "교육연구시설",
                                                                        "노유자시설",
                                                                        "수련시설",
                                                                        "운동시설",
                                                                        "업무시설",
                                                                        "숙박시설",
                                                                        "위락시설",
                                                                        "교정및군사시설",
                                                                        "방송통신시설",
                                                                        "발전시설",
                                                                        "묘지관련시설",
                                                                        "관광휴게시설",
                                                                        "공장",
                                                                        "창고시설",
                                                                        "위험물저장및처리시설",
                                                                        "자동차관련시설",
                                                                        "동물및식물관련시설",
                                                                        "분뇨및쓰레기처리시설",
                                                                        "상가",
                                                                        "건물"};

// The condition search on an open site: each district of `sigungu` in order (absent
// or an empty list: one search without a district), each split as far as it overflows;
// the 토지 post-filter and the sub-category narrowing per district, then
// de-duplication across districts. `base` holds every condition but the district.
SearchResult _search_districts(CourtSite& site, const RegionQuery& base,
                               const std::optional<QStringList>& sigungu,
                               const SearchHooks& hooks = {});
// The branches a branch that overflows is split into, at the first level of `order`
// that applies to it; empty when none applies.
std::vector<RegionQuery> _split_branches(CourtSite& site, const RegionQuery& q,
                                         const SplitOrder& order);
// The fixed-wait choices one search of the query makes on the form.
FormChoices _form_choices(const RegionQuery& q);
// A branch as the user reads it: its district (else province, else 전체), then what it
// narrows beyond `base`: the deepest category, the period ("12월 24일",
// "12월 20일~12월 23일"), the price band ("1억원~2억원", "10억원 이상", "1천만원 이하").
QString _branch_label(const RegionQuery& q, const RegionQuery& base);
// One search of one district on the open form, with paging.
SearchResult _search_one_region(CourtSite& site, const RegionQuery& query,
                                const ProgressCb& progress_cb = {});
// The result rows of a search response: data → dlt_srchResult (missing members
// count as empty).
platform::Json _result_rows(const platform::Json& body);
// Why a search answer is no result, as the message for the user: BLOCKED_MESSAGE when
// the site blocks this computer (data.ipcheck false, or its message saying so);
// REFUSED_MESSAGE_PREFIX with the site's own text for an errors envelope
// (errors.errorMessage), an HTTP status other than 2xx or a "status" member other than
// 200. Absent for a result.
std::optional<QString> _site_refusal(const SiteAnswer& answer);
// The kind of such a message: Blocked for BLOCKED_MESSAGE, else Other.
platform::FailureKind _refusal_kind(const QString& why);
// The answer for the debug log: "HTTP {status} {body}", the body cut to 600 characters.
QString _answer_for_log(const SiteAnswer& answer);

// The words of usages that are land: the sub categories of the main category 토지 in
// the options file, and 공장용지 (a land category whose name holds the building word 공장).
QStringList _land_usage_words(const platform::Json& options);
// True when the usage text contains one of BUILDING_USAGE_KEYWORDS outside every
// occurrence of a land word: 공장용지 is land, "대지,건물" and 아파트형공장 are buildings.
// Without land words, those of the options file beside the executable.
bool _is_building_usage(const std::optional<QString>& text);
bool _is_building_usage(const std::optional<QString>& text, const QStringList& land_words);
bool _is_building_usage(const platform::Json& usage);

}  // namespace search
