/*
 * Works out who receives what from a sale price. A Case goes through one Run, which pays the
 * costs, then small tenants and priority wages, then taxes on the property, then the remaining
 * claims by date, each step drawing on what the steps before it left in the pool. Payments are
 * recorded as allotment lines, and later steps read from those lines what a claim has already
 * received, so the order of the steps is part of the result. Amounts are whole won, and shares are
 * split so that no won is lost. At the end the lines are gathered into totals per claim and an
 * outcome per tenant.
 */
#include "distribution/distribution.h"

#include <QLocale>
#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include "distribution/distribution_p.h"

namespace distribution {

// Rounds each share down, then hands the won left over one by one to the first positive weights:
// 100 over 1, 1, 1 gives 34, 33, 33. With no negative weight the shares add up to the total
// exactly, and while the total is no more than the sum of the weights, as in the calls here, no
// share exceeds its weight.
std::vector<qint64> split_pro_rata(qint64 total, const std::vector<qint64>& weights) {
    std::vector<qint64> out(weights.size(), 0);
    const qint64 sum = std::accumulate(weights.begin(), weights.end(), qint64{0});
    if (sum <= 0 || total <= 0) return out;
    qint64 given = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] <= 0) continue;
        // The product needs 128 bits: 10 billion won times a weight of 10 billion is 10^20, beyond
        // the 64-bit range of about 9.2 × 10^18.
        out[i] = static_cast<qint64>(static_cast<__int128>(total) * weights[i] / sum);
        given += out[i];
    }
    for (std::size_t i = 0; i < weights.size() && given < total; ++i) {
        if (weights[i] <= 0) continue;
        ++out[i];
        ++given;
    }
    return out;
}

namespace {

// Compared with the sale date, this day included; from it on, property_taxes() lets a tax on the
// property yield to earlier confirmed tenants.
const QDate TAX_RULE_2023(2023, 4, 1);

// The earliest right of these kinds fixes the date by which the table row is looked up; other
// kinds count for the baseline only.
bool chooses_table_row(SecurityKind kind) {
    return kind == SecurityKind::Mortgage || kind == SecurityKind::RootMortgage ||
           kind == SecurityKind::SecurityProvisionalRegistration;
}

// Both dates must be set, which callers ensure by asking for eligibility and a confirmed date
// first. Move-in on 3 May with 확정일자 on the same day ranks on 4 May; with 확정일자 on 10 May it ranks
// on 10 May.
QDate rank_date(const Tenant& t) {
    const QDate after_move_in = t.move_in->addDays(1);
    return std::max(after_move_in, *t.confirmed);
}

// The rank runs from 0:00 of the day after the move-in: the 확정일자 came no later than the
// move-in.
bool from_midnight(const Tenant& t) {
    // A 확정일자 of 4 May after a move-in on 3 May also gives the rank date 4 May, but is false here:
    // that tenant then shares its place with a right of the same day instead of preceding it.
    return *t.confirmed <= *t.move_in;
}

// A claim of ranks 4 and 5 while it is worked out.
struct Open {
    // Dated claims are paid as rank 4, the other two as rank 5. The group also decides in before()
    // from whom a claim may take.
    enum class Group { Dated, WageRest, Attachment };
    Group group = Group::Dated;
    ClaimRef ref;
    QString name;
    // What is still open when the ranked step starts, not the whole claim: a tenant's deposit is
    // entered less what earlier ranks paid.
    qint64 amount = 0;
    QDate date;
    // On one date: a tenant ranked from 0:00 (the day after the move-in) 0, then a 당해세 in
    // its place 1, a tax 2, a right, a tenant ranked by its 확정일자 or a 가압류 3, then a
    // 당해세 in such a tenant's place 4.
    int order = 3;
    // Set for a 당해세 standing in a tenant's place as well; such a claim takes from a 가압류 of any
    // date.
    bool tax = false;
    // ByDate is replaced by AttachmentShare when the claim falls in the stage shared with a 가압류;
    // other rules stay as set.
    Rule rule = Rule::ByDate;
    qint64 share = 0;
    std::size_t listed = 0;  // position in the input, for a stable order

