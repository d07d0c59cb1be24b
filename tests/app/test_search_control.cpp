// The window's control of the two court searches, run through the real worker-job
// machinery with the test worker in the search worker's place, and the results table:
// column fitting, the selected-item label, reading the selected row.
#include <QDir>
#include <QLabel>

#include "app/widgets.h"
#include "platform/process_tree.h"
#include "tests/app/window_fixture.h"

using namespace windowtest;
using testsupport::wait_until;

namespace {

// Tests here first write the script that the test worker follows, then press a button, then wait
// for the job pointer to become null. The script has to be in place before the click, since the
// click starts the worker.
class SearchControlTest : public WindowTest {
protected:
    // Presses "지금 검색" and waits until the search has ended in any way.
    void search_and_wait() {
        // The click creates the job before it returns, so the wait cannot end too early on a
        // pointer that is still null. If the search is refused, the pointer is null from the start
        // and the wait ends at once.
        click(QStringLiteral("search_button"));
        ASSERT_TRUE(wait_until([&] { return app_->searches().search_job() == nullptr; }, 30000));
    }
    // The same pattern for the case-number job, which has its own pointer. A failed ASSERT_TRUE
    // leaves only this helper, so the calling test still runs on after the 30 seconds.
    void find_case_and_wait() {
        click(QStringLiteral("case_no_button"));
        ASSERT_TRUE(wait_until([&] { return app_->searches().case_no_job() == nullptr; }, 30000));
    }
    // An empty court or year leaves its combo box untouched, which is how a test expresses that
    // nothing was chosen. The number is typed in any case, blanks included.
    void fill_case_fields(const QString& court, const QString& year, const QString& number) {
        if (!court.isEmpty()) choose("court_combo", court);
        if (!year.isEmpty()) choose("year_combo", year);
        type_into(QStringLiteral("case_no_entry"), number);
    }
    // Waits for the file to have content, since the worker writes it some time after the click.
    // The result 0 means failure, both when nothing appears within ten seconds and when the
    // content is no number, so callers check for a value above 0.
    qint64 read_pid(const QString& path) const {
        if (!wait_until([&] { return QFile(path).size() > 0; }, 10000)) return 0;
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll().toLongLong();
    }
    // The total is given apart from the items, so a script can report more hits than rows, such as
    // 281 hits with 3 items.
    static Json ok_output(const Json& items, long long total) {
        return Json{{"ok", true}, {"results", items}, {"total", total}};
    }
};

const char* const SEOUL_A = "서울특별시 강남구 역삼동 123-4 래미안역삼 101동 1203호";

}  // namespace

// Follows one search from the saved conditions to the table, the job input and the file saved
// again, then runs a second search without conditions over the same window.
TEST_F(SearchControlTest, ConditionSearchShowsProgressFillsTableAndSavesConditions) {
    // Written before the window opens. The test itself chooses no province, district or main
    // category, so their values in the job input below can only come from this file.
    folder_->write_json(
        QStringLiteral("검색조건.json"),
        Json{{"sido", "서울특별시"}, {"sigungu", {"강남구", "서초구"}}, {"대분류", "건물"}});
    open_main();
    choose("mid_cat_combo", QStringLiteral("주거용건물"));
    choose("sub_cat_combo", QStringLiteral("아파트"));
    choose("price_max_combo", QStringLiteral("5억원"));
    // Only the end date is chosen here. The start date 2025.03.10 in the job input is the window's
    // own initial choice, and the weekday in parentheses does not reach the input.
    choose("date_end_combo", QStringLiteral("2025.03.17(월)"));

    const Json items = Json::array({item("2024타경1001", SEOUL_A, "d1"),
                                    item("2024타경1002", "서울특별시 서초구 서초동 5", "d2"),
                                    item("2024타경1003", "서울특별시 강남구 대치동 7", "d3")});
    // Each step reports a progress text and then sleeps 700 ms, which gives the polling loop below
    // time to see that text before the next one replaces it.
    write_script(Json{{"record_input", record_path().toStdString()},
                      {"steps",
                       {{{"progress", "검색 준비 중..."}, {"sleep_ms", 700}},
                        {{"progress", "검색 중... (강남구)"}, {"sleep_ms", 700}},
                        {{"progress", "검색 중... (서초구)"}, {"sleep_ms", 700}}}},
                      {"out", ok_output(items, 281)}});

    click(QStringLiteral("search_button"));
    // Read before any waiting, so this text comes from the start of the search and not from the
    // worker.
    EXPECT_EQ(status(), "검색 중...");
    ASSERT_NE(app_->searches().search_job(), nullptr);
    // The path is copied now because the job pointer is null once the search has ended, and the
    // directory is checked after that.
    const QString dir = app_->searches().search_job()->directory();
    QStringList seen;
    ASSERT_TRUE(wait_until(
        [&] {
            // Notes a text only when it differs from the last one, so many polls of one status
            // leave one entry. The status is noted before the job is tested, so the poll that ends
            // the wait still records the final text.
            if (seen.isEmpty() || seen.last() != status()) seen << status();
            return app_->searches().search_job() == nullptr;
        },
        30000));
    EXPECT_EQ(seen, (QStringList{"검색 중...", "검색 준비 중...", "검색 중... (강남구)",
                                 "검색 중... (서초구)", "총 281건 중 3건 표시"}));
    EXPECT_TRUE(fake_.shown.empty());
    EXPECT_FALSE(QFileInfo::exists(dir)) << "the job's directory is removed";

    EXPECT_EQ(column(app::Col::CaseNo),
              (QStringList{"2024타경1001", "2024타경1002", "2024타경1003"}));
    EXPECT_EQ(testsupport::shown(*model(), 0, app::Col::Address), QString::fromUtf8(SEOUL_A));
    // All fifteen columns of the first row. Amounts carry thousands separators, and the four
    // columns without a value show "-". The sixth column fits the two before it: 210,000,000 is
    // 70% of 300,000,000.
    EXPECT_EQ(testsupport::shown_row(*model(), 0),
              (QStringList{"2024타경1001", QString::fromUtf8(SEOUL_A), "아파트", "300,000,000",
                           "210,000,000", "70%", "2025-03-17", "서울중앙지방법원", "경매1계",
                           "유찰 1회", "-", "-", "-", "-", "85.0㎡"}));

    // The job input, exactly.
    const std::vector<Json> inputs = recorded_inputs();
    // Ends the test if the worker recorded no input, since inputs[0] would otherwise read past the
    // end of the vector.
    ASSERT_EQ(inputs.size(), 1u);
    // Beyond the nine query keys, the input of a real search carries two keys for the time limit.
    EXPECT_EQ(inputs[0].dump(), Json({{"sido", "서울특별시"},
                                      {"sigungu", {"강남구", "서초구"}},
                                      {"category_main", "건물"},
                                      {"category_mid", "주거용건물"},
                                      {"category_sub", "아파트"},
                                      {"price_min", nullptr},
                                      {"price_max", "5억원"},
                                      {"date_start", "2025.03.10"},
                                      {"date_end", "2025.03.17"},
                                      // 30 s for the start, and per district 3 s for the
                                      // form, 0.4 s for the period, 1.3 s for the province,
                                      // 0.4 s for the district, 1.6 s for the categories
                                      // and the 4 s allowance: 30 + 2 × 10.7.
                                      {"time_limit_s", 51.4},
                                      {"time_limit_grows", true}})
                                    .dump());
    // The seven keys saved when the search started, two-space indented.
    const Json saved = platform::read_json_file(folder_->file(QStringLiteral("검색조건.json")));
    // The middle and sub category and the upper price chosen in the window have joined the values
    // loaded from the file, while the lower price, left alone, is saved as "전체".
    EXPECT_EQ(saved.dump(), Json({{"sido", "서울특별시"},
                                  {"sigungu", {"강남구", "서초구"}},
                                  {"대분류", "건물"},
                                  {"중분류", "주거용건물"},
                                  {"소분류", "아파트"},
                                  {"가격최소", "전체"},
                                  {"가격최대", "5억원"}})
                                .dump());
    // The comparison above works on parsed JSON and is blind to white space, so the indentation is
    // checked on the raw text.
    EXPECT_TRUE(folder_->read_text(QStringLiteral("검색조건.json"))
                    .contains("\n  \"sido\": \"서울특별시\""));

    // A new search clears the table first; with no conditions every key is null.
    choose("sido_combo", QStringLiteral("전체"));
    // Only the province, the main category and the upper price are reset by hand. The districts
    // and the two lower categories have to fall away with them, as the null values checked below
    // show.
    choose("main_cat_combo", QStringLiteral("전체"));
    choose("price_max_combo", QStringLiteral("전체"));
    write_script(
        Json{{"record_input", record_path().toStdString()}, {"out", ok_output(Json::array(), 0)}});
    search_and_wait();
    // The table held three rows before this search and the reply brought none, so 0 shows that the
    // old rows were removed.
    EXPECT_EQ(row_count(), 0);
    EXPECT_EQ(status(), "총 0건 중 0건 표시");
    // Both searches write to the same record, so the last entry is the one of the second search.
    const Json second = recorded_inputs().back();
    for (const char* key : {"sido", "sigungu", "category_main", "category_mid", "category_sub",
                            "price_min", "price_max"}) {
        EXPECT_TRUE(second[key].is_null()) << key;
    }
}

