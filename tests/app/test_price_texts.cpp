// The texts of the price windows from lookup answers written out by hand, and the
// service-key window and the prompt after login on the real main window.
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include "app/features/price/molit_setup_dialog.h"
#include "app/features/price/realprice_texts.h"
#include "realprice/molit.h"
#include "tests/app/window_fixture.h"

using namespace windowtest;
using testsupport::wait_until;

namespace {

namespace rp = realprice;

// Joins the kind and the text of each line into one string, so a single vector comparison checks
// order, kind and wording together. `months` goes to realprice_lines unchanged and comes back in
// the footer.
std::vector<std::string> line_texts(const rp::AddressPrices& result, int months) {
    std::vector<std::string> out;
    for (const app::DetailLine& l : app::realprice_lines(result, months)) {
        // "M " is the fallback: a kind other than heading, figure or footer gets it, so a kind
        // added later would show up here as a plain message line.
        const char* kind = l.kind == app::DetailLine::Heading  ? "H "
                           : l.kind == app::DetailLine::Figure ? "F "
                           : l.kind == app::DetailLine::Footer ? "= "
                                                               : "M ";
        out.push_back(kind + l.text.toStdString());
    }
    return out;
}

// Pins the edges of the small text helpers: 999 stays ungrouped and 1000 gets the first comma, and
// an empty part of an address leaves neither a stray space nor empty parentheses.
TEST(PriceTexts, MoneyAddressesAndPriceMapCodes) {
    EXPECT_EQ(app::money(0), "0");
    EXPECT_EQ(app::money(999), "999");
    EXPECT_EQ(app::money(1000), "1,000");
    EXPECT_EQ(app::money(1234567890), "1,234,567,890");
    EXPECT_EQ(app::money_won(850000000), "850,000,000원");

    EXPECT_EQ(app::display_address("서울특별시 강남구", "래미안"), "서울특별시 강남구 (래미안)");
    EXPECT_EQ(app::display_address("", "래미안"), "(래미안)");
    EXPECT_EQ(app::display_address("서울특별시", ""), "서울특별시");
    // The typed detail is trimmed at both ends. "선택", what a choice box reads while nothing is
    // chosen, counts as empty, so two of them and no detail give an empty address.
    EXPECT_EQ(app::manual_address("서울특별시", "강남구", "  역삼동 12 "),
              "서울특별시 강남구 역삼동 12");
    EXPECT_EQ(app::manual_address("서울특별시", "선택", ""), "서울특별시");
    EXPECT_EQ(app::manual_address("선택", "선택", ""), "");

    // "A" is both the code of 아파트 and the fallback: 주유소, which has no code of its own, and a
    // missing type both end there.
    const std::pair<std::optional<QString>, const char*> codes[] = {
        {"아파트", "A"},   {"연립다세대", "B"}, {"단독다가구", "C"},
        {"오피스텔", "D"}, {"일반건물", "F"},   {"토지", "G"},
        {"공장창고", "H"}, {"주유소", "A"},     {std::nullopt, "A"}};
    for (const auto& [type, code] : codes) EXPECT_EQ(app::price_map_code(type), code);
}

TEST(PriceTexts, DetailLinesForEachRemarkAndFailure) {
    rp::SaleStats complex_sale;
    // Summary takes the count first, then lowest, average and highest; the figure line prints the
    // count last, as "(3건)".
    complex_sale.figures = rp::Summary{3, 800000000, 850000000, 900000000};
    // The first flag puts the figures on the complex itself, and the remark then names it. Without
    // it, the second flag chooses between deals of a similar size and deals of any size. The last
    // value is the widened period in months, empty when the period asked for was enough.
    complex_sale.basis = rp::Basis{true, true, 12};
    complex_sale.complex_name = QStringLiteral("래미안");
    rp::RentStats rent;
    // The name is set although neither rent basis below rests on the complex. The expected remarks
    // speak of the whole 동 and leave the name out.
    rent.complex_name = QStringLiteral("래미안");
    rent.jeonse = rp::JeonseStats{rp::Summary{2, 400000000, 450000000, 500000000},
                                  rp::Basis{false, false, std::nullopt}};
    // Monthly rent carries two summaries, deposit and then rent, and gives two figure lines. Both
    // count the same 4 deals, so the count and the remark stand on the second line only.
    rent.monthly = rp::MonthlyRentStats{rp::Summary{4, 10000000, 20000000, 30000000},
                                        rp::Summary{4, 1000000, 1500000, 2000000},
                                        rp::Basis{false, true, std::nullopt}};
    // In the braces passed here, the first value is the result or the failure, the second the
    // number of months the service left unanswered, and the third, where given, the kind of
    // failure.
    const auto answers = [](rp::Lookup<rp::SaleStats> s, rp::Lookup<rp::RentStats> r) {
        return rp::AddressPrices{std::move(s), std::move(r)};
    };
    const auto failed = [](const char* message) {
        return platform::Failure{QString::fromUtf8(message)};
    };
    // The sale was widened to 12 months, but the footer still names the 3 months asked for; the
    // wider period appears only in the sale's remark.
    EXPECT_EQ(
        line_texts(answers({complex_sale, 0}, {rent, 0}), 3),
        (std::vector<std::string>{
            "H 매매 (클릭하면 국토부 사이트로 이동)",
            ("F 최저 800,000,000원 / 평균 850,000,000원 / 최고 900,000,000원 (3건) (래미안 단지 "
             "기준 / 최근 12개월로 확장조회)"),
            "H 전세",
            ("F 최저 400,000,000원 / 평균 450,000,000원 / 최고 500,000,000원 (2건) (면적 무관, "
             "동 전체 평균)"),
            "H 월세", "F 보증금 10,000,000원~30,000,000원 (평균 20,000,000원)",
            ("F 월세 1,000,000원~2,000,000원 (평균 1,500,000원) (4건) (동 전체 유사면적 평균 — "
             "이 단지 거래만 따로 걸러내지 못함)"),
            "= ※ 국토교통부 실거래가 공개시스템 공식 데이터, 최근 3개월 기준"}));

    // the complex without a widened period; rents found the complex but not the size
    rp::SaleStats sale = complex_sale;
    sale.basis.widened_months.reset();
    rp::RentStats size_missing;
    size_missing.complex_name = QStringLiteral("래미안");
    // With the complex found but no deal of the same size, these flags replace the figures with a
    // message naming the complex, which differs from the plain "no deals" text.
    size_missing.jeonse_size_missing = true;
    size_missing.monthly_size_missing = true;
    // The sale missed no month and the rents missed two, which gives a single note about the 2
    // months, placed after the last section and before the footer.
    EXPECT_EQ(
        line_texts(answers({sale, 0}, {size_missing, 2}), 6),
        (std::vector<std::string>{
            "H 매매 (클릭하면 국토부 사이트로 이동)",
            ("F 최저 800,000,000원 / 평균 850,000,000원 / 최고 900,000,000원 (3건) (래미안 단지 "
             "기준)"),
            "H 전세", "M '래미안' 단지로 확인됐으나, 물건과 동일한 평형 전세 거래 내역이 없습니다.",
            "H 월세", "M '래미안' 단지로 확인됐으나, 물건과 동일한 평형 월세 거래 내역이 없습니다.",
            "M ※ 2개월은 국토부 서비스가 응답하지 않아 빠졌습니다.",
            "= ※ 국토교통부 실거래가 공개시스템 공식 데이터, 최근 6개월 기준"}));

    // failures: the sale's message, the rent failure under jeonse and monthly rent, no
    // message at all
    EXPECT_EQ(
        line_texts(
            answers(
                {failed("국토부 API 키가 설정되지 않았습니다."), 0},
                {failed("토지 물건은 국토부 전월세 실거래가 공개데이터를 지원하지 않습니다."), 0}),
            12),
        (std::vector<std::string>{
            "H 매매 (클릭하면 국토부 사이트로 이동)", "M 국토부 API 키가 설정되지 않았습니다.",
            "H 전세", "M 토지 물건은 국토부 전월세 실거래가 공개데이터를 지원하지 않습니다.",
            "H 월세", "M 토지 물건은 국토부 전월세 실거래가 공개데이터를 지원하지 않습니다.",
            "= ※ 국토교통부 실거래가 공개시스템 공식 데이터, 최근 12개월 기준"}));
    // an outage: every line says the service could not be reached, none says "no deals"
    const char* unreachable =
        "국토부 실거래가 서비스에 연결하지 못했습니다(응답 없음 또는 오류). 잠시 후 다시 "
        "시도해주세요.";
    // Three months went unanswered here too, yet no note about left-out months is expected: with
    // both lookups failed, the failure message stands alone under each heading.
    EXPECT_EQ(
        line_texts(answers({failed(unreachable), 3, rp::FailureKind::Unreachable},
                           {failed(unreachable), 3, rp::FailureKind::Unreachable}),
                   3),
        (std::vector<std::string>{
            "H 매매 (클릭하면 국토부 사이트로 이동)", std::string("M ") + unreachable, "H 전세",
            std::string("M ") + unreachable, "H 월세", std::string("M ") + unreachable,
            "= ※ 국토교통부 실거래가 공개시스템 공식 데이터, 최근 3개월 기준"}));
    // An empty message falls back to a text per section: a general one for the sale, and one each
    // naming jeonse and monthly rent.
    EXPECT_EQ(line_texts(answers({failed(""), 0}, {failed(""), 0}), 3),
              (std::vector<std::string>{"H 매매 (클릭하면 국토부 사이트로 이동)", "M 데이터 없음",
                                        "H 전세", "M 전세 거래 없음", "H 월세", "M 월세 거래 없음",
                                        ("= ※ 국토교통부 실거래가 공개시스템 공식 데이터, 최근 "
                                         "3개월 기준")}));
}

// The selected item's price summary for each state of its row.
TEST(PriceTexts, TheSelectedItemsPriceSummary) {
    using Stage = upkeep::RowPrices::Stage;
    // The stage decides before the figures do: a row being checked again still holds its old
    // summary but reads "확인 중...". For a failed row a known kind wins over the message, and with
    // neither the text points to the check button.
    const struct {
        const char* what;
        std::optional<upkeep::RowPrices> prices;
        const char* text;
    } cases[] = {
        {"never checked", std::nullopt,
         "아직 확인 안 됨 — [국토부 실거래가(최저/평균/최고) 확인] 버튼을 눌러주세요"},
        {"being checked", upkeep::RowPrices{Stage::Checking, std::nullopt, {}}, "확인 중..."},
        {"being checked again",
         upkeep::RowPrices{Stage::Checking, rp::Summary{2, 1000, 2000, 3000}, {}}, "확인 중..."},
        {"figures",
         upkeep::RowPrices{Stage::Found, rp::Summary{5, 310000000, 342500000, 371000000}, {}},
         "최저 310,000,000원 / 평균 342,500,000원 / 최고 371,000,000원"},
        {"no deals",
         upkeep::RowPrices{Stage::NoDeals, std::nullopt,
                           "최근 6개월간 '역삼동' 지역 아파트 매매 내역이 없습니다."},
         "최근 6개월간 '역삼동' 지역 아파트 매매 내역이 없습니다."},
        {"no deals, reason unknown", upkeep::RowPrices{Stage::NoDeals, std::nullopt, {}},
         "실거래 내역 없음"},
        {"an outage",
         upkeep::RowPrices{Stage::Failed, std::nullopt,
                           "국토부 실거래가 서비스에 연결하지 못했습니다(응답 없음 또는 오류). "
                           "잠시 후 다시 시도해주세요."},
         "조회 실패 — 국토부 실거래가 서비스에 연결하지 못했습니다(응답 없음 또는 오류). 잠시 "
         "후 다시 시도해주세요."},
        {"an outage of a known kind: its short words (the message is the tooltip)",
         upkeep::RowPrices{Stage::Failed, std::nullopt,
                           "국토부 실거래가 서비스에 연결하지 못했습니다(응답 없음 또는 오류). "
                           "잠시 후 다시 시도해주세요.",
                           realprice::FailureKind::Unreachable},
         "조회 실패 — 국토부 서비스가 응답하지 않았습니다"},
        {"a failure read back from the watchlist",
         upkeep::RowPrices{Stage::Failed, std::nullopt, {}},
         "조회 실패 — [국토부 실거래가(최저/평균/최고) 확인] 버튼으로 다시 확인해주세요"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::selected_price_text(c.prices), c.text) << c.what;
}

// The check's closing status: the count alone without failures; with failures the rows
// checked, the failures and why (the common kind in words, or where to look).
TEST(PriceTexts, TheChecksClosingStatusCountsTheFailures) {
    using K = rp::FailureKind;
    // `total` includes the failed rows and `failures` holds one entry for each of them, so 27 rows
    // with 3 failures read 24 done and 3 failed. The reason is put in words only when all entries
    // are of one kind; two different kinds send the reader to the cell's tooltip.
    const struct {
        int total;
        std::vector<K> failures;
        const char* text;
    } cases[] = {
        {27, {}, "확인 완료 (27건)"},
        {27,
         {K::Unreachable, K::Unreachable, K::Unreachable},
         "확인 완료: 24건, 실패 3건 — 국토부 서비스가 응답하지 않았습니다"},
        {2,
         {K::Unreachable, K::Unreachable},
         "확인 완료: 0건, 실패 2건 — 국토부 서비스가 응답하지 않았습니다"},
        {5, {K::KeyRefused}, "확인 완료: 4건, 실패 1건 — 국토부 서비스가 API 키를 거부했습니다"},
        {5, {K::NotResolved}, "확인 완료: 4건, 실패 1건 — 주소로 지역을 찾지 못했습니다"},
        {5, {K::NoAddress}, "확인 완료: 4건, 실패 1건 — 소재지 정보가 없습니다"},
        {5, {K::NoKey}, "확인 완료: 4건, 실패 1건 — 국토부 API 키가 설정되지 않았습니다"},
        {5, {K::Unexpected}, "확인 완료: 4건, 실패 1건 — 예기치 못한 오류가 발생했습니다"},
        {11,
         {K::Unreachable, K::NotResolved},
         "확인 완료: 9건, 실패 2건 — 이유는 조회실패 칸에 마우스를 올리면 보입니다"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::check_done_text(c.total, c.failures), c.text);
}

// ---- the service-key window ---------------------------------------------------------------------

class MolitSetupTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The result is ignored on purpose, since remove() merely returns false when there is no
        // file. A test that needs a key stores it after this and before open_main().
        QFile::remove(realprice::config_path());  // these tests start without a key
    }
    // Counts only visible windows, so a closed dialog whose object still exists is not taken for
    // an open one.
    std::vector<app::MolitSetupDialog*> setup_windows() const {
        std::vector<app::MolitSetupDialog*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<app::MolitSetupDialog*>(w); d && d->isVisible())
                out.push_back(d);
        return out;
    }
    // Logs in without a key stored, past the prompt (answered no).
    void open_main_past_prompt() {
        open_main();
        // The prompt comes some time after the window opens, hence the wait. Clearing afterwards
        // keeps it out of the boxes a test compares later. ASSERT_ macros return from the function
        // they stand in, so this helper has to stay void.
        ASSERT_TRUE(wait_until([&] { return !fake_.shown.empty(); }, 5000));
        fake_.shown.clear();
    }
    // Reads the file itself, so the tests compare what was really written; a file without the
    // field gives an empty string.
    static std::string stored_key() {
        return platform::read_json_object(realprice::config_path()).value("service_key", "");
    }
};

