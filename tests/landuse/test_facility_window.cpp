// The window's facility check without a browser: its messages, the time limit, a run
// over rows without any address (the real executable as the worker, which then starts
// no browser), and the manual look through the Dialogs seam.
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/busy_indicator.h"
#include "app/features/facility/facility_feature_p.h"
#include "jobs/job_limits.h"
#include "landuse/land_use.h"
#include "tests/app/window_fixture.h"
#include "tests/landuse/window_rows.h"

using namespace windowtest;
using landusetest::row_with;
using testsupport::wait_until;

namespace {

// Drives the facility check through the real widgets: a test appends rows, types into the entry,
// clicks, then reads back the labels, cells, message boxes and debug log. The two plain tests
// above the window level pin the time limit and the texts that the window shows. The fixture
// points the job layer at the executable in the test's folder before the window opens, so a click
// can launch a real worker process. Message boxes pile up within one test, so each check expects
// the count to grow by one, or to stay the same when no box may appear.
class FacilityWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        jobs::set_worker_executable(folder_->executable());
        open_main();
    }
    QString facility_status() const {
        return find<QLabel>(QStringLiteral("facility_status_lbl"))->text();
    }
    QPushButton* facility_button() const {
        return find<QPushButton>(QStringLiteral("facility_button"));
    }
};

// The limit is 60 s per address, counting at least one address, plus 30 s: none and one both give
// 60 + 30 = 90, and three give 180 + 30 = 210.
TEST(FacilityTimeLimit, SixtySecondsPerAddressAtLeastSixtyPlusThirty) {
    const std::vector<std::pair<int, double>> cases = {{0, 90}, {1, 90}, {2, 150}, {3, 210}};
    for (const auto& [n, limit] : cases)
        EXPECT_EQ(jobs::limits::facility_time_limit_s(n), limit) << n;
}

TEST(FacilityTexts, TheVerdictOfAnEntryAndTheCountsOfAResult) {
    using Status = upkeep::FacilityVerdict::Status;
    struct Case {
        const char* entry;
        // Tells whether the worker may still change the entry. The same failed entry reads as
        // still checking while this is false and as a failure once it is true, whereas a
        // successful entry shows its verdict in both cases.
        bool final;
        upkeep::FacilityVerdict verdict;
    };
    // The expected verdict lists status, cell text, detail text and error. The detail stays empty
    // unless there is something to add to the cell, such as the lot address used or the reason for
    // a failure. A success without a verdict shows "-", and a failure kind that is not known falls
    // back to the entry's own error text.
    const std::vector<Case> cases = {
        {R"({"ok":true,"가능여부":"가능"})", false, {Status::Allowed, "가능", "", ""}},
        {R"({"ok":true,"가능여부":"불가","지번주소":"서울특별시 강남구 역삼동 1"})",
         true,
         {Status::NotAllowed, "불가", "불가 (지번 주소 서울특별시 강남구 역삼동 1로 조회)", ""}},
        {R"({"ok":true,"가능여부":"일부 가능"})", true, {Status::Answered, "일부 가능", "", ""}},
        {R"({"ok":true})", true, {Status::Answered, "-", "", ""}},
        {R"({"ok":false,"error":"주소를 인식하지 못했습니다: x"})",
         false,
         {Status::Checking, "확인 중...", "", ""}},
        {R"({"ok":false,"error":"주소를 인식하지 못했습니다: x"})",
         true,
         {Status::Failed, "조회실패", "조회실패: 주소를 인식하지 못했습니다: x",
          "주소를 인식하지 못했습니다: x"}},
        {R"({"ok":false})",
         true,
         {Status::Failed, "조회실패", "조회실패: 알 수 없는 오류", "알 수 없는 오류"}},
        // A failure of a known kind in words, never the driver's text.
        {R"({"ok":false,"failure":"timeout","error":"locator.click: Timeout 10000ms exceeded."})",
         true,
         {Status::Failed, "조회실패",
          "조회실패: 토지이음 사이트에서 제시간에 응답이 오지 않았습니다. 잠시 후 다시 "
          "시도해주세요.",
          "토지이음 사이트에서 제시간에 응답이 오지 않았습니다. 잠시 후 다시 시도해주세요."}},
        {R"({"ok":false,"failure":"later","error":"다른 오류"})",
         true,
         {Status::Failed, "조회실패", "조회실패: 다른 오류", "다른 오류"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::facility_verdict(Json::parse(c.entry), c.final), c.verdict) << c.entry;

    // Entry "f" is a string instead of an object and still counts as a failure, so "d" and "f"
    // together give the 2 in the last place.
    const Json results = Json::parse(R"({
        "a": {"ok":true,"가능여부":"가능"}, "b": {"ok":true,"가능여부":"가능"},
        "c": {"ok":true,"가능여부":"불가"}, "d": {"ok":false,"error":"x"},
        "e": {"ok":true,"가능여부":"정보없음"}, "f": "not an entry"})");
    const app::FacilityCounts counts = app::facility_counts(results);
    EXPECT_EQ(counts, (app::FacilityCounts{2, 1, 1, 2}));
    // Failures count as answered too: 2 + 1 + 1 + 2 = 6.
    EXPECT_EQ(counts.answered(), 6);
    EXPECT_EQ(app::facility_counts_text(counts), "가능 2 · 불가 1 · 정보없음 1 · 실패 2");
    // A zero count of 정보없음 is left out of the text, unlike the other three, which are shown even
    // at zero.
    EXPECT_EQ(app::facility_counts_text(app::FacilityCounts{58, 3, 0, 83}),
              "가능 58 · 불가 3 · 실패 83");
}

TEST_F(FacilityWindowTest, AnEmptyTableOrAnEmptyFacilityIsRefusedWithAMessage) {
    // The facility is filled in first, so the empty table is the only reason left for the refusal.
    type_into(QStringLiteral("facility_entry"), QStringLiteral("주차장"));
    click(QStringLiteral("facility_button"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "info|안내|먼저 검색을 실행해서 결과를 확인하세요.");

    testsupport::append_texts(
        *model(), {row_with(QStringLiteral("2024타경1"), QStringLiteral("서울 강남구 역삼동 1"))});
    // Blanks alone count as no facility. The row added above has an address, so nothing else can
    // cause the message.
    type_into(QStringLiteral("facility_entry"), QStringLiteral("   "));
    click(QStringLiteral("facility_button"));
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1], "info|안내|확인할 시설물을 입력하세요. (예: 주차장)");
    // Nothing was started: the cell and the status stay as they were.
    EXPECT_EQ(testsupport::shown(*model(), 0, app::Col::Facility), QStringLiteral("-"));
    EXPECT_EQ(facility_status(), QString());
    EXPECT_TRUE(facility_button()->isEnabled());
}