// The date check comes before anything else happens: no job, no status text and no saved
// conditions after the warning.
TEST_F(SearchControlTest, EndBeforeStartWarnsAndSearchesNothing) {
    open_main();
    // The script is ready although the first click must not use it. A search started by mistake
    // would leave its input in the record, which is counted at the end.
    write_script(
        Json{{"record_input", record_path().toStdString()}, {"out", ok_output(Json::array(), 0)}});
    // The start lies one day after the end, the smallest range that is the wrong way round.
    choose("date_start_combo", QStringLiteral("2025.03.12(수)"));
    choose("date_end_combo", QStringLiteral("2025.03.11(화)"));
    click(QStringLiteral("search_button"));
    EXPECT_EQ(boxes(),
              (std::vector<std::string>{"warning|안내|매각기일 종료일이 시작일보다 빠릅니다."}));
    EXPECT_EQ(app_->searches().search_job(), nullptr);
    EXPECT_EQ(status(), "");
    // The conditions are saved when a search starts, so a refused search must leave no file
    // behind.
    EXPECT_FALSE(QFile::exists(folder_->file(QStringLiteral("검색조건.json"))));

    // The same date at both ends is a valid range.
    fake_.shown.clear();
    // Moves the end onto the start date, which is the boundary of the check: 2025.03.12 to
    // 2025.03.12 covers one day and must run.
    choose("date_end_combo", QStringLiteral("2025.03.12(수)"));
    search_and_wait();
    EXPECT_TRUE(fake_.shown.empty());
    // Exactly one input after two clicks proves that the refused one ran no worker.
    ASSERT_EQ(recorded_inputs().size(), 1u);
    EXPECT_EQ(recorded_inputs()[0]["date_start"], "2025.03.12");
    EXPECT_EQ(recorded_inputs()[0]["date_end"], "2025.03.12");
}

