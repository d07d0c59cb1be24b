// The rights analysis on the real main window and the rights window: the button's
// job (with the test worker in the rights worker's place), its refusals, failure and
// time-out; the window's facts and prefilled baseline, several tenants judged, the
// input checks that leave earlier results alone, rows removed and runs repeated
// without losing what was typed, and the statement shortcut's address check.
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/busy_indicator.h"
#include "app/features/rights/rights_dialog.h"
#include "app/features/rights/rights_feature.h"
#include "platform/process_tree.h"
#include "rights/rights_job.h"
#include "tests/app/window_fixture.h"

using namespace windowtest;
using testsupport::wait_until;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// An item known by its case number only.
rights::worker::RightsRequest case_of(const QString& case_no) {
    rights::worker::RightsRequest item;
    item.사건번호 = case_no;
    return item;
}

// Fills the table's fifteen cells in column order. Just the case number, address and court vary,
// because those three are what the worker's request is built from; the rest is filler for the
// other columns.
QStringList row_texts(const char* case_no, const char* address, const char* court) {
    return {u(case_no), u(address),   "아파트", "714,000,000", "571,200,000",
            "80%",      "2026-03-16", u(court), "경매1계",     "신건",
            "-",        "-",          "-",      "-",           "84.9㎡"};
}

// The facts of one item as the worker hands them over.
Json facts(bool with_estimate = true) {
    // The keys and formats are those of the worker's answer: compact dates such as 20260316, which
    // the window shows as 2026-03-16, and prices as plain numbers. The estimate 2001-01-07 is the
    // earlier of the two dates in the senior-rights text, 2003.05.23 and 2001-1-7, so the two
    // values must be changed together.
    Json r{{"ok", true},
           {"감정가", 714000000},
           {"최저매각가", 571200000},
           {"매각기일", "20260316"},
           {"선순위담보권_원문", "2003.05.23 근저당, 2001-1-7 가압류"},
           {"선순위담보권_추정일", "2001-01-07"},
           {"배당요구종기", "20251201"},
           {"물건특이사항", "유치권 신고 있음, 매수인이 인수할 수 있음"},
           {"위험키워드", {"유치권", "인수"}}};
    // The sparse variant mixes the ways a fact can be absent: an empty text, null, an empty list,
    // and a word where the appraisal price is otherwise a number. Parsing it must still give a
    // usable window.
    if (!with_estimate) {
        r["선순위담보권_원문"] = "";
        r["선순위담보권_추정일"] = nullptr;
        r["배당요구종기"] = nullptr;
        r["물건특이사항"] = "";
        r["위험키워드"] = Json::array();
        r["감정가"] = "미정";
    }
    return r;
}

// A finished worker answers with this envelope. The tests below also send "done" without a
// "result", which the window reports as an abnormal end of the worker.
Json done_with(const Json& result) {
    return Json{{"done", true}, {"result", result}};
}

// Drives the rights feature through the main window. A test writes the test worker's script,
// clicks the button and waits until the controller's job is null again, which is the sign that the
// fetch ended in whatever way; the outcome is then read from the recorded boxes and from the
// rights window, if one opened.
class RightsWindowTest : public WindowTest {
protected:
    // A failed ASSERT can leave a test while a hanging worker still runs, so the job is cancelled
    // here. This comes before the base class's teardown because the controller is reached through
    // app_.
    void TearDown() override {
        if (controller() && controller()->job()) controller()->job()->cancel();
        WindowTest::TearDown();
    }
    // Gives null while there is no main window, which lets TearDown call it even if a test stopped
    // before open_main.
    app::RightsController* controller() const {
        return app_ ? app_->findChild<app::RightsController*>(QStringLiteral("rights_controller"))
                    : nullptr;
    }
    void open_with_row(const QStringList& texts) {
        open_main();
        testsupport::append_texts(*model(), {texts});
        tree()->set_row_selected(0, true);
        settle();
    }
    // Returns false only when the job is still there after 30 seconds. True says nothing about
    // success: a failed fetch clears the job as well, so callers go on to check the boxes and the
    // rights window.
    bool run_rights_job() {
        click(QStringLiteral("rights_button"));
        return wait_until([&] { return controller()->job() == nullptr; }, 30000);
    }
    // Null when no rights window exists under the main window; the failure tests use this to show
    // that none was opened.
    app::RightsAnalysisDialog* dialog() const {
        return app_->findChild<app::RightsAnalysisDialog*>();
    }
};

