// The shared side of the typed worker clients: every way a job ends comes out once as
// its JobEnd, and each kind of job's texts quote it (jobs/job_texts.h), through real
// worker processes (the test worker).
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "jobs/worker_client.h"
#include "platform/process_tree.h"
#include "tests/support/program_folder.h"

using jobs::JobEnd;
using jobs::JobEndKind;
using jobs::WorkerClient;
using platform::Json;
using testsupport::wait_until;

namespace {

// Drives WorkerClient with the built test worker, whose mode decides how a run goes: a proper
// reply, a bad exit, a missing or broken output, or no end at all. A test connects to the signals,
// starts a job and lets wait_until turn the event loop until an end or a partial output arrives; a
// cancel instead returns its JobEnd straight to the caller. That JobEnd is then turned into a text
// by end_text or into a reply or failure by outcome_of. The worker's path is shared by the whole
// process, so it is set before each test and cleared after it, which lets a test replace it with
// one that does not exist.
class WorkerClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        jobs::set_worker_executable(testsupport::built_executable("nurigom_test_worker"));
    }
    void TearDown() override { jobs::set_worker_executable({}); }

    // The limit is in seconds. The default of 30 leaves ample room for the finish mode, which
    // sleeps 4 × 300 ms = 1.2 s; the hang mode gets 1.5 where its time-out is wanted. Partial
    // reading is on for every mode, as the cancel tests wait for partial_output.
    static jobs::WorkerJobKind kind(const char* mode, double limit_s = 30) {
        jobs::WorkerJobKind k = jobs::job_kind(mode, jobs::JobTiming{100, 100, limit_s});
        k.reads_partial = true;
        return k;
    }

    // Runs a job of the mode to its end.
    static std::vector<JobEnd> ends_of(WorkerClient& client) {
        // The connection is made before the start, so an end emitted during start() is caught too.
        // It refers to this local vector and stays connected after the return, so each call needs
        // a fresh client.
        std::vector<JobEnd> ends;
        QObject::connect(&client, &WorkerClient::ended,
                         [&ends](const JobEnd& end) { ends.push_back(end); });
        // The result of start() is not checked, because this helper also serves the worker that
        // cannot be started, whose end arrives by the same signal.
        client.start(Json::object());
        EXPECT_TRUE(wait_until([&] { return !ends.empty(); }, 20000));
        EXPECT_FALSE(client.running());
        EXPECT_EQ(client.job(), nullptr);
        return ends;
    }
};

