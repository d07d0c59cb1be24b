// The price windows on the real main window against the simulator: the price check
// through the window (cells, "조회실패" for a failed row, rows removed by a new search,
// the count, the progress bar and the calls made), an outage in every text that shows
// it, the detail window of a row and of the manual panel, the
// manual panel's complex list and its cache, the price-map link.
//
// The figures the cells must show are those of the plain walk (the price module's
// fetch_stats, one call per month, no cache), computed before the check runs.
#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableWidget>
#include <cmath>
#include <set>
#include <tuple>

#include "app/features/price/price_feature.h"
#include "app/features/price/realprice_detail_dialog.h"
#include "app/features/price/realprice_texts.h"
#include "kakao/kakao_settings.h"
#include "realprice/molit_p.h"
#include "sim/world.h"
#include "tests/app/window_fixture.h"
#include "tests/support/sim_process.h"

using namespace windowtest;
using testsupport::wait_until;
namespace m = realprice;

namespace {

std::unique_ptr<testsupport::SimProcess> g_sim;

// Stops the simulator inside RUN_ALL_TESTS, while the application object still lives.
class SimTeardown : public ::testing::Environment {
public:
    void TearDown() override { g_sim.reset(); }
};
[[maybe_unused]] ::testing::Environment* const g_teardown =
    ::testing::AddGlobalTestEnvironment(new SimTeardown);

// One simulator for the test program, on the window tests' date.
testsupport::SimProcess& sim() {
    if (!g_sim) g_sim = std::make_unique<testsupport::SimProcess>(QStringLiteral("2025-03-10"));
    return *g_sim;
}

const sim::World& world() {
    return sim::World::get(testsupport::bin_dir().toStdString());
}

using Triple = std::tuple<std::string, std::string, std::string>;

std::vector<Triple> ministry_calls() {
    std::vector<Triple> out;
    for (const Json& q : sim().requests()) {
        const std::string path = q.value("path", std::string());
        if (path.rfind("/1613000/", 0) != 0) continue;
        out.emplace_back(path, q["query"].value("LAWD_CD", ""), q["query"].value("DEAL_YMD", ""));
    }
    return out;
}

double one_decimal(double a) {
    return std::round(a * 10.0) / 10.0;
}

class PricesTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        sim().reset();
        sim().point(*folder_);
        kakao::setup_rest_api_key("kakao-test-key");
        m::setup_service_key("molit-test-key");
        m::set_walk_mode(m::WalkMode::Shared);
        m::shared_month_cache().clear();
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<app::RealpriceDetailDialog*>(w)) delete w;
        // Lookups of windows closed early still finish; none goes on into the next test.
        EXPECT_TRUE(
            wait_until([] { return app::RealpriceDetailDialog::lookups_running() == 0; }, 60000));
        EXPECT_TRUE(m::shared_month_cache().wait_idle(std::chrono::seconds(20)));
        WindowTest::TearDown();
        m::set_walk_mode(m::WalkMode::Shared);
    }

    // Items of apartment complexes in two districts (several sizes of some), as the
    // search worker writes them.
    static Json items_of_two_districts(int count) {
        Json items = Json::array();
        int n = 0;
        for (const char* sigungu : {"강남구", "서초구"}) {
            const sim::District* d = world().find("서울특별시", sigungu);
            EXPECT_NE(d, nullptr);
            if (!d) continue;
            for (const sim::Complex& c : d->complexes) {
                if (c.kind != sim::BuildingKind::Apartment) continue;
                for (size_t a = 0; a < c.areas.size() && a < 2 && n < count; ++a, ++n) {
                    if (sigungu == std::string("강남구") && n >= count / 2) break;
                    const std::string address =
                        d->road_address(c) + ", 101동 5층501호 (" + c.dong + "," + c.name + ")";
                    Json i = item("2024타경" + std::to_string(1000 + n), address,
                                  "D" + std::to_string(n));
                    i["면적"] = one_decimal(c.areas[a]);
                    items.push_back(i);
                }
                if (n >= count || (sigungu == std::string("강남구") && n >= count / 2)) break;
            }
        }
        return items;
    }

    void search_with(const Json& items) {
        write_script(Json{{"out", {{"ok", true}, {"results", items}, {"total", items.size()}}}});
        click(QStringLiteral("search_button"));
        ASSERT_TRUE(wait_until([&] { return app_->searches().search_job() == nullptr; }, 30000));
        ASSERT_EQ(row_count(), static_cast<int>(items.size()));
    }

    void open_with(const Json& items) {
        folder_->write_json(
            QStringLiteral("검색조건.json"),
            Json{{"sido", "서울특별시"}, {"sigungu", {"강남구"}}, {"대분류", "건물"}});
        open_main();
        search_with(items);
        fake_.shown.clear();
    }

    // The check's status; whole in the tooltip when it is too long for its place.
    QString check_status() const {
        const QLabel* l = find<QLabel>(QStringLiteral("molit_status_lbl"));
        return l->toolTip().isEmpty() ? l->text() : l->toolTip();
    }
    QPushButton* check_button() const { return find<QPushButton>(QStringLiteral("molit_button")); }
    QProgressBar* check_progress() const {
        return find<QProgressBar>(QStringLiteral("molit_progress"));
    }
    QString price_tip(int row) const {
        return model()
            ->data(model()->index(row, search::column_index(app::Col::TradeAvg)), Qt::ToolTipRole)
            .toString();
    }

    // The plain walk's figures of the rows, as the cells must show them.
    std::vector<QStringList> expected_cells(const Json& items, int months) const {
        m::set_walk_mode(m::WalkMode::Sequential);
        std::vector<QStringList> out;
        for (const Json& i : items) {
            m::PriceQuery q;
            q.address = QString::fromStdString(i["소재지"].get<std::string>());
            q.use = QString::fromStdString(i["용도"].get<std::string>());
            if (i["면적"].is_number()) q.area = i["면적"].get<double>();
            const auto r = m::fetch_stats(q, months);
            if (r.ok())
                out.push_back({app::money(r.result->figures.min), app::money(r.result->figures.avg),
                               app::money(r.result->figures.max)});
            else if (m::is_answer_without_figures(r.kind))
                out.push_back({"-", "-", "-"});
            else
                out.push_back({"조회실패", "조회실패", "조회실패"});
        }
        m::set_walk_mode(m::WalkMode::Shared);
        return out;
    }
    QStringList cells(int row) const {
        return {testsupport::shown(*model(), row, app::Col::TradeMin),
                testsupport::shown(*model(), row, app::Col::TradeAvg),
                testsupport::shown(*model(), row, app::Col::TradeMax)};
    }

    void click_price_label() const {
        settle();
        QTest::mouseClick(find<QLabel>(QStringLiteral("selected_price_lbl")), Qt::LeftButton);
        settle();
    }

    void select_row(int row) const {
        settle();
        const QRect rect = tree()->visualRect(tree()->view_index(row, 0));
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        settle();
    }

    static std::vector<app::RealpriceDetailDialog*> detail_windows() {
        std::vector<app::RealpriceDetailDialog*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<app::RealpriceDetailDialog*>(w)) out.push_back(d);
        return out;
    }
    static QStringList figure_lines(app::RealpriceDetailDialog* d) {
        QStringList out;
        for (int i = 0;; ++i) {
            auto* l = d->findChild<QLabel*>(QStringLiteral("detail_figure_%1").arg(i));
            if (!l) break;
            out << l->text();
        }
        return out;
    }
};

