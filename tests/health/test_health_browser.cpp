// `nurigom-health full` through real headless Chromium against the simulated court site:
// the court site search of the first province, and the exit status.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "platform/http_client.h"
#include "platform/json_file.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"

namespace {

using platform::Json;

// Runs the full check as a child process against a simulated court site and looks at both ends:
// the lines the program printed and the search the site recorded. The simulator has to be running
// and the folder pointed at it before the program starts.
TEST(HealthBrowser, TheFullRunSearchesTheFirstProvinceOnTheCourtSite) {
    testsupport::SimProcess sim;
    testsupport::ProgramFolder folder;
    sim.point(folder);
    // With a key stored, the first check really runs and has to report OK instead of a skip.
    folder.write_json(QStringLiteral("국토부_설정.json"), Json{{"service_key", "health-key"}});
    const QString program = folder.add_program(QStringLiteral("nurigom-health"));
    const testsupport::RunResult r = testsupport::run_program(
        program, {QStringLiteral("full")}, folder.environment(), folder.path(), 240000);
    ASSERT_FALSE(r.crashed || r.timed_out) << r.err.toStdString();
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[OK] 국토부 실거래가 API — 정상"));
    EXPECT_EQ(lines[1], QStringLiteral("[OK] 지역/법원 목록 캐시 파일 — 지역 16개, 법원 60개"));
    // The number of cases found is left open; only the province and the form of the line are
    // fixed.
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("^\\[OK\\] 법원경매정보 검색 — 서울특별시 전체조회 (\\d+)건 확인$"))
            .match(lines[2]);
    ASSERT_TRUE(m.hasMatch()) << lines[2].toStdString();

    // The search reached the site for Seoul (code 11) without a district.
    const platform::HttpResponse searches =
        platform::http_get(sim.base_url().toStdString() + "/__sim/court/searches");
    ASSERT_TRUE(searches.ok && searches.status == 200);
    const Json bodies = platform::parse_json(searches.body);
    // Guards bodies[0] below, which needs at least one recorded search.
    ASSERT_TRUE(bodies.is_array() && !bodies.empty()) << searches.body;
    const Json info = bodies[0]["body"]["dma_srchGdsDtlSrchInfo"];
    EXPECT_EQ(info.value("rprsAdongSdCd", ""), "11") << bodies[0].dump();
    // An absent district code also reads as empty here, because value() falls back to its default.
    EXPECT_EQ(info.value("rprsAdongSggCd", ""), "") << bodies[0].dump();
}

}  // namespace