TEST_F(WorkerClientTest, EveryEndComesOnceWithTheTextsOfEachKindOfJob) {
    struct Case {
        const char* mode;
        double limit_s;
        JobEndKind kind;
        int exit_code;
        const char* search;   // jobs::texts::SEARCH
        const char* morning;  // jobs::texts::SEARCH_MORNING
        const char* rights;   // jobs::texts::RIGHTS
    };
    // The exit1 worker writes a valid output and still counts as failed: the exit status outweighs
    // the file. The no_output worker exits with 0 and fails as well, so its text quotes code=0. Of
    // the three sets of texts SEARCH quotes the code, SEARCH_MORNING the cause, and RIGHTS has one
    // sentence for all three abnormal ends.
    const Case cases[] = {
        {"finish", 30, JobEndKind::Finished, 0, "", "", ""},
        {"exit1", 30, JobEndKind::Failed, 1, "검색 프로세스가 비정상 종료됨(code=1)",
         "검색 작업이 비정상 종료되었습니다: exit status 1",
         "권리분석 조회 프로세스가 비정상 종료됐습니다."},
        {"no_output", 30, JobEndKind::Failed, 0, "검색 프로세스가 비정상 종료됨(code=0)",
         "검색 작업이 비정상 종료되었습니다: no output file",
         "권리분석 조회 프로세스가 비정상 종료됐습니다."},
        {"broken", 30, JobEndKind::OutputUnreadable, 0,
         "검색 결과 파일(out.json)을 읽을 수 없습니다. 다시 시도해주세요.",
         "검색 작업이 비정상 종료되었습니다: unreadable output file",
         "권리분석 조회 프로세스가 비정상 종료됐습니다."},
        {"hang", 1.5, JobEndKind::TimedOut, -1,
         "검색 시간 초과(1.5초) — 조건에 맞는 물건이 매우 많은 지역입니다. 지역이나 기간을 "
         "좁혀서 다시 시도해주세요.",
         "검색 작업이 제한 시간 안에 끝나지 않았습니다.",
         "권리분석 조회가 너무 오래 걸려 중단했습니다. 다시 시도해주세요."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        WorkerClient client(kind(c.mode, c.limit_s));
        const std::vector<JobEnd> ends = ends_of(client);
        ASSERT_EQ(ends.size(), 1u);
        const JobEnd& end = ends[0];
        EXPECT_EQ(end.kind, c.kind);
        // The -1 in the hang row only fills the field; the exit code of a job stopped by its limit
        // is left open.
        if (c.kind != JobEndKind::TimedOut) {
            EXPECT_EQ(end.exit_code, c.exit_code);
        }
        EXPECT_EQ(end.time_limit_s, c.limit_s);
        EXPECT_EQ(jobs::end_text(jobs::texts::SEARCH, end), QString::fromUtf8(c.search));
        EXPECT_EQ(jobs::end_text(jobs::texts::SEARCH_MORNING, end), QString::fromUtf8(c.morning));
        EXPECT_EQ(jobs::end_text(jobs::texts::RIGHTS, end), QString::fromUtf8(c.rights));
        if (c.kind == JobEndKind::Finished) {
            EXPECT_EQ(end.output["ok"], true);
            // The worker echoes its input, so the empty object passed to start() must come back
            // unchanged.
            EXPECT_EQ(end.output["echo"], Json::object());
        }
        if (c.kind == JobEndKind::TimedOut) {
            EXPECT_TRUE(end.output.is_null()) << "nothing written";
        }
    }
}

TEST_F(WorkerClientTest, AWorkerThatCannotStartEndsAsNotStartedWithTheStartText) {
    jobs::set_worker_executable(QStringLiteral("/nonexistent/nurigom-auction"));
    WorkerClient client(kind("finish"));
    const std::vector<JobEnd> ends = ends_of(client);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].kind, JobEndKind::FailedToStart);
    // Needed for the FACILITY_MORNING text below, which is compared with this same reason: were it
    // empty, that comparison would pass with nothing after the colon. The reason's wording is not
    // fixed here.
    EXPECT_FALSE(ends[0].reason.isEmpty());
    EXPECT_EQ(jobs::end_text(jobs::texts::CASE_NO_SEARCH, ends[0]),
              QStringLiteral("조회 프로세스를 시작하지 못했습니다."));
    EXPECT_EQ(jobs::end_text(jobs::texts::FACILITY_MORNING, ends[0]),
              QStringLiteral("행위가능여부 확인 작업을 시작하지 못했습니다: ") + ends[0].reason);
    EXPECT_EQ(jobs::end_text(jobs::texts::KAKAO_LINK, ends[0]),
              QStringLiteral("연동 중 오류가 발생했습니다."));
}

// A cancel ends the job without a signal and hands back what the worker had written;
// the results so far came while it ran.
TEST_F(WorkerClientTest, ACancelKeepsThePartialOutputAndEmitsNoEnd) {
    WorkerClient client(kind("partial"));
    QSignalSpy ended(&client, &WorkerClient::ended);
    std::vector<int> seen;
    QObject::connect(&client, &WorkerClient::partial_output,
                     [&](const Json& o) { seen.push_back(o.value("n", 0)); });
    ASSERT_TRUE(client.start(Json::object()));
    // The worker writes n = 1, 2 and 3 with done false, 400 ms apart, and then done true.
    // Cancelling at the first partial output catches it before that last write.
    ASSERT_TRUE(wait_until([&] { return !seen.empty(); }, 20000));
    const std::optional<JobEnd> end = client.cancel();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->kind, JobEndKind::Cancelled);
    EXPECT_EQ(end->output["done"], false);
    // The worker may write again between the signal and the cancel: after seeing n = 1 the cancel
    // can return n = 2, but never an older result.
    EXPECT_GE(end->output["n"].get<int>(), seen.front());
    EXPECT_EQ(jobs::end_text(jobs::texts::SEARCH, *end), QString());
    EXPECT_FALSE(client.running());
    EXPECT_FALSE(client.cancel().has_value()) << "twice does nothing";
    // Lets an end that was queued by the cancel arrive, so that the count of zero below means
    // something.
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.count(), 0);
}