// Types into a tenant row of a rights window.
void fill(const app::RightsAnalysisDialog::TenantRow& r, const char* name, const char* move_in,
          bool dividend, const char* deposit, const char* confirmed = "") {
    // Sets every input of the row, so whatever it held before is replaced; leaving out the
    // confirmed date empties that field.
    r.name->setText(u(name));
    r.move_in->set_text(u(move_in));
    r.confirmed->set_text(u(confirmed));
    r.dividend->setChecked(dividend);
    r.deposit->setText(u(deposit));
}

TEST_F(RightsWindowTest, TheButtonRunsTheJobForTheSelectedRowAndOpensTheWindow) {
    open_with_row(
        row_texts("2024타경6625", "서울특별시 강남구 도안공원로 37, 3층305호", "서울중앙지방법원"));
    // "record_input" has the test worker write down the request it received, which
    // recorded_inputs() reads back below; "out" is the answer it gives.
    write_script(Json{{"record_input", record_path().toStdString()},
                      {"out", {{"done", true}, {"result", facts()}}}});
    ASSERT_TRUE(run_rights_job());
    // Comparing the whole list also proves that one click starts one worker and that the request
    // carries no further keys. The document shortcut's request differs from this one by its "모드"
    // and "문서종류" keys.
    EXPECT_EQ(recorded_inputs(),
              (std::vector<Json>{{{"사건번호", "2024타경6625"},
                                  {"소재지", "서울특별시 강남구 도안공원로 37, 3층305호"},
                                  {"법원", "서울중앙지방법원"}}}));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("rights_button"))->isEnabled());
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    // The remarks' risk words join the row's tags, the remarks its tooltip.
    const QModelIndex tags = model()->index(0, search::column_index(search::Col::Tags));
    EXPECT_EQ(model()->data(tags).toString(), u("유치권, 인수"));
    EXPECT_EQ(model()->data(tags, Qt::ToolTipRole).toString(),
              u("권리분석: 유치권 신고 있음, 매수인이 인수할 수 있음"));
    app::RightsAnalysisDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), u("권리분석 - 2024타경6625"));
    EXPECT_EQ(d->baseline_field()->text(), u("2001-01-07"));
    // Collects the text of each label in the facts frame, so the comparison fails on an extra,
    // missing or reordered line and not just on a wrong one.
    const QStringList labels = [&] {
        QStringList out;
        for (QLabel* l :
             d->findChild<QWidget*>(QStringLiteral("facts_frame"))->findChildren<QLabel*>())
            out << l->text();
        return out;
    }();
    EXPECT_EQ(
        labels,
        (QStringList{u("자동으로 가져온 정보"),
                     u("감정가: 714,000,000원   최저매각가: 571,200,000원   매각기일: 2026-03-16"),
                     u("선순위 담보권 설정일자(원문):"), u("2003.05.23 근저당, 2001-1-7 가압류"),
                     u("→ 이 중 가장 이른 날짜(추정): 2001-01-07"), u("배당요구종기: 2025-12-01"),
                     u("물건 특이사항(법원 기재 원문):"),
                     u("유치권 신고 있음, 매수인이 인수할 수 있음"),
                     u("⚠ 위 특이사항에서 감지된 위험 키워드: 유치권, 인수")}));
    // A new window starts with one empty tenant row, which the later tests rely on when they fill
    // tenant_rows()[0] before adding any.
    EXPECT_EQ(d->tenant_rows().size(), 1u);
    d->close();
}