TEST_F(PricesTest, TheCheckFillsThePlainWalksFiguresWithOneCallPerDistrictAndMonth) {
    Json items = items_of_two_districts(10);
    ASSERT_EQ(items.size(), 10u);
    Json nowhere = item("2024타경9999", "없는도 없는시 없는동 1", "DX");
    items.push_back(nowhere);
    items[3]["면적"] = nullptr;  // a row without area: "-" in the cell, looked up without one
    const std::vector<QStringList> expected = expected_cells(items, 3);
    int with_figures = 0;
    for (const QStringList& e : expected) with_figures += e[0] != "-";
    ASSERT_GE(with_figures, 6) << "the subjects must have figures";
    EXPECT_EQ(expected.back(), (QStringList{"조회실패", "조회실패", "조회실패"}))
        << "the address that resolves nowhere";

    open_with(items);
    EXPECT_EQ(testsupport::shown(*model(), 3, app::Col::Area), "-");
    sim().reset();
    m::shared_month_cache().clear();
    click(QStringLiteral("molit_button"));
    EXPECT_FALSE(check_button()->isEnabled());
    EXPECT_EQ(check_status(), "0/11 확인 중...");
    EXPECT_TRUE(check_progress()->isVisible());
    EXPECT_EQ(check_progress()->maximum(), 11);
    EXPECT_EQ(check_progress()->value(), 0);
    EXPECT_EQ(testsupport::shown(*model(), 0, app::Col::TradeMin), "확인 중...");
    // The bar follows the rows done.
    ASSERT_TRUE(wait_until([&] { return check_progress()->value() >= 1; }, 60000));
    if (check_progress()->isVisible()) {
        EXPECT_EQ(check_status(),
                  QStringLiteral("%1/11 확인 중...").arg(check_progress()->value()));
    }
    ASSERT_TRUE(wait_until([&] { return check_status().startsWith("확인 완료"); }, 60000))
        << check_status().toStdString();
    EXPECT_EQ(check_status(), "확인 완료: 10건, 실패 1건 — 주소로 지역을 찾지 못했습니다");
    EXPECT_FALSE(check_progress()->isVisible()) << "hidden once the check is done";
    EXPECT_EQ(price_tip(10), "주소를 좌표/지역코드로 변환하지 못했습니다.");
    EXPECT_TRUE(check_button()->isEnabled());
    for (int r = 0; r < row_count(); ++r) EXPECT_EQ(cells(r), expected[size_t(r)]) << r;

    const std::vector<Triple> calls = ministry_calls();
    const std::set<Triple> distinct(calls.begin(), calls.end());
    EXPECT_EQ(calls.size(), distinct.size()) << "never twice the same operation, district, month";
    std::set<std::string> districts;
    for (const Triple& t : distinct) districts.insert(std::get<1>(t));
    EXPECT_EQ(districts.size(), 2u);
    EXPECT_LT(calls.size(), 10u * 3u) << "fewer calls than rows × months";
    EXPECT_TRUE(boxes().empty());

    // A second check within the run asks the ministry nothing.
    sim().reset();
    click(QStringLiteral("molit_button"));
    ASSERT_TRUE(wait_until([&] { return check_status().startsWith("확인 완료"); }, 60000));
    EXPECT_TRUE(ministry_calls().empty());
    EXPECT_EQ(cells(0), expected[0]);
}