TEST_F(MolitSetupTest, SavingCleansThePastedKeyInEitherFormAndRunsTheCompletion) {
    open_main_past_prompt();
    struct Case {
        const char* pasted;
        const char* stored;
    };
    // Percent codes are decoded, so %2B, %2F and %3D become +, / and =, while a key already
    // decoded must keep its + and not get a space for it. Labels, quotes and a trailing comma are
    // dropped.
    const Case cases[] = {
        {R"("service_key": "Q1w%2Bx%2Fy%3D%3D",)", "Q1w+x/y=="},  // Encoding form, JSON label
        {"Q1w+x/y==", "Q1w+x/y=="},                               // Decoding form
        {"serviceKey=Q1w%2Bx%2Fy%3D%3D", "Q1w+x/y=="},
        {"'Abc123'", "Abc123"},
    };
    // The first three cases store the same key, so for the second and third it is the completion
    // count and the message box that show a save took place.
    for (const Case& c : cases) {
        int completions = 0;
        // The callback holds a reference to this round's counter, so the save has to run before
        // the round ends.
        auto* dialog = new app::MolitSetupDialog(app_.get(), [&] { ++completions; });
        dialog->show();
        settle();
        dialog->key_entry()->setText(QString::fromUtf8(c.pasted));
        fake_.shown.clear();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("molit_save_button")),
                          Qt::LeftButton);
        settle();
        EXPECT_EQ(stored_key(), c.stored) << c.pasted;
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(boxes(),
                  std::vector<std::string>{"info|저장 완료|국토부 API 키가 저장되었습니다."});
        EXPECT_TRUE(setup_windows().empty()) << "the window closes after saving";
    }
}