    // The rank position: dated claims and 가압류s by date, then the rest of the wages.
    std::pair<int, std::pair<QDate, int>> key() const {
        // All such wages get one and the same key behind every date, so they form a single last
        // tier.
        if (group == Group::WageRest) return {1, {QDate(), 0}};
        return {0, {date, order}};
    }
    bool secured() const { return group != Group::Attachment; }
};

// X ranks before Y: X takes what it is owed out of Y's share.
bool before(const Open& x, const Open& y) {
    if (!x.secured()) return false;
    if (y.group == Open::Group::Attachment) {
        if (x.group == Open::Group::WageRest || x.tax) return true;
        // A right or tenant takes only from a later 가압류; with equal keys neither ranks before the
        // other and both keep their pro rata shares.
        return x.key() < y.key();
    }
    if (y.group == Open::Group::Dated) return x.group == Open::Group::Dated && x.key() < y.key();
    return x.group == Open::Group::Dated;  // y: the rest of the wages
}

// One calculation over one case. It keeps references to the case and the tables, so both must
// outlive it, and go() moves the result out, so an object serves for a single run.
class Run {
public:
    Run(const Case& c, const SmallTenantTables& tables) : c_(c), tables_(tables) {}

    // The order is binding: the tenants' standing must be known before anyone is paid, each
    // payment lowers the pool for the next, and outcome() needs all lines written.
    Distribution go() {
        pool_ = std::max<qint64>(0, c_.sale_price);
        costs();
        judge_tenants();
        small_tenants_and_wages();
        property_taxes();
        ranked();
        outcome();
        return std::move(d_);
    }

private:
    // The one place that writes an allotment. It adds to received_ in the same step, so got()
    // equals the sum of a claim's lines; a payment entered elsewhere would be paid out twice by
    // later steps.
    void line(int rank, ClaimRef ref, const QString& name, qint64 claimed, qint64 received,
              Rule rule, std::optional<QDate> date = std::nullopt,
              std::optional<TableRef> row = std::nullopt) {
        d_.allotments.push_back({rank, ref, name, claimed, received, rule, date, row});
        received_[key_of(ref)] += received;
    }
    // The kind is part of the key because indexes repeat between the lists: tenant 0 and right 0
    // are different claims.
    static std::pair<int, int> key_of(ClaimRef r) { return {static_cast<int>(r.kind), r.index}; }
    // Counts the lines written so far, so the answer depends on the step that asks.
    qint64 got(ClaimRef r) const {
        const auto it = received_.find(key_of(r));
        return it == received_.end() ? 0 : it->second;
    }

    void costs() {
        // Held between 0 and the pool: costs of 500 against a price of 300 are paid 300, and
        // nothing is left to distribute.
        const qint64 paid = std::min(std::max<qint64>(0, c_.costs), pool_);
        if (c_.costs > 0)
            line(0, {ClaimKind::Costs, 0}, QStringLiteral("집행비용"), c_.costs, paid, Rule::Costs);
        pool_ -= paid;
        d_.distributable = pool_;
    }

