// The rights window's "배당 시뮬레이션" and "입찰가 검토" through the real widgets: one
// worked case typed in and computed end to end (the prefilled price, costs and first
// right's date, the ranked table, the 인수금액, the tenant judgement made whole, the cost
// of a bid beside the market), every kind of claim row added and read, an address whose
// region class the user must pick, and a damaged small-tenant file shown in the window.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/date_edit.h"
#include "app/features/rights/distribution_section.h"
#include "app/features/rights/rights_dialog.h"
#include "rights/rights_job.h"
#include "tests/app/window_fixture.h"

using namespace windowtest;

namespace {

// The Korean literals in this file are UTF-8 bytes, so they are decoded explicitly before being
// compared with widget text.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

// Goes through the job's own JSON reader rather than filling the struct by hand. The prices and
// dates agree with figures(), so the dialog gets one consistent case from both sources.
rights::RightsInfo facts() {
    return rights::worker::rights_info_from_json(Json{{"ok", true},
                                                      {"감정가", 714000000},
                                                      {"최저매각가", 571200000},
                                                      {"매각기일", "20260316"},
                                                      {"선순위담보권_원문", "2022.05.10 근저당"},
                                                      {"선순위담보권_추정일", "2022-05-10"},
                                                      {"배당요구종기", "20251201"},
                                                      {"물건특이사항", ""},
                                                      {"위험키워드", Json::array()}});
}

// Only the address varies between tests, which lets each test choose its region class and nothing
// else. The market summary holds the number of deals, then the lowest, average and highest price:
// 12 deals, 600, 700 and 800 million, as the last line of the bid review shows them.
app::CaseFigures figures(const char* address) {
    app::CaseFigures f;
    f.minimum_price = 571'200'000;
    f.senior_right_date = QDate(2022, 5, 10);
    f.sale_date = QDate(2026, 3, 16);
    f.address = u(address);
    f.usage = u("아파트");
    f.area_sqm = 84.9;
    f.market = realprice::Summary{12, 600'000'000, 700'000'000, 800'000'000};
    return f;
}

// A cell without an item reads as an empty string, so a gap in the table fails the comparison
// instead of dereferencing null.
QStringList table_row(const QTableWidget* t, int row) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c)
        out << (t->item(row, c) ? t->item(row, c)->text() : QString());
    return out;
}

class DistributionWindowTest : public WindowTest {
protected:
    // Opens the main window first, since the dialog is built on it. Whatever boxes opening raised
    // are dropped at the end, so a later boxes() check sees just what the test's own clicks
    // caused.
    app::RightsAnalysisDialog* open_dialog(const char* address) {
        open_main();
        rights::worker::RightsRequest item;
        item.사건번호 = u("2024타경1");
        auto* d = new app::RightsAnalysisDialog(app_.get(), item, facts(), figures(address));
        d->show();
        settle();
        fake_.shown.clear();
        return d;
    }
};

}  // namespace

