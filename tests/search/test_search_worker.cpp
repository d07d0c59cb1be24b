// The search worker's entry in process, on the paths that end before a browser
// starts: its exit statuses, the replies of the case-number search's own checks and of
// inputs with members of the wrong type (in process and through the real executable);
// and the district loop's stop between districts, over the scripted court site.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "jobs/exit_status.h"
#include "platform/json_file.h"
#include "platform/paths.h"
#include "search/auction_search_p.h"
#include "search/search_worker.h"
#include "search/search_worker_p.h"
#include "tests/search/fake_court_site.h"
#include "tests/support/program_folder.h"
#include "tests/support/temporary_program_folder.h"

namespace {

using platform::Json;

// Runs the worker's main inside the test process, with files in a temporary program folder that
// path() points into. The exit status and the files left behind are what the tests look at.
class SearchWorkerEntry : public testsupport::TemporaryProgramFolderTest {
protected:
    int run(const QStringList& args) {
        // main expects the program's name as the first argument, as on a command line, so the
        // paths in args start at the second.
        return search::worker::main(QStringList{QStringLiteral("nurigom-auction")} + args);
    }
};

}  // namespace

// These statuses cover the cases in which no reply can be delivered. A request that is readable
// but wrong is treated differently: it gets a reply and the status Ok.
TEST_F(SearchWorkerEntry, ExitStatusesWithoutOutput) {
    // An input path alone is too few arguments, as the output path is required. The progress path
    // is optional, as the two-argument runs below show.
    EXPECT_EQ(run({path("in.json")}), jobs::exit_code(jobs::ExitStatus::MissingArguments));
    EXPECT_EQ(run({path("absent.json"), path("out.json")}),
              jobs::exit_code(jobs::ExitStatus::InputUnreadable));
    // Valid JSON, but a list. The worker turns it away as unreadable input before any reply is
    // written, although the request reader has a message of its own for a value that is no object.
    platform::write_json_file(path("list.json"), Json::array({1}), platform::JsonStyle::Job);
    EXPECT_EQ(run({path("list.json"), path("out.json")}),
              jobs::exit_code(jobs::ExitStatus::InputUnreadable));
    // An input nested far too deep is unreadable, not a crash of the worker.
    QByteArray deep;
    for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
    // Closes all 100000 levels around the 1, so the text is well formed and its depth is the one
    // reason to refuse it.
    platform::write_file_atomic(path("deep.json"), deep + "1" + QByteArray(100000, '}'));
    EXPECT_EQ(run({path("deep.json"), path("out.json")}),
              jobs::exit_code(jobs::ExitStatus::InputUnreadable));
    // Holds for the runs above that were given this path: unreadable input leaves no reply file.
    EXPECT_FALSE(QFile::exists(path("out.json")));

    // This input can be read, and its case number fails the worker's own check, so a reply is
    // ready without a browser. What remains to fail is writing it, because the output's folder
    // does not exist.
    platform::write_json_file(path("in.json"),
                              Json{{"사건번호", "2008-25092"}, {"법원", "천안지원"}},
                              platform::JsonStyle::Job);
    EXPECT_EQ(run({path("in.json"), path("no/such/folder/out.json")}),
              jobs::exit_code(jobs::ExitStatus::OutputUnwritable));
}

