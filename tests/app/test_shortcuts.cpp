// The outside-site shortcuts and the service popup on the real main window: the address
// each button opens, what it copies, the messages in the status bar (the search's count
// stays in its label), the refusals without a row or
// with an empty cell, the Naver map's fallback without a Kakao key, and the popup with
// its contact link and its place over the window.
#include <QLabel>

#include "app/features/shortcuts/service_ad_popup.h"
#include "app/features/shortcuts/service_ad_popup_p.h"
#include "tests/app/window_fixture.h"

using namespace windowtest;
using testsupport::wait_until;

namespace {

// This text is the row's address, the expected clipboard text and part of the expected messages.
// ADDRESS_QUERY holds it encoded with " 실거래가" behind it, so a change here needs the encoded bytes
// and the messages in the tests changed too.
const char* const ADDRESS = "서울특별시 강남구 역삼동 123-4";
// "서울특별시 강남구 역삼동 123-4 실거래가", percent-encoded by hand from its UTF-8 bytes.
const char* const ADDRESS_QUERY =
    "%EC%84%9C%EC%9A%B8%ED%8A%B9%EB%B3%84%EC%8B%9C%20%EA%B0%95%EB%82%A8%EA%B5%AC%20"
    "%EC%97%AD%EC%82%BC%EB%8F%99%20123-4%20%EC%8B%A4%EA%B1%B0%EB%9E%98%EA%B0%80";

// Each test starts from a finished search with two rows: row 0 has a full address, row 1 has "-"
// in its place. The tests press a button and read what the fake recorded: opened addresses,
// clipboard and boxes.
class ShortcutsTest : public WindowTest {
protected:
    // The service addresses, the search condition and the worker's answer are all written before
    // open_main, so the window finds them from its start. A failed ASSERT here makes GoogleTest
    // skip the test body.
    void SetUp() override {
        WindowTest::SetUp();
        // Every service has a host of its own, so an opened address shows which entry it was built
        // from. The port of valuemap must survive into the opened address.
        folder_->write_json(QStringLiteral("서비스_주소.json"),
                            Json{{"naver_land", "https://land.naver.test"},
                                 {"naver_search", "https://search.naver.test"},
                                 {"auction1", "https://auction1.test"},
                                 {"asil", "https://asil.test"},
                                 {"valuemap", "https://valuemap.test:8443"},
                                 {"ddangya", "https://ddangya.test"},
                                 {"contact", "https://contact.test/talk"}});
        folder_->write_json(
            QStringLiteral("검색조건.json"),
            Json{{"sido", "서울특별시"}, {"sigungu", {"강남구"}}, {"대분류", "건물"}});
        const Json items =
            Json::array({item("2024타경1234", ADDRESS, "d1"), item("2024타경99", "-", "d2")});
        write_script(Json{{"out", {{"ok", true}, {"results", items}, {"total", 2}}}});
        open_main();
        click(QStringLiteral("search_button"));
        // The search runs beside the window, and the job pointer is null again once it is over.
        // Without this wait the table could still be empty when a test selects a row.
        ASSERT_TRUE(wait_until([&] { return app_->searches().search_job() == nullptr; }, 30000));
        ASSERT_EQ(row_count(), 2);
        // The tests compare the whole list of boxes, so one left from the search would fail them.
        fake_.shown.clear();
    }
    // Presses the shortcut of that object name.
    void press(const char* button) {
        settle();
        QTest::mouseClick(find<QPushButton>(QString::fromUtf8(button)), Qt::LeftButton);
    }
    void select(int row) {
        // Clearing first leaves exactly one row selected, since the next call only adds the wanted
        // row.
        tree()->clearSelection();
        tree()->set_row_selected(row, true);
    }
};

TEST_F(ShortcutsTest, TheCopyingShortcutsOpenTheirPagesAndSaySo) {
    struct Case {
        const char* button;
        const char* url;
        const char* copied;
        const char* status;
    };
    // The auction1 button copies the case number, the other three the address. auction1 and
    // ddangya get a path added to their configured address, while asil and valuemap are opened as
    // configured.
    const Case cases[] = {
        {"auction1_button", "https://auction1.test/auction/ca_title.php", "2024타경1234",
         "'2024타경1234' 복사됨 — 옥션원 로그인 후 붙여넣어 검색하세요"},
        {"asil_button", "https://asil.test", ADDRESS,
         "'서울특별시 강남구 역삼동 123-4' 복사됨 — 아실에서 검색해보세요"},
        {"valuemap_button", "https://valuemap.test:8443", ADDRESS,
         "'서울특별시 강남구 역삼동 123-4' 복사됨 — 밸류맵에서 검색해보세요"},
        {"ddangya_button", "https://ddangya.test/search", ADDRESS,
         "'서울특별시 강남구 역삼동 123-4' 복사됨 — 땅야에서 검색해보세요"},
    };
    select(0);
    // Kept from before the first press: the messages must go to their own place and leave this
    // count as it was.
    const QString search_status = status();
    EXPECT_EQ(search_status, QStringLiteral("총 2건 중 2건 표시"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Three cases in a row copy the same ADDRESS, so without emptying the clipboard a button
        // that copied nothing would pass on the text of the one before.
        fake_.opened_urls.clear();
        fake_.clipboard.clear();
        press(c.button);
        EXPECT_EQ(fake_.opened_urls, std::vector<QString>{QString::fromUtf8(c.url)});
        EXPECT_EQ(fake_.clipboard, QString::fromUtf8(c.copied));
        EXPECT_EQ(message(), QString::fromUtf8(c.status));
        EXPECT_EQ(status(), search_status) << "the search's count stays";
    }
    EXPECT_TRUE(boxes().empty());
}

// Sorted by the case number, the table shows 2024타경99 above 2024타경1234: the shortcut
// still copies the item that is selected, wherever it stands.
TEST_F(ShortcutsTest, AfterSortingTheShortcutTakesTheSelectedItem) {
    select(0);  // 2024타경1234, first in the search's order
    // The order must follow the number: compared as plain text, "1234" would come before "99", the
    // table would keep its order and the test would prove nothing.
    tree()->sortByColumn(search::column_index(app::Col::CaseNo), Qt::AscendingOrder);
    settle();
    // row_at turns a shown position into the index in the search's results: position 0 now holds
    // result 1.
    ASSERT_EQ(tree()->row_at(0), 1) << "2024타경99 is shown first";
    press("auction1_button");
    // The selected item now stands at position 1. A shortcut using that position as a result index
    // would take result 1 and copy 2024타경99.
    EXPECT_EQ(fake_.clipboard, QStringLiteral("2024타경1234"));
    press("asil_button");
    EXPECT_EQ(fake_.clipboard, QString::fromUtf8(ADDRESS));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ShortcutsTest, WithoutAKakaoKeyTheNaverShortcutOpensTheWebSearch) {
    select(0);
    press("naver_land_button");
    // This shortcut tries the coordinates before it opens a page, so the address arrives some time
    // after the click. The copying shortcuts can be checked at once.
    ASSERT_TRUE(wait_until([&] { return !fake_.opened_urls.empty(); }, 15000));
    // The whole address is compared, with spaces as %20 and the Korean text as UTF-8 bytes, so a
    // change in the encoding shows here.
    EXPECT_EQ(fake_.opened_urls,
              std::vector<QString>{QStringLiteral("https://search.naver.test/search.naver?query=") +
                                   QString::fromLatin1(ADDRESS_QUERY)});
    EXPECT_EQ(message(), QStringLiteral("좌표 변환 실패 — 네이버 검색으로 대신 열었습니다"));
    EXPECT_TRUE(fake_.clipboard.isEmpty());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ShortcutsTest, NoRowOrAnEmptyAddressRefusesWithABox) {
    tree()->clearSelection();
    press("asil_button");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|안내|먼저 표에서 물건을 선택하세요."}));

    select(1);  // 소재지 "-"
    // The Naver button belongs here too: it refuses at once with the box, before any attempt to
    // find coordinates.
    const char* const address_sites[] = {"naver_land_button", "asil_button", "valuemap_button",
                                         "ddangya_button"};
    for (const char* site : address_sites) {
        // Emptied for each site, so that each has to show its own single box.
        fake_.shown.clear();
        press(site);
        EXPECT_EQ(boxes(),
                  (std::vector<std::string>{"info|안내|이 물건은 소재지 정보가 없습니다."}));
    }
    // Nothing has cleared these records since the test began, so they cover all five refused
    // presses together.
    EXPECT_TRUE(fake_.opened_urls.empty());
    EXPECT_TRUE(fake_.clipboard.isEmpty());

    // The case number of that row still works.
    fake_.shown.clear();
    // This shortcut needs only the case number, so "-" as the address does not stop it.
    press("auction1_button");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(fake_.clipboard, QStringLiteral("2024타경99"));
    EXPECT_EQ(message(),
              QStringLiteral("'2024타경99' 복사됨 — 옥션원 로그인 후 붙여넣어 검색하세요"));
}

TEST_F(ShortcutsTest, TheServicePopupOpensTheContactLinkAndCloses) {
    click(QStringLiteral("service_ad_button"));
    click(QStringLiteral("service_ad_button"));
    settle();
    QList<app::ServiceAdPopup*> popups = app_->findChildren<app::ServiceAdPopup*>();
    ASSERT_EQ(popups.size(), 2) << "every press opens another popup";
    app::ServiceAdPopup* popup = popups.front();
    EXPECT_TRUE(popup->isVisible());
    // The second press above could reach the main window because the first popup does not block
    // it.
    EXPECT_FALSE(popup->isModal());
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("제작 대행 문의"));
    EXPECT_EQ(popup->size(), QSize(460, 320));
    EXPECT_EQ(popup->findChild<QLabel*>(QStringLiteral("service_ad_headline"))->text(),
              QStringLiteral("홈페이지 제작 · 나만의 프로그램 제작도\n대행해드립니다"));

    QTest::mouseClick(popup->findChild<QPushButton*>(QStringLiteral("service_ad_kakao_button")),
                      Qt::LeftButton);
    EXPECT_EQ(fake_.opened_urls, std::vector<QString>{QStringLiteral("https://contact.test/talk")});
    // The closed popup is deleted, not just hidden, and the count below is right only after the
    // events for that have run.
    settle();
    EXPECT_EQ(app_->findChildren<app::ServiceAdPopup*>().size(), 1);

    // Looked up again, because the popup of the first pointer is gone by now.
    app::ServiceAdPopup* other = app_->findChildren<app::ServiceAdPopup*>().front();
    QTest::mouseClick(other->findChild<QPushButton*>(QStringLiteral("service_ad_close_button")),
                      Qt::LeftButton);
    settle();
    EXPECT_TRUE(app_->findChildren<app::ServiceAdPopup*>().isEmpty());
    // Still the one address of the contact button: closing opens nothing.
    EXPECT_EQ(fake_.opened_urls.size(), 1U);
}

TEST(ServicePopupPlace, CentredOverTheWindowAndNeverNegative) {
    struct Case {
        QRect parent;
        QSize size;
        QPoint expected;
    };
    // The offset is half the difference in size, rounded down, added to the parent's corner, and a
    // negative result becomes 0. First case: 100+380=480 and 50+160=210. In the third, plain
    // integer division would turn -1/2 into 0 and give 10 instead of 9. The last shows that a
    // parent left of the screen's edge is fine while the sum stays positive: -50+380=330.
    const Case cases[] = {
        {{100, 50, 1220, 640}, {460, 320}, {480, 210}},  // (1220-460)/2, (640-320)/2
        {{0, 0, 461, 321}, {460, 320}, {0, 0}},          // half a pixel drops
        {{10, 10, 459, 319}, {460, 320}, {9, 9}},        // -0.5 goes down to -1
        {{0, 0, 300, 200}, {460, 320}, {0, 0}},          // -80, -60 become 0
        {{-50, 30, 1220, 640}, {460, 320}, {330, 190}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::centred_position(c.parent, c.size), c.expected)
            << c.parent.x() << "," << c.parent.y();
}

}  // namespace
