// 국토부실거래가, inside the module: the settings file, the month walk over the
// ministry's API, the address resolution, the complex lookups over a widened period
// and the match log. The sources of the module, its tests and its benchmark include
// this; the rest of the program uses realprice/molit.h.
#pragma once

#include <chrono>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "realprice/molit.h"
#include "realprice/molit_choice_p.h"
#include "realprice/molit_rules_p.h"
#include "realprice/month_cache_p.h"

namespace realprice {

inline constexpr const char* MATCH_LOG_HEADER = "일시,소재지,물건면적,법정동,단지후보,사유";
inline constexpr int REQUEST_TIMEOUT_MS = 15000;
inline constexpr const char* ROWS_PER_MONTH = "1000";

// The time-out of each ministry request, REQUEST_TIMEOUT_MS unless a test sets another
// (so that a test of the time-out need not wait out 15 seconds). Applies to the walks
// that start afterwards, on every thread.
int request_timeout_ms();
void set_request_timeout_ms(int ms);

// How the walks get their months.
//   Shared (the default): every month of a walk is asked of shared_month_cache() at the
//   start of the walk, so the months load in parallel (at most four calls at once over
//   the whole program) and each (operation, district, month) is called once per run;
//   the walk then reads them newest first, exactly as the sequential walk would, and
//   gives up on the months not answered by the lookup's deadline.
//   Sequential: one call per month, one after the other, on the walk's own thread,
//   without cache or deadline (the plain walk, kept for comparison and the benchmark).
enum class WalkMode { Shared, Sequential };
WalkMode walk_mode();
void set_walk_mode(WalkMode mode);

// The overall deadline of one lookup (fetch_stats, fetch_rent_stats, lookup_by_address,
// fetch_complex_area_breakdown, get_apartment_names_in_region), counted from its start;
// LOOKUP_DEADLINE_MS unless a test sets another. A month not answered by then counts as
// failed (unreachable).
inline constexpr int LOOKUP_DEADLINE_MS = 30000;
int lookup_deadline_ms();
void set_lookup_deadline_ms(int ms);

// One month's request, classified (_month_outcome); never throws. Redirects are not
// followed: the gateway answers its operations directly.
MonthAnswer _fetch_month(const std::string& url, const std::string& service_key,
                         const std::string& lawd_cd, const std::string& month, int timeout_ms);

// The size in the message of a complex without trades of the item's size: "(약 {area}㎡) "
// with the item area rounded to a whole number, ties to even; "" without an area.
std::string _size_phrase(const std::optional<double>& item_area);

// ---- service key ------------------------------------------------------------------------------

// The settings object; empty when the file is missing, unreadable or not an object.
Json _load_config();
// The stored key ("" when none).
std::string _service_key();

// The full address of an operation path of the table (the gateway base + path).
std::string _operation_url(const std::string& path);

// ---- the walk ---------------------------------------------------------------------------------

struct MatchedItem {
    TradeItem item;
    std::optional<double> area_lo;  // the ±15 % band around the item area; none without one
    std::optional<double> area_hi;
    std::string month;  // YYYYMM: the month the record was asked for
};

// The records of one district over the last months, lazily: nothing is read or
// requested until the first element is asked for, and each month is requested when
// the previous one is used up. Use as a range (for (const MatchedItem& m : walk)) or
// with next().
class MatchingItems {
public:
    MatchingItems(std::string url, std::string lawd_cd, std::string umd_nm,
                  std::optional<double> item_area, int months_back);

    // The next record, or nullptr at the end. The pointer stays valid until the next call.
    const MatchedItem* next();

    // After the walk has ended: its months, and those that failed (and why).
    int months_total() const { return static_cast<int>(months_.size()); }
    // The months of the walk, newest first (known once the walk has started).
    const std::vector<std::string>& months() const { return months_; }
    int months_failed() const { return failed_; }
    int months_refused() const { return refused_; }
    // Every month failed: the walk's emptiness says nothing about the trades.
    bool all_failed() const { return !months_.empty() && failed_ == months_total(); }

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = MatchedItem;
        using difference_type = std::ptrdiff_t;
        using pointer = const MatchedItem*;
        using reference = const MatchedItem&;
        iterator() = default;
        explicit iterator(MatchingItems* walk) : walk_(walk), current_(walk->next()) {}
        reference operator*() const { return *current_; }
        pointer operator->() const { return current_; }
        iterator& operator++() {
            current_ = walk_->next();
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(const iterator& o) const {
            return current_ == nullptr && o.current_ == nullptr;
        }

    private:
        MatchingItems* walk_ = nullptr;
        const MatchedItem* current_ = nullptr;
    };
    iterator begin() { return iterator(this); }
    iterator end() { return iterator(); }

private:
    bool fetch_next_month();

    std::string url_, lawd_cd_, umd_nm_;
    std::optional<double> item_area_;
    int months_back_ = 0;
    bool started_ = false;
    std::string key_;
    int timeout_ms_ = REQUEST_TIMEOUT_MS;
    std::vector<std::string> months_;
    std::vector<MonthFuture> pending_;  // Shared mode: one per month, in month order
    size_t month_index_ = 0;
    std::string page_month_;
    int failed_ = 0;
    int refused_ = 0;
    std::vector<TradeItem> page_;
    size_t page_index_ = 0;
    MatchedItem current_;
};

MatchingItems _iter_matching_items(const std::string& url, const std::string& lawd_cd,
                                   const std::string& umd_nm, std::optional<double> item_area,
                                   int months_back);

// Time spent on the network by the calls of this thread (ministry requests and address
// resolutions), for the benchmark. Reset before a call, read after it.
struct NetworkTally {
    int api_calls = 0;
    std::chrono::nanoseconds api_time{0};
    int resolutions = 0;
    std::chrono::nanoseconds resolution_time{0};
};
NetworkTally network_tally();
void reset_network_tally();

// ---- address resolution -----------------------------------------------------------------------

// The district record of an address and/or an explicit complex name, with
// complex_candidates; none when both are empty or the resolution fails. Kakao's keyword
// search may move the lookup to the district of the complex it finds.
std::optional<DistrictRecord> _resolve_lawd(const std::string& 주소,
                                            const std::string& complex_name);

// ---- complex lookups over a period ------------------------------------------------------------

// (area, price in won) of every sale of the complex in the record's legal dong over the
// period, without area filter; records with an invalid amount or an unparsable area are
// skipped. Empty without a complex-name element or without candidates.
std::vector<std::pair<double, long long>> _find_complex_trades(
    const std::string& url, const DistrictRecord& lawd,
    const std::optional<std::string>& complex_field,
    const std::vector<std::string>& complex_candidates, const std::string& area_field,
    int months_back);

// The same for leases, split into jeonse (no or zero monthly rent) and monthly leases.
ComplexRentTrades _find_complex_rent_trades(const std::string& url, const DistrictRecord& lawd,
                                            const std::optional<std::string>& complex_field,
                                            const std::vector<std::string>& complex_candidates,
                                            const std::string& area_field, int months_back);

// ---- match log --------------------------------------------------------------------------------

// The query's area as the match log writes it: the number as JSON writes it ("84.97",
// "300.0" for a whole area from the area buttons); empty when absent, zero or not finite.
std::string _area_log_text(const std::optional<double>& area);

// Appends one line to the match log; failures to write are ignored.
void _log_fallback(const std::string& 사유, const PriceQuery& query, const DistrictRecord* lawd,
                   const std::vector<std::string>& complex_candidates);

}  // namespace realprice
