// 권리분석: which tenants can hold the buyer to their lease, and what the buyer takes
// over. A reference figure only: no dividend ranking is computed, so a tenant with
// priority who demanded a dividend gets no amount.
//
// A tenant has priority (대항력) when the move-in date lies strictly before the
// baseline right's date (말소기준권리일); moving in on that day gives none. The
// confirmed date is carried along and plays no part. The rights window reads what the
// user types with platform/typed_input.h.
#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace rights {

inline constexpr const char* NO_NAME = "(이름없음)";

struct Tenant {
    QString 이름;                   // NO_NAME when the user left it empty
    std::optional<QDate> 전입일자;  // move-in (resident registration)
    std::optional<QDate> 확정일자;  // confirmed date of the lease
    bool 배당요구 = false;          // the tenant demanded a dividend
    long long 보증금 = 0;           // won

    bool operator==(const Tenant&) const = default;
};

struct JudgedTenant {
    Tenant tenant;
    std::optional<bool> 대항력;         // null: no move-in date
    std::optional<long long> 인수금액;  // null: depends on the dividend ranking, or unknown
    QString 설명;

    bool operator==(const JudgedTenant&) const = default;
};

// Each tenant judged, in the same order.
std::vector<JudgedTenant> analyze_tenants(const QDate& baseline_date,
                                          const std::vector<Tenant>& tenants);

// 1234567 → "1,234,567".
QString with_thousands(long long amount);

}  // namespace rights
