// 데이터상태점검's API check against the simulated ministry API over real HTTP: each of
// its outcomes, the request it sends, the service key kept out of every detail, log and
// notice, the maintainer's notice of two failures, and the console program's exit status.
#include <QFileInfo>

#include "health/health_check.h"
#include "health/health_check_p.h"
#include "tests/health/health_sandbox.h"
#include "tests/support/sim_process.h"

namespace {

using namespace health;
using healthtest::Json;

// Runs the API check and the two-check run in this process, and the console program in a process
// of its own, against one simulator per test suite. SetUp resets the simulator, points the folder
// at it and stores KEY, so a test starts from a check that passes and gets another outcome by
// setting a scenario before the check runs. What comes out is compared as a printed line, a logged
// text, a captured message or an exit status.
constexpr const char* KEY = "health-test-key";
// A key no text may ever carry; with a character that percent-encoding changes.
constexpr const char* CANARY = "CANARY+zq81/key==";

class HealthSim : public healthtest::Sandbox {
protected:
    // GoogleTest calls this for the derived fixture's suite as well, so each suite gets a
    // simulator of its own. The date's month is the DEAL_YMD 202503 that the first test expects:
    // change the two together.
    static void SetUpTestSuite() {
        sim_ = std::make_unique<testsupport::SimProcess>(QStringLiteral("2025-03-10"));
    }
    static void TearDownTestSuite() { sim_.reset(); }
    // The simulator outlives a single test, so what the last test left in it is cleared before
    // this test's folder is pointed at it.
    void SetUp() override {
        Sandbox::SetUp();
        sim_->reset();
        sim_->point(*folder_);
        store_service_key(KEY);
    }