TEST_F(PricesTest, ANewSearchDuringTheCheckSkipsTheOldRowsButCountsThem) {
    const Json items = items_of_two_districts(6);
    open_with(items);
    // Slow answers, so that the new search (a worker process to start) surely ends while
    // the check still runs, however busy the machine.
    sim().set_scenario({{"molit_delay_ms", 1500}});
    click(QStringLiteral("molit_button"));
    ASSERT_EQ(check_status(), "0/6 확인 중...");
    Json others = Json::array({item("2023타경1", "서울특별시 종로구 청운동 1", "N1"),
                               item("2023타경2", "서울특별시 종로구 청운동 2", "N2")});
    search_with(others);
    ASSERT_TRUE(check_status().endsWith("확인 중...")) << "the new rows came during the check";
    ASSERT_TRUE(wait_until([&] { return check_status().startsWith("확인 완료"); }, 60000))
        << check_status().toStdString();
    EXPECT_EQ(check_status(), "확인 완료 (6건)");
    EXPECT_TRUE(check_button()->isEnabled());
    for (int r = 0; r < row_count(); ++r)
        EXPECT_EQ(cells(r), (QStringList{"-", "-", "-"})) << "the new rows keep their cells";
}

// The ministry answering 500 to every call: no text says "no deals". The cells read
// "조회실패" with the reason in their tooltip, the status counts the failures and says why,
// the selected item's label gives the failure, and the detail window's sale, jeonse and
// monthly-rent lines all say the service could not be reached.
TEST_F(PricesTest, AnOutageIsAFailureInEveryText) {
    const Json items = items_of_two_districts(3);
    open_with(items);
    sim().set_scenario({{"molit_status", 500}});
    click(QStringLiteral("molit_button"));
    ASSERT_TRUE(wait_until([&] { return check_status().startsWith("확인 완료"); }, 60000));
    EXPECT_EQ(check_status(), "확인 완료: 0건, 실패 3건 — 국토부 서비스가 응답하지 않았습니다");
    EXPECT_EQ(app_->size(), QSize(1220, 640)) << "the status never widens the window";
    const QString unreachable = QStringLiteral(
        "국토부 실거래가 서비스에 연결하지 못했습니다(응답 없음 또는 오류). 잠시 후 다시 "
        "시도해주세요.");
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(cells(r), (QStringList{"조회실패", "조회실패", "조회실패"})) << r;
        EXPECT_EQ(price_tip(r), unreachable) << r;
    }
    select_row(1);
    EXPECT_EQ(find<QLabel>(QStringLiteral("selected_price_lbl"))->text(),
              QStringLiteral("조회 실패 — 국토부 서비스가 응답하지 않았습니다"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("selected_price_lbl"))->toolTip(), unreachable);

    click(QStringLiteral("realprice_detail_button"));
    ASSERT_EQ(detail_windows().size(), 1u);
    app::RealpriceDetailDialog* d = detail_windows()[0];
    ASSERT_TRUE(wait_until([&] { return d->drawn(); }, 60000));
    QStringList lines;
    for (QLabel* l : d->findChild<QWidget*>(QStringLiteral("detail_body"))->findChildren<QLabel*>())
        lines << l->text();
    EXPECT_EQ(lines.count(unreachable), 3) << lines.join(u'|').toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("월세 거래 없음")));
    EXPECT_FALSE(lines.contains(QStringLiteral("전세 거래 없음")));
    EXPECT_TRUE(figure_lines(d).isEmpty());
    delete d;
}