// The worked case "move-in the day before the mortgage": sale 25,000만 less costs 400만 =
// 24,600만, all to the tenant ranked from 0:00 of 2022-05-10 before the mortgage of that
// day; 30,000만 − 24,600만 = 5,400만 taken over. Bid 25,000만: tax 1 % = 250만 + education
// 25만 (84.9 ㎡: no rural tax) = 275만; + 5,400만 + 300만 allowance = 30,975만; against the
// average 70,000만: −39,025만 = −55.75 % → −55.8 %.
TEST_F(DistributionWindowTest, AWorkedCaseTypedInAndComputed) {
    app::RightsAnalysisDialog* d = open_dialog("서울특별시 강남구 역삼동 1");
    app::DistributionSection* s = d->distribution_section();
    ASSERT_NE(s, nullptr);
    // Nothing has been typed yet: these values come from figures(). The price is the minimum
    // price, the single right row carries the senior right's date, and the sale date is the one of
    // the case.
    EXPECT_EQ(s->price_entry()->text(), u("571,200,000"));
    EXPECT_EQ(s->price_basis()->text(), u("기본값: 최저매각가 571,200,000원"));
    EXPECT_FALSE(s->file_problem()->isVisible());
    ASSERT_EQ(s->right_rows().size(), 1u);
    EXPECT_EQ(s->right_rows()[0].date->date(), QDate(2022, 5, 10));
    EXPECT_EQ(s->sale_date_edit()->date(), QDate(2026, 3, 16));
    EXPECT_EQ(s->kind_choice()->currentText(), u("주택"));

    // Amounts are typed in Korean units and must be read as plain won: 2억 5천만 is 250,000,000, 400만
    // is 4,000,000 and 3억 is 300,000,000. The price typed here replaces the prefilled 571,200,000.
    s->price_entry()->setText(u("2억 5천만"));
    s->costs_entry()->setText(u("400만"));
    s->right_rows()[0].name->setText(u("근저당 나은행"));
    s->right_rows()[0].amount->setText(u("2억"));
    const app::RightsAnalysisDialog::TenantRow& t = d->tenant_rows()[0];
    t.name->setText(u("갑"));
    // Both dates are the 9th, yet the table below ranks the tenant by 2022-05-10, because the rank
    // starts on the day after the move-in. That puts tenant and mortgage on the same date, the
    // closest case the ranking has to decide.
    t.move_in->set_text(u("2022-05-09"));
    t.confirmed->set_text(u("2022-05-09"));
    t.dividend->setChecked(true);
    t.deposit->setText(u("3억"));
    d->baseline_field()->set_text(u("2022-05-10"));
    // The judgement is run before the simulation on purpose. At this point it can only say that
    // the amount depends on the ranking; the same texts are read again after the calculation and
    // must then carry the figure.
    d->run_analysis();
    EXPECT_EQ(d->result_texts()[0],
              u("갑 — 대항력: 있음  /  인수금액: 배당순위에 따라 달라짐 (참고용)"));

    QTest::mouseClick(s->compute_button(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    const QTableWidget* table = s->table();
    ASSERT_EQ(table->rowCount(), 3);
    // The costs come off first and are paid in full, which leaves 250,000,000 − 4,000,000 =
    // 246,000,000 for the two rows after it.
    EXPECT_EQ(table_row(table, 0),
              (QStringList{u("1"), u("0순위"), u("집행비용"), u("4,000,000"), u("4,000,000"),
                           u("집행비용 (매각대금에서 먼저 공제)")}));
    // The claim of 300,000,000 is larger than the 246,000,000 left, so the tenant takes everything
    // and the mortgage in the next row gets 0.
    EXPECT_EQ(table_row(table, 1), (QStringList{u("2"), u("4순위"), u("갑"), u("300,000,000"),
                                                u("246,000,000"), u("2022-05-10 기준 순위")}));
    EXPECT_EQ(table_row(table, 2),
              (QStringList{u("3"), u("4순위"), u("근저당 나은행"), u("200,000,000"), u("0"),
                           u("2022-05-10 기준 순위")}));
    // The halved limit is taken from the price before costs: 250,000,000 / 2 = 125,000,000, not
    // half of 246,000,000. The 2021-05-11 table row applies because the mortgage of 2022-05-10 is
    // later than it, and the deposit of 300,000,000 is above that row's 150,000,000, so no
    // small-tenant payment appears in the table.
    EXPECT_EQ(
        s->result_texts(),
        (QStringList{
            u("배당할 금액: 246,000,000원 (예상 매각가 250,000,000원 − 집행비용 4,000,000원)"),
            u("말소기준권리일(대항력 판단): 2022-05-10"),
            u("소액임차인 기준: 주택 2021-05-11 시행 기준 서울: 보증금 150,000,000원 이하, "
              "최우선변제금 50,000,000원 (최선순위 담보물권 설정일 2022-05-10)"),
            u("소액임차인 합계 한도: 매각가의 1/2 = 125,000,000원 (집행비용을 빼기 전 매각가 "
              "기준)"),
            u("당해세: 2023-04-01 이후 매각이라 확정일자가 빠른 임차인 우선 규정 적용"),
            u("갑 — 배당액 246,000,000원 / 인수금액 54,000,000원 (대항력 있음 — 보증금 "
              "300,000,000원 중 배당받지 못한 금액 인수)"),
            u("인수금액 합계: 54,000,000원")}));
    EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("region_note"))->text(),
              u("소재지: 서울특별시 강남구 역삼동 1 — 지역 구분: 서울 (주소로 판정: 서울특별시, "
                "2021-05-11 시행 "
                "기준)"));
    // The tenant judgement now has the figure, and its total is whole.
    EXPECT_EQ(d->result_texts(),
              (QStringList{u("갑 — 대항력: 있음  /  인수금액: 54,000,000원 (배당 시뮬레이션 기준)"),
                           u("배당 시뮬레이션에서 이 임차인이 받지 못하는 보증금이 인수금액입니다 "
                             "(아래 배당표 참고)."),
                           u("확정 인수금액 합계: 54,000,000원")}));

    // The review takes its 54,000,000 from the simulation computed above, so it has to come after
    // that step; just the bid and the allowance are typed here.
    app::BidReviewSection* b = d->bid_review_section();
    b->bid_entry()->setText(u("250,000,000"));
    b->allowance_entry()->setText(u("300만"));
    QTest::mouseClick(b->review_button(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    const QStringList lines = b->lines();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], u("입찰가: 250,000,000원 (직접 입력)"));
    // Only the amounts are pinned. The explanation after the dash is left open, and the full line
    // is printed if the start differs.
    EXPECT_TRUE(lines[1].startsWith(u(
        "취득세 등: 2,750,000원 (취득세 2,500,000원 + 지방교육세 250,000원 + 농어촌특별세 0원 — ")))
        << lines[1].toStdString();
    EXPECT_EQ(
        lines[2],
        u("인수금액: 54,000,000원 (배당 시뮬레이션 결과, 대항력 있는 임차인의 미배당 보증금)"));
    EXPECT_EQ(lines[3], u("명도비·수수료 등: 3,000,000원 (직접 입력)"));
    EXPECT_EQ(lines[4], u("총 소요금액: 309,750,000원"));
    EXPECT_EQ(lines[5],
              u("시세 대비: -390,250,000원 (-55.8%) — 평균 실거래가 700,000,000원 기준 (최저 "
                "600,000,000원 ~ 최고 800,000,000원, 거래 12건, 실거래가 조회 결과)"));
    d->close();
}

