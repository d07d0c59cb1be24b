// 배당: the expected distribution of a sale price among a case's claims, and what the
// buyer takes over of each tenant with 대항력.
//
// Money is whole won (qint64), dates are QDate. Everything here is a pure function of
// its input: the window gathers what the user typed and what the court site gave and
// shows what comes back, each figure with the rule that produced it.
//
// The order of distribution, highest first (the `rank` of an allotment):
//   0 집행비용, the auction's costs, off the sale price first;
//   2 small tenants' protected amounts (소액임차인 최우선변제금) together with the wage
//     claims' priority part (last three months' wages, three years' severance pay,
//     accident compensation): equal, shared pro rata when short;
//   3 당해세, taxes levied on the property itself;
//   4 security rights (저당권, 근저당권, 전세권, 담보가등기, 임차권등기) and 확정일자 tenants by
//     their dates, and the other taxes by their 법정기일;
//   5 the rest of the wage claims, then 가압류 holders (ordinary creditors).
// Rank 1 (a third acquirer's necessary costs) is not modelled: the window has no input
// for it.
//
// The readings this program takes where the rules leave a choice:
// - 대항력: the move-in (전입일자) strictly before the baseline date, the earliest of the
//   security rights' dates and the 가압류s' dates (and the auction's registration, when
//   given); moving in on that day gives none, since 대항력 starts at 0:00 of the next day.
//   With no such date at all, every tenant with a move-in date has 대항력.
// - A tenant takes part only with a dividend demand and a move-in date, and (when the
//   auction's registration date is given) a move-in before that date.
// - A 확정일자 tenant's rank date is the later of move-in + 1 day and the 확정일자. When the
//   확정일자 is no later than the move-in, the rank runs from 0:00 of the day after the
//   move-in, before anything registered or set on that day; otherwise it is the 확정일자's
//   day.
// - On the same date a tax (by its 법정기일) goes before a security right or a tenant ranked
//   by its 확정일자 (those win only when strictly earlier); otherwise equal dates rank
//   equally and share pro rata.
// - The small-tenant table row is chosen by the date of the earliest 담보물권 (저당권,
//   근저당권, 담보가등기); with none, by `as_of` (the row in force today). A 전세권 or a
//   임차권등기 does not choose the row.
// - Small tenants of one household (the same non-empty `household`) count as one tenant:
//   their deposits are added for the ceiling and the protected amount, and what the
//   household receives is split between them in proportion to their deposits.
// - The half-price cap is half of the sale price (not of the price less the costs),
//   rounded down to the won; when the protected amounts exceed it, it is split in
//   proportion to each tenant's protected amount.
// - A commercial lease is measured by its 환산보증금 (deposit + monthly rent × 100)
//   against the ceiling; the protected amount is paid out of the deposit.
// - From the sale date 2023-04-01 on, a 당해세 whose 법정기일 is later than the 확정일자 of
//   a tenant with 대항력 (and a dividend demand) hands its share to that tenant, up to
//   what the tenant is still owed, and the 당해세 takes that tenant's place in rank 4 for
//   what it handed over.
// - 가압류: every claim from the first 가압류 on shares pro rata; then each secured claim,
//   in rank order, absorbs what it is still owed from the shares of the claims it ranks
//   before (later security rights, later 가압류s, the rest of the wages and ordinary
//   claims), in proportion to those shares. A security right set after a 가압류 does
//   not absorb from it. The rest of the wages rank before every 가압류 and after every
//   rank-4 claim; a circle of priorities (a 가압류 before a mortgage, wages after it)
//   is resolved in that order and not otherwise modelled.
// - Pro rata shares are rounded down to the won; the won left over go one each to the
//   sharers in their rank order.
// - What a tenant with 대항력 does not receive is taken over by the buyer (인수금액): the
//   whole deposit when the tenant made no dividend demand. A tenant without 대항력 loses
//   the rest.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

#include "distribution/small_tenant_table.h"