// A second start cancels the first job: only the second one ends.
TEST_F(WorkerClientTest, AStartCancelsTheRunningJobWithoutItsEnd) {
    WorkerClient client(kind("hang"));
    std::vector<JobEnd> ends;
    QObject::connect(&client, &WorkerClient::ended, [&](const JobEnd& e) { ends.push_back(e); });
    ASSERT_TRUE(client.start(Json::object()));
    // Kept only to compare addresses; it is not dereferenced once the second start has replaced
    // the job.
    jobs::WorkerJob* first = client.job();
    ASSERT_NE(first, nullptr);
    // kind() gives access to the client's own job kind, and the next start uses the changed one. A
    // hanging worker cannot end as Finished, so the one end seen below must be the second job's.
    client.kind() = kind("finish");
    ASSERT_TRUE(client.start(Json::object()));
    EXPECT_NE(client.job(), first);
    ASSERT_TRUE(wait_until([&] { return !ends.empty(); }, 20000));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].kind, JobEndKind::Finished);
}

TEST_F(WorkerClientTest, TheBlockingFormWaitsForTheEnd) {
    const JobEnd finished = jobs::run_blocking(kind("finish"), Json{{"a", 1}});
    EXPECT_EQ(finished.kind, JobEndKind::Finished);
    EXPECT_EQ(finished.output["echo"], (Json{{"a", 1}}));
    const JobEnd failed = jobs::run_blocking(kind("exit1"), Json::object());
    EXPECT_EQ(failed.kind, JobEndKind::Failed);
    EXPECT_EQ(failed.exit_code, 1);
    jobs::set_worker_executable(QStringLiteral("/nonexistent/nurigom-auction"));
    // A worker that cannot start must come back as an end here too, or the caller would wait for a
    // signal that has no sender.
    EXPECT_EQ(jobs::run_blocking(kind("finish"), Json::object()).kind, JobEndKind::FailedToStart);
}

// A typed client's decoder for the tests: the echoed "n", or a format failure.
jobs::Decoded<int> echoed_n(const Json& output) {
    // Relies on the echo being present, as it is in each reply of the finish mode. An input of n =
    // 7 decodes to 7, while m = 1 has no n and becomes a failure whose details are the echoed
    // text.
    const Json& echo = output["echo"];
    if (echo.contains("n")) return echo["n"].get<int>();
    return jobs::FailureText{QStringLiteral("결과 형식이 올바르지 않습니다"),
                             QString::fromStdString(echo.dump())};
}

// Every end comes out as the reply read by the decoder, the decoder's failure, the
// job's text (the time-out marked as such), or nothing for a cancel.
TEST_F(WorkerClientTest, EachEndIsOneOutcomeOfTheDecoderOrTheJobsTexts) {
    struct Case {
        const char* mode;
        double limit_s;
        Json input;
        std::optional<int> reply;
        const char* text;  // the failure's text; null: no failure
        const char* details;
        bool timed_out;
    };
    // The first two rows end the same way for the worker, and only the decoder tells them apart.
    // In the other rows the text comes from the job's own texts and the details stay empty.
    const Case cases[] = {
        {"finish", 30, Json{{"n", 7}}, 7, nullptr, "", false},
        {"finish", 30, Json{{"m", 1}}, std::nullopt, "결과 형식이 올바르지 않습니다", R"({"m":1})",
         false},
        {"exit1", 30, Json::object(), std::nullopt, "검색 프로세스가 비정상 종료됨(code=1)", "",
         false},
        {"no_output", 30, Json::object(), std::nullopt, "검색 프로세스가 비정상 종료됨(code=0)", "",
         false},
        {"broken", 30, Json::object(), std::nullopt,
         "검색 결과 파일(out.json)을 읽을 수 없습니다. 다시 시도해주세요.", "", false},
        {"hang", 1.5, Json::object(), std::nullopt,
         "검색 시간 초과(1.5초) — 조건에 맞는 물건이 매우 많은 지역입니다. 지역이나 기간을 "
         "좁혀서 다시 시도해주세요.",
         "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        WorkerClient client(kind(c.mode, c.limit_s));
        std::vector<JobEnd> ends;
        QObject::connect(&client, &WorkerClient::ended,
                         [&ends](const JobEnd& end) { ends.push_back(end); });
        ASSERT_TRUE(client.start(c.input));
        ASSERT_TRUE(wait_until([&] { return !ends.empty(); }, 20000));
        jobs::Outcome<int> outcome = jobs::outcome_of<int>(ends[0], jobs::texts::SEARCH, echoed_n);
        EXPECT_EQ(outcome.reply, c.reply);
        EXPECT_EQ(outcome.timed_out, c.timed_out);
        if (c.text) {
            ASSERT_TRUE(outcome.failure.has_value());
            EXPECT_EQ(outcome.failure->text, QString::fromUtf8(c.text));
            EXPECT_EQ(outcome.failure->details, QString::fromUtf8(c.details));
        } else {
            EXPECT_FALSE(outcome.failure.has_value());
        }
        // The outcome is moved from here, so its fields are checked beforehand. The message
        // carries the failure's text without the details, and is empty when there is a reply.
        const platform::Result<int> result = std::move(outcome).result();
        EXPECT_EQ(result.ok(), c.reply.has_value());
        EXPECT_EQ(result.message(), QString::fromUtf8(c.text ? c.text : ""));
    }
}

TEST_F(WorkerClientTest, AJobThatCannotStartAndACancelledOneAreOutcomesToo) {
    WorkerClient cancelled(kind("partial"));
    std::vector<int> seen;
    QObject::connect(&cancelled, &WorkerClient::partial_output,
                     [&](const Json& o) { seen.push_back(o.value("n", 0)); });
    ASSERT_TRUE(cancelled.start(Json::object()));
    ASSERT_TRUE(wait_until([&] { return !seen.empty(); }, 20000));
    // The optional is dereferenced without a check because the job is still running: the partial
    // output seen above is followed by further writes of the worker.
    jobs::Outcome<int> none =
        jobs::outcome_of<int>(*cancelled.cancel(), jobs::texts::SEARCH, echoed_n);
    EXPECT_FALSE(none.reply.has_value());
    EXPECT_FALSE(none.failure.has_value());
    EXPECT_FALSE(none.timed_out);
    // A cancel gives a result that is not ok and yet has an empty message, which sets it apart
    // from the failures in the table above.
    const platform::Result<int> nothing = std::move(none).result();
    EXPECT_FALSE(nothing.ok());
    EXPECT_EQ(nothing.message(), QString());

    // Replaced only now, as the first client needed the real test worker.
    jobs::set_worker_executable(QStringLiteral("/nonexistent/nurigom-auction"));
    WorkerClient client(kind("finish"));
    const std::vector<JobEnd> ends = ends_of(client);
    ASSERT_EQ(ends.size(), 1u);
    const jobs::Outcome<int> outcome =
        jobs::outcome_of<int>(ends[0], jobs::texts::CASE_NO_SEARCH, echoed_n);
    EXPECT_FALSE(outcome.reply.has_value());
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.failure,
              (jobs::FailureText{QStringLiteral("조회 프로세스를 시작하지 못했습니다."), {}}));
}