// The status and the reply answer different questions: Ok means that a reply was written, and
// "ok": false inside it means that the request was refused.
TEST_F(SearchWorkerEntry, TheCaseNumberChecksReplyWithTheirMessagesAndStatusOk) {
    struct Case {
        Json input;
        const char* out;
    };
    // A null court counts as missing, and with a case number present the mistyped sido goes
    // unread. In a list a good first case does not help when the second is wrong, and a blank
    // court there counts as missing too. Where a message holds a closing parenthesis followed by a
    // quote, the raw string needs the delimiter j, or it would end early.
    const Case cases[] = {
        {Json{{"사건번호", "2008-25092"}, {"법원", "천안지원"}},
         R"j({"ok":false,"error":"사건번호 형식을 인식하지 못했습니다: '2008-25092' (예: 2008타경25092)"})j"},
        {Json{{"사건번호", "2008타경25092"}},
         R"({"ok":false,"error":"법원경매정보 사이트는 사건번호 검색 시 법원 지정을 요구합니다. 법원 이름(예: )"
         R"(서울중앙지방법원, 천안지원)을 입력해주세요."})"},
        {Json{{"사건번호", "2008타경25092"}, {"법원", nullptr}, {"sido", 11}},
         R"({"ok":false,"error":"법원경매정보 사이트는 사건번호 검색 시 법원 지정을 요구합니다. 법원 이름(예: )"
         R"(서울중앙지방법원, 천안지원)을 입력해주세요."})"},
        {Json{{"사건번호", "2008타경25092"}, {"법원", 7}, {"sido", "서울특별시"}},
         R"({"ok":false,"error":"검색 조건 '법원'의 값이 올바르지 않습니다(문자열이어야 함)."})"},
        {Json{{"사건번호", 123}, {"법원", 5}},
         R"({"ok":false,"error":"검색 조건 '사건번호'의 값이 올바르지 않습니다(문자열이어야 함)."})"},
        {Json::parse(R"({"sido": 11, "sigungu": [1, null, {}], "date_start": 20250101,
                         "price_min": -5, "category_main": ["x"]})"),
         R"({"ok":false,"error":"검색 조건 'sido'의 값이 올바르지 않습니다(문자열이어야 함)."})"},
        // A list of cases is checked whole before a browser starts.
        {Json::parse(R"({"사건목록": [{"사건번호": "2024타경14647", "법원": "대구지방법원"},
                                      {"사건번호": "2008-25092", "법원": "천안지원"}]})"),
         R"j({"ok":false,"error":"사건번호 형식을 인식하지 못했습니다: '2008-25092' (예: 2008타경25092)"})j"},
        {Json::parse(R"({"사건목록": [{"사건번호": "2024타경14647", "법원": "대구지방법원"},
                                      {"사건번호": "2008타경25092", "법원": " "}]})"),
         R"({"ok":false,"error":"법원경매정보 사이트는 사건번호 검색 시 법원 지정을 요구합니다. 법원 이름(예: )"
         R"(서울중앙지방법원, 천안지원)을 입력해주세요."})"},
        {Json::parse(R"({"사건목록": {"사건번호": "2024타경14647"}})"),
         R"({"ok":false,"error":"검색 조건 '사건목록'의 값이 올바르지 않습니다(사건번호와 법원의 목록이어야 함)."})"},
        {Json{{"sido", "서울특별시"}, {"sigungu", Json::array({"강남구", 3})}},
         R"({"ok":false,"error":"검색 조건 'sigungu'의 값이 올바르지 않습니다(문자열 또는 문자열 목록이어야 함)."})"},
    };
    for (const Case& c : cases) {
        // Removes the reply of the previous case, so that a run that wrote nothing cannot pass on
        // an old file.
        QFile::remove(path("out.json"));
        platform::write_json_file(path("in.json"), c.input, platform::JsonStyle::Job);
        EXPECT_EQ(run({path("in.json"), path("out.json"), path("progress.txt")}),
                  jobs::exit_code(jobs::ExitStatus::Ok));
        QFile out(path("out.json"));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        // Compares the bytes of the file, which fixes the key order, the lack of spaces and the
        // Korean text being written as plain UTF-8 without escapes.
        EXPECT_EQ(out.readAll().toStdString(), c.out) << c.input.dump();
        EXPECT_FALSE(QFile::exists(path("progress.txt")))
            << "no search ran, so no progress was reported";
    }
}