    // Fixes the dates and table column the later steps rely on, then fills opposable_ and
    // eligible_ with one entry per tenant, in the order of the input.
    void judge_tenants() {
        // The baseline is the earliest of the auction's registration and the dates of all rights
        // and attachments; the basis looks at the table-choosing rights alone.
        std::optional<QDate> baseline = c_.auction_registered;
        std::optional<QDate> basis;
        const auto earliest = [](std::optional<QDate>& d, const QDate& x) {
            // Invalid dates are passed over; they compare as earlier than any real date and would
            // otherwise win.
            if (x.isValid() && (!d || x < *d)) d = x;
        };
        for (const SecurityRight& r : c_.rights) {
            earliest(baseline, r.date);
            if (chooses_table_row(r.kind)) earliest(basis, r.date);
        }
        for (const Attachment& a : c_.attachments) earliest(baseline, a.date);
        d_.baseline = baseline;
        d_.table_basis = basis;
        // Half of the sale price itself, taken before the costs are deducted; an odd won is
        // dropped.
        d_.half_cap = std::max<qint64>(0, c_.sale_price) / 2;
        d_.tax_rule_2023 = c_.sale_date.isValid() && c_.sale_date >= TAX_RULE_2023;
        // Without a right that chooses the row, the case's own reference date does. When no row is
        // found the column stays null and no tenant gets a protected amount.
        row_ = row_in_force(tables_, c_.kind, basis.value_or(c_.as_of));
        column_ = row_ ? column_of(*row_, c_.region) : nullptr;
        if (column_)
            d_.table_row = TableRef{c_.kind, row_->from, c_.region, column_->ceiling,
                                    column_->protected_amount};
        for (const Tenant& t : c_.tenants) {
            const bool moved = t.move_in && t.move_in->isValid();
            // Strictly before: with a baseline of 10 May, a move-in on 9 May is opposable and one
            // on 10 May is not. With no baseline, a valid move-in is enough.
            opposable_.push_back(moved && (!baseline || *t.move_in < *baseline));
            // Eligible tenants alone take part in the payments. The limit here is the auction's
            // registration, not the baseline, so a tenant can be eligible without being opposable.
            eligible_.push_back(moved && t.demanded &&
                                (!c_.auction_registered || *t.move_in < *c_.auction_registered));
        }
    }

    // Measures tenants by household, caps the protected amounts at half the price, divides each
    // household's amount among its members and pays the result together with the priority wages,
    // as equals, at rank 2.
    void small_tenants_and_wages() {
        // Households: the eligible tenants with their deposits and 환산보증금 added.
        struct Household {
            std::vector<int> members;
            qint64 deposit = 0;
            qint64 measured = 0;
            qint64 amount = 0;
        };
        std::vector<Household> homes;
        std::map<QString, std::size_t> by_name;
        for (std::size_t i = 0; i < c_.tenants.size(); ++i) {
            if (!eligible_[i]) continue;
            const Tenant& t = c_.tenants[i];
            const QString h = t.household.trimmed();
            // One past the last household stands for a new one. Only a known, non-empty household
            // name redirects it, so tenants without a name each form their own household.
            std::size_t at = homes.size();
            if (!h.isEmpty()) {
                const auto it = by_name.find(h);
                if (it != by_name.end())
                    at = it->second;
                else
                    by_name[h] = at;
            }
            if (at == homes.size()) homes.emplace_back();
            homes[at].members.push_back(static_cast<int>(i));
            homes[at].deposit += t.deposit;
            // For commercial property the rent counts a hundredfold: a deposit of 50 million with
            // 1 million a month measures 150 million, though only the deposit can be protected.
            homes[at].measured +=
                t.deposit + (c_.kind == PropertyKind::Commercial ? t.monthly_rent * 100 : 0);
        }
        std::vector<qint64> protected_amounts;
        for (Household& h : homes) {
            // The ceiling is a threshold for the household as a whole: one won above it and none
            // of its members is protected, while a measure equal to it still qualifies.
            if (column_ && h.deposit > 0 && h.measured <= column_->ceiling)
                h.amount = std::min(h.deposit, column_->protected_amount);
            protected_amounts.push_back(h.amount);
        }
        const qint64 wanted =
            std::accumulate(protected_amounts.begin(), protected_amounts.end(), qint64{0});
        Rule rule = Rule::SmallTenant;
        // With a cap of 100 and protected amounts of 60, 60 and 80, the households are cut to 30,
        // 30 and 40.
        if (wanted > d_.half_cap) {
            rule = Rule::SmallTenantHalf;
            const std::vector<qint64> cut = split_pro_rata(d_.half_cap, protected_amounts);
            for (std::size_t i = 0; i < homes.size(); ++i) homes[i].amount = cut[i];
        }
        struct Part {
            ClaimRef ref;
            QString name;
            qint64 claimed;
            Rule rule;
        };
        std::vector<Part> parts;
        for (const Household& h : homes) {
            if (h.amount <= 0) continue;
            std::vector<qint64> deposits;
            for (int m : h.members)
                deposits.push_back(c_.tenants[static_cast<std::size_t>(m)].deposit);
            // By deposit: 48 million for members with 30 and 50 million gives 18 and 30 million.
            const std::vector<qint64> each = split_pro_rata(h.amount, deposits);
            for (std::size_t k = 0; k < h.members.size(); ++k) {
                const int m = h.members[k];
                // The amount after cap and division becomes the claim of this rank; the rest of
                // the deposit is left to the ranked step. A member whose share is 0 gets no line
                // and does not count as a small tenant.
                if (each[k] > 0) {
                    parts.push_back({{ClaimKind::Tenant, m},
                                     c_.tenants[static_cast<std::size_t>(m)].name,
                                     each[k],
                                     rule});
                    small_.insert(m);
                }
            }
        }
        for (std::size_t i = 0; i < c_.wages.size(); ++i)
            if (c_.wages[i].priority_amount > 0)
                parts.push_back({{ClaimKind::Wage, static_cast<int>(i)},
                                 c_.wages[i].name,
                                 c_.wages[i].priority_amount,
                                 Rule::WagePriority});
        std::vector<qint64> claimed;
        claimed.reserve(parts.size());
        for (const Part& p : parts) claimed.push_back(p.claimed);
        // One call for tenants and wages together, so that a short pool cuts both in the same
        // proportion; two calls would favour the first.
        const std::vector<qint64> paid = pay(claimed);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            std::optional<TableRef> row;
            if (parts[i].ref.kind == ClaimKind::Tenant) row = d_.table_row;
            line(2, parts[i].ref, parts[i].name, parts[i].claimed, paid[i], parts[i].rule,
                 std::nullopt, row);
        }
    }

