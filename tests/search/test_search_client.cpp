// The search worker's typed clients: each end of a job comes out as the right signal
// with its text, and the morning run's blocking form as its result, through real
// worker processes (the test worker in the search worker's place, following a script).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "platform/json_file.h"
#include "search/search_client.h"
#include "tests/support/program_folder.h"
#include "tests/support/temporary_program_folder.h"

using platform::Json;
using testsupport::wait_until;

namespace {

// The least a list row needs here; the tests look at how many items arrive, not at their contents.
Json item(const char* case_no, const char* address, const char* docid) {
    return Json{{"사건번호", case_no}, {"소재지", address}, {"docid", docid}};
}

// Runs the clients against real processes. A test writes script.json, the started worker follows
// it, and with "record_input" it also leaves its request in inputs.jsonl for recorded_inputs().
class SearchClientTest : public testsupport::TemporaryProgramFolderTest {
protected:
    void SetUp() override {
        // The base class comes first, as it makes the folder that path() points into.
        TemporaryProgramFolderTest::SetUp();
        jobs::set_worker_executable(testsupport::built_executable("nurigom_test_worker"));
        // The worker is a child process and inherits the environment, so it learns the script's
        // place from this variable.
        qputenv("NURIGOM_TEST_SCRIPT", path("script.json").toUtf8());
    }
    // Undone in the reverse order. The worker's path and the variable belong to the whole process
    // and would otherwise reach the tests that run after this one.
    void TearDown() override {
        qunsetenv("NURIGOM_TEST_SCRIPT");
        jobs::set_worker_executable({});
        TemporaryProgramFolderTest::TearDown();
    }
    void write_script(const Json& script) const {
        platform::write_json_file(path("script.json"), script, platform::JsonStyle::Settings);
    }
    // One JSON text per line, a line for each worker that recorded its request. A file that does
    // not exist gives an empty list, so the size tells how many workers ran.
    std::vector<Json> recorded_inputs() const {
        std::vector<Json> out;
        QFile f(path("inputs.jsonl"));
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty()) out.push_back(platform::parse_json(line.toStdString()));
        return out;
    }

    // The signals of one condition search, in order.
    QStringList run(search::SearchClient& client, const search::SearchQuery& query) {
        QStringList events;
        // The handlers write to this call's own list by reference, so a client is meant for one
        // call of run(); the tests make a fresh one each time.
        QObject::connect(
            &client, &search::SearchClient::succeeded,
            [&](const search::AuctionItems& items, long long total, const QString& status) {
                events << QStringLiteral("succeeded %1/%2 %3")
                              .arg(items.size())
                              .arg(total)
                              .arg(status);
            });
        QObject::connect(&client, &search::SearchClient::incomplete,
                         [&](const QString& m) { events << QStringLiteral("incomplete ") + m; });
        QObject::connect(&client, &search::SearchClient::failed,
                         [&](const QString& m) { events << QStringLiteral("failed ") + m; });
        client.start(query);
        // The wait is the test's own upper bound in milliseconds; the clients' limits are in
        // seconds.
        EXPECT_TRUE(wait_until([&] { return !client.running(); }, 30000));
        // Lets signals still queued come through, so that one too many would show up in the list.
        QCoreApplication::processEvents();
        return events;
    }

    static search::SearchQuery gangnam() {
        search::SearchQuery q;
        q.sido = QStringLiteral("서울특별시");
        q.sigungu = QStringList{QStringLiteral("강남구")};
        return q;
    }
};

const Json TWO_ITEMS = Json::array({item("2024타경1", "가", "a"), item("2024타경2", "나", "b")});

