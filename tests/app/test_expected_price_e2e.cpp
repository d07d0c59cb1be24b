// The expected-price check of the real window end to end: the real executable as the
// statistics worker, headless Chromium and the simulated court site's sale statistics.
// The rows' courts, usages and appraisals are chosen by hand; the figures each must show
// are the simulated world's for the fixed day (2025-03-10), written out below, and the
// test reads the same group's published figures from the simulator (/__sim/court/stats),
// so a world that moved shows as such and not as a fault of the check. No worker or
// browser outlives a test.
#include <QLabel>

#include "app/features/salestats/expected_price_feature.h"
#include "app/features/watchlist/case_detail_dialog.h"
#include "search/sale_stats_client.h"
#include "tests/app/search_e2e_fixture.h"
#include "tests/support/results_cells.h"

using namespace windowtest;
using testsupport::wait_until;

namespace {

constexpr int CHECK_WAIT_MS = 120000;
constexpr int EXPECTED = app::ResultsModel::EXPECTED_PRICE_COLUMN;

class ExpectedPriceEndToEndTest : public EndToEndWindowTest {
protected:
    // The published row of a usage in a group over the period.
    Json published(const std::string& group_query, const char* start, const std::string& usage) {
        const Json answer = sim_get("/__sim/court/stats?" + group_query + "&startDate=" + start +
                                    "&endDate=202502");
        for (const Json& row : answer.value("rows", Json::array()))
            if (row["lclDspslGdsLstUsgNm"] == usage) return row;
        return Json();
    }
    // The requests the simulated court site received: the statistics and the entry page.
    std::pair<int, int> site_requests() const {
        int stats = 0, entry = 0;
        for (const Json& r : sim_get("/__sim/requests")) {
            const std::string path = r.value("path", std::string());
            if (path.find("/pgj/pgj164/") == 0) ++stats;
            if (path == "/pgj/index.on") ++entry;
        }
        return {stats, entry};
    }
    // Presses the check's button and waits for its end.
    void run_check() {
        click(QStringLiteral("expected_price_button"));
        auto* feature_client = app_->findChild<search::stats::SaleStatsClient*>(
            QStringLiteral("expected_price_client"));
        ASSERT_NE(feature_client, nullptr);
        ASSERT_TRUE(wait_until(
            [&] {
                note_processes(feature_client->job());
                return !feature_client->running() &&
                       button()->text() == QStringLiteral("예상낙찰가(참고) 확인");
            },
            CHECK_WAIT_MS));
    }
    QPushButton* button() const {
        return find<QPushButton>(QStringLiteral("expected_price_button"));
    }
    std::string cell(int row, int role = Qt::DisplayRole) const {
        return model()->data(model()->index(row, EXPECTED), role).toString().toStdString();
    }
    std::string check_status() const {
        const auto* label = find<QLabel>(QStringLiteral("expected_price_status_lbl"));
        return (label->toolTip().isEmpty() ? label->text() : label->toolTip()).toStdString();
    }
    // The line of the case detail window for a row.
    std::string detail_line(int row) const {
        app::CaseDetailDialog d(nullptr, model()->row(row));
        const auto* line = d.findChild<QLabel*>(QStringLiteral("detail_expected_line"));
        return line ? line->text().toStdString() : std::string("(no line)");
    }
};

QStringList texts(const char* case_no, const char* address, const char* usage,
                  const char* appraisal, const char* court) {
    return {QString::fromUtf8(case_no),
            QString::fromUtf8(address),
            QString::fromUtf8(usage),
            QString::fromUtf8(appraisal),
            "-",
            "-",
            "-",
            QString::fromUtf8(court),
            "-",
            "-",
            "-",
            "-",
            "-",
            "-",
            "-"};
}

TEST_F(ExpectedPriceEndToEndTest,
       TheColumnAndTheDetailLineShowTheWorldsFiguresAndTheCacheSavesTheSecondRun) {
    // The groups narrowed by the simulator's switches: the court's 다세대주택 sold 14 in
    // the month 18 months back only (the court's three years), its 오피스텔 4 (the
    // province), 위락시설 too few everywhere; the court's 연립주택 rows come malformed.
    sim_->set_scenario({{"court_stats_few_sales",
                         {{"서울중앙지방법원 다세대주택", 14},
                          {"서울중앙지방법원 오피스텔", 4},
                          {"서울중앙지방법원 위락시설", 2},
                          {"서울특별시 위락시설", 3},
                          {"전국 위락시설", 5}}},
                        {"court_stats_malformed", "연립주택"}});
    // Rows of 서울중앙지방법원: the case, the address, the usage and the appraisal.
    struct Case {
        const char* case_no;
        const char* address;
        const char* usage;
        const char* appraisal;
        const char* cell;
        const char* line;
        // The group's published figures the line rests on (for the row's usage): the
        // simulator's query, the period's first month, the rate and the sales.
        std::string group;
        const char* start;
        double rate;
        long long sales;
    };
    const std::vector<Case> cases = {
        {"2024타경101", "서울특별시 강남구 역삼동 1", "아파트", "500,000,000", "4억 3,600만원",
         "예상 낙찰가 4억 3,600만원 — 서울중앙지방법원 아파트 최근 12개월 매각가율 87.2% (매각 "
         "1,392건)",
         "cortOfcCd=B000210", "202403", 87.2, 1392},
        {"2024타경102", "서울특별시 서초구 서초동 2", "다세대주택", "300,000,000", "2억 2,890만원",
         "예상 낙찰가 2억 2,890만원 — 서울중앙지방법원 다세대주택 최근 36개월 매각가율 76.3% (매각 "
         "14건)",
         "cortOfcCd=B000210", "202203", 76.3, 14},
        {"2024타경103", "서울특별시 강남구 대치동 3", "오피스텔", "200,000,000", "1억 4,820만원",
         "예상 낙찰가 1억 4,820만원 — 서울특별시 오피스텔 최근 12개월 매각가율 74.1% (매각 413건)",
         "adongSdCd=11", "202403", 74.1, 413},
        {"2024타경104", "서울특별시 관악구 봉천동 4", "연립주택", "250,000,000", "1억 8,075만원",
         "예상 낙찰가 1억 8,075만원 — 서울특별시 연립주택 최근 12개월 매각가율 72.3% (매각 339건)",
         "adongSdCd=11", "202403", 72.3, 339},
        {"2024타경105", "서울특별시 강남구 논현동 5", "위락시설", "900,000,000", "매각사례부족",
         "예상 낙찰가 없음 — 전국 위락시설 최근 36개월 매각 5건으로 매각 사례가 부족합니다", "", "",
         0, 0},
    };
    open_main();
    std::vector<QStringList> rows;
    rows.reserve(cases.size());
    for (const Case& c : cases)
        rows.push_back(texts(c.case_no, c.address, c.usage, c.appraisal, "서울중앙지방법원"));
    testsupport::append_texts(*model(), rows);
    for (int r = 0; r < row_count(); ++r) EXPECT_EQ(cell(r), std::string("-"));

    run_check();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const int r = static_cast<int>(i);
        EXPECT_EQ(cell(r), std::string(c.cell)) << i;
        EXPECT_EQ(cell(r, Qt::ToolTipRole), std::string(c.line)) << i;
        EXPECT_EQ(detail_line(r), std::string(c.line)) << i;
        if (c.group.empty()) continue;
        const Json row = published(c.group, c.start, c.usage);
        ASSERT_TRUE(row.is_object()) << i;
        EXPECT_EQ(row["dspslAmtRate"].get<double>(), c.rate) << i;
        EXPECT_EQ(row["dspslNum"].get<long long>(), c.sales) << i;
    }
    EXPECT_EQ(model()->row(0).expected->figure()->price, 436000000LL);
    EXPECT_EQ(model()->row(4).expected->figure(), nullptr);
    // Twelve and thirty-six months of the court, the province and the country.
    EXPECT_EQ(check_status(),
              std::string("예상낙찰가 확인 완료: 계산 4 · 사례부족 1 · 실패 0 (5건) · 통계 조회 "
                          "6회, 저장분 0회 · 건너뛴 행 2"));
    const auto [stats_first, entry_first] = site_requests();
    EXPECT_EQ(stats_first, 6);
    EXPECT_EQ(entry_first, 1);