// Checks the replacement of a running search: the old worker dies, its directory goes, and only
// the rows of the new one reach the table.
TEST_F(SearchControlTest, SearchingAgainKillsTheFirstWorkerAndItsResultsNeverAppear) {
    open_main();
    const QString first_pid_file = folder_->file(QStringLiteral("first.pid"));
    // Left alone, the first worker would answer after three seconds with its own rows.
    write_script(Json{{"pid_file", first_pid_file.toStdString()},
                      {"steps", {{{"progress", "첫 번째 검색"}, {"sleep_ms", 3000}}}},
                      {"out", ok_output(Json::array({item("2024타경1", "첫 번째", "f1")}), 1)}});
    click(QStringLiteral("search_button"));
    // Waiting for the process id makes sure that the first worker really runs, so the second click
    // has something to kill.
    const qint64 first_pid = read_pid(first_pid_file);
    ASSERT_GT(first_pid, 0);
    // Copied while the first job is still the current one; after the next click search_job()
    // returns the second job.
    const QString first_dir = app_->searches().search_job()->directory();
    // Once this progress text is shown, the first worker has taken in its script and is in its
    // three-second sleep. The script can then be replaced for the second worker without changing
    // the first.
    ASSERT_TRUE(wait_until([&] { return status() == "첫 번째 검색"; }, 10000));

    write_script(Json{{"out", ok_output(Json::array({item("2024타경2", "두 번째", "s1")}), 1)}});
    click(QStringLiteral("search_button"));
    // Killed and removed before the second worker was started.
    EXPECT_FALSE(QFileInfo::exists(first_dir));
    // The directory is gone as soon as the click returns, but the system may report the end of the
    // process a little later, hence the wait of up to five seconds.
    EXPECT_TRUE(wait_until([&] { return !platform::process_alive(first_pid); }, 5000));
    EXPECT_EQ(status(), "검색 중...");
    // The second worker has not answered yet, and nothing of the first may have filled the table
    // in the meantime.
    EXPECT_EQ(row_count(), 0);
    ASSERT_TRUE(wait_until([&] { return app_->searches().search_job() == nullptr; }, 30000));
    // The row of the first worker, "2024타경1", is missing, and the count in the status below is
    // that of the second reply alone.
    EXPECT_EQ(column(app::Col::CaseNo), QStringList{"2024타경2"});
    EXPECT_EQ(status(), "총 1건 중 1건 표시");
    EXPECT_TRUE(fake_.shown.empty());
    EXPECT_TRUE(
        folder_->read_text(QStringLiteral("_debug.log"))
            .contains(
                "search cancelled by user (search button pressed again), killing previous worker"));
}