// The wait for the facts has its own window with the busy indicator while the worker
// runs (the test worker holds on until the test lets it go); it closes when the facts
// window opens.
TEST_F(RightsWindowTest, TheFetchShowsItsWaitUntilTheFactsArrive) {
    open_with_row(row_texts("2024타경7", "서울특별시 강남구 역삼동 1", "서울중앙지방법원"));
    const QString gate = folder_->file(QStringLiteral("go.flag"));
    // The worker holds its answer back until the gate file exists, so the checks on the waiting
    // window cannot lose a race against a quick answer.
    write_script(Json{{"steps", Json::array({Json{{"wait_for", gate.toStdString()}}})},
                      {"out", done_with(facts())}});
    click(QStringLiteral("rights_button"));
    ASSERT_NE(controller()->job(), nullptr);
    app::BusyWindow* wait = controller()->fetch_window();
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->windowTitle(), u("권리분석 - 2024타경7"));
    EXPECT_TRUE(wait->indicator()->isVisible());
    EXPECT_EQ(wait->indicator()->step(), u("법원 사이트에서 사건 정보를 불러오는 중..."));
    EXPECT_EQ(dialog(), nullptr);
    // Still waiting after the job's first polls.
    ASSERT_TRUE(wait_until([&] { return controller()->job()->pid() > 0; }, 30000));
    settle();
    EXPECT_TRUE(wait->isVisible());

    QFile go(gate);
    // Opening the file for writing creates it, and its existence is all the worker waits for;
    // nothing is written into it.
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    ASSERT_TRUE(wait_until([&] { return controller()->job() == nullptr; }, 30000));
    EXPECT_EQ(controller()->fetch_window(), nullptr);
    // The controller drops its pointer first, while the window object may be deleted a little
    // later from the event loop, so its disappearance is waited for.
    EXPECT_TRUE(wait_until([&] { return app_->findChild<app::BusyWindow*>() == nullptr; }, 30000));
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    ASSERT_NE(dialog(), nullptr);
    dialog()->close();
}

// "취소" in the wait's window ends the worker, brings the button back and shows nothing
// more; so does closing the window.
TEST_F(RightsWindowTest, GivingUpTheFetchEndsTheWorker) {
    open_with_row(row_texts("2024타경8", "서울특별시 강남구 역삼동 1", "서울중앙지방법원"));
    // One script serves both passes: the worker never answers, so nothing but giving up can end
    // the fetch.
    write_script(Json{{"hang", true}});
    // The second pass starts from the state the first one left, which also shows that a new fetch
    // can begin after one was given up.
    for (const bool by_button : {true, false}) {
        SCOPED_TRACE(by_button ? "취소" : "closed");
        click(QStringLiteral("rights_button"));
        ASSERT_NE(controller()->job(), nullptr);
        ASSERT_TRUE(wait_until([&] { return controller()->job()->pid() > 0; }, 30000));
        // The id is copied now because the job is gone after the cancel, and the process's end is
        // checked through it.
        const qint64 pid = controller()->job()->pid();
        // Without seeing the process alive first, the later check that it has ended could pass for
        // a worker that never ran.
        ASSERT_TRUE(wait_until([&] { return platform::process_alive(pid); }, 30000));
        app::BusyWindow* wait = controller()->fetch_window();
        ASSERT_NE(wait, nullptr);
        if (by_button)
            QTest::mouseClick(wait->indicator()->cancel_button(), Qt::LeftButton);
        else
            wait->close();
        // Checked without waiting: giving up must clear the job and the window within the click or
        // close itself. Only the end of the process may take longer.
        EXPECT_EQ(controller()->job(), nullptr);
        EXPECT_EQ(controller()->fetch_window(), nullptr);
        EXPECT_TRUE(wait_until([&] { return !platform::process_alive(pid); }, 30000));
        EXPECT_TRUE(find<QPushButton>(QStringLiteral("rights_button"))->isEnabled());
        EXPECT_TRUE(boxes().empty()) << boxes().front();
        EXPECT_EQ(dialog(), nullptr);
    }
}

