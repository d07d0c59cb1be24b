// The court flow's fixed waits and time-outs, named once.
//
// The site's detail-search form reacts to each choice with a delay (it reloads the
// next drop-down, re-renders the period fields), so the flow waits a fixed time after
// each step; the waits are part of the behaviour, not tuning. The time-outs bound how
// long one step may take before it fails. All in milliseconds.
#pragma once

namespace search {

struct CourtTiming {
    // Fixed waits.
    int before_link_ms;      // before the first click of the detail search link
    int form_open_ms;        // after the detail search form opens
    int region_choice_ms;    // after the region search choice
    int province_ms;         // after a province
    int main_category_ms;    // after a main category
    int district_ms;         // after a district
    int middle_category_ms;  // after a middle category
    int sub_category_ms;     // after a sub category
    int period_field_ms;     // after each period field
    int popup_pass_ms;       // between popup dismissal passes
    int link_retry_ms;       // after a timed-out click of the detail search link
    int failed_page_ms;      // after a failed try of a result page
    int case_no_typed_ms;    // after typing the case number
    // Time-outs.
    int entry_timeout_ms;          // the entry page reaching network idle
    int response_timeout_ms;       // a condition search's response
    int case_response_timeout_ms;  // the case-number search's response
    int case_field_timeout_ms;     // the case-number field becoming visible
    int link_timeout_ms;           // one click of the detail search link
    int popup_click_timeout_ms;    // one click of a popup's close button
};

inline constexpr CourtTiming COURT_TIMING{
    .before_link_ms = 1500,
    .form_open_ms = 1500,
    .region_choice_ms = 500,
    .province_ms = 800,
    .main_category_ms = 800,
    .district_ms = 400,
    .middle_category_ms = 400,
    .sub_category_ms = 400,
    .period_field_ms = 200,
    .popup_pass_ms = 300,
    .link_retry_ms = 500,
    .failed_page_ms = 1000,
    .case_no_typed_ms = 300,
    .entry_timeout_ms = 30000,
    .response_timeout_ms = 20000,
    .case_response_timeout_ms = 15000,
    .case_field_timeout_ms = 15000,
    .link_timeout_ms = 10000,
    .popup_click_timeout_ms = 2000,
};

// What one search sets on the detail-search form, for the fixed waits it costs.
struct FormChoices {
    int period_fields = 0;  // 0, 1 or 2
    bool province = false, district = false;
    bool main_category = false, middle_category = false, sub_category = false;
};

// The fixed waits of one search of the condition search: the detail-search form opened
// afresh (the wait before the link, the wait after the form opens) and the wait after
// each condition it sets. No search can take less; the responses, the result pages and
// popup passes come on top. The time budgets of the search are built on it.
constexpr int search_floor_ms(const FormChoices& c) {
    const CourtTiming& t = COURT_TIMING;
    int ms = t.before_link_ms + t.form_open_ms + c.period_fields * t.period_field_ms;
    if (c.province) ms += t.region_choice_ms + t.province_ms;
    if (c.district) ms += t.district_ms;
    if (c.main_category) ms += t.main_category_ms;
    if (c.middle_category) ms += t.middle_category_ms;
    if (c.sub_category) ms += t.sub_category_ms;
    return ms;
}

// How often the flow tries: the detail search link, the popup passes, a result page,
// the region search choice (while a late popup leaves the province list disabled).
inline constexpr int LINK_TRIES = 5;
inline constexpr int POPUP_PASSES = 5;
inline constexpr int PAGE_TRIES = 2;
inline constexpr int REGION_CHOICE_TRIES = 3;

}  // namespace search