// Covers the stop button before a search, during one and after one.
TEST_F(SearchControlTest, StopKillsARunningSearchAndDoesNothingWhenIdle) {
    open_main();
    click(QStringLiteral("stop_button"));
    EXPECT_EQ(status(), "") << "nothing ran: nothing changes";

    const QString pid_file = folder_->file(QStringLiteral("w.pid"));
    // The worker writes its process id and then hangs, so only the stop button can end this search
    // within the test.
    write_script(Json{{"pid_file", pid_file.toStdString()}, {"hang", true}});
    click(QStringLiteral("search_button"));
    const qint64 pid = read_pid(pid_file);
    ASSERT_GT(pid, 0);
    const QString dir = app_->searches().search_job()->directory();
    click(QStringLiteral("stop_button"));
    EXPECT_EQ(status(), "검색 중지됨");
    // Checked without waiting: by the time the click returns, the job has been dropped and its
    // directory removed.
    EXPECT_EQ(app_->searches().search_job(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_TRUE(wait_until([&] { return !platform::process_alive(pid); }, 5000));

    // Puts an unrelated text into the status first. Without it, a second stop that wrote "검색 중지됨"
    // again would go unnoticed, as the status already read so.
    find<QLabel>(QStringLiteral("status_lbl"))->setText(QStringLiteral("'2024타경1' 복사됨"));
    click(QStringLiteral("stop_button"));
    EXPECT_EQ(status(), "'2024타경1' 복사됨");
    EXPECT_TRUE(fake_.shown.empty());
}

// Runs one search for each way it can fail and expects the same outcome: one error box, the status
// "검색 실패" and an empty table.
TEST_F(SearchControlTest, EveryFailureShowsItsMessageAndLeavesTheTableEmpty) {
    // The message is the part after the fixed first line of the box. Cases that give no limit run
    // with 240 seconds, and those that give no details expect none in the box.
    struct Case {
        const char* what;
        Json script;
        const char* message;
        double time_limit_s = 240.0;
        const char* details = "";  // behind "자세히"
    };
    // The kind in "failure" picks the text. For "not_json" and "browser" the box has its own
    // wording and the worker's error moves to the details; for the unknown "quota" the worker's
    // error is the message. A nonzero exit status outweighs an "ok" of true, and an exit status of
    // 0 without output is still a failure. Once the limit has passed, the time-out message wins
    // over a written failure or an unreadable output.
    const Case cases[] = {
        {"worker reported a page that is not JSON",
         {{"out",
           {{"ok", false},
            {"failure", "not_json"},
            {"error", "Response body is not JSON: [json.exception.parse_error.101] x"}}}},
         "법원경매정보 사이트에서 요청한 자료 대신 다른 페이지가 왔습니다. 사이트가 점검 중일 수 "
         "있으니 잠시 후 다시 시도해주세요.",
         240.0,
         "Response body is not JSON: [json.exception.parse_error.101] x"},
        {"worker reported a browser that would not start",
         {{"out", {{"ok", false}, {"failure", "browser"}, {"error", "no Chrome found: a, b"}}}},
         "자동 조회에 쓰는 Chrome 브라우저를 시작하지 못했습니다. Chrome 또는 Chromium이 설치되어 "
         "있는지 확인한 뒤 다시 시도해주세요.",
         240.0,
         "no Chrome found: a, b"},
        {"worker reported a kind this program does not know",
         {{"out", {{"ok", false}, {"failure", "quota"}, {"error", "한도를 넘었습니다."}}}},
         "한도를 넘었습니다."},
        {"worker ended with status 1",
         {{"out", {{"ok", true}}}, {"exit", 1}},
         "검색 프로세스가 비정상 종료됨(code=1)"},
        {"worker left no output", Json::object(), "검색 프로세스가 비정상 종료됨(code=0)"},
        {"worker reported the period failure",
         {{"out",
           {{"ok", false},
            {"error",
             "검색기간은 오늘 날짜로부터 2주 이내로만 설정할 수 있습니다(법원경매정보 사이트 "
             "제한)."}}}},
         "검색기간은 오늘 날짜로부터 2주 이내로만 설정할 수 있습니다(법원경매정보 사이트 제한)."},
        {"worker reported a failure without text", {{"out", {{"ok", false}}}}, "알 수 없는 오류"},
        {"output not JSON",
         {{"out_raw", "{\"ok\": tr"}},
         "검색 결과 파일(out.json)을 읽을 수 없습니다. 다시 시도해주세요."},
        {"output nested 100,000 levels deep",
         {{"out_raw", std::string(100000, '[') + std::string(100000, ']')}},
         "검색 결과 파일(out.json)을 읽을 수 없습니다. 다시 시도해주세요."},
        {"time limit passed",
         {{"hang", true}},
         "검색 시간 초과(1초) — 조건에 맞는 물건이 매우 많은 지역입니다. 지역이나 기간을 좁혀서 "
         "다시 시도해주세요.",
         1.0},
        {"time limit passed with a failure written",
         {{"steps", {{{"out", {{"ok", false}, {"error", "중간 오류"}}}}}}, {"hang", true}},
         "검색 시간 초과(1초) — 조건에 맞는 물건이 매우 많은 지역입니다. 지역이나 기간을 좁혀서 "
         "다시 시도해주세요.",
         1.0},
        {"time limit passed with an unreadable output",
         {{"steps", {{{"out", "not an object"}}}}, {"hang", true}},
         "검색 시간 초과(1초) — 조건에 맞는 물건이 매우 많은 지역입니다. 지역이나 기간을 좁혀서 "
         "다시 시도해주세요.",
         1.0},
    };
    open_main();
    // Rows of an earlier search must not survive a failed one.
    write_script(Json{{"out", ok_output(Json::array({item("2024타경9", "이전 결과", "p1")}), 1)}});
    search_and_wait();
    // A precondition for the loop: with an empty table to begin with, the row count of 0 after the
    // first failure would prove nothing.
    ASSERT_EQ(row_count(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_.shown.clear();
        // Set before the click, so that the limit holds for the search about to start. The hanging
        // cases use one second to keep the test short.
        app_->searches().set_fixed_search_limit(c.time_limit_s);
        write_script(c.script);
        search_and_wait();
        // Compares the whole list of boxes, so a second box for the same failure would fail the
        // case as well.
        EXPECT_EQ(boxes(),
                  (std::vector<std::string>{
                      std::string("error|검색 실패|검색 중 오류가 발생했습니다:\n") + c.message}));
        // The comparison above does not end the test when it fails, so this guard keeps the next
        // line from indexing an empty vector.
        if (!fake_.shown.empty()) {
            EXPECT_EQ(fake_.shown[0].details, c.details);
        }
        EXPECT_EQ(status(), "검색 실패");
        EXPECT_EQ(row_count(), 0);
    }
    // The log is read once after the loop, so these two checks ask only that some case wrote each
    // line.
    EXPECT_TRUE(folder_->read_text(QStringLiteral("_debug.log"))
                    .contains("search timed out, killing proc"));
    EXPECT_TRUE(folder_->read_text(QStringLiteral("_debug.log"))
                    .contains("worker process exited, code=1, elapsed="));
}

// What a search found before its time ran out stays: the rows, the count and a message
// that names the districts not searched; a count out of range falls back to the rows.
TEST_F(SearchControlTest, ResultsSoFarAreShownWithTheDistrictsNotSearched) {
    // The two rows that the partial replies share. They come from two districts, while the reply
    // names two others as not searched.
    const Json two = Json::array({item("2024타경11", "경기도 수원시 장안구 1", "p1"),
                                  item("2024타경12", "경기도 수원시 권선구 2", "p2")});
    // A reply is partial when "complete" is false, and "unsearched" names the districts left over.
    // Its total of 40 is in range, so it is shown as it is beside the two rows.
    const Json partial = {{"ok", true},
                          {"results", two},
                          {"total", 40},
                          {"complete", false},
                          {"unsearched", {"수원시 영통구", "화성시"}}};
    Json five = Json::array();
    // Counts from 1 so that the case numbers run from 2024타경21 to 2024타경25, as the expected column
    // lists them.
    for (int i = 1; i <= 5; ++i)
        five.push_back(item("2024타경2" + std::to_string(i), "경기도 화성시 " + std::to_string(i),
                            "h" + std::to_string(i)));
    // An empty list of boxes means that the search must end without a message.
    struct Case {
        const char* what;
        Json script;
        double time_limit_s;
        QStringList cases;
        const char* status;
        std::vector<std::string> boxes;
    };
    // The status names the first missing district and counts the rest, so two of them read "수원시
    // 영통구 외 1곳", while the box lists both. The limit is worded by size: 1.5 gives "1.5초" and 240
    // gives "4분". A worker killed after a complete reply counts as a full success. Totals of 1e308
    // and -3 are replaced by the number of rows, 5 and 2.
    const Case cases[] = {
        {"killed at the limit after two districts",
         {{"steps", {{{"progress", "검색 중... (수원시 권선구)"}, {"out", partial}}}},
          {"hang", true}},
         1.5,
         {"2024타경11", "2024타경12"},
         "총 40건 중 2건 표시 — 검색 시간이 모자라 검색하지 못한 지역이 있습니다(수원시 영통구 외 "
         "1곳). 지역이나 용도를 좁혀 다시 검색하세요.",
         {"warning|일부 지역만 검색|검색 시간이 1.5초를 넘어 일부 지역만 검색했습니다. 검색하지 "
          "못한 지역: 수원시 영통구, 화성시 — 지역을 나눠 다시 검색해주세요."}},
        {"the worker stopped itself before the limit",
         {{"out", partial}},
         240.0,
         {"2024타경11", "2024타경12"},
         "총 40건 중 2건 표시 — 검색 시간이 모자라 검색하지 못한 지역이 있습니다(수원시 영통구 외 "
         "1곳). 지역이나 용도를 좁혀 다시 검색하세요.",
         {"warning|일부 지역만 검색|검색 시간이 4분을 넘어 일부 지역만 검색했습니다. 검색하지 "
          "못한 지역: 수원시 영통구, 화성시 — 지역을 나눠 다시 검색해주세요."}},
        {"killed at the limit after its last write was complete",
         {{"steps", {{{"out", ok_output(two, 2)}}}}, {"hang", true}},
         1.0,
         {"2024타경11", "2024타경12"},
         "총 2건 중 2건 표시",
         {}},
        {"a count of 1e308",
         {{"out", {{"ok", true}, {"results", five}, {"total", 1e308}}}},
         240.0,
         {"2024타경21", "2024타경22", "2024타경23", "2024타경24", "2024타경25"},
         "총 5건 중 5건 표시",
         {}},
        {"a negative count",
         {{"out", {{"ok", true}, {"results", two}, {"total", -3}}}},
         240.0,
         {"2024타경11", "2024타경12"},
         "총 2건 중 2건 표시",
         {}},
    };
    open_main();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_.shown.clear();
        app_->searches().set_fixed_search_limit(c.time_limit_s);
        write_script(c.script);
        search_and_wait();
        // The rows are compared by case number, so rows kept from the case before would be noticed
        // too.
        EXPECT_EQ(column(app::Col::CaseNo), c.cases);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(boxes(), c.boxes);
    }
    // Read after the loop. The two texts looked for come from the partial cases: one tells that
    // rows were kept after a kill, the other which districts are missing.
    const QByteArray log = folder_->read_text(QStringLiteral("_debug.log"));
    EXPECT_TRUE(log.contains("keeping 2 results written before the time-out"));
    EXPECT_TRUE(log.contains("search incomplete, 2 districts not searched: 수원시 영통구, 화성시"));
}

// Uses one unusable program for both searches, whose boxes differ: the condition search puts the
// reason behind a general first line, the case-number search shows the reason alone.
TEST_F(SearchControlTest, AWorkerThatCannotBeStartedSaysSoForBothSearches) {
    open_main();
    // A file that exists but is no program: the system refuses to run it, and the
    // window hears of it later from its event loop, never waiting for the start.
    const QString not_a_program = folder_->file(QStringLiteral("not-a-program"));
    folder_->write_text(QStringLiteral("not-a-program"), "just text");
    // The execute permission is set so that the start fails on the content of the file and not
    // already on its permissions.
    QFile::setPermissions(not_a_program,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Replaces the worker program for both kinds of job, so it has to come before the first click
    // and also covers the second search below.
    jobs::set_worker_executable(not_a_program);
    search_and_wait();
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "error|검색 실패|검색 중 오류가 발생했습니다:\n검색 프로세스를 "
                           "시작하지 못했습니다."}));
    EXPECT_EQ(status(), "검색 실패");

    // Clears the box of the condition search, so that the next comparison sees only what the
    // case-number search shows.
    fake_.shown.clear();
    fill_case_fields(QStringLiteral("서울중앙지방법원"), QStringLiteral("2024"),
                     QStringLiteral("1"));
    find_case_and_wait();
    EXPECT_EQ(boxes(),
              (std::vector<std::string>{"error|찾기 실패|조회 프로세스를 시작하지 못했습니다."}));
}