    // The same day again: every answer from the cache beside the executable, no request.
    run_check();
    EXPECT_EQ(site_requests(), std::make_pair(6, 1));
    EXPECT_EQ(check_status(),
              std::string("예상낙찰가 확인 완료: 계산 4 · 사례부족 1 · 실패 0 (5건) · 통계 조회 "
                          "0회, 저장분 6회 · 건너뛴 행 2"));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cell(static_cast<int>(i)), std::string(cases[i].cell)) << i;
}

TEST_F(ExpectedPriceEndToEndTest, AnOutageShowsLookupFailedAndNoFigure) {
    sim_->set_scenario({{"court_stats_outage", true}});
    open_main();
    testsupport::append_texts(*model(), {texts("2024타경101", "서울특별시 강남구 역삼동 1",
                                               "아파트", "500,000,000", "서울중앙지방법원"),
                                         texts("2024타경106", "부산광역시 해운대구 우동 6",
                                               "아파트", "400,000,000", "부산지방법원")});
    run_check();
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(cell(r), std::string("조회실패")) << r;
        EXPECT_EQ(cell(r, Qt::ToolTipRole), std::string("법원경매정보 매각통계를 읽지 못했습니다"));
        EXPECT_FALSE(
            model()->data(model()->index(r, EXPECTED), app::ResultsModel::RawRole).isValid());
        EXPECT_EQ(model()->row(r).expected->figure(), nullptr);
        EXPECT_EQ(detail_line(r),
                  std::string("예상 낙찰가 조회실패 — 법원경매정보 매각통계를 읽지 못했습니다"));
    }
    EXPECT_EQ(check_status(),
              std::string("예상낙찰가 확인 완료: 계산 0 · 사례부족 0 · 실패 2 (2건) · 통계 조회 "
                          "2회, 저장분 0회"));
    // Nothing failed went into the cache: with the site back, the figures come.
    sim_->set_scenario({{"court_stats_outage", nullptr}});
    run_check();
    EXPECT_EQ(cell(0), std::string("4억 3,600만원"));
}

