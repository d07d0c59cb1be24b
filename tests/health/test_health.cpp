// 데이터상태점검 without the network: the option files check, the skip without a key,
// the notice and the conditions under which it is sent, the log's time stamp, the lines
// of the console program and its exit status.
#include <QDateTime>
#include <QRegularExpression>

#include "health/health_check.h"
#include "health/health_check_p.h"
#include "tests/health/health_sandbox.h"

namespace {

using namespace health;
using healthtest::Json;

// Runs the health checks inside a sandboxed program folder, then starts the console program as a
// separate process. A check's result is true, false or empty, which becomes an [OK], [FAIL] or
// [SKIP] line, and only false counts as a failure for the notice. The in-process tests steer the
// checks through files: they write settings, option lists or the marker into the folder and call
// the code again. The notice is handed to a sender passed in by the test, so nothing goes out over
// the network.
class HealthChecks : public healthtest::Sandbox {};

// Starts without the option files, so a test can add them one by one and see what each changes.
class HealthWithoutDataFiles : public healthtest::Sandbox {
protected:
    HealthWithoutDataFiles() : Sandbox(false) {}
};

// Joins the lines into one string, so a single comparison covers the wording, the number and the
// order of the results.
std::string rendered(const std::vector<HealthResult>& results) {
    std::string out;
    for (const HealthResult& r : results) out += format_line(r).toStdString() + "\n";
    return out;
}

TEST_F(HealthChecks, TheQuickChecksWithoutAKey) {
    EXPECT_EQ(rendered(run_quick_checks()),
              "[SKIP] 국토부 실거래가 API — 서비스키 미등록 — 점검 생략(오류 아님)\n"
              "[OK] 지역/법원 목록 캐시 파일 — 지역 16개, 법원 60개\n");
}

TEST_F(HealthWithoutDataFiles, MissingOrEmptyOptionFilesFail) {
    // The same check is called after each change of the files and has to see the new content. It
    // passes only when both counts are above zero: 0 and 0 fails, 1 and 0 fails, 1 and 1 is OK.
    EXPECT_EQ(rendered({_check_court_options_cache()}),
              "[FAIL] 지역/법원 목록 캐시 파일 — 지역 0개, 법원 0개\n");
    // Regions but no court.
    folder_->write_json(
        QStringLiteral("지역_용도_목록.json"),
        Json{{"regions", {{"서울특별시", {"강남구"}}}}, {"categories", Json::object()}});
    folder_->write_json(QStringLiteral("법원_목록.json"), Json::array());
    EXPECT_EQ(rendered({_check_court_options_cache()}),
              "[FAIL] 지역/법원 목록 캐시 파일 — 지역 1개, 법원 0개\n");
    folder_->write_json(QStringLiteral("법원_목록.json"), Json::array({"서울중앙지방법원"}));
    EXPECT_EQ(rendered({_check_court_options_cache()}),
              "[OK] 지역/법원 목록 캐시 파일 — 지역 1개, 법원 1개\n");
    // The full check's court search is skipped without a province, without a browser.
    folder_->write_json(QStringLiteral("지역_용도_목록.json"), Json{{"regions", Json::object()}});
    EXPECT_EQ(rendered({_check_court_search()}),
              "[SKIP] 법원경매정보 검색 — 지역 캐시가 없어 점검 생략\n");
}

TEST_F(HealthChecks, TheNoticeNamesTheFailedChecksOnly) {
    const std::vector<HealthResult> results = {
        {"국토부 실거래가 API", false, "resultCode=30"},
        {"지역/법원 목록 캐시 파일", false, "지역 0개, 법원 0개"},
        {"법원경매정보 검색", std::nullopt, "지역 캐시가 없어 점검 생략"},
    };
    // The skipped third result is left out of both the count and the list: three results give 2건
    // and two lines.
    EXPECT_EQ(
        _notice_text(results),
        QStringLiteral("[물건봄] 데이터 소스 점검 실패 2건\n- 국토부 실거래가 API: resultCode=30\n"
                       "- 지역/법원 목록 캐시 파일: 지역 0개, 법원 0개"));
    EXPECT_TRUE(_notice_text({results[2]}).isEmpty()) << "a skip is no failure";
    EXPECT_TRUE(_notice_text({{"x", true, "정상"}}).isEmpty());
}

TEST_F(HealthChecks, TheNoticeGoesOnlyFromTheMaintainersLinkedCopy) {
    const std::vector<HealthResult> failed = {{"국토부 실거래가 API", false, "HTTP 500"}};
    const std::vector<HealthResult> skipped = {{"국토부 실거래가 API", std::nullopt, "생략"}};
    struct Case {
        const char* what;
        // In order: the marker file is present, the Kakao settings hold a REST API key, and they
        // hold a refresh token.
        bool marker, key, linked;
        bool with_failure;
        // How many times the sender is expected to be called.
        int sent;
    };
    const Case cases[] = {
        {"ordinary copy", false, true, true, true, 0},
        {"maintainer, no Kakao key", true, false, false, true, 0},
        {"maintainer, key but not authorised", true, true, false, true, 0},
        {"maintainer, linked, only a skip", true, true, true, false, 0},
        {"maintainer, linked, a failure", true, true, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one sandbox and place_marker only adds the file, so an earlier case's
        // marker has to go first. The Kakao settings need no such step, since store_kakao writes
        // them whole each time.
        QFile::remove(folder_->file(QStringLiteral("_maintainer_copy.flag")));
        if (c.marker) place_marker();
        store_kakao(c.key, c.linked);
        // The marker alone decides this, whatever the Kakao settings hold.
        EXPECT_EQ(_is_admin_copy(), c.marker);
        std::vector<QString> sent;
        _notify_admin_if_broken(c.with_failure ? failed : skipped,
                                [&](const QString& text) { sent.push_back(text); });
        // Fatal on a mismatch, so sent[0] below exists whenever it is read.
        ASSERT_EQ(static_cast<int>(sent.size()), c.sent);
        if (c.sent) {
            EXPECT_EQ(sent[0],
                      QStringLiteral(
                          "[물건봄] 데이터 소스 점검 실패 1건\n- 국토부 실거래가 API: HTTP 500"));
        }
    }
    // Without a sender (Kakao's send not composed), nothing happens; a sender that throws
    // is swallowed.
    _notify_admin_if_broken(failed, {});
    _notify_admin_if_broken(failed, [](const QString&) { throw std::runtime_error("network"); });
}

TEST_F(HealthChecks, TheLogTimeStamp) {
    const QDateTime t(QDate(2025, 3, 10), QTime(9, 5, 7));
    // The microseconds come as a separate argument. Zero drops the fraction altogether, and other
    // values are padded to six digits, so 42 becomes .000042.
    EXPECT_EQ(_format_ts(t, 0), QStringLiteral("2025-03-10T09:05:07"));
    EXPECT_EQ(_format_ts(t, 42), QStringLiteral("2025-03-10T09:05:07.000042"));
    EXPECT_EQ(_format_ts(t, 123456), QStringLiteral("2025-03-10T09:05:07.123456"));
}

TEST_F(HealthChecks, TheLoggingRunReplacesTheLogWithTheLatestRun) {
    // Content that is not JSON shows that the run does not depend on being able to read the
    // previous log.
    folder_->write_text(QStringLiteral("데이터상태점검_로그.json"), "old and broken");
    const std::vector<HealthResult> results = run_and_log();
    ASSERT_EQ(results.size(), 2U);
    const Json log = platform::read_json_file(log_path());
    ASSERT_TRUE(log.is_object());
    EXPECT_EQ(log["results"], to_json(results));
    // A default Json is null: a skipped check is logged as null, which keeps it apart from false.
    EXPECT_EQ(log["results"][0]["ok"], Json());
    EXPECT_EQ(log["results"][1]["detail"], "지역 16개, 법원 60개");
    // The moment of the run is not known beforehand, so only the shape is checked. The fraction is
    // optional to admit both forms that _format_ts gives.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?$)"))
                    .match(QString::fromStdString(log["ts"].get<std::string>()))
                    .hasMatch())
        << log["ts"];
    // Two-space indent, Korean as it is.
    EXPECT_TRUE(
        folder_->read_text(QStringLiteral("데이터상태점검_로그.json"))
            .contains("\n  \"results\": [\n    {\n      \"name\": \"국토부 실거래가 API\""));
}

// A console program's line end: Windows' C runtime writes a line of its text-mode
// standard output with CR LF.
#ifdef _WIN32
#define EOL "\r\n"
#else
// A macro rather than a constant, because only string literals join with their neighbours at
// compile time.
#define EOL "\n"
#endif

// Uses no Sandbox, as a folder override made in this process would not reach a child process. The
// folder's path and environment are passed to the program instead.
TEST(HealthConsole, ExitStatusAndLines) {
    struct Case {
        const char* what;
        bool data_files;
        QStringList args;
        // A skip alone leaves the status at 0, while the failed option files check makes it 1.
        int exit_code;
        const char* out;
    };
    const Case cases[] = {
        {"quick, nothing wrong",
         true,
         {},
         0,
         "[SKIP] 국토부 실거래가 API — 서비스키 미등록 — 점검 생략(오류 아님)" EOL
         "[OK] 지역/법원 목록 캐시 파일 — 지역 16개, 법원 60개" EOL},
        {"an unknown argument means quick",
         true,
         {"fast"},
         0,
         "[SKIP] 국토부 실거래가 API — 서비스키 미등록 — 점검 생략(오류 아님)" EOL
         "[OK] 지역/법원 목록 캐시 파일 — 지역 16개, 법원 60개" EOL},
        {"full without option files",
         false,
         {"full"},
         1,
         "[SKIP] 국토부 실거래가 API — 서비스키 미등록 — 점검 생략(오류 아님)" EOL
         "[FAIL] 지역/법원 목록 캐시 파일 — 지역 0개, 법원 0개" EOL
         "[SKIP] 법원경매정보 검색 — 지역 캐시가 없어 점검 생략" EOL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ProgramFolder folder(c.data_files);
        const QString program = folder.add_program(QStringLiteral("nurigom-health"));
        const testsupport::RunResult r =
            testsupport::run_program(program, c.args, folder.environment(), folder.path(), 60000);
        // The exit code and output are compared only for a run that ended by itself.
        ASSERT_FALSE(r.crashed || r.timed_out) << r.err.toStdString();
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out.toStdString(), c.out);
        // The console run neither logs nor notifies.
        EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("데이터상태점검_로그.json"))));
    }
}

}  // namespace
