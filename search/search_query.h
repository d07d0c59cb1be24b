// One condition search's query, the one value that goes from the window's condition
// panel to the court site's form.
//
// The condition panel makes it (its "전체" choices become absent members there, the
// sale-date choices their dates); the saved conditions file 검색조건.json
// (search_conditions.h: config_of, query_from_config) and the job's in.json
// (search_job.h: ConditionRequest) are its serialized forms; search_auctions takes it,
// and the court site's form is filled with it narrowed to one district (court_site.h:
// RegionQuery), which shares its conditions but the districts.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace search {

// What narrows a search besides its districts. Every absent member sets no condition.
struct QueryFilters {
    std::optional<QString> sido;
    std::optional<QString> category_main, category_mid, category_sub;
    std::optional<QString> price_min, price_max;  // labels of PRICE_STEPS
    std::optional<QString> date_start, date_end;  // "YYYY.MM.DD"

    bool operator==(const QueryFilters&) const = default;
};

// The query: the filters and the districts of the province. `sigungu` absent searches
// every district of the province; a list searches those districts (an empty list
// searches once without a district).
struct SearchQuery : QueryFilters {
    std::optional<QStringList> sigungu;

    bool operator==(const SearchQuery&) const = default;
};

}  // namespace search
