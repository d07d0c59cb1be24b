// The rights worker through the real executable on the paths that end before a
// browser starts: its exit statuses, a malformed case number and an unsupported
// document type. The program folder has no browser setting and no simulator: a
// browser would not even find a site, and the debug log shows that none started.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "jobs/exit_status.h"
#include "platform/json_file.h"
#include "tests/support/program_folder.h"

namespace {

using platform::Json;
using testsupport::ProgramFolder;

// Gathers what one worker run leaves behind, so that a test can compare the exit status, the
// written answer and the debug log after the job folder is gone.
struct WorkerRun {
    int exit_code = -1;
    Json out;
    QString log;
};

// Without an input the path of in.json is still passed but no file is written there, so the worker
// meets an input it cannot read. With with_out false the output path is left off the end of the
// arguments.
WorkerRun run_worker(const ProgramFolder& folder, const std::optional<Json>& input,
                     bool with_out = true) {
    QTemporaryDir job;
    const QString in = QDir(job.path()).filePath(QStringLiteral("in.json"));
    const QString out = QDir(job.path()).filePath(QStringLiteral("out.json"));
    if (input) platform::write_json_file(in, *input, platform::JsonStyle::Job);
    QStringList args{QStringLiteral("--worker"), QStringLiteral("권리분석_워커"), in};
    if (with_out) args << out;
    const testsupport::RunResult r = testsupport::run_program(
        folder.executable(), args, folder.environment(), folder.path(), 60000);
    WorkerRun run;
    run.exit_code = r.exit_code;
    // This has to happen before returning, because QTemporaryDir deletes the job folder when it
    // goes out of scope. A run that wrote no answer gives null here, which is what the unreadable
    // input case checks.
    run.out = platform::read_json_file(out);
    run.log = QString::fromUtf8(folder.read_text(QStringLiteral("_debug.log")));
    return run;
}

TEST(RightsWorkerEntry, ExitStatusesWithoutOutput) {
    ProgramFolder folder;
    // The input file exists and holds a case number, so the missing output path is what the worker
    // stops at.
    EXPECT_EQ(run_worker(folder, Json{{"사건번호", "2024타경1"}}, false).exit_code,
              jobs::exit_code(jobs::ExitStatus::MissingArguments));
    const WorkerRun unreadable = run_worker(folder, std::nullopt);
    EXPECT_EQ(unreadable.exit_code, jobs::exit_code(jobs::ExitStatus::InputUnreadable));
    EXPECT_TRUE(unreadable.out.is_null());
}

TEST(RightsWorkerEntry, RefusalsBeforeAnyBrowserStarts) {
    // An absent case number is quoted as '' in the message, the same as an empty one. The last
    // case needs a well-formed number, or the refusal would be about the number and not the
    // document type.
    const struct {
        Json input;
        const char* error;
    } cases[] = {
        {Json{{"사건번호", "2008-25092"}, {"소재지", nullptr}, {"법원", "천안지원"}},
         "사건번호 형식을 인식하지 못했습니다: '2008-25092' (예: 2008타경25092)"},
        {Json{{"법원", "천안지원"}}, "사건번호 형식을 인식하지 못했습니다: '' (예: 2008타경25092)"},
        {Json{{"모드", "문서URL"}, {"사건번호", "2008타경"}, {"법원", "천안지원"}},
         "사건번호 형식을 인식하지 못했습니다: '2008타경' (예: 2008타경25092)"},
        {Json{{"모드", "문서URL"}, {"사건번호", "2008타경25092"}, {"문서종류", "등기부등본"}},
         "지원하지 않는 문서 종류입니다: 등기부등본"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.dump());
        // A fresh folder for each case keeps the log of one run out of the checks of the next.
        ProgramFolder folder;
        const WorkerRun r = run_worker(folder, c.input);
        // A refusal counts as a finished job: the status is 0 and the reason travels in the
        // answer, with done true and ok false.
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, (Json{{"done", true}, {"result", {{"ok", false}, {"error", c.error}}}}));
        // This line shows that the log was really written and read; without it the two absences
        // below would also hold for an empty log.
        EXPECT_TRUE(r.log.contains(QStringLiteral("rights worker finished")))
            << r.log.toStdString();
        EXPECT_FALSE(r.log.contains(QStringLiteral("starting browser"))) << r.log.toStdString();
        EXPECT_FALSE(r.log.contains(QStringLiteral("chrome launched"))) << r.log.toStdString();
    }
}

}  // namespace