// The court is checked first, then the year, then the number, and only the first thing missing is
// reported.
TEST_F(SearchControlTest, CaseNumberFieldsAreCheckedInOrder) {
    struct Case {
        const char* court;
        const char* year;
        const char* number;
        const char* message;
    };
    // With all three fields empty only the court message appears, which shows the order. A number
    // must consist of the digits 0 to 9: blanks alone, a letter, a hyphen and full-width digits
    // are refused alike.
    const Case cases[] = {
        {"", "2025", "12291",
         "법원을 선택해주세요.\n법원경매정보 사이트가 사건번호 검색 시 법원 지정을 요구합니다."},
        {"", "", "",
         "법원을 선택해주세요.\n법원경매정보 사이트가 사건번호 검색 시 법원 지정을 요구합니다."},
        {"천안지원", "", "12291", "연도를 선택해주세요."},
        {"천안지원", "2025", "", "사건번호(숫자)를 입력해주세요 (예: 12291)."},
        {"천안지원", "2025", "   ", "사건번호(숫자)를 입력해주세요 (예: 12291)."},
        {"천안지원", "2025", "12291a", "사건번호(숫자)를 입력해주세요 (예: 12291)."},
        {"천안지원", "2025", "12-291", "사건번호(숫자)를 입력해주세요 (예: 12291)."},
        {"천안지원", "2025", "１２２９１", "사건번호(숫자)를 입력해주세요 (예: 12291)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.court) + "/" + c.year + "/" + c.number);
        QFile::remove(platform::auth_path());
        // The main window is opened again for each case, because an empty court or year leaves its
        // combo box as it stands. A choice kept from the case before would hide the missing one
        // that is being tested.
        open_main();
        fake_.shown.clear();
        fill_case_fields(QString::fromUtf8(c.court), QString::fromUtf8(c.year),
                         QString::fromUtf8(c.number));
        click(QStringLiteral("case_no_button"));
        EXPECT_EQ(boxes(), (std::vector<std::string>{std::string("info|안내|") + c.message}));
        // The fields are checked before the job is made, so a refused input starts no worker.
        EXPECT_EQ(app_->searches().case_no_job(), nullptr);
    }
}

// Runs three case-number searches over the rows of a condition search: all items new, all known,
// and one of each.
TEST_F(SearchControlTest, CaseNumberSearchAddsNewItemsAtTheTopInReverseOrder) {
    open_main();
    // These two rows must keep their order and stay below whatever the case-number search adds.
    write_script(Json{
        {"out",
         ok_output(Json::array({item("2024타경1", "가", "a"), item("2024타경2", "나", "b")}), 2)}});
    search_and_wait();
    ASSERT_EQ(column(app::Col::CaseNo), (QStringList{"2024타경1", "2024타경2"}));

    // The three items share one case number but differ in address and in the last argument, and
    // all three are to be added. A check for duplicates by case number alone would wrongly keep
    // only one.
    const Json three =
        Json::array({item("2025타경12291", "천안 1", "c1"), item("2025타경12291", "천안 2", "c2"),
                     item("2025타경12291", "천안 3", "c3")});
    // The sleep of 1.5 seconds keeps the job running while the second Enter and the extra click
    // are tried.
    write_script(Json{{"record_input", record_path().toStdString()},
                      {"steps", {{{"sleep_ms", 1500}}}},
                      {"out", ok_output(three, 3)}});
    // The blanks around the number are typed on purpose: the recorded input below reads
    // "2025타경12291", so they are cut off before the check and the request.
    fill_case_fields(QStringLiteral("천안지원"), QStringLiteral("2025"), QStringLiteral(" 12291 "));
    // Enter twice in the number field starts one job only.
    press_enter(QStringLiteral("case_no_entry"));
    // Arrives while the first job runs and must be ignored. The single recorded input further down
    // is the proof.
    press_enter(QStringLiteral("case_no_entry"));
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("case_no_button"))->isEnabled());
    EXPECT_EQ(find<QLabel>(QStringLiteral("case_no_status_lbl"))->text(), "찾는 중...");
    // The button is disabled at this point, so this click must not start anything either.
    click(QStringLiteral("case_no_button"));
    ASSERT_TRUE(wait_until([&] { return app_->searches().case_no_job() == nullptr; }, 30000));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("case_no_button"))->isEnabled());
    EXPECT_EQ(find<QLabel>(QStringLiteral("case_no_status_lbl"))->text(), "");

    ASSERT_EQ(recorded_inputs().size(), 1u);
    EXPECT_EQ(recorded_inputs()[0].dump(),
              Json({{"사건번호", "2025타경12291"}, {"법원", "천안지원"}}).dump());
    // Each item goes in at the top in turn: 천안 1 first, then 천안 2 above it, then 천안 3, which gives
    // 3, 2, 1 over the untouched rows 가 and 나.
    EXPECT_EQ(column(app::Col::Address), (QStringList{"천안 3", "천안 2", "천안 1", "가", "나"}));
    EXPECT_EQ(boxes(),
              (std::vector<std::string>{"info|찾기 완료|3건을 결과 표 맨 위에 추가했습니다."}));
    EXPECT_EQ(status(), "총 2건 중 2건 표시") << "the condition search's status stays";

    // The same case again adds nothing.
    fake_.shown.clear();
    write_script(Json{{"out", ok_output(three, 3)}});
    find_case_and_wait();
    // Still the 2 rows of the condition search plus the 3 added before.
    EXPECT_EQ(row_count(), 5);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|안내|이미 결과 표에 있는 사건입니다."}));

    // A reply of a new item and one the table holds: the count names both.
    fake_.shown.clear();
    // 2025타경7 is new, while 2024타경2 came with the condition search. Duplicates are therefore
    // recognised whichever of the two searches brought the row.
    write_script(Json{{"out", ok_output(Json::array({item("2025타경7", "천안 7", "c7"),
                                                     item("2024타경2", "나", "b")}),
                                        2)}});
    find_case_and_wait();
    // One of the two items was added, so 5 rows become 6.
    EXPECT_EQ(row_count(), 6);
    EXPECT_EQ(column(app::Col::Address).first(), "천안 7");
    EXPECT_EQ(boxes(),
              (std::vector<std::string>{"info|찾기 완료|1건 추가, 1건은 이미 표에 있습니다"}));
}

