// Risk tags: the short marks of what makes an auction item riskier than it looks (a
// lien, a share of a lot, a senior tenant, a farm that needs a permit), read from the
// court's remarks and the item's own fields.
//
// RISK_WORDS is the one table of risk words: each word of the court's remarks that
// calls for a closer look, with the short tag it is shown as in the results table.
// The rights lookup lists the words it finds in the sale-item remarks from the same
// table (rights::RightsInfo::위험키워드), so a word added here is known to both.
//
// Tags come in the order of their first word in the table, each once.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "search/auction_item.h"

namespace search {

struct RiskWord {
    const char* word;  // as it appears in the court's texts
    const char* tag;   // the short tag shown for it
};

inline constexpr std::array<RiskWord, 21> RISK_WORDS{{
    {"유치권", "유치권"},
    {"법정지상권", "법정지상권"},
    {"분묘기지권", "분묘기지권"},
    {"별도등기", "토지별도등기"},
    {"지분매각", "지분"},
    {"제시외", "제시외"},
    {"위반건축물", "위반건축물"},
    {"무허가", "무허가"},
    {"미준공", "미준공"},
    {"대지권미등기", "대지권미등기"},
    {"맹지", "맹지"},
    {"토지별도등기", "토지별도등기"},
    {"대항력", "대항력"},
    {"인수", "인수"},
    {"공유지분", "지분"},
    {"선순위임차인", "선순위임차인"},
    {"선순위 임차인", "선순위임차인"},
    {"농지취득자격증명", "농취증"},
    {"농취증", "농취증"},
    {"가처분", "가처분"},
    {"예고등기", "예고등기"},
}};

// The tag a farm's usage brings by itself: a lot used as 전, 답 or 과수원 can be bought
// only with the farmland permit.
inline constexpr const char* FARMLAND_TAG = "농취증";

// Every tag of the table, each once, in its order.
QStringList all_risk_tags();

// The words of RISK_WORDS that occur in the text, in the table's order.
QStringList risk_words_in(const QString& text);

// The tags of a text's risk words, each once, in the order of the table.
QStringList risk_tags_of_text(const QString& text);

// The tags of an item: those of its list-row remarks (비고), those its fields bring
// (FARMLAND_TAG for the farm usages), and those of further remarks about it (the
// rights lookup's sale-item remarks, when it ran). Each once, in the table's order;
// the usage's tag takes the place of its own word in the table.
QStringList risk_tags(const AuctionItem& item, const QString& more_remarks = {});

}  // namespace search