// Each "+ 추가" adds a row of its kind with its own entries; the filled rows go into the
// distribution under their typed names or their kind's word and number, a blank row is
// left out, and a refused amount is named by its row.
TEST_F(DistributionWindowTest, EveryKindOfRowIsAddedByItsButtonAndItsFilledRowsAreDistributed) {
    using Kind = app::DistributionSection::RowKind;
    app::RightsAnalysisDialog* d = open_dialog("서울특별시 강남구 역삼동 1");
    app::DistributionSection* s = d->distribution_section();
    // One click per kind. The rights already hold the prefilled row and so reach two, while the
    // other kinds start empty and reach one; the counts in the shapes below rest on this.
    for (const char* button :
         {"add_tax_button", "add_wage_button", "add_attachment_button", "add_right_button"}) {
        auto* b = s->findChild<QPushButton*>(QString::fromUtf8(button));
        // Stops the test before the click would use a null button.
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    settle();
    // The expected layout of one kind of row, compared with the row its button has just added.
    struct Shape {
        Kind kind;
        std::size_t rows;
        const char* row_name;
        QStringList entries;       // object names, left to right
        QStringList placeholders;  // of the line entries among them, in order
    };
    // The placeholder lists are shorter than the entry lists wherever a row also has a choice, a
    // date or a check box. A right has four entries but two placeholders, whereas the three wage
    // entries are all line edits.
    const Shape shapes[] = {
        {Kind::Right,
         2,
         "right_row",
         {"right_kind", "right_name", "right_date", "right_amount"},
         {"권리자", "채권최고액 등"}},
        {Kind::Tax,
         1,
         "tax_row",
         {"tax_name", "tax_date", "tax_amount", "tax_on_property"},
         {"세목", "예: 1억 2천만"}},
        {Kind::Wage,
         1,
         "wage_row",
         {"wage_name", "wage_priority", "wage_other"},
         {"근로자", "최우선분", "나머지"}},
        {Kind::Attachment,
         1,
         "attachment_row",
         {"attachment_name", "attachment_date", "attachment_amount"},
         {"채권자", "예: 1억 2천만"}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.row_name);
        const auto& rows = s->rows(shape.kind);
        ASSERT_EQ(rows.size(), shape.rows);
        // The last row is the one the click added; for the rights the first row is the prefilled
        // one.
        const QWidget* row = rows.back().row;
        EXPECT_EQ(row->objectName(), u(shape.row_name));
        QStringList names;
        QStringList placeholders;
        // Direct children only, since a composite widget such as a date entry may hold a line edit
        // of its own, which would turn up as an extra, unexpected entry.
        for (const QWidget* w :
             row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            names << w->objectName();
            if (const auto* e = qobject_cast<const QLineEdit*>(w))
                placeholders << e->placeholderText();
        }
        EXPECT_EQ(names, shape.entries);
        EXPECT_EQ(placeholders, shape.placeholders);
    }

    s->price_entry()->setText(u("10억"));
    // The name stays empty, so the row is listed as "근저당권 2". The number is the row's place among
    // the rights, with the blank first row counted although it is left out of the distribution.
    s->rows(Kind::Right)[1].amount->setText(u("1억"));  // the first right stays blank
    const auto& tax = s->rows(Kind::Tax)[0];
    tax.amount->setText(u("500만"));
    // The tick has to arrive as the PropertyTax rule, which is checked on the allotment further
    // down.
    tax.on_property->setChecked(true);
    // One wage row fills two amounts and becomes two claims under the same name: 을 with 3,000,000
    // and 을 with 2,000,000.
    const auto& wage = s->rows(Kind::Wage)[0];
    wage.name->setText(u("을"));
    wage.priority->setText(u("300만"));
    wage.other->setText(u("200만"));
    const auto& attachment = s->rows(Kind::Attachment)[0];
    attachment.name->setText(u("병 캐피탈"));
    attachment.date->setDate(QDate(2023, 1, 2));
    // "오천" has no unit the amount reader accepts. This one entry stops the whole calculation,
    // though the other filled rows are readable.
    attachment.amount->setText(u("오천"));
    QTest::mouseClick(s->compute_button(), Qt::LeftButton);
    settle();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(QString::fromStdString(boxes().front())
                    .startsWith(u("warning|입력 오류|'병 캐피탈' 금액을 금액으로 읽을 수 "
                                  "없습니다: 오천 — 예: ")))
        << boxes().front();
    // A refused calculation leaves no result behind, not even one for the readable rows.
    EXPECT_FALSE(s->last());

    fake_.shown.clear();
    // Only the faulty entry is typed again; the other rows must have kept their contents through
    // the refusal.
    attachment.amount->setText(u("5천만"));
    QTest::mouseClick(s->compute_button(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    ASSERT_TRUE(s->last());
    QStringList lines;
    for (const distribution::Allotment& a : s->last()->allotments) {
        lines << QStringLiteral("%1 %2").arg(a.name).arg(a.claimed);
        // These checks are skipped when no allotment has the name, but the comparison of the full
        // list after the loop fails in that case.
        if (a.name == u("조세 1")) {
            EXPECT_EQ(a.rule, distribution::Rule::PropertyTax);
        }
        if (a.name == u("병 캐피탈")) {
            EXPECT_EQ(a.date, QDate(2023, 1, 2));
        }
    }
    // Sorted by text, so the comparison is about which claims went in and with what amounts, not
    // about their ranking.
    lines.sort();
    EXPECT_EQ(lines,
              (QStringList{u("근저당권 2 100000000"), u("병 캐피탈 50000000"), u("을 2000000"),
                           u("을 3000000"), u("조세 1 5000000"), u("집행비용 10000000")}));
    d->close();
}

// 남양주시 outside the listed 동 lies only partly inside the 과밀억제권역: "계산" asks for
// the class and computes nothing until the user picks one.
TEST_F(DistributionWindowTest, AnAmbiguousRegionIsPickedByTheUser) {
    app::RightsAnalysisDialog* d = open_dialog("경기도 남양주시 화도읍 1");
    app::DistributionSection* s = d->distribution_section();
    // With a claim filled in and the price and dates prefilled, the region class is the one
    // question left open, so the warning can't stem from anything else.
    s->right_rows()[0].amount->setText(u("1억"));
    QTest::mouseClick(s->compute_button(), Qt::LeftButton);
    settle();
    EXPECT_EQ(
        boxes(),
        (std::vector<std::string>{
            "warning|지역 구분 선택 필요|'남양주시'은(는) 일부만 과밀억제권역에 속해 주소만으로는 "
            "지역 "
            "구분을 정할 수 없습니다 (과밀억제권역, 그 밖의 지역 중 하나). '지역 구분'에서 직접 "
            "골라주세요."}));
    EXPECT_FALSE(s->table()->isVisible());
    EXPECT_FALSE(s->last());
    fake_.shown.clear();
    // The choice takes the place of the address's verdict, and the same click that was refused
    // before now goes through.
    s->region_choice()->setCurrentText(u("그 밖의 지역"));
    QTest::mouseClick(s->compute_button(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    ASSERT_TRUE(s->last());
    // The row is optional and is checked before it is read through.
    ASSERT_TRUE(s->last()->table_row);
    EXPECT_EQ(s->last()->table_row->region, distribution::RegionClass::Other);
    d->close();
}

TEST_F(DistributionWindowTest, ADamagedTableFileIsShownAndNothingIsComputed) {
    // Written before the dialog opens, because the checks follow straight after opening. The text
    // is valid JSON, but its 목록 is an empty object, so the message must name the first list it
    // misses, 주택, rather than a parse error.
    folder_->write_text(QStringLiteral("소액임차인_기준.json"), "{\"형식\": 1, \"목록\": {}}");
    app::RightsAnalysisDialog* d = open_dialog("서울특별시 강남구 역삼동 1");
    app::DistributionSection* s = d->distribution_section();
    EXPECT_TRUE(s->file_problem()->isVisible());
    EXPECT_EQ(s->file_problem()->text(), u("소액임차인_기준.json 파일이 손상되어 소액임차인 기준을 "
                                           "읽을 수 없습니다 (주택: 기준 목록이 "
                                           "없습니다). 프로그램을 다시 설치해주세요."));
    // The disabled button is what keeps a calculation from starting without the table.
    EXPECT_FALSE(s->compute_button()->isEnabled());
    d->close();
}