// Without a key the check asks; saving from the window it opens starts the check.
TEST_F(PricesTest, WithoutAKeyTheCheckAsksForItFirst) {
    QFile::remove(m::config_path());
    folder_->write_json(QStringLiteral("검색조건.json"),
                        Json{{"sido", "서울특별시"}, {"sigungu", {"강남구"}}, {"대분류", "건물"}});
    open_main();
    // past the prompt after login (answered no)
    ASSERT_TRUE(wait_until([&] { return !fake_.shown.empty(); }, 10000));
    fake_.shown.clear();
    search_with(items_of_two_districts(3));
    fake_.shown.clear();
    fake_.yes_no_answers = {true};
    click(QStringLiteral("molit_button"));
    ASSERT_FALSE(fake_.shown.empty());
    EXPECT_EQ(boxes()[0],
              "question|설정 필요|국토부 실거래가 API 키가 설정되지 않았습니다.\n지금 바로 "
              "설정하시겠습니까?");
    QLineEdit* entry = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = w->findChild<QLineEdit*>(QStringLiteral("molit_key_entry"))) entry = e;
    ASSERT_NE(entry, nullptr);
    entry->setText(QStringLiteral("molit-test-key"));
    QTest::mouseClick(entry->window()->findChild<QPushButton*>(QStringLiteral("molit_save_button")),
                      Qt::LeftButton);
    EXPECT_EQ(check_status(), "0/3 확인 중...") << "the check started at once";
    ASSERT_TRUE(wait_until([&] { return check_status().startsWith("확인 완료"); }, 60000));
    EXPECT_NE(cells(0)[0], "-");
    EXPECT_NE(cells(0)[0], "조회실패");
    EXPECT_TRUE(price_tip(0).isEmpty());
}

