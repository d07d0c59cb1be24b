/*
 * Runs WorkerJob against real processes and checks how a run can end: finished, failed, timed out
 * or cancelled. The fixture points the jobs code at a test executable, and the worker name given
 * to a job picks what that executable does. A test connects its receivers first, then calls
 * start() and polls with wait_until until the expected signal has come. Where whole process trees
 * matter, the ids of worker and descendant come back through a file in the scratch directory, so
 * the test can check that both are gone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <vector>

#include "jobs/worker_job.h"
#include "jobs/worker_job_p.h"
#include "platform/process_tree.h"
#include "tests/support/program_folder.h"

using jobs::WorkerJob;
using jobs::WorkerJobKind;
using platform::Json;
using testsupport::wait_until;

namespace {

class WorkerJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        jobs::set_worker_executable(testsupport::built_executable("nurigom_test_worker"));
    }
    // The executable is a setting of the whole program, and the last test of this fixture points
    // it at a file that cannot run, so it is cleared after each test.
    void TearDown() override { jobs::set_worker_executable({}); }

    // The 30 s default limit lies above the 20 s that tests wait for an end, so a worker that
    // hangs by mistake fails the wait before the job's own time-out comes into play.
    static WorkerJobKind kind(const QString& mode, double limit_s = 30, bool progress = false) {
        WorkerJobKind k;
        k.worker_name = mode;
        k.first_poll_ms = 200;
        k.poll_interval_ms = 200;
        k.time_limit_s = limit_s;
        k.has_progress = progress;
        return k;
    }

    // Starts a job whose worker hangs with a grandchild; returns {worker, grandchild} pids.
    std::pair<qint64, qint64> start_with_grandchild(WorkerJob& job) {
        const QString pid_file = scratch_.filePath("pids");
        // Removed first, so that a size above zero can only come from the run started below.
        QFile::remove(pid_file);
        EXPECT_TRUE(job.start(Json{{"pid_file", pid_file.toStdString()}}));
        EXPECT_TRUE(wait_until([&] { return QFile(pid_file).size() > 0; }, 10000));
        QFile f(pid_file);
        f.open(QIODevice::ReadOnly);
        // The file holds "worker grandchild". value() yields an empty array for a part that is
        // absent, which converts to 0, so a short file fails the checks instead of reading past
        // the list.
        const QList<QByteArray> parts = f.readAll().split(' ');
        EXPECT_EQ(parts.size(), 2);
        const std::pair<qint64, qint64> pids{parts.value(0).toLongLong(),
                                             parts.value(1).toLongLong()};
        // Both must be seen alive here, or a later gone() would also pass for a process that had
        // never run.
        EXPECT_TRUE(platform::process_alive(pids.first));
        EXPECT_TRUE(platform::process_alive(pids.second));
        return pids;
    }

    // Polls for up to 5 s, because a killed process can take a moment to disappear from the
    // system.
    static bool gone(qint64 pid) {
        return wait_until([&] { return !platform::process_alive(pid); }, 5000);
    }

    // GoogleTest builds a new fixture object for each test, so every test has its own directory,
    // deleted with its pid and script files.
    QTemporaryDir scratch_;
};

}  // namespace

TEST_F(WorkerJobTest, FinishedJobShowsChangedProgressOnlyAndReadsOutput) {
    WorkerJob job(kind("finish", 30, true));
    QStringList shown;
    QObject::connect(&job, &WorkerJob::progress, [&](const QString& t) { shown << t; });
    // The outputs as the signal hands them over (not through QVariant, whose type
    // registration of Json does not compile on Windows).
    std::vector<Json> finished;
    QObject::connect(&job, &WorkerJob::finished, [&](const Json& o) { finished.push_back(o); });
    const Json input{{"sido", "서울특별시"}, {"sigungu", Json::array({"강남구"})}};
    ASSERT_TRUE(job.start(input));
    // Kept while the job runs, because the check at the end needs the path of a directory that is
    // gone by then.
    const QString dir = job.directory();
    EXPECT_TRUE(QFile::exists(QDir(dir).filePath("in.json")));
    // The input file is on one line, non-ASCII as is.
    QFile in(QDir(dir).filePath("in.json"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll().toStdString(), R"({"sido":"서울특별시","sigungu":["강남구"]})");
    // Closed before the job ends: Windows does not delete a file that is still open, and the job
    // removes this directory.
    in.close();

    ASSERT_TRUE(wait_until([&] { return finished.size() == 1; }, 20000));
    const Json out = finished.at(0);
    EXPECT_EQ(out["echo"], input);
    // An exact list, so a poll that finds the same text again must not emit it: two texts mean two
    // signals, however many polls took place.
    EXPECT_EQ(shown, (QStringList{"검색 중... (강남구)", "검색 중... (2페이지)"}));
    EXPECT_EQ(job.state(), WorkerJob::State::Finished);
    EXPECT_FALSE(QFileInfo::exists(dir)) << "directory removed at the end";
}

TEST_F(WorkerJobTest, AbnormalEnds) {
    // A worker mode and the exact reason that the failed signal must carry for it.
    struct Case {
        const char* mode;
        const char* reason;
    };
    // The reason tells the ends apart: a nonzero exit is named by its status, while a missing and
    // an unreadable output file have texts of their own. Each case gets a fresh job, so the counts
    // start at zero.
    for (const Case& c :
         {Case{"exit1", "exit status 1"}, Case{"no_output", "no output file"},
          Case{"broken", "unreadable output file"}, Case{"unknown-mode", "exit status 5"}}) {
        WorkerJob job(kind(c.mode));
        QSignalSpy failed(&job, &WorkerJob::failed);
        QSignalSpy finished(&job, &WorkerJob::finished);
        ASSERT_TRUE(job.start(Json::object()));
        const QString dir = job.directory();
        ASSERT_TRUE(wait_until([&] { return failed.count() == 1; }, 20000)) << c.mode;
        EXPECT_EQ(failed.at(0).at(0).toString(), c.reason);
        // An abnormal end is reported by failed alone.
        EXPECT_EQ(finished.count(), 0);
        EXPECT_FALSE(QFileInfo::exists(dir)) << c.mode;
    }
}

// The same mode ends as "exit status 1" in AbnormalEnds. With the flag set, the output file alone
// decides, so the run counts as finished.
TEST_F(WorkerJobTest, IgnoringExitStatusOnlyLooksAtTheOutputFile) {
    WorkerJobKind k = kind("exit1");
    k.ignores_exit_status = true;
    WorkerJob job(k);
    QSignalSpy finished(&job, &WorkerJob::finished);
    ASSERT_TRUE(job.start(Json::object()));
    ASSERT_TRUE(wait_until([&] { return finished.count() == 1; }, 20000));
}

TEST_F(WorkerJobTest, PartialOutputIsReadWhileTheWorkerRuns) {
    WorkerJobKind k = kind("partial");
    k.reads_partial = true;
    WorkerJob job(k);
    std::vector<int> seen;
    QObject::connect(&job, &WorkerJob::partial_output,
                     [&](const Json& o) { seen.push_back(o.value("n", 0)); });
    std::vector<Json> finished;
    QObject::connect(&job, &WorkerJob::finished, [&](const Json& o) { finished.push_back(o); });
    ASSERT_TRUE(job.start(Json::object()));
    ASSERT_TRUE(wait_until([&] { return finished.size() == 1; }, 20000));
    // How many partial outputs are seen depends on how the polls fall between the worker's writes,
    // so only one is required. The final output does not depend on timing and is checked exactly.
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(finished.at(0)["n"], 4);
}

TEST_F(WorkerJobTest, TimeOutKillsWorkerAndGrandchildAndRemovesDirectory) {
    WorkerJob job(kind("grandchild", 1.0));
    // Connected before the start, because the 1 s limit may already run out while
    // start_with_grandchild is still waiting.
    QSignalSpy timed_out(&job, &WorkerJob::timed_out);
    const auto [worker, grandchild] = start_with_grandchild(job);
    const QString dir = job.directory();
    ASSERT_TRUE(wait_until([&] { return timed_out.count() == 1; }, 10000));
    EXPECT_TRUE(gone(worker));
    EXPECT_TRUE(gone(grandchild));
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_EQ(job.state(), WorkerJob::State::TimedOut);
    // A null value means that there was no output, as opposed to an empty object that a worker
    // wrote.
    EXPECT_TRUE(job.output_at_time_out().is_null()) << "the worker wrote nothing";
}

TEST_F(WorkerJobTest, TimeOutKeepsTheOutputTheWorkerHadWritten) {
    const QString script = scratch_.filePath("script.json");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One step that writes an output and then a hang: the output file is complete, but the worker
    // does not exit, so only the time limit can end the run.
    f.write(R"({"steps": [{"out": {"ok": true, "n": 1}}], "hang": true})");
    f.close();
    // Set before start(), because a process gets its environment when it is created.
    qputenv("NURIGOM_TEST_SCRIPT", script.toUtf8());
    WorkerJob job(kind(QStringLiteral("경매검색_워커"), 1.0));
    QSignalSpy timed_out(&job, &WorkerJob::timed_out);
    QSignalSpy finished(&job, &WorkerJob::finished);
    ASSERT_TRUE(job.start(Json::object()));
    ASSERT_TRUE(wait_until([&] { return timed_out.count() == 1; }, 10000));
    qunsetenv("NURIGOM_TEST_SCRIPT");
    // A complete output does not turn a time-out into a finished job; it is only kept for
    // output_at_time_out().
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(job.output_at_time_out(), (Json{{"ok", true}, {"n", 1}}));
    // A new start forgets it.
    ASSERT_TRUE(job.start(Json::object()));
    EXPECT_TRUE(job.output_at_time_out().is_null());
    // Ends the second run here; only the reset done by start() was of interest.
    job.cancel();
}

TEST_F(WorkerJobTest, CancelKillsTheTreeAndIsIdempotent) {
    // Keeps the 30 s limit, so it is the cancel and not a time-out that ends the processes.
    WorkerJob job(kind("grandchild"));
    QSignalSpy failed(&job, &WorkerJob::failed);
    QSignalSpy finished(&job, &WorkerJob::finished);
    const auto [worker, grandchild] = start_with_grandchild(job);
    const QString dir = job.directory();
    job.cancel();
    // The second call finds the job already cancelled and must change nothing.
    job.cancel();
    EXPECT_EQ(job.state(), WorkerJob::State::Cancelled);
    EXPECT_TRUE(gone(worker));
    EXPECT_TRUE(gone(grandchild));
    EXPECT_FALSE(QFileInfo::exists(dir));
    // Nothing more is reported for a cancelled job.
    wait_until([] { return false; }, 600);
    // The 600 ms spent above span three poll intervals of 200 ms, time enough for a late report to
    // show. A sum of zero means that both counts are zero.
    EXPECT_EQ(failed.count() + finished.count(), 0);
}

#ifndef _WIN32
// The worker ends by itself and leaves a process behind, so here the sweep follows from a normal
// end, not from a time-out or a cancel. The reason "no output file", rather than an exit status,
// shows that it exited with 0.
TEST_F(WorkerJobTest, AWorkerThatEndsSweepsWhatItLeftInItsGroupAndKeepsItsId) {
    WorkerJob job(kind("orphan"));
    QSignalSpy failed(&job, &WorkerJob::failed);
    const QString pid_file = scratch_.filePath("pids");
    ASSERT_TRUE(job.start(Json{{"pid_file", pid_file.toStdString()}}));
    const qint64 started_pid = job.pid();
    EXPECT_GT(started_pid, 0);
    ASSERT_TRUE(wait_until([&] { return failed.count() == 1; }, 20000));
    EXPECT_EQ(failed.at(0).at(0).toString(), "no output file");
    EXPECT_EQ(job.pid(), started_pid) << "the id outlives the process";
    QFile f(pid_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> parts = f.readAll().split(' ');
    ASSERT_EQ(parts.size(), 2);
    // The first number is the worker's own id, which ties the file to the process that pid()
    // names.
    EXPECT_EQ(parts[0].toLongLong(), started_pid);
    EXPECT_TRUE(gone(parts[1].toLongLong())) << "the orphan in the worker's group is swept";
}
#endif

// Two parts, each in its own scope: a good executable whose job finishes after start() has
// returned, and a file that the system refuses to run.
TEST_F(WorkerJobTest,
       StartDoesNotWaitForTheProcessAndALateStartFailureIsReported){{WorkerJob job(kind("finish"));
QSignalSpy finished(&job, &WorkerJob::finished);
ASSERT_TRUE(job.start(Json::object()));
ASSERT_TRUE(wait_until([&] { return finished.count() == 1; }, 20000));
}
#ifndef _WIN32
// (On Windows the system refuses such a file at once, inside start().)
{
    // An executable that exists but cannot be run: the failure arrives later.
    QFile bad(scratch_.filePath("not-a-program"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("just text");
    bad.close();
    // With the execute bit set the file looks like a program, so the refusal comes only when the
    // system tries to run it.
    bad.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    jobs::set_worker_executable(bad.fileName());
    WorkerJob job(kind("finish"));
    QSignalSpy failed(&job, &WorkerJob::failed);
    // start() hands the start to the system and returns; the failure comes later,
    // from the event loop, once, as an abnormal end.
    ASSERT_TRUE(job.start(Json::object()));
    // Still false right after start(): the refusal becomes known only while the event loop runs in
    // the wait below.
    EXPECT_FALSE(job.failed_to_start());
    ASSERT_TRUE(wait_until([&] { return failed.count() == 1; }, 20000));
    EXPECT_EQ(job.state(), WorkerJob::State::Failed);
    EXPECT_TRUE(job.failed_to_start());
    EXPECT_TRUE(job.directory().isEmpty());
    wait_until([] { return false; }, 300);
    // The extra 300 ms would let a second report of the same failure arrive.
    EXPECT_EQ(failed.count(), 1);
}
#endif
}

// Needs no fixture: worker_argv only builds a list, so the paths need not exist.
TEST(WorkerArgv, ExecutableThenWorkerThenArguments) {
    EXPECT_EQ(jobs::worker_argv("/p/nurigom-auction", "경매검색_워커",
                                {"/t/in.json", "/t/out.json", "/t/progress.txt"}),
              (QStringList{"/p/nurigom-auction", "--worker", "경매검색_워커", "/t/in.json",
                           "/t/out.json", "/t/progress.txt"}));
}