TEST_F(RightsWindowTest, RefusalsFailuresAndTheTimeOut) {
    open_main();
    click(QStringLiteral("rights_button"));
    // Recorded boxes read as kind, title and text joined by "|".
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|안내|먼저 표에서 물건을 선택하세요."}));
    fake_.shown.clear();

    // A "-" in the case number cell counts as no case number, so the request is refused before a
    // worker starts.
    testsupport::append_texts(*model(),
                              {row_texts("-", "서울특별시 강남구 역삼동 1", "서울중앙지방법원")});
    tree()->set_row_selected(0, true);
    click(QStringLiteral("rights_button"));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|안내|이 물건은 사건번호 정보가 없습니다."}));
    EXPECT_EQ(controller()->job(), nullptr);
    fake_.shown.clear();

    // Empties the table so that row 0 is the new row with a case number and not the refused one.
    model()->clear();
    testsupport::append_texts(
        *model(), {row_texts("2024타경1", "서울특별시 강남구 역삼동 1", "서울중앙지방법원")});
    tree()->set_row_selected(0, true);
    const std::string trace =
        "조회 중 오류가 발생했습니다: page.goto: net::ERR_CONNECTION_REFUSED at http://h/\n\n"
        "[상세]\nBrowserError: page.goto: net::ERR_CONNECTION_REFUSED at http://h/\n"
        "failed during: open the front page";
    // Each entry pairs a worker's script with the box it must lead to. An error text that is a
    // plain sentence is shown as it stands, an "ok": false without any error gives the
    // unknown-error text, and a finish without a result reads the same as an exit with code 1.
    const struct {
        Json script;
        std::string box;
        std::string details = {};  // behind "자세히"
    } cases[] = {
        // The walk's failure of a known kind: the sentence, the trace only behind "자세히".
        {Json{{"out", done_with(Json{{"ok", false}, {"failure", "refused"}, {"error", trace}})}},
         "error|조회 실패|법원경매정보 사이트에 연결할 수 없습니다(연결 거부). 사이트가 멈췄거나 "
         "점검 중일 수 있으니 잠시 후 다시 시도해주세요.",
         trace},
        // Without a kind (an older worker, a fault of the walk itself): the trace too.
        {Json{{"out", done_with(Json{{"ok", false}, {"error", trace}})}},
         "error|조회 실패|법원경매정보 사이트에서 권리분석 정보를 읽는 중 오류가 발생했습니다. "
         "잠시 후 다시 시도해주세요.",
         trace},
        {Json{{"out", done_with(Json{{"ok", false},
                                     {"error",
                                      "'2024타경1' 사건을 찾을 수 없습니다. 사건번호를 "
                                      "확인해주세요."}})}},
         "error|조회 실패|'2024타경1' 사건을 찾을 수 없습니다. 사건번호를 확인해주세요."},
        {Json{{"out", done_with(Json{{"ok", false}})}}, "error|조회 실패|알 수 없는 오류"},
        {Json{{"out", Json{{"done", true}}}},
         "error|조회 실패|권리분석 조회 프로세스가 비정상 종료됐습니다."},
        {Json{{"exit", 1}}, "error|조회 실패|권리분석 조회 프로세스가 비정상 종료됐습니다."},
    };
    // All cases run on the same selected row, so each also shows that the failure before it left
    // the button and the selection usable.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        fake_.shown.clear();
        write_script(c.script);
        ASSERT_TRUE(run_rights_job());
        EXPECT_EQ(boxes(), (std::vector<std::string>{c.box}));
        // Keeps shown[0] from being read on an empty list when the box check above has already
        // failed. Cases that name no details expect none.
        if (!fake_.shown.empty()) {
            EXPECT_EQ(fake_.shown[0].details.toStdString(), c.details);
        }
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_TRUE(find<QPushButton>(QStringLiteral("rights_button"))->isEnabled());
    }

    // The limit: a worker that never ends is stopped, the button comes back.
    fake_.shown.clear();
    // A limit of one second, polled every 100 ms, replaces the controller's own so that the
    // time-out comes quickly. It has to be set before the click that starts the job.
    jobs::WorkerJobKind kind;
    kind.worker_name = QStringLiteral("권리분석_워커");
    kind.first_poll_ms = 100;
    kind.poll_interval_ms = 100;
    kind.time_limit_s = 1.0;
    controller()->set_job_kind(kind);
    write_script(Json{{"hang", true}});
    click(QStringLiteral("rights_button"));
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("rights_button"))->isEnabled());
    ASSERT_TRUE(wait_until([&] { return controller()->job() == nullptr; }, 30000));
    EXPECT_EQ(
        boxes(),
        (std::vector<std::string>{
            "error|시간 초과|권리분석 조회가 너무 오래 걸려 중단했습니다. 다시 시도해주세요."}));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("rights_button"))->isEnabled());
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(RightsWindowTest, SeveralTenantsJudgedWithTheConfirmedTotal) {
    open_main();
    Json f = facts();
    auto* d = new app::RightsAnalysisDialog(app_.get(), case_of(u("2024타경1")),
                                            rights::worker::rights_info_from_json(f));
    d->show();
    // Replaces the prefilled 2001-01-07. All the move-in dates below are later than that, so with
    // it no tenant would have priority over the buyer.
    d->baseline_field()->set_text(u("2020-03-10"));
    // Moved in one day before the baseline and claims no dividend, so the buyer takes over the
    // whole 50,000,000. The next tenant moved in on the baseline day itself, which is already too
    // late.
    fill(d->tenant_rows()[0], "김갑", "2020-03-09", false, "50,000,000");
    fill(d->add_tenant_row(), "이을", "2020-3-10", true, "30000000", "2020-03-11");
    // An early move-in with a dividend claim leaves the amount open, so these 120,000,000 stay out
    // of the confirmed total and appear only as the worst case.
    fill(d->add_tenant_row(), "박병", "2019-01-05", true, "120,000,000");
    // Without a move-in date the tenant cannot be judged; the amount is marked as for reference
    // and the 1000 is not added to the total.
    fill(d->add_tenant_row(), "최정", "", false, "1000");
    d->add_tenant_row();  // left empty: no tenant
    settle();
    fake_.shown.clear();
    d->run_analysis();
    EXPECT_TRUE(boxes().empty());
    // Two lines for each of the four named tenants and one for the total, nine in all; the empty
    // row adds none.
    EXPECT_EQ(
        d->result_texts(),
        (QStringList{
            u("김갑 — 대항력: 있음  /  인수금액: 50,000,000원"),
            u("대항력이 있는데 배당요구를 하지 않아, 보증금 전액을 매수인이 인수해야 합니다."),
            u("이을 — 대항력: 없음  /  인수금액: 0원"),
            u("전입일(2020-03-10)이 말소기준권리일(2020-03-10) 이후라 대항력이 없습니다. 매각으로 "
              "임차권이 소멸되어 매수인이 추가로 인수할 금액이 없습니다."),
            u("박병 — 대항력: 있음  /  인수금액: 배당순위에 따라 달라짐 (참고용)"),
            u("대항력이 있고 배당요구도 했습니다. 확정일자에 따른 배당순위에서 보증금을 못 받는 "
              "부분만 매수인이 인수합니다 — 다른 채권자 순위까지 확인해야 정확한 금액을 알 수 "
              "있어 참고용입니다(최악의 경우 보증금 120,000,000원 전액이 인수될 수 있습니다)."),
            u("최정 — 대항력: 없음  /  인수금액: 배당순위에 따라 달라짐 (참고용)"),
            u("전입일자가 입력되지 않았습니다."),
            u("확정 인수금액 합계: 50,000,000원 (배당순위 확인이 필요한 항목은 제외 — 참고용 "
              "별도 표시된 금액까지 더하면 더 커질 수 있습니다)")}));
    const QStringList first_run = d->result_texts();

    // Input errors: a warning each, the earlier results stay, nothing typed changes.
    const struct {
        const char* baseline;
        // Index of the tenant row to overwrite; -1 leaves the rows alone because the baseline is
        // the bad input.
        int row;
        const char* move_in;
        const char* confirmed;
        const char* deposit;
        const char* box;
    } errors[] = {
        {"2020.03.32", -1, "", "", "",
         "warning|입력 오류|말소기준권리일을 날짜로 읽을 수 없습니다: 2020.03.32 — 예: 2003-05-23, "
         "2003.05.23, 20030523\n(2020년 3월에는 32일이 없습니다)"},
        {" ", -1, "", "", "", "warning|입력 필요|말소기준권리일을 입력해주세요."},
        {"2020-03-10", 1, "2020-02-30", "", "1",
         "warning|입력 오류|'이을' 전입일자를 날짜로 읽을 수 없습니다: 2020-02-30 — 예: "
         "2003-05-23, 2003.05.23, 20030523\n(2020년 2월에는 30일이 없습니다)"},
        {"2020-03-10", 1, "2020-02-03", "03/04/2020", "1",
         "warning|입력 오류|'이을' 확정일자를 날짜로 읽을 수 없습니다: 03/04/2020 — 예: "
         "2003-05-23, 2003.05.23, 20030523\n(연도 네 자리, 월, 일 순서로 씁니다)"},
        {"2020-03-10", 1, "2020-02-03", "", "3억억",
         "warning|입력 오류|'이을' 보증금을 금액으로 읽을 수 없습니다: 3억억 — 예: 3억 5천만, "
         "350,000,000\n('억' 단위가 두 번 나옵니다)"},
        {"2020-03-10", 1, "2020-02-03", "", "-5000",
         "warning|입력 오류|'이을' 보증금을 금액으로 읽을 수 없습니다: -5000 — 예: 3억 5천만, "
         "350,000,000\n(음수는 금액으로 쓸 수 없습니다)"},
    };
    // Each case holds exactly one bad input, so the expected box does not depend on the order of
    // the checks. Every case sets the baseline anew, and the row cases set all three fields of the
    // row, so nothing bad carries over from the case before.
    for (const auto& e : errors) {
        SCOPED_TRACE(e.box);
        fake_.shown.clear();
        d->baseline_field()->set_text(u(e.baseline));
        if (e.row >= 0) {
            const auto& r = d->tenant_rows()[static_cast<size_t>(e.row)];
            r.move_in->set_text(u(e.move_in));
            r.confirmed->set_text(u(e.confirmed));
            r.deposit->setText(u(e.deposit));
        }
        d->run_analysis();
        EXPECT_EQ(boxes(), (std::vector<std::string>{e.box}));
        // The inputs differ from those of the first run, yet its results must still stand: all
        // input has to be checked before the old results are replaced.
        EXPECT_EQ(d->result_texts(), first_run);
    }

    // Removing a row takes out that row only; the others keep what was typed.
    fake_.shown.clear();
    d->baseline_field()->set_text(u("2020-03-10"));
    // This row still holds the refused deposit "-5000" from the last error case. Taking it out is
    // what lets the next runs pass without a warning.
    d->remove_tenant_row(d->tenant_rows()[1].row);
    WindowTest::settle();
    // The window had its first row and four added ones, five in all.
    ASSERT_EQ(d->tenant_rows().size(), 4u);
    EXPECT_EQ(d->tenant_rows()[0].name->text(), u("김갑"));
    EXPECT_EQ(d->tenant_rows()[1].name->text(), u("박병"));
    EXPECT_EQ(d->tenant_rows()[1].deposit->text(), u("120,000,000"));
    EXPECT_EQ(d->tenant_rows()[2].name->text(), u("최정"));
    d->run_analysis();
    d->run_analysis();  // again: the rows stay as typed, the results are shown once
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(d->tenant_rows()[0].move_in->text(), u("2020-03-09"));
    // Three named tenants with two lines each plus the total make seven; results appended by the
    // second run would give more. The total stays 50,000,000 because the removed tenant counted
    // for 0.
    EXPECT_EQ(d->result_texts().size(), 7);
    EXPECT_EQ(d->result_texts().front(), u("김갑 — 대항력: 있음  /  인수금액: 50,000,000원"));
    EXPECT_EQ(d->result_texts().back(),
              u("확정 인수금액 합계: 50,000,000원 (배당순위 확인이 필요한 항목은 제외 — 참고용 "
                "별도 표시된 금액까지 더하면 더 커질 수 있습니다)"));
    d->close();
}

