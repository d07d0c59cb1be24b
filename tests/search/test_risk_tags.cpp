// The risk tags of an item: from the list row's remarks, the item's usage and the
// rights lookup's remarks, each tag once, in the table's order.
#include <gtest/gtest.h>

#include "search/auction_item.h"
#include "search/risk_tags.h"

using namespace search;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

QStringList list(std::initializer_list<const char*> words) {
    QStringList out;
    for (const char* w : words) out << u(w);
    return out;
}

}  // namespace

TEST(RiskTags, TheTagsOfAnItemFromItsRemarksItsUsageAndFurtherRemarks) {
    struct Case {
        const char* remarks;  // the list row's 비고; nullptr for none
        const char* usage;
        const char* more;  // the rights lookup's remarks
        QStringList want;
    };
    const Case cases[] = {
        {nullptr, "아파트", "", {}},
        {"일괄매각", "아파트", "", {}},
        {"일괄매각, 지분매각", "대지", "", list({"지분"})},
        {"공유지분 매각", "임야", "", list({"지분"})},
        // Two words of one tag give the tag once.
        {"토지별도등기 있음", "다세대", "", list({"토지별도등기"})},
        {"선순위 임차인 있음, 선순위임차인 배당요구", "아파트", "", list({"선순위임차인"})},
        {"제시외건물 포함", "단독주택", "", list({"제시외"})},
        // A farm's usage brings the permit's tag without any remark, and once with it.
        {nullptr, "답", "", list({"농취증"})},
        {"농지취득자격증명 필요", " 전 ", "", list({"농취증"})},
        {nullptr, "과수원", "맹지", list({"맹지", "농취증"})},
        // The rights lookup's remarks join those of the row, in the table's order.
        {"가처분 등기 있음", "아파트", "유치권 신고 있음, 매수인이 인수할 수 있음",
         list({"유치권", "인수", "가처분"})},
        {nullptr, "근린상가", "예고등기, 위반건축물, 법정지상권 성립 여지, 분묘기지권",
         list({"법정지상권", "분묘기지권", "위반건축물", "예고등기"})},
        {"대지권미등기", "아파트", "임차인 대항력 있음", list({"대지권미등기", "대항력"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remarks ? c.remarks : "(none)");
        AuctionItem item;
        item.용도 = u(c.usage);
        if (c.remarks) item.비고 = u(c.remarks);
        EXPECT_EQ(risk_tags(item, u(c.more)), c.want);
    }
}

TEST(RiskTags, ATextsWordsAndItsTags) {
    const QString text = u("토지별도등기 있음, 공유지분, 지분매각");
    // The words as the rights lookup lists them: each word found, in the table's order.
    EXPECT_EQ(risk_words_in(text), list({"별도등기", "지분매각", "토지별도등기", "공유지분"}));
    EXPECT_EQ(risk_tags_of_text(text), list({"토지별도등기", "지분"}));
    EXPECT_TRUE(risk_words_in(QString()).isEmpty());
    EXPECT_TRUE(risk_tags_of_text(u("현황조사 결과 특이사항 없음")).isEmpty());
}