// The failures of the case-number search have shorter messages than those of the condition search,
// and a time-out has a box title of its own.
TEST_F(SearchControlTest, CaseNumberFailures) {
    struct Case {
        const char* what;
        Json script;
        const char* title;
        const char* message;
        double time_limit_s = 45.0;
    };
    // An empty error text is treated like a missing one and gives "알 수 없는 오류". As in the condition
    // search, exit status 1 turns even a reply with "ok" true into a failure.
    const Case cases[] = {
        {"worker ended with status 1",
         {{"out", {{"ok", true}}}, {"exit", 1}},
         "찾기 실패",
         "조회 프로세스가 비정상 종료됐습니다."},
        {"worker left no output", Json::object(), "찾기 실패",
         "조회 프로세스가 비정상 종료됐습니다."},
        {"worker reported a failure",
         {{"out",
           {{"ok", false},
            {"error",
             "'천안지원' 2025타경12291 사건을 찾을 수 없습니다. 사건번호를 확인해주세요."}}}},
         "찾기 실패",
         "'천안지원' 2025타경12291 사건을 찾을 수 없습니다. 사건번호를 확인해주세요."},
        {"failure without text",
         {{"out", {{"ok", false}, {"error", ""}}}},
         "찾기 실패",
         "알 수 없는 오류"},
        {"time limit passed",
         {{"hang", true}},
         "시간 초과",
         "사건번호 조회가 너무 오래 걸려 중단했습니다. 다시 시도해주세요.",
         1.0},
    };
    open_main();
    // Filled once for all cases: a failure leaves the three fields as they are, so the user can
    // press the button again.
    fill_case_fields(QStringLiteral("천안지원"), QStringLiteral("2025"), QStringLiteral("12291"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_.shown.clear();
        // Changes the limit in the settings for jobs of this kind, so it must be set before the
        // click that starts the next one.
        app_->searches().case_no_job_kind().time_limit_s = c.time_limit_s;
        write_script(c.script);
        find_case_and_wait();
        EXPECT_EQ(boxes(),
                  (std::vector<std::string>{std::string("error|") + c.title + "|" + c.message}));
        // The button and its label have to be restored after each kind of failure. A button left
        // disabled would also keep the next case in this loop from starting.
        EXPECT_TRUE(find<QPushButton>(QStringLiteral("case_no_button"))->isEnabled());
        EXPECT_EQ(find<QLabel>(QStringLiteral("case_no_status_lbl"))->text(), "");
        EXPECT_EQ(row_count(), 0);
    }
}

// Column widths depend on the font of the machine, so the expected values are computed from the
// view's own font metrics and only the paddings and bounds are fixed.
TEST_F(SearchControlTest, ColumnsFitBetween50And320Pixels) {
    open_main();
    app::ResultsView* t = tree();
    const QFontMetrics fm(t->font());
    // Empty table: each heading plus 24, at least 50.
    t->autofit_tree_columns();
    bool some_at_minimum = false;
    // Goes over all 15 columns, 0 to 14. A heading 20 pixels wide would need 44 with its padding
    // and so gets 50.
    for (int c = 0; c < 15; ++c) {
        const int heading =
            fm.horizontalAdvance(model()->headerData(c, Qt::Horizontal).toString()) + 24;
        EXPECT_EQ(t->columnWidth(c), std::max(50, heading)) << c;
        some_at_minimum = some_at_minimum || heading < 50;
    }
    // Makes sure that the lower bound was really put to use. If all headings were wide, the loop
    // above would pass without testing it.
    EXPECT_TRUE(some_at_minimum)
        << "면적 (two letters) is narrower than 50 pixels with its padding";
    EXPECT_EQ(t->columnWidth(14), 50);

    // A long address leaves its column at 320; other cells widen theirs by their text plus 20.
    const std::string long_address(200, 'W');
    write_script(Json{
        {"out", ok_output(Json::array({item("2024타경123456789012345", long_address, "x")}), 1)}});
    search_and_wait();
    // The upper bound shows only if the text with its padding of 20 exceeds 320, so the text alone
    // must be wider than 300 pixels.
    ASSERT_GT(fm.horizontalAdvance(QString::fromStdString(long_address)), 300);
    EXPECT_EQ(t->columnWidth(1), 320);
    // The wider of cell and heading decides, each with its own padding. No fitting is called here
    // after the search, so the search must have done it itself.
    const int case_width =
        std::max(fm.horizontalAdvance(QStringLiteral("2024타경123456789012345")) + 20,
                 fm.horizontalAdvance(QStringLiteral("사건번호")) + 24);
    EXPECT_EQ(t->columnWidth(0), std::clamp(case_width, 50, 320));
}

// First checks the label for each state of the price check, then the reading of single cells from
// the selected row.
TEST_F(SearchControlTest, SelectedItemLabelAndSelectedValue) {
    open_main();
    auto* label = find<QLabel>(QStringLiteral("selected_price_lbl"));
    EXPECT_EQ(label->text(), "(표에서 물건을 클릭하세요)");
    // Without a selection nothing can be read.
    EXPECT_FALSE(tree()->selected_value(app::Col::CaseNo).has_value());
    // Reading without a selection returns nothing and also tells the user why, so a caller has no
    // message of its own to show.
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|안내|먼저 표에서 물건을 선택하세요."}));

    // The empty address makes row 3 the case of a missing cell, used at the end of this test.
    Json no_address = item("2024타경4", "", "e");
    write_script(Json{
        {"out", ok_output(Json::array({item("2024타경1", "가", "a"), item("2024타경2", "나", "b"),
                                       item("2024타경3", "다", "c"), no_address}),
                          4)}});
    search_and_wait();
    app::ResultsView* t = tree();
    app::ResultsModel* m = model();
    using Stage = app::RowPrices::Stage;
    // Rows 1 to 3 each get another stage. Row 0 is left alone and stands for an item whose prices
    // were not looked up.
    m->set_prices(1, app::RowPrices{Stage::Checking, std::nullopt, {}});
    m->set_prices(2, app::RowPrices{
                         Stage::Found, realprice::Summary{5, 310000000, 342500000, 371000000}, {}});
    m->set_prices(
        3, app::RowPrices{Stage::Failed, std::nullopt, QStringLiteral("소재지 정보가 없습니다.")});

    // The label names the check's button as it reads.
    const QString not_yet = QStringLiteral(
        "아직 확인 안 됨 — [국토부 실거래가(최저/평균/최고) 확인] 버튼을 눌러주세요");
    // The hint above quotes this button's text. Checking it here makes the test fail if the button
    // is renamed and the hint is not.
    ASSERT_EQ(find<QPushButton>(QStringLiteral("molit_button"))->text(),
              "국토부 실거래가(최저/평균/최고) 확인");
    // Row 2 comes last so that it is still selected after the loop, which the checks with several
    // selected rows build on.
    const std::pair<int, QString> cases[] = {
        {0, not_yet},                                                // "-"
        {1, QStringLiteral("확인 중...")},                           // "확인 중..."
        {3, QStringLiteral("조회 실패 — 소재지 정보가 없습니다.")},  // "조회실패"
        {2, QStringLiteral("최저 310,000,000원 / 평균 342,500,000원 / 최고 371,000,000원")},
    };
    for (const auto& [row, text] : cases) {
        // Selecting a row adds to the selection, so the row before must be cleared; otherwise the
        // topmost one would go on deciding the label.
        t->clearSelection();
        t->set_row_selected(row, true);
        EXPECT_EQ(label->text(), text) << row;
    }
    // With several rows selected the first in the table counts.
    t->set_row_selected(0, true);
    // Rows 0 and 2 are now selected. Row 0 was added later but stands higher, so position counts
    // and not the order of selection.
    EXPECT_EQ(label->text(), not_yet);
    t->set_row_selected(0, false);
    // With row 0 taken out, the label must return to row 2 without a new selection.
    EXPECT_EQ(label->text(),
              QStringLiteral("최저 310,000,000원 / 평균 342,500,000원 / 최고 371,000,000원"));
    t->clearSelection();
    EXPECT_EQ(label->text(), "(표에서 물건을 클릭하세요)");

    // Reading a cell of the selected row.
    fake_.shown.clear();
    t->set_row_selected(3, true);
    EXPECT_EQ(t->selected_value(app::Col::CaseNo),
              std::optional<QString>(QStringLiteral("2024타경4")));
    // An empty cell gives no value. The caller's own text is shown when one is passed, and the
    // Facility read below, whose cell is "-", falls back to the general text.
    EXPECT_FALSE(
        t->selected_value(app::Col::Address, QStringLiteral("이 물건은 소재지 정보가 없습니다."))
            .has_value());
    EXPECT_FALSE(t->selected_value(app::Col::Facility).has_value());  // "-"
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|안내|이 물건은 소재지 정보가 없습니다.",
                                                 "info|안내|이 물건은 정보가 없습니다."}));

    app::copy_and_open(QStringLiteral("2024타경4"), QStringLiteral("https://www.auction1.co.kr/"));
    // One call does both: the case number goes to the clipboard and the page is opened. The
    // fixture records each, so no browser is started.
    EXPECT_EQ(fake_.clipboard, "2024타경4");
    EXPECT_EQ(fake_.opened_urls, (std::vector<QString>{"https://www.auction1.co.kr/"}));
}