TEST_F(PricesTest, DetailWindowOfTheSelectedRowAndOfTheManualPanel) {
    const Json items = items_of_two_districts(2);
    open_with(items);

    // the plain walk's answer of the same lookup, drawn as the window draws it
    m::set_walk_mode(m::WalkMode::Sequential);
    m::PriceQuery query;
    query.address = QString::fromStdString(items[0]["소재지"].get<std::string>());
    query.area = items[0]["면적"].get<double>();
    const m::AddressPrices expected = m::lookup_by_address(query, QStringLiteral("아파트"), 6);
    m::set_walk_mode(m::WalkMode::Shared);
    QStringList expected_figures;
    for (const app::DetailLine& l : app::realprice_lines(expected, 6))
        if (l.kind == app::DetailLine::Figure) expected_figures << l.text;
    ASSERT_FALSE(expected_figures.isEmpty()) << expected.sale.message().toStdString();

    fake_.shown.clear();
    click(QStringLiteral("realprice_detail_button"));
    EXPECT_EQ(boxes(), std::vector<std::string>{"info|안내|먼저 표에서 물건을 선택하세요."});
    select_row(0);
    find<QRadioButton>(QStringLiteral("auction_months_6"))->click();
    click(QStringLiteral("realprice_detail_button"));
    click(QStringLiteral("realprice_detail_button"));  // two windows at once
    ASSERT_EQ(detail_windows().size(), 2u);
    for (app::RealpriceDetailDialog* d : detail_windows()) {
        EXPECT_EQ(
            d->windowTitle(),
            "실거래가 상세 - " + QString::fromStdString(items[0]["소재지"].get<std::string>()));
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("detail_info_lbl"))->text(),
                  QStringLiteral("물건종류: 아파트 / 면적: %1㎡ / 최근 6개월")
                      .arg(items[0]["면적"].get<double>(), 0, 'f', 1));
        ASSERT_TRUE(wait_until([&] { return d->drawn(); }, 60000));
        EXPECT_EQ(figure_lines(d), expected_figures);
        int months_with_deals = 0;
        if (expected.sale.ok() && expected.sale.result->monthly) {
            for (const m::MonthPoint& mth : *expected.sale.result->monthly)
                months_with_deals += mth.count > 0;
        }
        EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("detail_monthly_chart")) != nullptr,
                  months_with_deals >= 2);
    }

    // a figure line opens the price map with the address on the clipboard
    fake_.opened_urls.clear();
    auto* line =
        detail_windows()[0]->findChild<app::ClickableLabel*>(QStringLiteral("detail_figure_0"));
    QTest::mouseClick(line, Qt::LeftButton);
    ASSERT_EQ(fake_.opened_urls.size(), 1u);
    EXPECT_TRUE(fake_.opened_urls[0].endsWith("/pt/gis/gis.do?srhThingSecd=A&mobileAt="));
    EXPECT_EQ(fake_.clipboard.toStdString(), items[0]["소재지"].get<std::string>());

    // a window closed before its results arrive drops them
    for (app::RealpriceDetailDialog* d : detail_windows()) delete d;
    sim().set_scenario({{"molit_delay_ms", 300}});
    m::shared_month_cache().clear();
    click(QStringLiteral("realprice_detail_button"));
    ASSERT_EQ(detail_windows().size(), 1u);
    detail_windows()[0]->close();
    settle();
    EXPECT_TRUE(detail_windows().empty());
    sim().reset();

    // the manual panel: nothing typed is refused; only a complex name is its address
    fake_.shown.clear();
    click(QStringLiteral("manual_area_84"));
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "info|안내|지역(시/도, 시/군/구)을 선택하거나 상세주소/아파트 단지명 중 "
                           "하나는 입력하세요."});
    auto* complex = find<app::ChoiceBox>(QStringLiteral("manual_complex_combo"));
    complex->setEditText(QStringLiteral("  래미안  "));
    click(QStringLiteral("manual_area_84"));
    ASSERT_EQ(detail_windows().size(), 1u);
    EXPECT_EQ(detail_windows()[0]->windowTitle(), "실거래가 상세 - (래미안)");
    EXPECT_EQ(detail_windows()[0]->findChild<QLabel*>(QStringLiteral("detail_info_lbl"))->text(),
              "물건종류: 아파트 / 면적: 84.0㎡ / 최근 3개월");
}