    static std::unique_ptr<testsupport::SimProcess> sim_;
};
std::unique_ptr<testsupport::SimProcess> HealthSim::sim_;

// The query is compared as a whole object, so an added, missing or changed parameter fails the
// test, as does a second request.
TEST_F(HealthSim, TheApiCheckAsksForTheApartmentSalesOfOneDistrictThisMonth) {
    const HealthResult r = _check_molit_api();
    EXPECT_EQ(format_line(r), QStringLiteral("[OK] 국토부 실거래가 API — 정상"));
    const Json requests = sim_->requests();
    ASSERT_EQ(requests.size(), 1U) << requests.dump();
    EXPECT_EQ(requests[0]["path"], "/1613000/RTMSDataSvcAptTrade/getRTMSDataSvcAptTrade");
    // Compared without regard to the order of the keys.
    EXPECT_EQ(nlohmann::json::parse(requests[0]["query"].dump()),
              nlohmann::json::parse(R"({"serviceKey": "health-test-key", "LAWD_CD": "11680",
                                        "DEAL_YMD": "202503", "numOfRows": "10"})"));
}

// <response><a><a>…</a></a></response>, depth levels of <a>.
std::string nested(int depth) {
    // The text is well-formed at any depth, so its refusal below is not about syntax. A level
    // takes 3 characters to open and 4 to close: nested(100000) is 10 + 700,000 + 11 = 700,021
    // characters long.
    std::string out = "<response>";
    for (int i = 0; i < depth; ++i) out += "<a>";
    for (int i = 0; i < depth; ++i) out += "</a>";
    return out + "</response>";
}

TEST_F(HealthSim, EachOutcomeOfTheApiCheck) {
    struct Case {
        const char* what;
        Json scenario;
        const char* line;
    };
    // Only a resultCode that is present and differs from 000 is a failure: 00 fails, a reply
    // without the code passes, and so does a month without records. A bare string as
    // molit_plain_text comes back as HTTP 401, while an object names its own status.
    const Case cases[] = {
        {"refused key", Json{{"molit_keys", {{"someone-else", "all"}}}},
         "[FAIL] 국토부 실거래가 API — returnReasonCode=30 (SERVICE_KEY_IS_NOT_REGISTERED_ERROR)"},
        {"HTTP 500",
         Json{{"molit_plain_text", {{"text", "Internal Server Error"}, {"status", 500}}}},
         "[FAIL] 국토부 실거래가 API — HTTP 500"},
        {"plain-text 401", Json{{"molit_plain_text", "Unauthorized"}},
         "[FAIL] 국토부 실거래가 API — HTTP 401"},
        {"resultCode other than 000", Json{{"molit_result_code", "99"}},
         "[FAIL] 국토부 실거래가 API — resultCode=99"},
        {"the older success code", Json{{"molit_result_code", "00"}},
         "[FAIL] 국토부 실거래가 API — resultCode=00"},
        {"no resultCode at all", Json{{"molit_no_result_code", true}},
         "[OK] 국토부 실거래가 API — 정상"},
        {"no records this month", Json{{"molit_empty", true}}, "[OK] 국토부 실거래가 API — 정상"},
        {"an HTML page with HTTP 200",
         Json{{"molit_plain_text",
               {{"text",
                 "<html><head><title>503 Service Unavailable</title></head><body>"
                 "<h1>Service Unavailable</h1></body></html>"},
                {"status", 200}}}},
         "[FAIL] 국토부 실거래가 API — 응답이 국토부 API의 XML 형식이 아닙니다"},
        {"a text nested 100,000 deep",
         Json{{"molit_plain_text", {{"text", nested(100000)}, {"status", 200}}}},
         "[FAIL] 국토부 실거래가 API — 응답이 국토부 API의 XML 형식이 아닙니다"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset first, so that no row depends on the scenario of the row before it.
        sim_->reset();
        sim_->set_scenario(c.scenario);
        EXPECT_EQ(format_line(_check_molit_api()), QString::fromUtf8(c.line));
    }
    // A body that is no XML, with HTTP 200.
    sim_->reset();
    sim_->set_scenario(Json{{"molit_plain_text", {{"text", "hello"}, {"status", 200}}}});
    const HealthResult r = _check_molit_api();
    EXPECT_EQ(r.ok, false);
    // The parser's own words follow the colon, so only the start is fixed here; that is why this
    // case stands outside the table.
    EXPECT_TRUE(r.detail.startsWith(QStringLiteral("응답을 XML로 읽을 수 없습니다: ")))
        << r.detail.toStdString();
}

TEST_F(HealthSim, TheKeyNeverAppearsInADetailALogOrANotice) {
    store_service_key(CANARY);
    place_marker();
    store_kakao(true, true);
    // Looks for two pieces of the key, one on each side of its plus sign. Percent-encoded, the key
    // reads CANARY%2Bzq81%2Fkey%3D%3D: a search for the whole key would miss that, the pieces are
    // still found.
    const auto no_canary = [](const QString& text) {
        return !text.contains(QStringLiteral("CANARY")) && !text.contains(QStringLiteral("zq81"));
    };
    struct Case {
        const char* what;
        Json service_addresses;  // merged over the simulator's
        Json scenario;
        const char* detail_start;
    };
    // The first row's address is port 1 of this machine, where no server is expected, so the
    // request itself fails. In the second the reply carries the key as its resultCode, which the
    // detail has to show as three asterisks.
    const Case cases[] = {
        {"a gateway that does not answer", Json{{"data_portal_api", "http://127.0.0.1:1"}},
         Json::object(), "요청 실패: "},
        {"a gateway that echoes the key as its code", Json::object(),
         Json{{"molit_result_code", CANARY}}, "resultCode=***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim_->reset();
        sim_->set_scenario(c.scenario);
        // Done for each row: the second row's empty object brings back the simulator's own address
        // after the dead one of the first.
        sim_->point(*folder_, c.service_addresses);
        std::vector<QString> sent;
        const std::vector<HealthResult> results =
            run_and_log(true, [&](const QString& text) { sent.push_back(text); });
        ASSERT_EQ(results.size(), 2U);
        EXPECT_EQ(results[0].ok, false);
        EXPECT_TRUE(results[0].detail.startsWith(QString::fromUtf8(c.detail_start)))
            << results[0].detail.toStdString();
        EXPECT_TRUE(no_canary(results[0].detail)) << results[0].detail.toStdString();
        const QByteArray log = folder_->read_text(QStringLiteral("데이터상태점검_로그.json"));
        // An empty log would pass the search for the key without proving anything, so there must
        // be a text first; the count of one message below serves the same end.
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(no_canary(QString::fromUtf8(log))) << log.toStdString();
        ASSERT_EQ(sent.size(), 1U);
        EXPECT_TRUE(no_canary(sent[0])) << sent[0].toStdString();
    }
}

class HealthSimWithoutDataFiles : public HealthSim {
protected:
    // The folder is replaced in the constructor because SetUp runs after it: the addresses and the
    // key then go into this folder and not into the discarded one.
    HealthSimWithoutDataFiles() { folder_ = std::make_unique<testsupport::ProgramFolder>(false); }
};

TEST_F(HealthSimWithoutDataFiles, TwoFailuresOnTheMaintainersCopySendOneMessageOfThreeLines) {
    // The simulator now knows only somebody else's key, so the KEY stored by SetUp is refused.
    // With the data files absent too, both checks fail, which gives a heading and two lines.
    sim_->set_scenario(Json{{"molit_keys", {{"someone-else", "all"}}}});
    place_marker();
    store_kakao(true, true);
    std::vector<QString> sent;
    run_and_log(true, [&](const QString& text) { sent.push_back(text); });
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0], QStringLiteral("[물건봄] 데이터 소스 점검 실패 2건\n"
                                      "- 국토부 실거래가 API: returnReasonCode=30 "
                                      "(SERVICE_KEY_IS_NOT_REGISTERED_ERROR)\n"
                                      "- 지역/법원 목록 캐시 파일: 지역 0개, 법원 0개"));
    // silent_notify false: the log, no message.
    sent.clear();
    run_and_log(false, [&](const QString& text) { sent.push_back(text); });
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(QFileInfo::exists(log_path()));
}

// A console program's line end: Windows' C runtime writes a line of its text-mode
// standard output with CR LF.
#ifdef _WIN32
#define EOL "\r\n"
#else
// A macro and not a constant, so that it joins the string literals next to it in the expected
// outputs.
#define EOL "\n"
#endif

TEST_F(HealthSim, TheConsoleProgramFailsWhenACheckFails) {
    const QString program = folder_->add_program(QStringLiteral("nurigom-health"));
    const auto run = [&] {
        return testsupport::run_program(program, {QStringLiteral("quick")}, folder_->environment(),
                                        folder_->path(), 60000);
    };
    testsupport::RunResult r = run();
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "[OK] 국토부 실거래가 API — 정상" EOL
                                   "[OK] 지역/법원 목록 캐시 파일 — 지역 16개, 법원 60개" EOL);

    // The running simulator takes the new scenario, and the same program is simply run again. The
    // second check still prints its line after the first has failed; one failure is enough for
    // exit status 1.
    sim_->set_scenario(Json{{"molit_result_code", "22"}});
    r = run();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out.toStdString(), "[FAIL] 국토부 실거래가 API — resultCode=22" EOL
                                   "[OK] 지역/법원 목록 캐시 파일 — 지역 16개, 법원 60개" EOL);
}

}  // namespace