// The controller alone, without a window: the order of its reports and what it writes.
TEST_F(SearchControlTest, ControllerReportsAConditionSearchInOrder) {
    // Stands in for the window: the signals are collected in one list, so their order can be
    // compared as well as their content.
    app::SearchController controller;
    QStringList events;
    std::vector<search::AuctionItem> got;
    // The connections are made before the start, because "started" and "running" are reported
    // ahead of the first progress.
    QObject::connect(&controller, &app::SearchController::search_running_changed,
                     [&](bool running) {
                         events << (running ? QStringLiteral("running") : QStringLiteral("idle"));
                     });
    QObject::connect(&controller, &app::SearchController::search_started,
                     [&] { events << QStringLiteral("started"); });
    QObject::connect(&controller, &app::SearchController::search_progress,
                     [&](const QString& text) { events << QStringLiteral("progress ") + text; });
    QObject::connect(&controller, &app::SearchController::search_succeeded,
                     [&](const search::AuctionItems& items, long long total) {
                         // Keeps the items for the checks that follow the search.
                         got = items;
                         events << QStringLiteral("succeeded %1").arg(total);
                     });
    QObject::connect(
        &controller, &app::SearchController::search_failed,
        [&](const QString& message) { events << QStringLiteral("failed ") + message; });
    write_script(Json{{"record_input", record_path().toStdString()},
                      {"steps", {{{"progress", "검색 중... (강남구)"}, {"sleep_ms", 700}}}},
                      {"out", Json{{"ok", true},
                                   {"results", Json::array({item("2024타경1", "가", "a"),
                                                            item("2024타경2", "나", "b")})}}}});
    search::SearchQuery c;
    c.sido = QStringLiteral("서울특별시");
    c.sigungu = QStringList{"강남구"};
    c.date_start = QStringLiteral("2025.03.10");
    c.date_end = QStringLiteral("2025.03.11");
    // The controller is busy as soon as this returns, which the next line checks before any event
    // is processed by the wait.
    controller.start_search(c);
    EXPECT_TRUE(controller.search_running());
    ASSERT_TRUE(wait_until([&] { return !controller.search_running(); }, 30000));
    // Without a total from the worker the total is the number of items.
    EXPECT_EQ(events, (QStringList{"started", "running", "progress 검색 중... (강남구)", "idle",
                                   "succeeded 2"}));
    // Guards the access to got[1] below. The expected list above has "idle" before "succeeded", so
    // a receiver of the results already finds the search ended.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].소재지, "나");
    ASSERT_EQ(recorded_inputs().size(), 1u);
    // A single district is still sent as an array, not as a plain text.
    EXPECT_EQ(recorded_inputs()[0]["sigungu"], Json::array({"강남구"}));
    EXPECT_EQ(recorded_inputs()[0]["date_end"], "2025.03.11");
    // There is no window here that could write the file, so saving the conditions belongs to the
    // controller.
    EXPECT_EQ(platform::read_json_file(folder_->file(QStringLiteral("검색조건.json")))["sido"],
              "서울특별시");

    // A case-number search runs one at a time.
    events.clear();
    QObject::connect(
        &controller, &app::SearchController::case_no_running_changed, [&](bool running) {
            events << (running ? QStringLiteral("case running") : QStringLiteral("case idle"));
        });
    QObject::connect(
        &controller, &app::SearchController::case_no_failed,
        [&](const QString& message) { events << QStringLiteral("case failed ") + message; });
    // The reply fails without an error text, so the default message is expected. The sleep keeps
    // the first job running while the second start is tried.
    write_script(Json{{"steps", {{{"sleep_ms", 700}}}}, {"out", {{"ok", false}}}});
    search::worker::CaseNoRequest request;
    request.사건번호 = QStringLiteral("2025타경1");
    request.법원 = QStringLiteral("천안지원");
    EXPECT_TRUE(controller.start_case_no_search(request));
    // The second start is refused by its return value and reports nothing: the list below holds
    // "case running" only once.
    EXPECT_FALSE(controller.start_case_no_search(request));
    ASSERT_TRUE(wait_until([&] { return !controller.case_no_running(); }, 30000));
    EXPECT_EQ(events, (QStringList{"case running", "case idle", "case failed 알 수 없는 오류"}));
}