TEST_F(RightsWindowTest, DatesAndDepositsAreReadAsTheCourtAndPeopleWriteThem) {
    open_main();
    auto* d = new app::RightsAnalysisDialog(app_.get(), case_of(u("2024타경3")),
                                            rights::worker::rights_info_from_json(facts()));
    d->show();
    WindowTest::settle();
    // Key by key, as typed (QTest's key clicks know ASCII keys only).
    const auto type = [](QLineEdit* entry, const char* text) {
        // Each character goes to the entry as a key press of its own, so whatever reacts to typing
        // takes part, which setText would not ensure. The check at the end shows that the field
        // did not rewrite the text on the way.
        entry->clear();
        for (const QChar ch : u(text)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(entry, &press);
        }
        EXPECT_EQ(entry->text(), u(text));
    };
    // Read as 2000-12-31. The first tenant's 2000.12.30 is one day earlier and the second's
    // 20001231 is the same day, so the two fall on either side of the limit.
    type(d->baseline_field()->entry(), "2000. 12. 31.");
    type(d->tenant_rows()[0].name, "김갑");
    type(d->tenant_rows()[0].move_in->entry(), "2000.12.30");
    // Read as 100,000,000 plus 26,000,000, which is the 126,000,000 expected below.
    type(d->tenant_rows()[0].deposit, "1억 2,600만원");
    d->tenant_rows()[0].dividend->setChecked(false);
    // Each new row is filled completely before the next is added, so no returned reference is used
    // after the list of rows has grown.
    const app::RightsAnalysisDialog::TenantRow& second = d->add_tenant_row();
    type(second.name, "이을");
    type(second.move_in->entry(), "20001231");
    type(second.confirmed->entry(), "2001/01/02");
    type(second.deposit, "5천만");
    const app::RightsAnalysisDialog::TenantRow& third = d->add_tenant_row();
    // The deposit stays empty and counts as 0, so this tenant has priority but adds nothing. As no
    // tenant's amount is left open here, the total comes without the note on excluded items.
    type(third.name, "박병");
    type(third.move_in->entry(), "1999-1-5");
    third.dividend->setChecked(false);
    fake_.shown.clear();
    d->run_analysis();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_EQ(
        d->result_texts(),
        (QStringList{u("김갑 — 대항력: 있음  /  인수금액: 126,000,000원"),
                     u("대항력이 있는데 배당요구를 하지 않아, 보증금 전액을 매수인이 인수해야 "
                       "합니다."),
                     u("이을 — 대항력: 없음  /  인수금액: 0원"),
                     u("전입일(2000-12-31)이 말소기준권리일(2000-12-31) 이후라 대항력이 없습니다. "
                       "매각으로 임차권이 소멸되어 매수인이 추가로 인수할 금액이 없습니다."),
                     u("박병 — 대항력: 있음  /  인수금액: 0원"),
                     u("대항력이 있는데 배당요구를 하지 않아, 보증금 전액을 매수인이 인수해야 "
                       "합니다."),
                     u("확정 인수금액 합계: 126,000,000원")}));
    d->close();
}

