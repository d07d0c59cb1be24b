// The facility check's own values and texts, for the feature's source and its tests.
#pragma once

#include <QString>
#include <optional>

#include "platform/json_file.h"
#include "upkeep/result_row.h"

namespace app {

// Tests only: every later check gets this limit instead of the table's
// (jobs::limits::facility_time_limit_s; nullopt: the table's).
void _set_facility_time_limit_override(std::optional<double> seconds);

// The verdict on the rows of an address from its entry in out.json: when ok, the answer
// ("가능" allowed, "불가" not allowed, another answer, or "-" without one), with the
// tooltip "{answer} (지번 주소 {lot}로 조회)" when a road-name address was looked up by
// its lot address; when not ok, failed with the error as its reason ("조회실패", tooltip
// "조회실패: {error}") once the output is final, else still checking ("확인 중...").
upkeep::FacilityVerdict facility_verdict(const platform::Json& entry, bool final);
// The verdict of a row being checked: "확인 중...".
upkeep::FacilityVerdict checking_verdict();

// The answers of a run's results, per distinct address.
struct FacilityCounts {
    int possible = 0, impossible = 0, no_information = 0, failed = 0;
    int answered() const { return possible + impossible + no_information + failed; }
    bool operator==(const FacilityCounts&) const = default;
};
FacilityCounts facility_counts(const platform::Json& results);

// "가능 {a} · 불가 {b}[ · 정보없음 {c}] · 실패 {f}" (정보없음 only when there is one).
QString facility_counts_text(const FacilityCounts& counts);

}  // namespace app
