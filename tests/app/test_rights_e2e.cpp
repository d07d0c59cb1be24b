// The rights analysis of the real window end to end: the real executable as the
// rights worker, headless Chromium and the simulated court site. A row of a simulated
// item is pressed through "권리분석"; the window opens with the item's facts and the
// baseline prefilled, and its statement shortcut hands the viewer's address to the
// browser seam. No worker or browser outlives the test.
#include <QLabel>
#include <QLineEdit>

#include "app/features/rights/rights_dialog.h"
#include "app/features/rights/rights_feature.h"
#include "tests/app/search_e2e_fixture.h"

using namespace windowtest;
using testsupport::wait_until;

namespace {

QString u(const std::string& s) {
    return QString::fromStdString(s);
}

class RightsEndToEndTest : public EndToEndWindowTest {};

TEST_F(RightsEndToEndTest, TheButtonOpensTheFactsAndTheShortcutTheViewer) {
    // The estimate each senior-rights form gives, worked out by hand.
    const std::map<std::string, const char*> estimate = {
        {"several", "2001-01-07"}, {"spaced", "2012-11-30"}, {"one", "2018-06-12"}};
    const Json details = sim_get("/__sim/court/details?sido=서울특별시&sigungu=강남구");
    std::map<std::string, int> per_case;
    for (const Json& i : details.value("items", Json::array())) ++per_case[i["srnSaNo"]];
    Json chosen;
    for (const Json& i : details.value("items", Json::array())) {
        if (per_case[i["srnSaNo"]] == 1 && estimate.count(i["rights_form"]) &&
            i["statement"] == "visible" && i["remark_form"] == "land") {
            chosen = i;
            break;
        }
    }
    ASSERT_TRUE(chosen.is_object()) << "no item of that kind in the district";

    open_main();
    const std::string case_no = chosen["srnSaNo"];
    testsupport::append_texts(
        *model(), {{u(case_no), u(chosen["printSt"]).trimmed(), "아파트", "-", "-", "-", "-",
                    u(chosen["jiwonNm"]), "-", "-", "-", "-", "-", "-", "-"}});
    // The sale statistics' expected price of the row becomes the distribution's starting
    // sale price, with its basis.
    upkeep::ExpectedPrice expected;
    expected.status = upkeep::ExpectedPrice::Status::Estimated;
    expected.estimate = {.price = 312000000,
                         .group = u("서울중앙지방법원"),
                         .usage = u("아파트"),
                         .months = 12,
                         .rate = 86.4,
                         .sales = 132};
    model()->set_expected(0, expected);
    tree()->set_row_selected(0, true);
    click(QStringLiteral("rights_button"));
    auto* controller = app_->findChild<app::RightsController*>(QStringLiteral("rights_controller"));
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(wait_until(
        [&] {
            note_processes(controller->job());
            return controller->job() == nullptr;
        },
        90000));
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    auto* d = app_->findChild<app::RightsAnalysisDialog*>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), u("권리분석 - " + case_no));
    EXPECT_EQ(d->baseline_field()->text(), QString::fromUtf8(estimate.at(chosen["rights_form"])));
    auto* risk = d->findChild<QLabel*>(QStringLiteral("risk_label"));
    ASSERT_NE(risk, nullptr);
    EXPECT_EQ(risk->text(),
              QStringLiteral("⚠ 위 특이사항에서 감지된 위험 키워드: 별도등기, 토지별도등기"));

    auto* price = d->findChild<QLineEdit*>(QStringLiteral("expected_price"));
    auto* basis = d->findChild<QLabel*>(QStringLiteral("expected_price_basis"));
    ASSERT_NE(price, nullptr);
    ASSERT_NE(basis, nullptr);
    EXPECT_EQ(price->text(), u("312,000,000"));
    EXPECT_EQ(basis->text(), u("기본값: 예상 낙찰가 3억 1,200만원 — 서울중앙지방법원 아파트 최근 "
                               "12개월 매각가율 86.4% (매각 132건)"));

    QTest::mouseClick(d->document_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_until(
        [&] {
            for (auto* job : d->findChildren<jobs::WorkerJob*>()) note_processes(job);
            return d->document_button()->isEnabled();
        },
        90000));
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_EQ(fake_.opened_urls,
              (std::vector<QString>{sim_->base_url() + u("/pgj/pgjview/dspslGdsSpcfc.on?docid=" +
                                                         chosen["docid"].get<std::string>())}));
    d->close();
}

}  // namespace