// Signals and texts are compared as whole lists, so an extra signal fails a case just as a missing
// one does.
TEST_F(SearchClientTest, EachEndOfAConditionSearchIsOneSignalWithItsText) {
    struct Case {
        const char* what;
        Json script;
        double limit_s;
        QStringList events;
    };
    // The time-outs get limits of 1 and 1.5 seconds to end soon, and the limit appears in their
    // texts. What happens at a time-out depends on the output file: with nothing written the
    // search fails, with results written they are shown first and a second signal names the
    // regions not searched. A total larger than the list, 5 against 2, is reported as it is.
    const Case cases[] = {
        {"a reply with items",
         Json{{"out", {{"ok", true}, {"results", TWO_ITEMS}, {"total", 5}}}},
         30,
         {"succeeded 2/5 총 5건 중 2건 표시"}},
        {"the worker's own failure",
         Json{{"out", {{"ok", false}, {"error", "사이트 오류"}}}},
         30,
         {"failed 사이트 오류"}},
        {"a failure without a message",
         Json{{"out", {{"ok", false}}}},
         30,
         {"failed 알 수 없는 오류"}},
        {"an abnormal end",
         Json{{"exit", 3}},
         30,
         {"failed 검색 프로세스가 비정상 종료됨(code=3)"}},
        {"an unreadable output",
         Json{{"out_raw", "{\"ok\": tr"}},
         30,
         {"failed 검색 결과 파일(out.json)을 읽을 수 없습니다. 다시 시도해주세요."}},
        {"a time-out with nothing read",
         Json{{"hang", true}},
         1,
         {"failed 검색 시간 초과(1초) — 조건에 맞는 물건이 매우 많은 지역입니다. 지역이나 "
          "기간을 좁혀서 다시 시도해주세요."}},
        {"a time-out keeps what was read",
         Json{{"steps",
               {{{"out",
                  {{"ok", true},
                   {"results", TWO_ITEMS},
                   {"total", 2},
                   {"complete", false},
                   {"unsearched", {"서초구"}}}}}}},
              {"hang", true}},
         1.5,
         {"succeeded 2/2 총 2건 중 2건 표시 — 검색 시간이 모자라 검색하지 못한 지역이 "
          "있습니다(서초구). 지역이나 용도를 좁혀 다시 검색하세요.",
          "incomplete 검색 시간이 1.5초를 넘어 일부 지역만 검색했습니다. 검색하지 못한 지역: "
          "서초구 — 지역을 나눠 다시 검색해주세요."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_script(c.script);
        search::SearchClient client;
        // A fixed limit takes the place of the one worked out from the query, which the next test
        // checks.
        client.set_fixed_limit(c.limit_s);
        EXPECT_EQ(run(client, gangnam()), c.events);
    }
}

// No fixed limit is set here, so the client works out its own and tells the worker that it may
// grow.
TEST_F(SearchClientTest, TheRequestCarriesTheQueryAndTheLimitThatFollowsTheWork) {
    write_script(Json{{"record_input", path("inputs.jsonl").toStdString()},
                      {"out", {{"ok", true}, {"results", Json::array()}}}});
    search::SearchClient client;
    search::SearchQuery q = gangnam();
    q.category_main = QStringLiteral("건물");
    q.date_start = QStringLiteral("2025.03.10");
    EXPECT_EQ(run(client, q), (QStringList{"succeeded 0/0 총 0건 중 0건 표시"}));
    ASSERT_EQ(recorded_inputs().size(), 1u);
    const Json in = recorded_inputs()[0];
    EXPECT_EQ(in["sigungu"], Json::array({"강남구"}));
    EXPECT_EQ(in["category_main"], "건물");
    EXPECT_EQ(in["date_start"], "2025.03.10");
    // A date not set is sent as null, not left out or sent as an empty text.
    EXPECT_EQ(in["date_end"], nullptr);
    EXPECT_EQ(in["time_limit_grows"], true);
    // The expected limit comes from the same function the client's side offers, so a change of its
    // formula does not break this test; a limit not passed on does.
    EXPECT_DOUBLE_EQ(in["time_limit_s"].get<double>(),
                     search::worker::initial_time_limit_s(search::worker::condition_request(q)));
}

// Stopping keeps what the worker had read; a stop with nothing running does nothing.
TEST_F(SearchClientTest, AStopKeepsWhatWasRead) {
    // The script writes its results and then hangs, so the worker cannot end by itself before the
    // stop.
    write_script(Json{{"steps", {{{"out", {{"ok", true}, {"results", TWO_ITEMS}}}}}},
                      {"pid_file", path("pid").toStdString()},
                      {"hang", true}});
    search::SearchClient client;
    QStringList events;
    QObject::connect(&client, &search::SearchClient::stopped, [&] { events << "stopped"; });
    QObject::connect(&client, &search::SearchClient::kept,
                     [&](const search::AuctionItems& items, const QString& status) {
                         events << QStringLiteral("kept %1 %2").arg(items.size()).arg(status);
                     });
    QObject::connect(&client, &search::SearchClient::failed,
                     [&](const QString& m) { events << QStringLiteral("failed ") + m; });
    // Nothing runs yet, so the stop reports false. The list compared at the end also shows that it
    // sent no signal.
    EXPECT_FALSE(client.stop());
    client.start(gangnam());
    // The worker has written its results so far, then hangs.
    ASSERT_TRUE(wait_until([&] { return QFile(path("pid")).size() > 0; }, 20000));
    // A stop before out.json exists would find nothing to keep. The file lies in the job's own
    // directory, which is known once the job has started.
    ASSERT_TRUE(wait_until(
        [&] { return QFile::exists(QDir(client.job()->directory()).filePath("out.json")); },
        20000));
    EXPECT_TRUE(client.stop());
    // The client is free as soon as stop() returns, without waiting for the event loop.
    EXPECT_FALSE(client.running());
    QCoreApplication::processEvents();
    // "stopped" comes before "kept", and the killed worker is not reported as a failure as well.
    EXPECT_EQ(events, (QStringList{"stopped", "kept 2 검색 중지됨 — 지금까지 읽은 2건 표시"}));
}

// Unlike the condition search, a time-out has a signal of its own here and does not come as
// "failed".
TEST_F(SearchClientTest, ACaseNumberSearchEndsInOneOfItsSignals) {
    struct Case {
        const char* what;
        Json script;
        double limit_s;
        QString event;
    };
    const Case cases[] = {
        {"items", Json{{"out", {{"ok", true}, {"results", TWO_ITEMS}}}}, 30, "succeeded 2"},
        {"the worker's failure", Json{{"out", {{"ok", false}, {"error", "사건 없음"}}}}, 30,
         "failed 사건 없음"},
        {"an abnormal end", Json{{"exit", 1}}, 30, "failed 조회 프로세스가 비정상 종료됐습니다."},
        {"a time-out", Json{{"hang", true}}, 1,
         "timed_out 사건번호 조회가 너무 오래 걸려 중단했습니다. 다시 시도해주세요."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_script(c.script);
        search::CaseNoClient client;
        // The limit is part of the job's kind and has to be set before start().
        client.job_kind().time_limit_s = c.limit_s;
        QStringList events;
        QObject::connect(&client, &search::CaseNoClient::succeeded,
                         [&](const search::AuctionItems& items) {
                             events << QStringLiteral("succeeded %1").arg(items.size());
                         });
        QObject::connect(&client, &search::CaseNoClient::failed,
                         [&](const QString& m) { events << QStringLiteral("failed ") + m; });
        QObject::connect(&client, &search::CaseNoClient::timed_out,
                         [&](const QString& m) { events << QStringLiteral("timed_out ") + m; });
        search::worker::CaseNoRequest request;
        request.사건번호 = QStringLiteral("2024타경1");
        EXPECT_TRUE(client.start(request));
        // The refused second start must leave the first job alone, which still brings its one
        // event below.
        EXPECT_FALSE(client.start(request)) << "one at a time";
        ASSERT_TRUE(wait_until([&] { return !events.isEmpty(); }, 30000));
        EXPECT_EQ(events, QStringList{c.event});
        EXPECT_FALSE(client.running());
    }
}

// The watched items' case list in the window: the request as the worker reads it, the
// limit of case_list_blocking for the cases asked, each end as one signal, and a stop.
TEST_F(SearchClientTest, ACaseListEndsInOneOfItsSignalsOrIsStopped) {
    // Three cases on purpose: the limit depends on their number, 45 + 3 × 15 = 90 seconds.
    search::worker::CaseListRequest request;
    for (const char* no : {"2024타경1", "2024타경2", "2024타경3"})
        request.cases.push_back({QString::fromUtf8(no), QStringLiteral("대구지방법원")});
    struct Case {
        const char* what;
        Json script;
        QString event;
    };
    // Two events in one case are joined with '|', as in the last one, where the progress text
    // comes before the stop.
    const Case cases[] = {
        {"items", Json{{"out", {{"ok", true}, {"results", TWO_ITEMS}}}}, "succeeded 2"},
        {"the worker's failure", Json{{"out", {{"ok", false}, {"error", "사건 없음"}}}},
         "failed 사건 없음"},
        {"an abnormal end", Json{{"exit", 1}}, "failed 조회 프로세스가 비정상 종료됐습니다."},
        {"stopped",
         Json{{"steps", {{{"progress", "1/3건 조회 중: 대구지방법원 2024타경1"}}}}, {"hang", true}},
         "progress 1/3건 조회 중: 대구지방법원 2024타경1|stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json script = c.script;
        script["record_input"] = path("inputs.jsonl").toStdString();
        write_script(script);
        // All cases record to the same path, so the earlier case's file is removed to let the
        // count below speak for this case alone.
        QFile::remove(path("inputs.jsonl"));
        search::CaseListClient client;
        QStringList events;
        QObject::connect(&client, &search::CaseListClient::succeeded,
                         [&](const search::AuctionItems& items) {
                             events << QStringLiteral("succeeded %1").arg(items.size());
                         });
        QObject::connect(&client, &search::CaseListClient::failed,
                         [&](const QString& m) { events << QStringLiteral("failed ") + m; });
        QObject::connect(&client, &search::CaseListClient::stopped,
                         [&] { events << QStringLiteral("stopped"); });
        QObject::connect(&client, &search::CaseListClient::progress,
                         [&](const QString& t) { events << QStringLiteral("progress ") + t; });
        EXPECT_TRUE(client.start(request));
        EXPECT_FALSE(client.start(request)) << "one at a time";
        ASSERT_NE(client.job(), nullptr);
        EXPECT_EQ(client.job()->kind().time_limit_s, 90.0);  // 45 s and 15 s a case
        if (c.script.contains("hang")) {
            // Waiting for the progress text first fixes the order of the events; an earlier stop
            // could come before the worker has said anything.
            ASSERT_TRUE(wait_until([&] { return !events.isEmpty(); }, 30000));
            EXPECT_TRUE(client.stop());
            EXPECT_FALSE(client.stop()) << "nothing runs any more";
        }
        // Both conditions are needed: a progress text alone fills the list while the job still
        // runs, and a job that has ended may not have delivered its signal yet.
        ASSERT_TRUE(wait_until([&] { return !events.isEmpty() && !client.running(); }, 30000));
        QCoreApplication::processEvents();
        EXPECT_EQ(events.join('|'), c.event);
        EXPECT_FALSE(client.running());
        // One request although start() was called twice: the refused call started no worker.
        ASSERT_EQ(recorded_inputs().size(), 1u);
        // Compared as a whole, so a member added to the request or renamed fails here.
        EXPECT_EQ(recorded_inputs()[0],
                  Json::parse(R"({"사건목록": [{"사건번호": "2024타경1", "법원": "대구지방법원"},
                                               {"사건번호": "2024타경2", "법원": "대구지방법원"},
                                               {"사건번호": "2024타경3", "법원": "대구지방법원"}]})"));
    }
}

// The morning run's form: the reply (an incomplete one too) or the failure for its log.
TEST_F(SearchClientTest, TheBlockingFormGivesTheReplyOrTheFailure) {
    // The script gives no "complete", and the reply is then read as complete.
    write_script(Json{{"record_input", path("inputs.jsonl").toStdString()},
                      {"out", {{"ok", true}, {"results", TWO_ITEMS}, {"total", 2}}}});
    const platform::Result<search::worker::Reply> found = search::search_blocking(gangnam(), 600);
    ASSERT_TRUE(found) << found.message().toStdString();
    EXPECT_EQ(found->results.size(), 2u);
    EXPECT_TRUE(found->complete);
    ASSERT_EQ(recorded_inputs().size(), 1u);
    // The caller's limit goes to the worker as given, and the member that lets it grow is left
    // out, unlike in the window's search.
    EXPECT_EQ(recorded_inputs()[0]["time_limit_s"], 600);
    EXPECT_FALSE(recorded_inputs()[0].contains("time_limit_grows"));

    // A search that covered just some regions is still a result, not a failure. The caller has to
    // look at complete and unsearched to notice it.
    write_script(Json{{"out",
                       {{"ok", true},
                        {"results", TWO_ITEMS},
                        {"total", 3},
                        {"complete", false},
                        {"unsearched", {"서초구"}}}}});
    const platform::Result<search::worker::Reply> partial = search::search_blocking(gangnam(), 600);
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->complete);
    EXPECT_EQ(partial->unsearched, QStringList{"서초구"});

    struct Failure {
        Json script;
        const char* message;
    };
    // The worker's own error text is passed on unchanged, with a general text when it gives none.
    // A bad exit or an unreadable output gets a common beginning and a technical reason after it,
    // other words than the window's client uses for the same ends.
    for (const Failure& f :
         {Failure{Json{{"out", {{"ok", false}, {"error", "사이트 오류"}}}}, "사이트 오류"},
          Failure{Json{{"out", {{"ok", false}}}}, "알 수 없는 오류"},
          Failure{Json{{"exit", 2}}, "검색 작업이 비정상 종료되었습니다: exit status 2"},
          Failure{Json{{"out_raw", "[1,"}},
                  "검색 작업이 비정상 종료되었습니다: unreadable output file"}}) {
        SCOPED_TRACE(f.message);
        write_script(f.script);
        const platform::Result<search::worker::Reply> r = search::search_blocking(gangnam(), 600);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.message(), QString::fromUtf8(f.message));
    }

    // A program that does not exist fails at the start, before there is any exit status.
    // TearDown() clears this path again.
    jobs::set_worker_executable(QStringLiteral("/nonexistent/nurigom-auction"));
    const platform::Result<search::worker::Reply> not_started =
        search::search_blocking(gangnam(), 600);
    ASSERT_FALSE(not_started);
    // Just the beginning is compared, as the reason after it may differ between systems; the full
    // text is printed if the check fails.
    EXPECT_TRUE(
        not_started.message().startsWith(QStringLiteral("검색 작업을 시작하지 못했습니다: ")))
        << not_started.message().toStdString();
}

}  // namespace