// Goes through three windows in turn, because what a window shows depends on whether a key was
// stored before it was built.
TEST_F(MolitSetupTest, EmptyFieldIsRefusedAndAStoredKeyShowsTheReplacementNote) {
    open_main_past_prompt();
    int completions = 0;
    auto* dialog = new app::MolitSetupDialog(app_.get(), [&] { ++completions; });
    dialog->show();
    settle();
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("molit_key_replace_note")), nullptr);
    // Blanks alone count as an empty field: a warning appears, the completion does not run and the
    // window stays open.
    dialog->key_entry()->setText(QStringLiteral("   "));
    fake_.shown.clear();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("molit_save_button")),
                      Qt::LeftButton);
    settle();
    EXPECT_EQ(boxes(),
              std::vector<std::string>{"warning|입력 필요|발급받은 인증키를 붙여넣어주세요."});
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(setup_windows().size(), 1u) << "stays open";
    dialog->close();
    settle();

    // Stored before the second window is created, since that window must then contain the note the
    // first one lacked.
    realprice::setup_service_key("old-key");
    auto* second = new app::MolitSetupDialog(app_.get());
    second->show();
    settle();
    EXPECT_NE(second->findChild<QLabel*>(QStringLiteral("molit_key_replace_note")), nullptr);
    second->key_entry()->setText(QStringLiteral("new-key"));
    QTest::mouseClick(second->findChild<QPushButton*>(QStringLiteral("molit_save_button")),
                      Qt::LeftButton);
    settle();
    EXPECT_EQ(stored_key(), "new-key");

    // The dataset links go to the portal's search with the keyword encoded.
    auto* third = new app::MolitSetupDialog(app_.get());
    third->show();
    settle();
    // Emptied so that entries 0 and 1 below are the two clicks that follow, in that order.
    fake_.opened_urls.clear();
    QTest::mouseClick(third->findChild<QPushButton*>(QStringLiteral("molit_dataset_link_3")),
                      Qt::LeftButton);
    QTest::mouseClick(third->findChild<QPushButton*>(QStringLiteral("molit_apply_button")),
                      Qt::LeftButton);
    ASSERT_EQ(fake_.opened_urls.size(), 2u);
    // The whole address is compared here, including that a space in the keyword is sent as %20 and
    // not as +.
    EXPECT_EQ(
        fake_.opened_urls[0],
        "https://www.data.go.kr/tcs/dss/selectDataSetList.do?keyword=%EA%B5%AD%ED%86%A0%EA%"
        "B5%90%ED%86%B5%EB%B6%80%20%ED%86%A0%EC%A7%80%20%EC%8B%A4%EA%B1%B0%EB%9E%98%EA%B0%80");
    EXPECT_TRUE(fake_.opened_urls[1].endsWith(
        "keyword=%EA%B5%AD%ED%86%A0%EA%B5%90%ED%86%B5%EB%B6%80%20%EC%95%84%ED%8C%8C%ED%8A%B8%EB%"
        "A7%A4%EB%A7%A4%20%EC%8B%A4%EA%B1%B0%EB%9E%98"));

    // The strip with the field and the button stays visible at the smallest height.
    third->resize(third->minimumSize());
    settle();
    auto* save = third->findChild<QPushButton*>(QStringLiteral("molit_save_button"));
    EXPECT_TRUE(save->isVisible());
    // isVisible() stays true for a widget cut off by the window's edge, so the button's lower edge
    // is also mapped into the window's coordinates and must lie within its height.
    EXPECT_LE(save->mapTo(third, QPoint(0, save->height())).y(), third->height());
    third->close();
}