TEST_F(RightsWindowTest, WithoutAnEstimateTheBaselineIsEmptyAndAnEmptyHouseHasNoTotal) {
    open_main();
    auto* d = new app::RightsAnalysisDialog(app_.get(), case_of(u("2024타경2")),
                                            rights::worker::rights_info_from_json(facts(false)));
    d->show();
    EXPECT_EQ(d->baseline_field()->text(), QString());
    QLabel* raw = d->findChild<QLabel*>(QStringLiteral("senior_rights_text"));
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->text(), u("(정보 없음)"));
    // Without an estimate or risk words the labels are not created at all, rather than shown
    // empty.
    EXPECT_TRUE(d->findChildren<QLabel*>(QStringLiteral("estimate_label")).isEmpty());
    EXPECT_TRUE(d->findChildren<QLabel*>(QStringLiteral("risk_label")).isEmpty());
    d->run_analysis();
    EXPECT_EQ(boxes(),
              (std::vector<std::string>{"warning|입력 필요|말소기준권리일을 입력해주세요."}));
    d->baseline_field()->set_text(u("2021-01-01"));
    d->run_analysis();  // the one row is untouched: no tenant
    // With no tenant there is a single sentence and no total line.
    EXPECT_EQ(d->result_texts(),
              (QStringList{u("임차인이 없으면(공실) 인수할 임차보증금이 없습니다.")}));
    d->close();
}