TEST_F(PricesTest, ManualPanelComplexListIsLoadedOncePerDistrict) {
    open_with(items_of_two_districts(1));
    const sim::District* d = world().find("서울특별시", "강남구");
    ASSERT_NE(d, nullptr);
    sim().reset();
    choose("manual_sido_combo", "서울특별시");
    choose("manual_sigungu_combo", "강남구");
    auto* complex = find<app::ChoiceBox>(QStringLiteral("manual_complex_combo"));
    EXPECT_EQ(complex->values(), QStringList{"(아파트 목록 불러오는 중...)"});
    ASSERT_TRUE(wait_until([&] { return complex->values().size() > 1; }, 60000));
    // The complexes of the district that sold in the last 12 months are among them.
    int apartments = 0;
    for (const sim::Complex& c : d->complexes) apartments += c.kind == sim::BuildingKind::Apartment;
    EXPECT_GE(complex->values().size(), 2);
    EXPECT_LE(complex->values().size(), apartments);
    const QStringList names = complex->values();
    EXPECT_EQ(ministry_calls().size(), 12u) << "twelve months of apartment sales";

    // Another district and back: the first list comes from the cache, without a call.
    choose("manual_sigungu_combo", "서초구");
    ASSERT_TRUE(wait_until(
        [&] { return complex->values() != QStringList{"(아파트 목록 불러오는 중...)"}; }, 60000));
    EXPECT_EQ(ministry_calls().size(), 24u);
    choose("manual_sigungu_combo", "강남구");
    EXPECT_EQ(complex->values(), names);
    settle();
    EXPECT_EQ(ministry_calls().size(), 24u);

    // A new province empties the district choice and the complex field.
    choose("manual_sido_combo", "부산광역시");
    EXPECT_EQ(find<app::ChoiceBox>(QStringLiteral("manual_sigungu_combo"))->value(), "선택");
    EXPECT_TRUE(complex->values().isEmpty());
}

TEST_F(PricesTest, ThePriceMapLinkOfTheSelectedRow) {
    Json items = items_of_two_districts(1);
    Json land = item("2024타경77", "서울특별시 강남구 역삼동 1-1", "DL");
    land["용도"] = "대지";
    items.push_back(land);
    open_with(items);
    click_price_label();
    EXPECT_EQ(boxes(), std::vector<std::string>{"info|안내|먼저 표에서 물건을 선택하세요."});
    select_row(1);
    click_price_label();
    ASSERT_EQ(fake_.opened_urls.size(), 1u);
    EXPECT_TRUE(fake_.opened_urls[0].endsWith("/pt/gis/gis.do?srhThingSecd=G&mobileAt="));
    EXPECT_EQ(fake_.clipboard, "서울특별시 강남구 역삼동 1-1");
    EXPECT_EQ(message(),
              "'서울특별시 강남구 역삼동 1-1' 복사됨 — 국토부 실거래가 사이트에서 검색해보세요");
}

}  // namespace