TEST_F(MolitSetupTest, ThePromptAfterLoginAsksOnlyWithoutAKey) {
    // Set before the window opens, because the prompt takes its answer from here as soon as it
    // appears.
    fake_.yes_no_answers = {true};
    open_main();
    ASSERT_TRUE(wait_until([&] { return !fake_.shown.empty(); }, 5000));
    EXPECT_EQ(
        boxes(),
        std::vector<std::string>{
            "question|국토부 실거래가 API 키 설정|경매 물건의 국토부 실거래가(최저/평균/최고)를 "
            "조회하려면\n공공데이터포털의 무료 API 키가 필요합니다.\n지금 바로 "
            "설정하시겠습니까?\n\n(나중에 하시려면 상단 메뉴 설정 > \"국토부 실거래가 API 키 "
            "설정\"에서도 가능합니다)"});
    // ASSERT and not EXPECT, as the next line takes element 0 and must not run on an empty list.
    ASSERT_EQ(setup_windows().size(), 1u) << "yes opens the key window";
    setup_windows()[0]->close();
    settle();
}

TEST_F(MolitSetupTest, WithAKeyStoredThePromptAsksNothing) {
    realprice::setup_service_key("a-key");
    open_main();
    // There is no event to wait for when nothing should appear, so the wait is fixed. It has to
    // stay longer than the prompt's delay, or the empty list would prove nothing.
    QTest::qWait(900);  // past the prompt's 600 ms
    EXPECT_TRUE(boxes().empty());
}

}  // namespace