TEST_F(RightsWindowTest, TheStatementShortcutOpensOnlyTheCourtSitesAddress) {
    // Written before the main window opens so that these addresses are the ones in force: the
    // first is the site a document's address is checked against, the second is what the registry
    // button opens.
    folder_->write_json(
        QStringLiteral("서비스_주소.json"),
        Json{{"court_auction", "http://127.0.0.1:45678"}, {"iros", "http://127.0.0.1:45679"}});
    open_main();
    // Address and court are given here, unlike with case_of, because the worker's request checked
    // below contains both.
    auto* d = new app::RightsAnalysisDialog(
        app_.get(), {u("2024타경3"), u("서울특별시 강남구 역삼동 1"), u("서울중앙지방법원")},
        rights::worker::rights_info_from_json(facts()));
    d->show();
    // Clears the records, sets the worker's answer and clicks. The button is disabled as long as
    // the worker runs, so its return marks the end of the job, by which time the busy indicator
    // must have stopped.
    const auto press = [&](const Json& out) {
        fake_.shown.clear();
        fake_.opened_urls.clear();
        write_script(Json{{"record_input", record_path().toStdString()}, {"out", out}});
        QTest::mouseClick(d->document_button(), Qt::LeftButton);
        EXPECT_FALSE(d->document_button()->isEnabled());
        EXPECT_TRUE(d->document_busy()->isVisible());
        EXPECT_EQ(d->document_busy()->step(), u("여는 중... (몇 초 걸릴 수 있습니다)"));
        EXPECT_TRUE(wait_until([&] { return d->document_button()->isEnabled(); }, 30000));
        EXPECT_FALSE(d->document_busy()->busy());
    };
    press(done_with(Json{{"ok", true},
                         {"url", "http://127.0.0.1:45678/pgj/pgjview/dspslGdsSpcfc.on?docid=1"}}));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(
        fake_.opened_urls,
        (std::vector<QString>{u("http://127.0.0.1:45678/pgj/pgjview/dspslGdsSpcfc.on?docid=1")}));
    // Only the last record is looked at, as it belongs to the latest press.
    EXPECT_EQ(recorded_inputs().back(), (Json{{"모드", "문서URL"},
                                              {"사건번호", "2024타경3"},
                                              {"소재지", "서울특별시 강남구 역삼동 1"},
                                              {"법원", "서울중앙지방법원"},
                                              {"문서종류", "매각물건명세서"}}));

    // Another host, a file address, the worker's own error and a missing result all open nothing.
    // Each box ends with the same advice, which names the host and port from the address file
    // written above.
    const struct {
        Json out;
        const char* first_part;
    } refusals[] = {
        {done_with(Json{{"ok", true}, {"url", "http://evil.example/x"}}),
         "문서 창의 주소가 법원경매정보 사이트의 주소가 아니어서 열지 않았습니다."},
        {done_with(Json{{"ok", true}, {"url", "file:///etc/passwd"}}),
         "문서 창의 주소가 법원경매정보 사이트의 주소가 아니어서 열지 않았습니다."},
        {done_with(Json{{"ok", false},
                        {"error",
                         "매각물건명세서 버튼을 화면에서 찾지 못했습니다. 법원경매정보 "
                         "사이트에서 직접 확인해주세요."}}),
         "매각물건명세서 버튼을 화면에서 찾지 못했습니다. 법원경매정보 사이트에서 직접 "
         "확인해주세요."},
        {Json{{"done", true}}, "문서 조회 프로세스가 비정상 종료됐습니다."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.first_part);
        press(r.out);
        EXPECT_TRUE(fake_.opened_urls.empty());
        EXPECT_EQ(boxes(), (std::vector<std::string>{
                               std::string("error|열기 실패|") + r.first_part +
                               "\n\n법원경매정보 사이트(127.0.0.1:45678)에서 직접 검색해주세요."}));
    }

    fake_.opened_urls.clear();
    // The registry address is opened by the click itself, without a worker, so it is checked at
    // once.
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("registry_button")),
                      Qt::LeftButton);
    EXPECT_EQ(fake_.opened_urls, (std::vector<QString>{u("http://127.0.0.1:45679")}));

    // The shortcut's limit.
    fake_.shown.clear();
    // The window keeps a job kind of its own for the document shortcut, separate from the
    // controller's, so the short limit is set on the window.
    jobs::WorkerJobKind kind;
    kind.worker_name = QStringLiteral("권리분석_워커");
    kind.first_poll_ms = 100;
    kind.poll_interval_ms = 100;
    kind.time_limit_s = 1.0;
    d->set_document_job_kind(kind);
    write_script(Json{{"hang", true}});
    QTest::mouseClick(d->document_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return d->document_button()->isEnabled(); }, 30000));
    EXPECT_EQ(
        boxes(),
        (std::vector<std::string>{
            "error|시간 초과|문서를 여는 데 너무 오래 걸려 중단했습니다. 다시 시도해주세요."}));
    EXPECT_FALSE(d->document_busy()->busy());
    d->close();
}

}  // namespace

namespace {

TEST_F(RightsWindowTest, OneWheelNotchScrollsTheBodyByOneUnit) {
    open_main();
    auto* d = new app::RightsAnalysisDialog(app_.get(), case_of(u("2024타경4")),
                                            rights::worker::rights_info_from_json(facts()));
    // Enough rows to make the body taller than the window; without a scroll range the wheel would
    // have nothing to move.
    for (int i = 0; i < 30; ++i) d->add_tenant_row();
    d->show();
    settle();
    auto* scroll = d->findChild<QScrollArea*>(QStringLiteral("rights_scroll"));
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    // Taken from the scroll bar itself, so the test holds whatever step the window chooses. Qt on
    // its own moves several single steps for one notch, three by default.
    const int unit = bar->singleStep();
    const auto wheel = [&](int notches) {
        const QPointF at(20, 20);
        // Qt counts 120 units of angle for one notch, and a negative angle scrolls down: -2
        // notches are -240 and move the bar from 0 to two units, then one notch up brings it back
        // to one.
        QWheelEvent e(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &e);
    };
    wheel(-2);
    EXPECT_EQ(bar->value(), 2 * unit);
    wheel(1);
    EXPECT_EQ(bar->value(), unit);
    d->close();
}

}  // namespace
