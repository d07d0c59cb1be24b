// The acquisition-tax window: the inputs proposed from a result row, the type choice
// enabling and disabling the housing block, the result lines as the window renders
// them after "계산하기", the refused price and the tax-site button. Widgets are driven
// with QTest; boxes and the browser go through the scripted Dialogs seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "app/dialogs.h"
#include "app/features/watchlist/acquisition_tax_dialog.h"
#include "platform/json_file.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/temporary_program_folder.h"

namespace {

using platform::Json;

// A result row's auction item.
search::AuctionItem row(const char* usage = "아파트") {
    // The minimum price is 80 % of the appraisal (520,000,000 of 650,000,000). The two amounts
    // differ on purpose, so a test can tell from the price field alone which of them the window
    // proposed.
    search::AuctionItem i;
    i.사건번호 = QStringLiteral("2024타경10234");
    i.소재지 = QStringLiteral("서울특별시 강남구 역삼동 1");
    i.용도 = QString::fromUtf8(usage);
    i.감정가 = 650000000;
    i.최저매각가 = 520000000;
    i.최저가율 = 80;
    i.매각기일 = QStringLiteral("2025-03-17");
    i.법원 = QStringLiteral("서울중앙지방법원");
    i.담당계 = QStringLiteral("경매1계");
    i.유찰횟수 = 1;
    i.면적 = 84.6;
    return i;
}

// Runs the tests on one window at a time, with the fake dialogs in place of real boxes and the
// browser. A test opens a window on a row, drives its widgets by object name and then reads the
// result label or what the fake recorded.
class AcquisitionTaxWindow : public testsupport::TemporaryProgramFolderTest {
protected:
    void SetUp() override {
        TemporaryProgramFolderTest::SetUp();
        app::install_dialogs(&dialogs_);
    }
    void TearDown() override {
        // The window goes first: it may still use the installed dialogs and the program folder, so
        // both have to outlive it.
        window_.reset();
        app::install_dialogs(nullptr);
        TemporaryProgramFolderTest::TearDown();
    }
    // Replaces the window of an earlier call, which is destroyed once the new one is built. The
    // returned reference, and every pointer taken through get(), is valid until the next open() or
    // TearDown.
    app::AcquisitionTaxDialog& open(const search::AuctionItem& item) {
        window_ = std::make_unique<app::AcquisitionTaxDialog>(nullptr, item);
        window_->show();
        return *window_;
    }
    template <typename T>
    T* get(const char* name) {
        // Looks the widget up by type and object name in the current window. A miss is recorded
        // with the name before null goes back to the caller; an ASSERT cannot be used here because
        // the function returns a value.
        T* w = window_->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Types the text key by key (QTest's key clicks know ASCII keys only).
    void type_into(const char* name, const QString& text) {
        // Each character goes to the field as a key press that carries its text, so Hangul such as
        // "3억" takes the same way in as digits. sendEvent handles the event before it returns, so
        // it may live on the stack and the text can be compared right after the loop.
        auto* entry = get<QLineEdit>(name);
        entry->clear();
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(entry, &press);
        }
        // Fails here if the field dropped or reformatted a character, rather than later in a wrong
        // result.
        EXPECT_EQ(entry->text(), text);
    }
    void type_price(const QString& text) { type_into("price_entry", text); }
    void type_area(const QString& text) { type_into("area_entry", text); }
    // Sets the index from code, which also works while the list is disabled; the non-housing cases
    // need that.
    void choose_houses(int index) { get<QComboBox>("house_count_box")->setCurrentIndex(index); }
    // Asking for QAbstractButton lets one helper press both the push buttons and the radio
    // buttons.
    void click(const char* name) { QTest::mouseClick(get<QAbstractButton>(name), Qt::LeftButton); }
    QString result() { return get<QLabel>("result_label")->text(); }

    // Declared before window_, so it is destroyed after it and the window never holds a pointer to
    // dead dialogs.
    testsupport::FakeDialogs dialogs_;
    std::unique_ptr<app::AcquisitionTaxDialog> window_;
};

// The result label before the first calculation; a refused price has to leave it standing.
constexpr const char* FIRST_TEXT = "위 항목을 입력하고 [계산하기]를 눌러주세요.";

}  // namespace

TEST_F(AcquisitionTaxWindow, ProposesTheInputsFromTheRow) {
    auto& w = open(row());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("취득세 계산 - 2024타경10234"));
    EXPECT_EQ(w.size(), QSize(440, 560));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    // The minimum price is proposed, not the appraisal of 650,000,000, and it is shown with
    // thousands separators.
    EXPECT_EQ(get<QLineEdit>("price_entry")->text(), QStringLiteral("520,000,000"));
    EXPECT_TRUE(get<QRadioButton>("housing_radio")->isChecked());
    EXPECT_FALSE(get<QRadioButton>("non_housing_radio")->isChecked());
    EXPECT_EQ(get<QComboBox>("house_count_box")->currentText(), QStringLiteral("1주택"));
    EXPECT_EQ(get<QComboBox>("house_count_box")->count(), 4);
    // The last entry has index 3; the calculation cases below choose house counts by these
    // indexes.
    EXPECT_EQ(get<QComboBox>("house_count_box")->itemText(3), QStringLiteral("4주택 이상/법인"));
    EXPECT_FALSE(get<QComboBox>("house_count_box")->isEditable());
    EXPECT_FALSE(get<QCheckBox>("adjusted_check")->isChecked());
    EXPECT_EQ(get<QLineEdit>("area_entry")->text(), QStringLiteral("84.6"));
    EXPECT_EQ(get<QLabel>("usage_hint_label")->text(),
              QStringLiteral("(물건종류 '아파트' 기준 자동 추정 — 실제와 다르면 직접 골라주세요. "
                             "오피스텔은 실제 용도와 무관하게 보통 '주택 외' 세율이 적용됩니다)"));
    EXPECT_TRUE(
        get<QLabel>("notice_label")->text().startsWith(QStringLiteral("⚠ 참고용 추정치입니다.")));
    EXPECT_EQ(result(), QString::fromUtf8(FIRST_TEXT));
}