namespace distribution {

enum class SecurityKind {
    Mortgage,
    RootMortgage,
    Jeonse,
    SecurityProvisionalRegistration,
    LeaseRegistration
};

struct SecurityRight {
    QString name;  // the holder, as the user wrote it
    SecurityKind kind = SecurityKind::RootMortgage;
    QDate date;  // registration date
    qint64 amount = 0;
};

struct Tenant {
    QString name;
    std::optional<QDate> move_in;    // 전입일자
    std::optional<QDate> confirmed;  // 확정일자
    qint64 deposit = 0;
    qint64 monthly_rent = 0;  // commercial leases: counts ×100 into 환산보증금
    bool demanded = false;    // 배당요구 by the deadline
    QString household;        // tenants with the same non-empty text are one household
};

struct Tax {
    QString name;
    QDate legal_date;  // 법정기일
    qint64 amount = 0;
    bool on_property = false;  // 당해세
};

struct WageClaim {
    QString name;
    qint64 priority_amount = 0;  // last 3 months' wages, 3 years' severance, compensation
    qint64 other_amount = 0;     // the rest
};

struct Attachment {  // 가압류
    QString name;
    QDate date;
    qint64 amount = 0;
};

struct Case {
    qint64 sale_price = 0;
    qint64 costs = 0;  // 집행비용
    PropertyKind kind = PropertyKind::Housing;
    RegionClass region = RegionClass::Other;
    QDate sale_date;                          // 매각기일: decides the 2023 당해세 rule
    QDate as_of;                              // today: the table row when no security right
    std::optional<QDate> auction_registered;  // 경매개시결정 기입등기일, when known
    std::vector<SecurityRight> rights;
    std::vector<Tenant> tenants;
    std::vector<Tax> taxes;
    std::vector<WageClaim> wages;
    std::vector<Attachment> attachments;
};

enum class ClaimKind { Costs, Right, Tenant, Tax, Wage, Attachment };

// Which claim of the case: its kind and its index in the case's list of that kind.
struct ClaimRef {
    ClaimKind kind = ClaimKind::Costs;
    int index = 0;
    bool operator==(const ClaimRef&) const = default;
};

// The rule that produced a figure.
enum class Rule {
    Costs,                     // 집행비용, off the top
    SmallTenant,               // 소액임차인 최우선변제금 of the table row
    SmallTenantHalf,           // the same, cut to its share of half the sale price
    WagePriority,              // 최종 3개월 임금 등, equal with the small tenants
    PropertyTax,               // 당해세
    PropertyTaxToTenant,       // a 당해세's share handed to an earlier 확정일자 tenant
    PropertyTaxInTenantPlace,  // the 당해세 in that tenant's place
    ByDate,                    // rank 4, by date
    AttachmentShare,           // from the first 가압류 on: pro rata, then absorption
    WageOther,                 // rank 5, the rest of the wages
};

// One line of the distribution table.
struct Allotment {
    int rank = 0;  // the order above (0, 2, 3, 4, 5)
    ClaimRef claim;
    QString name;
    qint64 claimed = 0;  // what the claim asked at this line
    qint64 received = 0;
    Rule rule = Rule::ByDate;
    std::optional<QDate> date;          // the date the rank was taken by, when it was
    std::optional<TableRef> table_row;  // SmallTenant, SmallTenantHalf
};

// One claim in all: what it asked, received and still lacks.
struct ClaimTotal {
    ClaimRef claim;
    QString name;
    qint64 claimed = 0;
    qint64 received = 0;
    qint64 unpaid = 0;
};

enum class TakeoverReason {
    NotOpposable,  // no 대항력: the buyer takes nothing over
    NoMoveIn,      // no move-in date: nothing to judge, nothing taken over
    NoDemand,      // 대항력 without a dividend demand: the whole deposit
    Unpaid,        // 대항력, the part the distribution did not pay
};

struct TenantOutcome {
    int tenant = 0;  // index in Case::tenants
    QString name;
    bool opposable = false;  // 대항력
    bool small_tenant = false;
    qint64 deposit = 0;
    qint64 received = 0;
    qint64 taken_over = 0;  // 인수금액
    TakeoverReason reason = TakeoverReason::NotOpposable;
};

struct Distribution {
    qint64 distributable = 0;            // sale price less the costs
    std::optional<QDate> baseline;       // the date 대항력 is judged against
    std::optional<QDate> table_basis;    // the earliest 담보물권's date, when there is one
    std::optional<TableRef> table_row;   // the small-tenant row used
    qint64 half_cap = 0;                 // half of the sale price
    bool tax_rule_2023 = false;          // the 2023 당해세 rule applied to this sale
    std::vector<Allotment> allotments;   // in rank order
    std::vector<ClaimTotal> totals;      // in rank order of their first line
    std::vector<TenantOutcome> tenants;  // in the case's order
    qint64 surplus = 0;                  // left for the owner
    qint64 taken_over = 0;               // the sum of the tenants' 인수금액
};

// The distribution of the case with the small-tenant table of its property kind.
Distribution distribute(const Case& c, const SmallTenantTables& tables);

// The costs assumed when the user gives none: 1 % of the sale price, rounded down to
// 10,000 won. An assumption of this program (the court's own costs are known only from
// its distribution table), shown to the user as such.
qint64 default_costs(qint64 sale_price);

// 1234567 → "1,234,567".
QString won_text(qint64 amount);

}  // namespace distribution