TEST_F(FacilityWindowTest, RowsWithoutAnAddressGiveARunOfNoneThatEndsComplete) {
    testsupport::append_texts(*model(), {row_with(QStringLiteral("2024타경1"), QStringLiteral("-")),
                                         row_with(QStringLiteral("2024타경2"), QString())});
    // A verdict from before the run, on a row the run cannot ask about; it has to survive to the
    // end.
    model()->set_facility(0, upkeep::facility_from_text(QStringLiteral("가능")));
    type_into(QStringLiteral("facility_entry"), QStringLiteral("주차장"));
    auto* busy = find<app::BusyIndicator>(QStringLiteral("facility_busy"));
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->busy());
    click(QStringLiteral("facility_button"));
    // Read straight after the click, before events are processed again, so this is the state the
    // click itself sets.
    EXPECT_EQ(facility_status(), QStringLiteral("0/0 확인 중..."));
    EXPECT_FALSE(facility_button()->isEnabled());
    // No address to count: the bar runs without end while the worker runs.
    EXPECT_TRUE(busy->isVisible());
    // A QProgressBar whose minimum and maximum are both 0 shows a moving busy bar instead of a
    // percentage.
    EXPECT_EQ(busy->bar()->maximum(), 0);
    // The button being enabled again marks the end of the run. The wait is shorter than the 90 s
    // limit for a run of no addresses, so a hanging worker fails here instead of ending as a
    // timeout.
    ASSERT_TRUE(wait_until([&] { return facility_button()->isEnabled(); }, 30000));
    // The 가능 already in row 0 is not counted: the totals cover what this run answered, not what
    // the column shows.
    EXPECT_EQ(facility_status(), QStringLiteral("확인 완료: 가능 0 · 불가 0 · 실패 0 (0건)"));
    EXPECT_FALSE(busy->busy());
    EXPECT_EQ(column(app::Col::Facility),
              (QStringList{QStringLiteral("가능"), QStringLiteral("-")}));

    const QString log = QString::fromUtf8(folder_->read_text(QStringLiteral("_debug.log")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("launching facility-check worker, 0 addresses, facility=주차장")));
    EXPECT_TRUE(log.contains(QStringLiteral("facility-check worker exited, code=0, elapsed=")));
}

TEST_F(FacilityWindowTest, ManualLookCopiesTheAddressAndOpensTheSite) {
    // The site's base address comes from this file in the program folder, and the page path is
    // appended to it in the URL expected below.
    folder_->write_json(QStringLiteral("서비스_주소.json"),
                        Json{{"land_use", "http://127.0.0.1:9"}});
    testsupport::append_texts(*model(),
                              {row_with(QStringLiteral("2024타경1"), QStringLiteral("-")),
                               row_with(QStringLiteral("2024타경2"),
                                        QStringLiteral("경기도 양평군 양평읍 도곡리 산 12"))});
    click(QStringLiteral("eum_button"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "info|안내|먼저 표에서 물건을 선택하세요.");

    tree()->set_row_selected(0, true);
    click(QStringLiteral("eum_button"));
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1], "info|안내|이 물건은 소재지 정보가 없습니다.");
    EXPECT_TRUE(fake_.opened_urls.empty());

    // Row 0 is deselected first, so that the row with an address is the only one selected.
    tree()->set_row_selected(0, false);
    tree()->set_row_selected(1, true);
    click(QStringLiteral("eum_button"));
    // Success adds no box; the notice appears in the window's message text instead.
    EXPECT_EQ(boxes().size(), 2u);
    EXPECT_EQ(fake_.clipboard, QStringLiteral("경기도 양평군 양평읍 도곡리 산 12"));
    ASSERT_EQ(fake_.opened_urls.size(), 1u);
    EXPECT_EQ(fake_.opened_urls[0], QStringLiteral("http://127.0.0.1:9/web/am/amMain.jsp"));
    EXPECT_EQ(
        message(),
        QStringLiteral("'경기도 양평군 양평읍 도곡리 산 12' 복사됨 — 토지이음에서 검색해보세요"));
}

}  // namespace