// The job's limit starts from the work asked for and follows the limit that the worker
// writes with its results so far (at most three hours); a fixed limit does not move.
TEST_F(SearchControlTest, TheLimitFollowsTheWorkersLimitUnlessItIsFixed) {
    open_main();
    // An empty "fixed" lets the limit follow the worker. "written" is the limit in the worker's
    // partial output, and "expected" is what the job must hold after reading it.
    struct Case {
        const char* what;
        std::optional<double> fixed;
        double written;
        double expected;
    };
    // The cap is 3 × 3600 = 10800 seconds, so a written 1e9 is cut to that. With 60 fixed, the
    // written 512.5 changes nothing.
    const Case cases[] = {
        {"grows", std::nullopt, 512.5, 512.5},
        {"at most three hours", std::nullopt, 1e9, 10800.0},
        {"fixed", 60.0, 512.5, 60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app_->searches().set_fixed_search_limit(c.fixed);
        // The worker writes a partial result and then hangs, so the job is still there when its
        // limit is read.
        write_script(Json{{"steps",
                           {{{"out",
                              {{"ok", true},
                               {"results", Json::array()},
                               {"complete", false},
                               {"time_limit_s", c.written}}}}}},
                          {"hang", true}});
        click(QStringLiteral("search_button"));
        jobs::WorkerJob* job = app_->searches().search_job();
        ASSERT_NE(job, nullptr);
        if (!c.fixed) {
            // The first limit must lie well below the 512.5 and 10800 expected later, so that the
            // change to them can be told apart.
            EXPECT_LT(job->kind().time_limit_s, 100.0) << "the first limit: one search's budget";
        }
        // The controller's own handler of the results so far runs before this one.
        bool seen = false;
        // Qt calls the receivers of a signal in the order they were connected, so the limit has
        // been updated when "seen" turns true. With the job as context, the connection goes away
        // together with it.
        QObject::connect(job, &jobs::WorkerJob::partial_output, job, [&] { seen = true; });
        EXPECT_TRUE(wait_until([&] { return seen; }, 10000));
        EXPECT_DOUBLE_EQ(job->kind().time_limit_s, c.expected);
        // Ends the hanging worker, so the next case starts from an idle window. The job pointer
        // must not be used after this click.
        click(QStringLiteral("stop_button"));
        EXPECT_EQ(status(), "검색 중지됨") << "nothing was read";
    }
}