TEST_F(ExpectedPriceEndToEndTest, StopKeepsTheAnswersSoFarAndGivesTheOtherRowsBackWhatTheyShowed) {
    // Three seconds an answer: the first row needs six, each later one two or four more.
    sim_->set_scenario({{"court_stats_delay_ms", 3000}});
    open_main();
    testsupport::append_texts(*model(), {texts("2024타경101", "서울특별시 강남구 역삼동 1",
                                               "아파트", "500,000,000", "서울중앙지방법원"),
                                         texts("2024타경107", "서울특별시 송파구 잠실동 7",
                                               "아파트", "500,000,000", "서울동부지방법원"),
                                         texts("2024타경106", "부산광역시 해운대구 우동 6",
                                               "아파트", "400,000,000", "부산지방법원")});
    click(QStringLiteral("expected_price_button"));
    auto* feature_client =
        app_->findChild<search::stats::SaleStatsClient*>(QStringLiteral("expected_price_client"));
    ASSERT_NE(feature_client, nullptr);
    EXPECT_EQ(button()->text(), QStringLiteral("중지"));
    EXPECT_EQ(cell(1), std::string("확인 중..."));
    ASSERT_TRUE(wait_until(
        [&] {
            note_processes(feature_client->job());
            return cell(0) != "확인 중...";
        },
        CHECK_WAIT_MS));
    note_processes(feature_client->job());
    EXPECT_EQ(check_status(), std::string("1/3 확인 중..."));
    click(QStringLiteral("expected_price_button"));
    EXPECT_FALSE(feature_client->running());
    EXPECT_EQ(cell(0), std::string("4억 3,600만원"));
    EXPECT_EQ(cell(1), std::string("-"));
    EXPECT_EQ(cell(2), std::string("-"));
    EXPECT_EQ(check_status(), std::string("중지됨: 1/3건 확인"));
    EXPECT_EQ(button()->text(), QStringLiteral("예상낙찰가(참고) 확인"));
}

}  // namespace