// A worker that has written its output and exited before the job looked again: the
// cancel still hands back that output (a stop reads its answers so far from it).
TEST_F(WorkerClientTest, ACancelAfterTheWorkerExitedUnseenKeepsItsOutput) {
    jobs::WorkerJobKind unpolled = kind("finish");
    // 600000 ms is ten minutes, far beyond this test, so the job does not look at its worker by
    // itself before the cancel.
    unpolled.first_poll_ms = 600000;
    WorkerClient client(unpolled);
    QSignalSpy ended(&client, &WorkerClient::ended);
    ASSERT_TRUE(client.start(Json{{"n", 3}}));
    // Read while the job is held by the client; from here on the process is watched by its id and
    // not through the job.
    const qint64 pid = client.job()->pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_until([&] { return !platform::process_alive(pid); }, 20000));
    QCoreApplication::processEvents();  // the process object sees the exit
    // The process is gone, but the client still counts the job as running, since no poll has
    // noticed the exit. This is the state the test is about.
    ASSERT_TRUE(client.running());
    const std::optional<JobEnd> end = client.cancel();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->kind, JobEndKind::Cancelled);
    // The output is complete, since the worker had finished, yet the end is still a Cancelled one:
    // the cancel decides the kind and the file supplies the content.
    EXPECT_EQ(end->output, (Json{{"ok", true}, {"echo", Json{{"n", 3}}}}));
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.count(), 0);
}

// 240 is 4 × 60 and is given in minutes; 90 is no whole number of minutes and stays in seconds.
// The fraction in 1.5 is kept, as the time-out text of the hang rows above shows.
TEST(JobTexts, LimitsAreWholeMinutesOrSeconds) {
    EXPECT_EQ(jobs::duration_text(240), QStringLiteral("4분"));
    EXPECT_EQ(jobs::duration_text(90), QStringLiteral("90초"));
    EXPECT_EQ(jobs::duration_text(1.5), QStringLiteral("1.5초"));
    EXPECT_EQ(jobs::failure_or_unknown(QString()), QStringLiteral("알 수 없는 오류"));
    EXPECT_EQ(jobs::failure_or_unknown(QStringLiteral("x")), QStringLiteral("x"));
}

}  // namespace