// The callback takes just the text, so the run has to come first: it is what hands the worker the
// path of the progress file. The case number "x" ends that run at the format check.
TEST_F(SearchWorkerEntry, ProgressReplacesTheFileContent) {
    platform::write_json_file(path("in.json"), Json{{"사건번호", "x"}}, platform::JsonStyle::Job);
    run({path("in.json"), path("out.json"), path("progress.txt")});
    search::worker::_progress_cb(QStringLiteral("검색 중... (강남구)"));
    search::worker::_progress_cb(QStringLiteral("검색 중... (2페이지)"));
    QFile f(path("progress.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The second message must stand alone. Whoever polls the file reads its whole content as the
    // current state, so appending would show old steps as well.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("검색 중... (2페이지)"));
}

// Through the real executable in its own program folder: a mistyped member ends the
// worker with status 0 and its message, and no browser is started. The folder's
// "browser" is a copy of the test worker named fake-chrome, which leaves a mark beside
// itself when it runs.
TEST(SearchWorkerProcess, AMistypedMemberIsRefusedBeforeABrowserStarts) {
    testsupport::ProgramFolder folder;
    // Its absence is the evidence that no browser ran; the last part of the test shows that it
    // does appear when one is started.
    const QString mark = folder.file(QStringLiteral("browser-started"));
    const QString browser =
        folder.file(testsupport::executable_name(QStringLiteral("fake-chrome")));
    ASSERT_TRUE(QFile::copy(testsupport::built_executable("nurigom_test_worker"), browser));
    folder.write_json(QStringLiteral("서비스_주소.json"),
                      Json{{"chrome", browser.toStdString()}, {"court_auction", "127.0.0.1:9"}});
    struct Case {
        Json input;
        const char* error;
    };
    const Case cases[] = {
        {Json::parse(R"({"sido": 11, "sigungu": [1, null, {}], "date_start": 20250101,
                         "price_min": -5, "category_main": ["x"]})"),
         "검색 조건 'sido'의 값이 올바르지 않습니다(문자열이어야 함)."},
        {Json::parse(R"({"사건번호": 123, "법원": 5})"),
         "검색 조건 '사건번호'의 값이 올바르지 않습니다(문자열이어야 함)."},
        {Json::parse(R"({"sido": "경기도", "time_limit_s": "240"})"),
         "검색 조건 'time_limit_s'의 값이 올바르지 않습니다(0보다 큰 숫자여야 함)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.dump());
        const QString in = folder.file(QStringLiteral("in.json"));
        const QString out = folder.file(QStringLiteral("out.json"));
        // Clears the reply of the case before, so the one read below belongs to this run.
        QFile::remove(out);
        folder.write_json(QStringLiteral("in.json"), c.input);
        const testsupport::RunResult r = testsupport::run_program(
            folder.executable(),
            {QStringLiteral("--worker"), QStringLiteral("경매검색_워커"), in, out},
            folder.environment(), folder.path(), 60000);
        // A run that was cut off has no meaningful exit code or reply, so the test ends here in
        // that case.
        ASSERT_FALSE(r.timed_out);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exit_code, 0);
        const Json reply = platform::read_json_file(out);
        // The reply holds these two keys and no others; a refused request carries no "failure"
        // kind.
        EXPECT_EQ(reply, (Json{{"ok", false}, {"error", c.error}}));
        EXPECT_FALSE(QFile::exists(mark)) << "a browser was started";
    }
    // The log is read once after the loop and covers the three runs together, so neither kind of
    // search may have been called in any of them.
    const QByteArray log = folder.read_text(QStringLiteral("_debug.log"));
    EXPECT_TRUE(log.contains("rejecting the input")) << log.toStdString();
    EXPECT_FALSE(log.contains("calling search_auctions"));
    EXPECT_FALSE(log.contains("calling search_by_case_no"));

    // The mark can appear: a well-typed request does start the folder's browser.
    folder.write_json(QStringLiteral("in.json"), Json{{"sido", "경기도"}});
    // The same command line as in the loop, this time with a request that passes the checks.
    // Without this run, a mark that could not be made at all would let the checks above pass for
    // nothing.
    const testsupport::RunResult r = testsupport::run_program(
        folder.executable(),
        {QStringLiteral("--worker"), QStringLiteral("경매검색_워커"),
         folder.file(QStringLiteral("in.json")), folder.file(QStringLiteral("out.json"))},
        folder.environment(), folder.path(), 120000);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(QFile::exists(mark));
    EXPECT_EQ(platform::read_json_file(folder.file(QStringLiteral("out.json")))["ok"], false);
}

namespace {

// Three districts of one row each, searched by the district loop under a time limit on
// the fake site's clock (10 s per search).
struct StopCase {
    // What one run of the loop is given and what it should leave behind.
    const char* what;
    // nullopt means that the loop has no limit to check against.
    std::optional<double> limit_s;
    // Ids of the rows found, in the order in which the districts are searched.
    std::vector<std::string> docids;
    QStringList unsearched;
    std::vector<std::pair<size_t, QStringList>> checkpoints;  // items so far, districts left
};

}  // namespace

// A district's budget is its fixed waits (province, district, no period: 4.7 s) and the
// 4 s allowance: 8.7 s. After a district the loop starts the next only when that fits.
TEST_F(SearchWorkerEntry, TheDistrictLoopStopsBeforeADistrictWhoseBudgetDoesNotFit) {
    using testsupport::FakeAnswer;
    // The order matters: the loop works from front to back, so the districts left over are the
    // tail of this list.
    const QStringList districts{QStringLiteral("장안구"), QStringLiteral("권선구"),
                                QStringLiteral("영통구")};
    // What is still to do after the first and after the second district.
    const QStringList two{"권선구", "영통구"}, one{"영통구"};
    // The loop is expected to report twice per district, and both reports already include that
    // district's row. The budget of 8.7 s decides, not the 10 s a search really takes: with a
    // limit of 28 the second district may start at 10 + 8.7 = 18.7, but the third would need 28.7.
    const StopCase cases[] = {
        {"no limit",
         std::nullopt,
         {"a1", "b1", "c1"},
         {},
         {{1, two}, {1, two}, {2, one}, {2, one}, {3, {}}, {3, {}}}},
        {"a limit that fits all",
         100.0,
         {"a1", "b1", "c1"},
         {},
         {{1, two}, {1, two}, {2, one}, {2, one}, {3, {}}, {3, {}}}},
        // After two: 20 s + 8.7 s > 28.
        {"room for two", 28.0, {"a1", "b1"}, {"영통구"}, {{1, two}, {1, two}, {2, one}, {2, one}}},
        // After one: 10 s + 8.7 s > 18.
        {"room for one", 18.0, {"a1"}, {"권선구", "영통구"}, {{1, two}, {1, two}}},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new site for each case, so that the clock and the record of calls start from nothing.
        testsupport::FakeCourtSite site;
        // Searches move the fake clock forward by this much; the test itself does not wait.
        site.seconds_per_search = 10;
        site.answers["장안구/-/-"] = FakeAnswer{1, {Json::array({testsupport::site_row("a1")})}};
        site.answers["권선구/-/-"] = FakeAnswer{1, {Json::array({testsupport::site_row("b1")})}};
        site.answers["영통구/-/-"] = FakeAnswer{1, {Json::array({testsupport::site_row("c1")})}};
        search::RegionQuery base;
        base.sido = QStringLiteral("경기도");
        // Far above the three rows there are, so the cap on items cannot be what ends the loop.
        base.max_items = 100;
        std::vector<std::pair<size_t, QStringList>> calls;
        search::SearchHooks hooks;
        // Hands the loop the site's clock as its elapsed time, which makes the stopping point the
        // same on a slow machine as on a fast one.
        hooks.elapsed_s = [&site] { return site.now_s; };
        hooks.time_limit_s = c.limit_s;
        // Records how many items and which districts a checkpoint saw at that moment, as the
        // result goes on changing afterwards.
        hooks.checkpoint = [&](const search::SearchResult& so_far) {
            calls.emplace_back(so_far.items.size(), so_far.unsearched);
        };
        const search::SearchResult r = search::_search_districts(site, base, districts, hooks);
        std::vector<std::string> got;
        // The id is an optional member; the rows made above are given one, so it can be
        // dereferenced here.
        for (const search::AuctionItem& i : r.items) got.push_back(i.사건고유번호->toStdString());
        EXPECT_EQ(got, c.docids);
        EXPECT_EQ(r.unsearched, c.unsearched);
        // A district that was not begun belongs in unsearched. The missed list is for items of a
        // searched branch that could not be read, and there are none here.
        EXPECT_TRUE(r.missed.empty());
        EXPECT_EQ(r.complete(), c.unsearched.isEmpty());
        // The total covers the districts that were searched: with room for two it is 2, and the
        // third district adds nothing to it.
        EXPECT_EQ(r.total, static_cast<long long>(c.docids.size()));
        EXPECT_EQ(calls, c.checkpoints) << ::testing::PrintToString(calls);
        // The site notes a call starting with "fill " when the search form is filled in; rfind
        // with position 0 tests for that prefix. One fill per district found shows that the loop
        // stopped before touching the form again, and did not merely throw away a result.
        const long long fills =
            std::count_if(site.calls.begin(), site.calls.end(),
                          [](const std::string& call) { return call.rfind("fill ", 0) == 0; });
        EXPECT_EQ(fills, static_cast<long long>(c.docids.size())) << "no district after the stop";
    }
}