TEST_F(AcquisitionTaxWindow, FallsBackToTheAppraisalAndLeavesMissingValuesEmpty) {
    const struct {
        // Each case gives an item and what the window must propose for it. The items are built by
        // lambdas called on the spot, which change one or two fields of the standard row.
        search::AuctionItem item;
        const char* title;
        const char* price;
        const char* area;
        const char* usage_in_hint;
        bool housing;
    } cases[] = {
        // minimum price "-": the appraisal value
        {[] {
             search::AuctionItem j = row("오피스텔");
             j.최저매각가.reset();
             return j;
         }(),
         "취득세 계산 - 2024타경10234", "650,000,000", "84.6", "'오피스텔'", false},
        // minimum price zero: the appraisal value
        {[] {
             // Zero counts as no minimum price, so the field shows 650,000,000 and not 0.
             search::AuctionItem j = row("다가구주택");
             j.최저매각가 = 0;
             return j;
         }(),
         "취득세 계산 - 2024타경10234", "650,000,000", "84.6", "'다가구주택'", true},
        // neither gives a number, no area, no usage key, no case number
        {search::AuctionItem{}, "취득세 계산 - ", "", "", "'-'", false},
        {[] {
             // The minimum price is left in place here, so 520,000,000 is proposed again. The
             // double nearest to 120.35 lies just below it, so one decimal gives 120.3 and not
             // 120.4.
             search::AuctionItem j = row("근린시설");
             j.면적 = 120.35;
             return j;
         }(),
         "취득세 계산 - 2024타경10234", "520,000,000", "120.3", "'근린시설'", false},
    };
    for (const auto& c : cases) {
        // Puts the whole item into the failure message, since several cases share a title.
        SCOPED_TRACE(search::to_json(c.item).dump());
        auto& w = open(c.item);
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(get<QLineEdit>("price_entry")->text(), QString::fromUtf8(c.price));
        EXPECT_EQ(get<QLineEdit>("area_entry")->text(), QString::fromUtf8(c.area));
        EXPECT_TRUE(
            get<QLabel>("usage_hint_label")->text().contains(QString::fromUtf8(c.usage_in_hint)));
        EXPECT_EQ(get<QRadioButton>("housing_radio")->isChecked(), c.housing);
        // The same flag is expected for the radio button and the list: a row proposed as
        // non-housing opens with the house count already disabled, before any click.
        EXPECT_EQ(get<QComboBox>("house_count_box")->isEnabled(), c.housing);
    }
}

