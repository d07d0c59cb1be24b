// The court site's sale statistics by usage (용도별 매각통계) and the expected winning
// price that follows from them: the pure rules (the periods asked for, the reading of an
// answer, the choice of the group, the price and its texts). The fetch through the
// browser session and the day cache are the statistics worker's (sale_stats_job.h).
//
// The expected price of an item is its appraisal × the 매각가율 (total sale price ÷
// total appraisal of the items sold) of its usage in the narrowest group that sold at
// least MIN_SALES items of it: the item's court, then its province, then the whole
// country, each over the last 12 finished months and then, for the same group, over the
// last 36 (a recent period of a narrow group says more about the item than a long one,
// and a long one of the same group more than a recent one of the whole province). When
// no group reaches MIN_SALES there is no figure: the estimate says the sales are too few.
#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "platform/json_file.h"

namespace search::stats {

using platform::Json;

// The least number of sales of a usage that a group's rate is used with.
inline constexpr long long MIN_SALES = 10;
// The periods asked for, in months, the first preferred.
inline constexpr int RECENT_MONTHS = 12;
inline constexpr int FALLBACK_MONTHS = 36;

// A period of whole months, as the site's request writes them ("YYYYMM").
struct Period {
    QString start, end;
    int months = 0;
    bool operator==(const Period&) const = default;
};
// The last `months` months that are final on `today`: a month is final from the first
// day of the next, so the period ends with the month before today's.
Period period_of(QDate today, int months);

// One row of an answer: a usage's figures over the period.
struct UsageFigures {
    QString usage;           // lclDspslGdsLstUsgNm, as the items' 용도 name it
    long long sold = 0;      // dspslNum
    double amount_rate = 0;  // dspslAmtRate, percent
    std::optional<long long> put_up, appraisal_total, sale_total;
    bool operator==(const UsageFigures&) const = default;
};

// An answer read: its rows, and how many rows were left out because a member the
// estimate needs (the usage, the number sold, the 매각가율) was missing or not a number.
// A row is never read with a zero in place of a missing member.
struct StatsAnswer {
    std::vector<UsageFigures> rows;
    int skipped = 0;
    // Non-empty: the answer as a whole is not the site's statistics (then no rows).
    QString problem;
    const UsageFigures* find(const QString& usage) const;
};
// Reads the site's answer ({"status","message","data":{…:[rows]}}); numbers may come as
// numbers or as their text (with thousands separators or a "%").
StatsAnswer read_answer(const Json& answer);

// The groups of an item, narrowest first.
enum class Level { Court, Province, Nation };

// A group's figures of one usage over one period, as the estimate weighs them.
struct GroupFigures {
    Level level = Level::Court;
    QString name;  // the court or province as the site names it; "전국" for the country
    int months = RECENT_MONTHS;
    std::optional<UsageFigures> figures;  // none: the group sold none of the usage
};

struct Estimate {
    std::optional<long long> price;  // won, to the nearest 만원; none: too few sales
    // The basis: the group chosen (with a figure), or the broadest one weighed (without).
    QString group;
    QString usage;
    int months = 0;
    double rate = 0;      // percent
    long long sales = 0;  // sales of the usage in the group over the period
    bool operator==(const Estimate&) const = default;
};

// The estimate from the candidates in the order they are preferred (court 12, court 36,
// province 12, province 36, country 12, country 36: see above); candidates without
// figures are passed over. Without any candidate of MIN_SALES the estimate has no price
// and names the last candidate weighed with its sales.
Estimate expected_price(long long appraisal, const QString& usage,
                        const std::vector<GroupFigures>& candidates);

// "3억 1,200만원", "8,500만원", "12억원".
QString amount_text(long long won);
// The table cell: the price ("3억 1,200만원") or "매각사례부족".
QString cell_text(const Estimate& e);
// The detail window's line: "예상 낙찰가 3억 1,200만원 — 서울중앙지방법원 아파트 최근 12개월
// 매각가율 86.4% (매각 132건)", or without a figure "예상 낙찰가 없음 — 전국 아파트 최근
// 36개월 매각 7건으로 매각 사례가 부족합니다".
QString detail_line(const Estimate& e);

// The text shown for an item whose statistics could not be read.
inline constexpr const char* FAILED_TEXT = "조회실패";

}  // namespace search::stats
