// The seam between the condition search's rules and the court site.
//
// The rules (one district's search with its paging, the split of what the site
// counts beyond one search, the district loop with its de-duplication and post-filter,
// the time budget; auction_search_p.h) talk to one open detail-search form through this
// interface. The program's one implementation drives the real site in headless
// Chrome (browser_court_site.h) and holds every selector and every fixed wait of
// the flow; the module's tests put a scripted site in its place. Module-internal:
// the rest of the program calls search_auctions (auction_search.h).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/json_file.h"
#include "search/auction_search.h"
#include "search/search_query.h"

namespace search {

// The conditions of one district's search: the query's filters (search_query.h) with
// one district label instead of the list, and the items wanted. Every absent member
// sets no condition.
struct RegionQuery : QueryFilters {
    std::optional<QString> sigungu;
    int max_items = DEFAULT_MAX_ITEMS;
};

// The site's answer to one search request: the HTTP status and the body read as JSON.
struct SiteAnswer {
    int status = 200;
    platform::Json body;
};

// One page of the court site with its detail-search form.
class CourtSite {
public:
    virtual ~CourtSite() = default;

    // Opens the detail-search form afresh (the link click with its retries and
    // waits, then the wait for the form); fails when the link stays blocked.
    virtual void open_detail_search() = 0;
    // Sets the query's conditions on the open form. False when the query's district
    // is not among the site's districts of the province: nothing is searched then.
    // A middle category the site does not offer is left unset (with its sub
    // category); so is a sub category it does not offer, a price that is not a step.
    virtual bool fill_conditions(const RegionQuery& query) = 0;
    // Sends the search; the answer for the first result page (a refusal, too: the
    // rules read it). Throws SearchError with PERIOD_MESSAGE when the site rejects the
    // period, the driver's error otherwise (also for a body that is not JSON).
    virtual SiteAnswer submit() = 0;
    // True when the result's pager shows a button for page n.
    virtual bool has_page_button(int n) = 0;
    // Clicks page n; the answer to it. Throws when no readable answer comes.
    virtual SiteAnswer fetch_page(int n) = 0;
    // The middle categories of a main category, in the order of the options file.
    virtual QStringList middle_categories(const QString& main) = 0;
    // The sub categories of a middle category, in the order of the options file.
    virtual QStringList sub_categories(const QString& main, const QString& middle) = 0;
    // The districts of a province, in the order of the options file.
    virtual QStringList districts(const QString& province) = 0;
    // A fixed wait of the rules between tries.
    virtual void pause(int ms) = 0;
};

}  // namespace search