TEST_F(AcquisitionTaxWindow, TheTypeChoiceEnablesAndDisablesTheHousingBlock) {
    open(row());
    auto* label = get<QLabel>("house_count_label");
    auto* box = get<QComboBox>("house_count_box");
    auto* check = get<QCheckBox>("adjusted_check");
    EXPECT_TRUE(label->isEnabled() && box->isEnabled() && check->isEnabled());
    // Index 2 and a ticked box both differ from the state at opening, so a reset caused by
    // switching the type would show in the checks below.
    choose_houses(2);
    check->setChecked(true);

    click("non_housing_radio");
    EXPECT_FALSE(label->isEnabled());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(box->currentText(), QStringLiteral("3주택"));  // values stay
    EXPECT_TRUE(check->isChecked());

    click("housing_radio");
    EXPECT_TRUE(label->isEnabled() && box->isEnabled() && check->isEnabled());
    EXPECT_EQ(box->currentText(), QStringLiteral("3주택"));
    EXPECT_FALSE(box->isEditable());
}

TEST_F(AcquisitionTaxWindow, ShowsTheResultLinesInFixedColumns) {
    // The amounts must end in one column. A Hangul letter takes two columns, so in the first case
    // 취득세 (6), 12 spaces and 40,000,000 (10) make 28, as do 지방교육세 (10), 9 spaces and 2,000,000
    // (9). The second case also sets four houses and the adjusted box for a non-housing item and
    // still expects the plain 4 %: those inputs must not count there.
    const struct {
        const char* price;
        bool housing;
        int houses;  // index of the list
        bool adjusted;
        const char* area;
        const char* lines;
    } cases[] = {
        // 500,000,000 × 8 % = 40,000,000; × 0.4 % = 2,000,000; × 0.6 % = 3,000,000 (no
        // area: over 85 ㎡); 45,000,000 / 500,000,000 = 9.00 %.
        {"500,000,000", true, 1, true, "",
         "적용 기준: 조정대상지역 2주택 — 중과세율 8%\n"
         "\n"
         "취득세            40,000,000원\n"
         "지방교육세         2,000,000원\n"
         "농어촌특별세       3,000,000원\n"
         "─────────────────────────\n"
         "합계              45,000,000원  (취득가 대비 9.00%)"},
        // 100,000,000 × 4 % = 4,000,000; × 0.4 % = 400,000; × 0.2 % = 200,000; 4.60 %.
        {"100000000", false, 3, true, "30",
         "적용 기준: 주택 외(토지·상가·건물 등) 일반 유상승계취득 세율 4%\n"
         "\n"
         "취득세             4,000,000원\n"
         "지방교육세           400,000원\n"
         "농어촌특별세         200,000원\n"
         "─────────────────────────\n"
         "합계               4,600,000원  (취득가 대비 4.60%)"},
        // 650,000,000 × 1.3333 % = 8,666,666.67 → 8,666,667; 10 % → 866,667; 84 ㎡: 0;
        // 9,533,334 / 650,000,000 = 1.4667 % → 1.47.
        {"650,000,000원", true, 0, false, "84",
         "적용 기준: 1주택(표준세율) — 취득가액 구간별 1.3%\n"
         "\n"
         "취득세             8,666,667원\n"
         "지방교육세           866,667원\n"
         "농어촌특별세               0원\n"
         "─────────────────────────\n"
         "합계               9,533,334원  (취득가 대비 1.47%)"},
        // "4주택 이상/법인" without the adjusted box: 12 %; 1,000,000,000 × 12 % =
        // 120,000,000; × 0.4 % = 4,000,000; 100 ㎡: × 1.0 % = 10,000,000; 13.40 %.
        {"1,000,000,000", true, 3, false, "100",
         "적용 기준: 4주택 이상(또는 법인) — 중과세율 12% (지역 무관)\n"
         "\n"
         "취득세           120,000,000원\n"
         "지방교육세         4,000,000원\n"
         "농어촌특별세      10,000,000원\n"
         "─────────────────────────\n"
         "합계             134,000,000원  (취득가 대비 13.40%)"},
        // "3억" is 300,000,000: × 4 % = 12,000,000; × 0.4 % = 1,200,000; × 0.2 % = 600,000.
        {"3억", false, 0, false, "",
         "적용 기준: 주택 외(토지·상가·건물 등) 일반 유상승계취득 세율 4%\n"
         "\n"
         "취득세            12,000,000원\n"
         "지방교육세         1,200,000원\n"
         "농어촌특별세         600,000원\n"
         "─────────────────────────\n"
         "합계              13,800,000원  (취득가 대비 4.60%)"},
        // "3억 5천만" is 350,000,000: × 4 % = 14,000,000; × 0.4 % = 1,400,000; × 0.2 % = 700,000.
        {"3억 5천만", false, 0, false, "",
         "적용 기준: 주택 외(토지·상가·건물 등) 일반 유상승계취득 세율 4%\n"
         "\n"
         "취득세            14,000,000원\n"
         "지방교육세         1,400,000원\n"
         "농어촌특별세         700,000원\n"
         "─────────────────────────\n"
         "합계              16,100,000원  (취득가 대비 4.60%)"},
        // "5천만" is 50,000,000: × 8 % = 4,000,000; × 0.4 % = 200,000; × 0.6 % = 300,000.
        {"5천만", true, 1, true, "",
         "적용 기준: 조정대상지역 2주택 — 중과세율 8%\n"
         "\n"
         "취득세             4,000,000원\n"
         "지방교육세           200,000원\n"
         "농어촌특별세         300,000원\n"
         "─────────────────────────\n"
         "합계               4,500,000원  (취득가 대비 9.00%)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price);
        // A new window for each case, so no input or result of the case before can leak in; the
        // proposed values are then overwritten one by one.
        open(row());
        type_price(QString::fromUtf8(c.price));
        click(c.housing ? "housing_radio" : "non_housing_radio");
        choose_houses(c.houses);
        // Set from code rather than clicked, because the box is disabled in the non-housing cases
        // and would not take a mouse click.
        if (get<QCheckBox>("adjusted_check")->isChecked() != c.adjusted)
            get<QCheckBox>("adjusted_check")->setChecked(c.adjusted);
        // An empty text still matters: it removes the proposed 84.6. The first case depends on the
        // empty field for its 농어촌특별세 of 3,000,000원.
        type_area(QString::fromUtf8(c.area));
        click("calc_button");
        EXPECT_EQ(result(), QString::fromUtf8(c.lines));
        // The padding with spaces lines up only in a fixed-pitch font, so the font belongs to the
        // expected result.
        EXPECT_TRUE(get<QLabel>("result_label")->font().fixedPitch());
        EXPECT_EQ(get<QLabel>("result_label")->font().family(), QStringLiteral("Consolas"));
        EXPECT_EQ(get<QLabel>("result_label")->font().pointSize(), 10);
        // The record is not cleared between the cases, so a box raised by one of them also fails
        // those after it.
        EXPECT_TRUE(dialogs_.shown.empty());
    }
}

TEST_F(AcquisitionTaxWindow, AnEmptyZeroOrUnreadablePriceIsRefusedWithItsReason) {
    // Blank input, spaces included, gets the "입력 필요" box. Other refused input gets "입력 오류" with
    // the text quoted as typed ("0원" stays "0원") and the reason in brackets on a second line.
    const struct {
        const char* price;
        const char* title;
        const char* text;
    } cases[] = {
        {"", "입력 필요", "낙찰(예상)가를 입력해주세요 (예: 3억 5천만, 350,000,000)."},
        {"  ", "입력 필요", "낙찰(예상)가를 입력해주세요 (예: 3억 5천만, 350,000,000)."},
        {"0", "입력 오류",
         "낙찰(예상)가를 금액으로 읽을 수 없습니다: 0 — 예: 3억 5천만, 350,000,000\n(0원으로는 "
         "계산할 수 없습니다)"},
        {"0원", "입력 오류",
         "낙찰(예상)가를 금액으로 읽을 수 없습니다: 0원 — 예: 3억 5천만, 350,000,000\n(0원으로는 "
         "계산할 수 없습니다)"},
        {"3억억", "입력 오류",
         "낙찰(예상)가를 금액으로 읽을 수 없습니다: 3억억 — 예: 3억 5천만, 350,000,000\n('억' "
         "단위가 두 번 나옵니다)"},
        {"-", "입력 오류",
         "낙찰(예상)가를 금액으로 읽을 수 없습니다: - — 예: 3억 5천만, 350,000,000\n(음수는 "
         "금액으로 쓸 수 없습니다)"},
        {"삼억", "입력 오류",
         "낙찰(예상)가를 금액으로 읽을 수 없습니다: 삼억 — 예: 3억 5천만, 350,000,000\n(금액에 "
         "쓸 수 없는 글자입니다: '삼')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price);
        // The fake dialogs outlive the windows of the loop; without clearing, the second case
        // would find two boxes instead of one.
        dialogs_.shown.clear();
        open(row());
        type_price(QString::fromUtf8(c.price));
        click("calc_button");
        // Has to stop the test on failure, since the next lines index the first box.
        ASSERT_EQ(dialogs_.shown.size(), 1u);
        EXPECT_EQ(dialogs_.shown[0].kind, QStringLiteral("warning"));
        EXPECT_EQ(dialogs_.shown[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(dialogs_.shown[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(result(), QString::fromUtf8(FIRST_TEXT));
    }
}

TEST_F(AcquisitionTaxWindow, TheSiteButtonOpensTheTaxSiteOfTheSettings) {
    open(row());
    // The test has written no address file yet, so this click shows the built-in address.
    click("wetax_button");
    ASSERT_EQ(dialogs_.opened_urls.size(), 1u);
    EXPECT_EQ(dialogs_.opened_urls[0], QStringLiteral("https://www.wetax.go.kr/"));

    // Written while the window is open. The second click must already use it, which holds only if
    // the address is read at the click and not when the window is built.
    platform::write_json_file(path("서비스_주소.json"), Json{{"wetax", "http://127.0.0.1:8123/"}},
                              platform::JsonStyle::Settings);
    click("wetax_button");
    ASSERT_EQ(dialogs_.opened_urls.size(), 2u);
    EXPECT_EQ(dialogs_.opened_urls[1], QStringLiteral("http://127.0.0.1:8123/"));
}

TEST_F(AcquisitionTaxWindow, TheOpenerShowsANewWindowAboveItsParentAndCloseEndsIt) {
    // These windows belong to the parent and not to window_; any still open at the end are
    // destroyed with it.
    QWidget parent;
    parent.show();
    app::open_acquisition_tax_window(&parent, row());
    // A second call must add a window rather than reuse or replace the first, so that two rows can
    // be compared side by side.
    app::open_acquisition_tax_window(&parent, row("토지"));
    const auto windows = parent.findChildren<app::AcquisitionTaxDialog*>();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_TRUE(windows[0]->isVisible());
    // Not modal: the parent stays usable while the calculation is open.
    EXPECT_FALSE(windows[0]->isModal());
    EXPECT_EQ(windows[0]->parentWidget(), &parent);
    QTest::mouseClick(windows[0]->findChild<QPushButton*>(QStringLiteral("close_button")),
                      Qt::LeftButton);
    // Closing deletes the window through a deferred event, and no event loop runs here to deliver
    // it. Without this line the closed window would still be counted among the children.
    // Afterwards windows[0] points to a deleted object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(parent.findChildren<app::AcquisitionTaxDialog*>().size(), 1);
}