    // Pays the claims out of the pool: in full when it suffices, else pro rata.
    std::vector<qint64> pay(const std::vector<qint64>& claimed) {
        // A pool of 90 against claims of 60 and 120 pays 30 and 60. The shares then use up the
        // pool exactly, so it never falls below 0, and later claims receive 0.
        const qint64 sum = std::accumulate(claimed.begin(), claimed.end(), qint64{0});
        std::vector<qint64> paid = sum <= pool_ ? claimed : split_pro_rata(pool_, claimed);
        pool_ -= std::accumulate(paid.begin(), paid.end(), qint64{0});
        return paid;
    }

    // Pays the taxes on the property together, then lets each hand part of its share to tenants
    // confirmed before its legal date. What it hands over comes back in ranked() as a claim in
    // that tenant's place.
    void property_taxes() {
        std::vector<int> order;
        for (std::size_t i = 0; i < c_.taxes.size(); ++i)
            if (c_.taxes[i].on_property && c_.taxes[i].amount > 0)
                order.push_back(static_cast<int>(i));
        // The earliest tax is the first to hand money to tenants; the payment itself is pro rata
        // whatever the dates.
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            return c_.taxes[static_cast<std::size_t>(a)].legal_date <
                   c_.taxes[static_cast<std::size_t>(b)].legal_date;
        });
        std::vector<qint64> claimed;
        claimed.reserve(order.size());
        for (int i : order) claimed.push_back(c_.taxes[static_cast<std::size_t>(i)].amount);
        std::vector<qint64> share = pay(claimed);
        // The tenants a 당해세 yields to, by their rank date.
        std::vector<int> tenants;
        // Needs an opposable, eligible tenant with a 확정일자; before the 2023 rule the list stays
        // empty and each tax keeps its whole share.
        if (d_.tax_rule_2023)
            for (std::size_t i = 0; i < c_.tenants.size(); ++i)
                if (opposable_[i] && eligible_[i] && c_.tenants[i].confirmed)
                    tenants.push_back(static_cast<int>(i));
        std::stable_sort(tenants.begin(), tenants.end(), [this](int a, int b) {
            return rank_date(c_.tenants[static_cast<std::size_t>(a)]) <
                   rank_date(c_.tenants[static_cast<std::size_t>(b)]);
        });
        for (std::size_t k = 0; k < order.size(); ++k) {
            const Tax& tax = c_.taxes[static_cast<std::size_t>(order[k])];
            const ClaimRef ref{ClaimKind::Tax, order[k]};
            struct Handed {
                int tenant;
                qint64 amount;
            };
            std::vector<Handed> handed;
            qint64 left = share[k];
            for (int t : tenants) {
                const Tenant& tenant = c_.tenants[static_cast<std::size_t>(t)];
                // The 확정일자 itself is compared here, not the rank date, and an equal date does not
                // make the tax yield.
                if (!(*tenant.confirmed < tax.legal_date)) continue;
                // Payments at rank 2 and those handed over by earlier taxes are already in got(),
                // since their lines are written before the next tax is taken up.
                const qint64 owed = tenant.deposit - got({ClaimKind::Tenant, t}) - handed_to(t);
                const qint64 give = std::min(owed, left);
                if (give <= 0) continue;
                handed.push_back({t, give});
                handed_[t] += give;
                left -= give;
            }
            // Received is what remains after handing over: a tax paid 50 that yields 30 to a
            // tenant shows 20 here, and the 30 appears on the tenant's line.
            line(3, ref, tax.name, tax.amount, left, Rule::PropertyTax, tax.legal_date);
            for (const Handed& h : handed) {
                const Tenant& tenant = c_.tenants[static_cast<std::size_t>(h.tenant)];
                line(3, {ClaimKind::Tenant, h.tenant}, tenant.name, h.amount, h.amount,
                     Rule::PropertyTaxToTenant, tenant.confirmed);
                handed_[h.tenant] -= h.amount;  // now counted in what the tenant received
                Open o;
                o.ref = ref;
                o.name = tax.name;
                // Only the amount given up moves to the tenant's place, not the whole tax.
                o.amount = h.amount;
                o.date = rank_date(tenant);
                // Just behind the tenant in either case: 1 follows a tenant ranked from midnight
                // (0), 4 follows one ranked by its 확정일자 (3).
                o.order = from_midnight(tenant) ? 1 : 4;
                o.tax = true;
                o.rule = Rule::PropertyTaxInTenantPlace;
                in_place_.push_back(o);
            }
        }
    }
    qint64 handed_to(int t) const {
        const auto it = handed_.find(t);
        return it == handed_.end() ? 0 : it->second;
    }

    // Collects the claims still open, sorts them into tiers of equal rank and pays tier by tier
    // until a 가압류 appears; from there on all remaining claims share pro rata and the secured ones
    // then absorb from those behind them.
    void ranked() {
        std::vector<Open> open;
        for (std::size_t i = 0; i < c_.rights.size(); ++i) {
            const SecurityRight& r = c_.rights[i];
            if (r.amount <= 0) continue;
            Open o;
            o.ref = {ClaimKind::Right, static_cast<int>(i)};
            o.name = r.name;
            o.amount = r.amount;
            o.date = r.date;
            open.push_back(o);
        }
        for (std::size_t i = 0; i < c_.tenants.size(); ++i) {
            const Tenant& t = c_.tenants[i];
            if (!eligible_[i] || !t.confirmed) continue;
            // Less what ranks 2 and 3 paid, so a deposit is not paid twice; a tenant without a
            // 확정일자 has no claim here.
            const qint64 owed = t.deposit - got({ClaimKind::Tenant, static_cast<int>(i)});
            if (owed <= 0) continue;
            Open o;
            o.ref = {ClaimKind::Tenant, static_cast<int>(i)};
            o.name = t.name;
            o.amount = owed;
            o.date = rank_date(t);
            o.order = from_midnight(t) ? 0 : 3;
            open.push_back(o);
        }
        for (std::size_t i = 0; i < c_.taxes.size(); ++i) {
            const Tax& t = c_.taxes[i];
            // Taxes on the property were dealt with at rank 3; only the amounts they handed over
            // return, through in_place_.
            if (t.on_property || t.amount <= 0) continue;
            Open o;
            o.ref = {ClaimKind::Tax, static_cast<int>(i)};
            o.name = t.name;
            o.amount = t.amount;
            o.date = t.legal_date;
            o.order = 2;
            o.tax = true;
            open.push_back(o);
        }
        for (const Open& o : in_place_) open.push_back(o);
        for (std::size_t i = 0; i < c_.attachments.size(); ++i) {
            const Attachment& a = c_.attachments[i];
            if (a.amount <= 0) continue;
            Open o;
            o.group = Open::Group::Attachment;
            o.ref = {ClaimKind::Attachment, static_cast<int>(i)};
            o.name = a.name;
            o.amount = a.amount;
            o.date = a.date;
            open.push_back(o);
        }
        for (std::size_t i = 0; i < c_.wages.size(); ++i) {
            if (c_.wages[i].other_amount <= 0) continue;
            Open o;
            o.group = Open::Group::WageRest;
            o.ref = {ClaimKind::Wage, static_cast<int>(i)};
            o.name = c_.wages[i].name;
            o.amount = c_.wages[i].other_amount;
            o.rule = Rule::WageOther;
            open.push_back(o);
        }
        for (std::size_t i = 0; i < open.size(); ++i) open[i].listed = i;
        // Stable, so equal claims keep the order in which they were added, which decides who gets
        // the odd won of a split.
        std::stable_sort(open.begin(), open.end(),
                         [](const Open& a, const Open& b) { return a.key() < b.key(); });

        // Tiers: claims of one rank position.
        std::vector<std::pair<std::size_t, std::size_t>> tiers;
        for (std::size_t i = 0; i < open.size();) {
            // A tier is the half-open range from i to j. Sorting has put equal keys side by side,
            // so one pass finds them all.
            std::size_t j = i;
            while (j < open.size() && open[j].key() == open[i].key()) ++j;
            tiers.push_back({i, j});
            i = j;
        }
        // Before the first 가압류: by rank, each tier in full or pro rata.
        std::size_t t = 0;
        for (; t < tiers.size(); ++t) {
            const auto [b, e] = tiers[t];
            bool attachment = false;
            for (std::size_t i = b; i < e; ++i)
                attachment = attachment || open[i].group == Open::Group::Attachment;
            // A tier that holds a 가압류 is left whole to the shared stage, even if a right of the
            // same date is in it; t stays on that tier.
            if (attachment) break;
            std::vector<qint64> claimed;
            for (std::size_t i = b; i < e; ++i) claimed.push_back(open[i].amount);
            const std::vector<qint64> paid = pay(claimed);
            for (std::size_t i = b; i < e; ++i) open[i].share = paid[i - b];
        }
        // From the first 가압류 on: pro rata among all, then each secured tier absorbs.
        if (t < tiers.size()) {
            const std::size_t first = tiers[t].first;
            for (std::size_t i = first; i < open.size(); ++i)
                if (open[i].rule == Rule::ByDate) open[i].rule = Rule::AttachmentShare;
            std::vector<qint64> claimed;
            for (std::size_t i = first; i < open.size(); ++i) claimed.push_back(open[i].amount);
            // A single split over everything from the first 가압류 on, the rest of the wages
            // included, whatever the dates.
            const std::vector<qint64> paid = pay(claimed);
            for (std::size_t i = first; i < open.size(); ++i) open[i].share = paid[i - first];
            // Front to back, so a tier that lost to an earlier one adds that loss to its own need.
            // With 200 left for a 가압류 of 100, a later mortgage of 100 and a still later 가압류 of
            // 200, the shares are 50, 50 and 100; the mortgage then takes 50 from the last, which
            // gives 50, 100 and 50.
            for (std::size_t k = t; k < tiers.size(); ++k) absorb(open, first, tiers[k]);
        }
        for (const Open& o : open)
            line(o.group == Open::Group::Dated ? 4 : 5, o.ref, o.name, o.amount, o.share, o.rule,
                 o.group == Open::Group::WageRest ? std::nullopt : std::optional<QDate>(o.date));
    }

    // Moves money between shares and leaves the pool alone: what the takers gain equals what the
    // others lose, so the sum of the shares stays the same.
    static void absorb(std::vector<Open>& open, std::size_t first,
                       std::pair<std::size_t, std::size_t> tier) {
        std::vector<std::size_t> takers;
        std::vector<qint64> needs;
        // A 가압류 in the tier is passed over, as it keeps its share but absorbs nothing.
        for (std::size_t i = tier.first; i < tier.second; ++i)
            if (open[i].secured() && open[i].amount > open[i].share) {
                takers.push_back(i);
                needs.push_back(open[i].amount - open[i].share);
            }
        if (takers.empty()) return;
        std::vector<std::size_t> below;
        std::vector<qint64> shares;
        // One taker can speak for the whole tier: claims with equal keys agree in all that
        // before() reads, as orders 1, 2 and 4 hold taxes only and 0 and 3 none. The search starts
        // at the first shared claim and not behind the tier, because taxes and wages also take
        // from earlier 가압류s.
        for (std::size_t i = first; i < open.size(); ++i)
            if (open[i].share > 0 && before(open[takers.front()], open[i])) {
                below.push_back(i);
                shares.push_back(open[i].share);
            }
        const qint64 need = std::accumulate(needs.begin(), needs.end(), qint64{0});
        const qint64 there = std::accumulate(shares.begin(), shares.end(), qint64{0});
        // Limited on both sides, so no taker ends above its claim and no share falls below 0.
        const qint64 take = std::min(need, there);
        if (take <= 0) return;
        // The loss is spread by the shares held, the gain by the amounts still missing.
        const std::vector<qint64> from = split_pro_rata(take, shares);
        for (std::size_t k = 0; k < below.size(); ++k) open[below[k]].share -= from[k];
        const std::vector<qint64> to = split_pro_rata(take, needs);
        for (std::size_t k = 0; k < takers.size(); ++k) open[takers[k]].share += to[k];
    }

    void outcome() {
        // Totals in the order of their first line, then the claims without a line.
        std::vector<ClaimRef> seen;
        const auto add = [&](ClaimRef r) {
            if (std::find(seen.begin(), seen.end(), r) == seen.end()) seen.push_back(r);
        };
        for (const Allotment& a : d_.allotments) add(a.claim);
        // Claims that never got a line, such as a tenant without a demand, are added so that they
        // show up with 0 received.
        for (std::size_t i = 0; i < c_.rights.size(); ++i)
            add({ClaimKind::Right, static_cast<int>(i)});
        for (std::size_t i = 0; i < c_.tenants.size(); ++i)
            add({ClaimKind::Tenant, static_cast<int>(i)});
        for (std::size_t i = 0; i < c_.taxes.size(); ++i)
            add({ClaimKind::Tax, static_cast<int>(i)});
        for (std::size_t i = 0; i < c_.wages.size(); ++i)
            add({ClaimKind::Wage, static_cast<int>(i)});
        for (std::size_t i = 0; i < c_.attachments.size(); ++i)
            add({ClaimKind::Attachment, static_cast<int>(i)});
        for (ClaimRef r : seen) {
            // The whole claim as the case states it; the lines may carry only parts of it, so
            // adding up their claimed amounts would count some twice.
            const auto [name, claimed] = asked(r);
            const qint64 received = got(r);
            d_.totals.push_back(
                {r, name, claimed, received, std::max<qint64>(0, claimed - received)});
        }
        for (std::size_t i = 0; i < c_.tenants.size(); ++i) {
            const Tenant& t = c_.tenants[i];
            TenantOutcome o;
            o.tenant = static_cast<int>(i);
            o.name = t.name;
            o.opposable = opposable_[i];
            o.small_tenant = small_.count(static_cast<int>(i)) > 0;
            o.deposit = t.deposit;
            o.received = got({ClaimKind::Tenant, static_cast<int>(i)});
            // The order of the tests matters. The baseline is no later than the auction's
            // registration, so an opposable tenant who is not eligible can only lack the demand,
            // and the buyer takes over the full deposit.
            if (!(t.move_in && t.move_in->isValid())) {
                o.reason = TakeoverReason::NoMoveIn;
            } else if (!o.opposable) {
                o.reason = TakeoverReason::NotOpposable;
            } else if (!eligible_[i]) {
                o.reason = TakeoverReason::NoDemand;
                o.taken_over = t.deposit;
            } else {
                o.reason = TakeoverReason::Unpaid;
                // A deposit of 100 with 70 received leaves 30 to the buyer; a tenant paid in full
                // keeps this reason with 0.
                o.taken_over = std::max<qint64>(0, t.deposit - o.received);
            }
            d_.taken_over += o.taken_over;
            d_.tenants.push_back(o);
        }
        d_.surplus = pool_;
    }

    std::pair<QString, qint64> asked(ClaimRef r) const {
        const auto i = static_cast<std::size_t>(r.index);
        switch (r.kind) {
            case ClaimKind::Costs:
                return {QStringLiteral("집행비용"), c_.costs};
            case ClaimKind::Right:
                return {c_.rights[i].name, c_.rights[i].amount};
            case ClaimKind::Tenant:
                return {c_.tenants[i].name, c_.tenants[i].deposit};
            case ClaimKind::Tax:
                return {c_.taxes[i].name, c_.taxes[i].amount};
            case ClaimKind::Wage:
                return {c_.wages[i].name, c_.wages[i].priority_amount + c_.wages[i].other_amount};
            case ClaimKind::Attachment:
                // Leaves the switch for the return below it, so the function ends in a return on
                // every path.
                break;
        }
        return {c_.attachments[i].name, c_.attachments[i].amount};
    }

    const Case& c_;
    const SmallTenantTables& tables_;
    Distribution d_;
    // What is left to pay out; after the costs only pay() lowers it, and the final value is the
    // surplus.
    qint64 pool_ = 0;
    const TableRow* row_ = nullptr;
    const Column* column_ = nullptr;
    std::vector<bool> opposable_;
    std::vector<bool> eligible_;
    std::set<int> small_;
    // Amounts a tax has promised to a tenant, held only until the tenant's line is written and
    // got() counts them.
    std::map<int, qint64> handed_;
    // Filled by property_taxes() and read by ranked(), which must therefore run after it.
    std::vector<Open> in_place_;
    std::map<std::pair<int, int>, qint64> received_;
};

}  // namespace

Distribution distribute(const Case& c, const SmallTenantTables& tables) {
    return Run(c, tables).go();
}

qint64 default_costs(qint64 sale_price) {
    // One per cent, rounded down to 10,000 won by whole-number division: 123,456,789 gives
    // 1,234,567 and then 1,230,000. A price below 1,000,000 gives 0.
    return sale_price <= 0 ? 0 : sale_price / 100 / 10'000 * 10'000;
}

QString won_text(qint64 amount) {
    QString digits = QString::number(amount < 0 ? -amount : amount);
    // Works from the right, so an inserted comma does not shift the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567. Stopping at 0 keeps a comma from leading a number such
    // as 123.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return amount < 0 ? QStringLiteral("-") + digits : digits;
}

}  // namespace distribution
