// The court search end to end: the real worker process (`nurigom-auction --worker
// 경매검색_워커 in out progress`) in real headless Chromium against the simulated court
// auction site (nurigom-sim), one simulator per test suite. These cover what only the
// real form shows (its drop-downs, pager, alert and responses); the search's rules
// themselves are tested in process in test_court_rules.cpp.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/json_file.h"
#include "platform/process_tree.h"
#include "search/auction_item.h"
#include "search/auction_item_p.h"
#include "search/auction_search.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"
#include "tests/support/simulated_suite.h"

#ifndef _WIN32
#include <signal.h>
#endif
#ifdef __linux__
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

using platform::Json;
using testsupport::live_processes_with;
using testsupport::ProgramFolder;

const char* const SIM_TODAY = "2026-03-16";

QDate sim_today() {
    return QDate::fromString(QString::fromLatin1(SIM_TODAY), Qt::ISODate);
}
std::string dotted(const QDate& d) {
    return d.toString(QStringLiteral("yyyy.MM.dd")).toStdString();
}

struct WorkerRun {
    int exit_code = -1;
    bool finished = false;
    Json out;
    QStringList progress;  // every distinct text seen in the progress file, in order
    QStringList log;       // the debug-log lines this run wrote
    qint64 ms = 0;
};

QStringList new_log_lines(const ProgramFolder& folder, qint64 from) {
    QFile f(folder.file(QStringLiteral("_debug.log")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    f.seek(from);
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

qint64 log_size(const ProgramFolder& folder) {
    return QFileInfo(folder.file(QStringLiteral("_debug.log"))).size();
}

int count_containing(const QStringList& lines, const QString& text) {
    int n = 0;
    for (const QString& l : lines)
        if (l.contains(text)) ++n;
    return n;
}

// Runs the worker on an input object; polls the progress file while it runs.
WorkerRun run_worker(const ProgramFolder& folder, const Json& input, bool with_progress = true,
                     const QProcessEnvironment* env = nullptr, int timeout_ms = 280000) {
    QTemporaryDir job;
    const QString in = QDir(job.path()).filePath(QStringLiteral("in.json"));
    const QString out = QDir(job.path()).filePath(QStringLiteral("out.json"));
    const QString progress = QDir(job.path()).filePath(QStringLiteral("progress.txt"));
    platform::write_json_file(in, input, platform::JsonStyle::Job);
    const qint64 from = log_size(folder);
    QProcess p;
    p.setProcessEnvironment(env ? *env : folder.environment());
    p.setWorkingDirectory(folder.path());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QStringList args{QStringLiteral("--worker"), QStringLiteral("경매검색_워커"), in, out};
    if (with_progress) args << progress;
    QElapsedTimer t;
    t.start();
    p.start(folder.executable(), args);
    WorkerRun r;
    if (!p.waitForStarted(10000)) return r;
    testsupport::wait_until(
        [&] {
            QFile f(progress);
            if (f.open(QIODevice::ReadOnly)) {
                const QString text = QString::fromUtf8(f.readAll());
                if (!text.isEmpty() && (r.progress.isEmpty() || r.progress.back() != text))
                    r.progress << text;
            }
            return p.state() == QProcess::NotRunning;
        },
        timeout_ms);
    r.ms = t.elapsed();
    if (p.state() != QProcess::NotRunning) {
        platform::kill_process_tree(p.processId());
        p.waitForFinished(5000);
        return r;
    }
    r.finished = true;
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = platform::read_json_file(out);
    r.log = new_log_lines(folder, from);
    return r;
}

Json condition(const std::optional<std::string>& sido, const Json& sigungu,
               const Json& main = nullptr, const Json& mid = nullptr, const Json& sub = nullptr,
               int days = 13) {
    return Json{{"sido", sido ? Json(*sido) : Json()},
                {"sigungu", sigungu},
                {"category_main", main},
                {"category_mid", mid},
                {"category_sub", sub},
                {"price_min", nullptr},
                {"price_max", nullptr},
                {"date_start", dotted(sim_today())},
                {"date_end", dotted(sim_today().addDays(days))}};
}

std::set<std::string> dedup_keys(const Json& items) {
    std::set<std::string> keys;
    for (const Json& i : items) keys.insert(search::dedup_key(search::auction_item_from_json(i)));
    return keys;
}

#ifdef __linux__
QByteArray cmdline(qint64 pid) {
    for (const platform::ProcessInfo& p : platform::process_table()) {
        if (p.pid == pid) return p.command_line;
    }
    return {};
}
#endif

class CourtSearchThroughWorker : public testsupport::SimulatedSuite<CourtSearchThroughWorker> {
protected:
    static void SetUpTestSuite() { start_suite(QString::fromLatin1(SIM_TODAY)); }

    // The simulator's rows of a district (sale date within the two weeks of the tests).
    static std::vector<Json> rows_of(const std::string& sido, const std::string& sigungu) {
        httplib::Params params{{"sido", sido}, {"sigungu", sigungu}};
        const Json j = get("/__sim/court/items?" + httplib::detail::params_to_query_str(params));
        std::vector<Json> out;
        const std::string from = sim_today().toString(QStringLiteral("yyyyMMdd")).toStdString();
        const std::string to =
            sim_today().addDays(13).toString(QStringLiteral("yyyyMMdd")).toStdString();
        for (const Json& r : j.value("items", Json::array())) {
            const std::string d = r.value("maeGiil", "");
            if (d >= from && d <= to) out.push_back(r);
        }
        return out;
    }
    static int count_rows(const std::vector<Json>& rows, const std::string& lcl,
                          const std::string& mcl = {}) {
        int n = 0;
        for (const Json& r : rows)
            if (r.value("lclsUtilCd", "") == lcl &&
                (mcl.empty() || r.value("mclsUtilCd", "") == mcl))
                ++n;
        return n;
    }
    // Districts of the options file with their row counts in the period.
    static std::vector<std::tuple<std::string, std::string, std::vector<Json>>> districts() {
        std::vector<std::tuple<std::string, std::string, std::vector<Json>>> out;
        const Json summary = get("/__sim/court/summary");
        for (auto it = summary["by_district"].begin(); it != summary["by_district"].end(); ++it) {
            const std::string& key = it.key();
            const auto space = key.find(' ');
            if (space == std::string::npos) continue;
            const std::string sido = key.substr(0, space), sigungu = key.substr(space + 1);
            out.emplace_back(sido, sigungu, rows_of(sido, sigungu));
        }
        return out;
    }
    static Json searches() { return get("/__sim/court/searches"); }
    // A district with more than one result page and no split (sido empty: none).
    static std::tuple<std::string, std::string, std::vector<Json>> paged_district() {
        for (auto& d : districts())
            if (std::get<2>(d).size() > 10 && std::get<2>(d).size() <= 100) return d;
        return {};
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Through the worker

TEST_F(CourtSearchThroughWorker,
       SplitsALargeDistrictByHalvesOfItsPeriodReadsEveryItemAndSkipsADistrictTheSiteLacks) {
    // The district with the most rows whose buildings alone exceed the limit.
    std::string sido, sigungu;
    std::vector<Json> rows;
    const auto all = districts();
    for (auto& [s, g, r] : all)
        if (count_rows(r, "20000") > 100 && r.size() > rows.size())
            std::tie(sido, sigungu, rows) = std::tie(s, g, r);
    ASSERT_FALSE(sido.empty()) << "no district with more than 100 buildings";
    // Another district of that province, missing from the site's drop-down.
    std::string missing;
    for (auto& [s, g, r] : all)
        if (s == sido && g != sigungu) missing = g;
    ASSERT_FALSE(missing.empty());
    sim_->set_scenario(Json{{"court_missing_district", sido + " " + missing}});

    const WorkerRun run = run_worker(*folder_, condition(sido, Json::array({sigungu, missing})));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.out.value("ok", false), true) << run.out.dump();
    const Json& items = run.out["results"];
    EXPECT_EQ(run.out["total"],
              static_cast<long long>(rows.size()));  // the unsplit count, branches not added
    EXPECT_EQ(items.size(), rows.size()) << "every item the site counts";
    EXPECT_EQ(dedup_keys(items).size(), items.size());
    EXPECT_FALSE(run.out.contains("complete")) << run.out.dump();
    EXPECT_GE(count_containing(run.log, QStringLiteral("splitting into 2 branches")), 1);
    EXPECT_EQ(count_containing(run.log, QStringLiteral("chrome launched")), 1);
    const QString name = QString::fromStdString(sigungu);
    EXPECT_EQ(run.progress.front(),
              QStringLiteral("검색 중... (%1) — 지역 0곳 끝, 2곳 남음").arg(name));
    EXPECT_TRUE(std::any_of(run.progress.begin(), run.progress.end(), [&](const QString& t) {
        return t.startsWith(QStringLiteral("검색 중... (%1 - ").arg(name)) &&
               t.contains(QStringLiteral("일, 결과가 많아 나눠서 조회) — 지역 0곳 끝, 2곳 남음"));
    })) << run.progress.join(" | ").toStdString();
    EXPECT_EQ(run.progress.back(), QStringLiteral("검색 중... (%1) — 지역 1곳 끝, 1곳 남음")
                                       .arg(QString::fromStdString(missing)));
    EXPECT_EQ(count_containing(
                  run.log,
                  QStringLiteral("sigungu '%1' not in site dropdown for %2 — skipping this region "
                                 "instead of searching unfiltered")
                      .arg(QString::fromStdString(missing), QString::fromStdString(sido))),
              1);
    // The site saw the whole period first, then shorter periods inside it, never a
    // category.
    const std::string from = sim_today().toString(QStringLiteral("yyyyMMdd")).toStdString();
    const std::string to =
        sim_today().addDays(13).toString(QStringLiteral("yyyyMMdd")).toStdString();
    std::vector<std::pair<std::string, std::string>> periods;
    for (const Json& search : searches()) {
        const Json& b = search["body"];
        if (b["dma_pageInfo"].value("pageNo", Json(1)) != Json(1)) continue;
        const Json& c = b["dma_srchGdsDtlSrchInfo"];
        periods.emplace_back(c.value("bidBgngYmd", ""), c.value("bidEndYmd", ""));
        EXPECT_EQ(c.value("lclDspslGdsLstUsgCd", ""), "");
        EXPECT_EQ(c.value("mclDspslGdsLstUsgCd", ""), "");
    }
    ASSERT_GE(periods.size(), 3u);
    EXPECT_EQ(periods[0], (std::pair<std::string, std::string>{from, to}));
    for (size_t i = 1; i < periods.size(); ++i) {
        EXPECT_GE(periods[i].first, from);
        EXPECT_LE(periods[i].second, to);
        EXPECT_NE(periods[i], periods[0]);
    }
}

TEST_F(CourtSearchThroughWorker,
       ASubCategoryTheDropDownLacksSearchesTheMiddleCategoryAndNarrowsByUsage) {
    // A district whose residential rows are not over the limit.
    std::string sido, sigungu;
    std::vector<Json> rows;
    for (auto& [s, g, r] : districts()) {
        const int home = count_rows(r, "20000", "20100");
        if (home >= 5 && home <= 100) {
            std::tie(sido, sigungu, rows) = std::tie(s, g, r);
            break;
        }
    }
    ASSERT_FALSE(sido.empty());
    // Sub category "주택" is not in the drop-down of 주거용건물 (its subs are 단독주택, …): the
    // site searches the middle category and only the usages that contain the text stay.
    const WorkerRun sub =
        run_worker(*folder_, condition(sido, Json::array({sigungu}), "건물", "주거용건물", "주택"));
    ASSERT_EQ(sub.out.value("ok", false), true) << sub.out.dump();
    int homes_with_word = 0;
    for (const Json& r : rows)
        if (r.value("mclsUtilCd", "") == "20100" &&
            r.value("dspslUsgNm", "").find("주택") != std::string::npos)
            ++homes_with_word;
    EXPECT_EQ(sub.out["total"], count_rows(rows, "20000", "20100"));
    ASSERT_GT(homes_with_word, 0);
    EXPECT_EQ(sub.out["results"].size(), static_cast<size_t>(homes_with_word));
    for (const Json& item : sub.out["results"])
        EXPECT_NE(item["용도"].get<std::string>().find("주택"), std::string::npos) << item.dump();
    // The site was asked for the middle category without a sub category.
    int first_pages = 0;
    for (const Json& s : searches()) {
        const Json& b = s["body"];
        if (b["dma_pageInfo"].value("pageNo", Json(1)) != Json(1)) continue;
        ++first_pages;
        const Json& c = b["dma_srchGdsDtlSrchInfo"];
        EXPECT_EQ(c.value("mclDspslGdsLstUsgCd", ""), "20100");
        EXPECT_EQ(c.value("sclDspslGdsLstUsgCd", ""), "");
    }
    EXPECT_EQ(first_pages, 1);
}

TEST_F(CourtSearchThroughWorker,
       APeriodBeyondTwoWeeksGivesTheSiteAlertMessageAndABrokenBodyTheReadersMessage) {
    // The simulated page keeps a hidden confirm button of an earlier alert before the
    // visible one: the visible one counts.
    const WorkerRun run =
        run_worker(*folder_, condition("서울특별시", nullptr, nullptr, nullptr, nullptr, 30));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, (Json{{"ok", false}, {"error", search::PERIOD_MESSAGE}}));
    EXPECT_EQ(count_containing(run.log, QStringLiteral("search failed (SearchError)")), 1);

    // A first page that is not JSON fails the search with the reader's message.
    sim_->set_scenario(Json{{"court_non_json", true}});
    const WorkerRun broken = run_worker(*folder_, condition("서울특별시", nullptr, "토지"));
    EXPECT_EQ(broken.exit_code, 0);
    EXPECT_EQ(broken.out.value("ok", true), false);
    EXPECT_NE(broken.out.value("error", "").find("Response body is not JSON"), std::string::npos)
        << broken.out.dump();
    EXPECT_EQ(broken.out.value("failure", ""), "not_json") << broken.out.dump();
}

TEST_F(CourtSearchThroughWorker,
       CaseNumberSearchFindsSeveralPropertiesAndGivesTheCourtAndNotFoundMessages) {
    // A case with several properties.
    const Json all = get("/__sim/court/items");
    std::map<std::pair<std::string, std::string>, int> per_case;
    for (const Json& r : all.value("items", Json::array()))
        ++per_case[{r.value("jiwonNm", ""), r.value("srnSaNo", "")}];
    std::pair<std::string, std::string> several;
    for (const auto& [k, n] : per_case)
        if (n >= 2 && k.second.find('/') == std::string::npos &&
            k.second.find(' ') == std::string::npos) {
            several = k;
            break;
        }
    ASSERT_FALSE(several.first.empty());
    const auto& [court, case_no] = several;

    const Json input{{"사건번호", case_no}, {"법원", "  " + court + " "}, {"sido", "서울특별시"}};
    const WorkerRun run = run_worker(*folder_, input);
    ASSERT_EQ(run.out.value("ok", false), true) << run.out.dump();
    const Json& items = run.out["results"];
    EXPECT_EQ(items.size(), static_cast<size_t>(per_case[several]));
    EXPECT_EQ(run.out["total"], per_case[several]);
    std::set<std::string> ids;
    for (const Json& i : items) {
        EXPECT_EQ(i["사건번호"], case_no);
        ids.insert(i["사건고유번호"].get<std::string>());
    }
    EXPECT_EQ(ids.size(), items.size());
    EXPECT_TRUE(run.progress.isEmpty());  // the case-number job reports no progress
    EXPECT_EQ(count_containing(run.log, QStringLiteral("calling search_by_case_no")), 1);

    // Only part of the court's name.
    const std::string part = QString::fromStdString(court).left(2).toStdString();
    const WorkerRun partial =
        run_worker(*folder_, Json{{"사건번호", case_no}, {"법원", part}}, false);
    EXPECT_EQ(partial.out,
              (Json{{"ok", false},
                    {"error", "'" + part +
                                  "'을(를) 법원 목록에서 찾지 못했습니다. 정확한 법원 이름(예: "
                                  "서울중앙지방법원, 천안지원)을 입력해주세요."}}));

    // A case that does not exist at that court (a year the drop-down offers).
    const std::string year = case_no.substr(0, 4);
    const std::string absent = year + "타경999999";
    const WorkerRun missing =
        run_worker(*folder_, Json{{"사건번호", absent}, {"법원", court}}, false);
    EXPECT_EQ(missing.out,
              (Json{{"ok", false},
                    {"error", "'" + court + "' " + absent +
                                  " 사건을 찾을 수 없습니다. 사건번호를 확인해주세요."}}));
}

TEST_F(CourtSearchThroughWorker,
       ABlockedClientOrARefusedSearchFailsWithTheSitesReasonAndALaterBlockedPageKeepsPageOne) {
    const auto [sido, sigungu, rows] = paged_district();
    ASSERT_FALSE(sido.empty());
    const Json one_district = condition(sido, Json::array({sigungu}));
    const Json blocked{{"ok", false},
                       {"error",
                        "법원경매정보 사이트가 이 컴퓨터의 접속을 일시적으로 차단했습니다(비정상 "
                        "접속으로 판단). 약 1시간 뒤에 다시 시도해주세요."},
                       {"failure", "blocked"}};

    // Blocked: the condition search and the case-number search fail with the same message,
    // named as a block.
    sim_->set_scenario(Json{{"court_block_ip", true}});
    const WorkerRun search = run_worker(*folder_, one_district);
    ASSERT_TRUE(search.finished);
    EXPECT_EQ(search.exit_code, 0);
    EXPECT_EQ(search.out, blocked);
    EXPECT_EQ(count_containing(search.log,
                               QStringLiteral("search refused by the site (page 1): HTTP 200 ")),
              1);
    EXPECT_EQ(count_containing(search.log, QStringLiteral("\"ipcheck\":false")), 1);
    const Json& row = rows.front();
    const WorkerRun by_case =
        run_worker(*folder_, Json{{"사건번호", row["srnSaNo"]}, {"법원", row["jiwonNm"]}}, false);
    EXPECT_EQ(by_case.out, blocked);
    EXPECT_EQ(count_containing(by_case.log,
                               QStringLiteral("case-number search refused by the site: HTTP 200 ")),
              1);

    // Refused with the site's envelope: its message is shown.
    sim_->set_scenario(Json{{"court_block_ip", nullptr}, {"court_refuse", true}});
    const WorkerRun refused = run_worker(*folder_, one_district);
    EXPECT_EQ(
        refused.out,
        (Json{{"ok", false},
              {"error",
               "법원경매정보 사이트가 검색 요청을 거절했습니다: 요청하신 검색 조건으로 조회할 "
               "수 없습니다. 잠시 후 다시 시도하여 주십시오."}}));
    EXPECT_EQ(count_containing(refused.log,
                               QStringLiteral("search refused by the site (page 1): HTTP 400 "
                                              "{\"errors\":{\"errorMessage\"")),
              1);

    // A block that starts at page 2: paging stops, page 1's items stay.
    sim_->set_scenario(Json{{"court_refuse", nullptr}, {"court_block_ip", 2}});
    const WorkerRun later = run_worker(*folder_, one_district);
    ASSERT_EQ(later.out.value("ok", false), true) << later.out.dump();
    EXPECT_EQ(later.out["results"].size(), 10u);
    EXPECT_EQ(later.out["total"], static_cast<long long>(rows.size()));
    EXPECT_EQ(count_containing(later.log,
                               QStringLiteral("page 2 refused by the site (attempt 1), stopping "
                                              "pagination: HTTP 200 ")),
              1);
}

TEST_F(CourtSearchThroughWorker, ANoticeThatOpensOverTheDetailFormIsClosedAndEveryItemComes) {
    const auto [sido, sigungu, rows] = paged_district();
    ASSERT_FALSE(sido.empty());
    // The notice opens 4 s after load, or when the form opens if that is later: after the
    // link's click, before the region choice.
    sim_->set_scenario(Json{{"court_form_popup_delay_ms", 4000}});
    const WorkerRun run = run_worker(*folder_, condition(sido, Json::array({sigungu})));
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.out.value("ok", false), true) << run.out.dump();
    EXPECT_EQ(run.out["total"], static_cast<long long>(rows.size()));
    std::set<std::string> expected;
    for (const search::AuctionItem& item : search::_parse_items(Json(rows)))
        expected.insert(search::dedup_key(item));
    EXPECT_EQ(dedup_keys(run.out["results"]), expected);
    EXPECT_EQ(run.out["results"].size(), rows.size());
}

// Notices as the site raises them late: one over the form after it opened (before the
// region choice and the search button), one over the list every time it fills (before
// each page button). Every page of the condition search comes, and the case-number
// search finds its case.
TEST_F(CourtSearchThroughWorker, NoticesAfterTheFormAndAfterEachListNeverSwallowAClick) {
    const auto [sido, sigungu, rows] = paged_district();
    ASSERT_FALSE(sido.empty());
    sim_->set_scenario(Json{{"court_popup_after_form_ms", 300}, {"court_popup_after_list_ms", 0}});
    const WorkerRun run = run_worker(*folder_, condition(sido, Json::array({sigungu})));
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.out.value("ok", false), true) << run.out.dump();
    EXPECT_EQ(run.out["results"].size(), rows.size());
    EXPECT_EQ(run.out["total"], static_cast<long long>(rows.size()));

    Json one;
    for (const Json& r : rows)
        if (r["srnSaNo"].get<std::string>().find('/') == std::string::npos) {
            one = r;
            break;
        }
    ASSERT_TRUE(one.is_object());
    const WorkerRun found =
        run_worker(*folder_, Json{{"사건번호", one["srnSaNo"]}, {"법원", one["jiwonNm"]}}, false);
    ASSERT_TRUE(found.finished);
    ASSERT_EQ(found.out.value("ok", false), true) << found.out.dump();
    EXPECT_GE(found.out["results"].size(), 1u);
}

TEST_F(CourtSearchThroughWorker, NoChromiumOnTheMachineGivesAClearErrorAndExitStatusZero) {
    ProgramFolder folder;
    sim_->point(folder, Json{{"chrome", "/nonexistent/chrome"}});
    QTemporaryDir empty;
    QProcessEnvironment env = folder.environment();
    env.insert(QStringLiteral("PATH"), empty.path());
    const WorkerRun run = run_worker(folder, condition("서울특별시", nullptr), true, &env);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.value("ok", true), false);
    const std::string error = run.out.value("error", "");
    EXPECT_NE(error.find("Chrome 또는 Chromium 브라우저를 찾지 못했습니다"), std::string::npos)
        << error;
    EXPECT_NE(error.find("/nonexistent/chrome"), std::string::npos) << error;
    EXPECT_EQ(run.out.value("failure", ""), "browser");
    EXPECT_EQ(count_containing(run.log, QStringLiteral("search failed (LaunchError)")), 1);
}

#ifdef __linux__
TEST_F(CourtSearchThroughWorker, KillingTheWorkerWhileItSearchesLeavesNoChromium) {
    sim_->set_scenario(Json{{"court_search_delay_ms", 15000}});
    QTemporaryDir job;
    const QString in = QDir(job.path()).filePath(QStringLiteral("in.json"));
    platform::write_json_file(in, condition("서울특별시", nullptr), platform::JsonStyle::Job);
    const qint64 from = log_size(*folder_);
    QProcess p;
    p.setProcessEnvironment(folder_->environment());
    p.setWorkingDirectory(folder_->path());
    p.start(folder_->executable(), {QStringLiteral("--worker"), QStringLiteral("경매검색_워커"), in,
                                    QDir(job.path()).filePath(QStringLiteral("out.json")),
                                    QDir(job.path()).filePath(QStringLiteral("progress.txt"))});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Wait until the search request is out (the site answers only after 15 s).
    ASSERT_TRUE(testsupport::wait_until(
        [&] {
            return count_containing(new_log_lines(*folder_, from),
                                    QStringLiteral("clicking search button")) > 0;
        },
        60000));
    std::vector<qint64> chrome = platform::descendant_pids(p.processId());
    QByteArray profile;
    for (qint64 pid : chrome) {
        const QByteArray line = cmdline(pid);
        const int at = line.indexOf("--user-data-dir=");
        if (at >= 0) {
            profile = line.mid(at + 16);
            profile = profile.left(profile.indexOf(' '));
            break;
        }
    }
    ASSERT_FALSE(profile.isEmpty());
    ASSERT_GE(live_processes_with(QString::fromUtf8(profile)).size(), 3u);

    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);  // as the window's cancel does
    p.waitForFinished(5000);
    QElapsedTimer t;
    t.start();
    bool gone = false;
    while (t.elapsed() < 5000 && !(gone = live_processes_with(QString::fromUtf8(profile)).empty()))
        QThread::msleep(50);
    EXPECT_TRUE(gone) << live_processes_with(QString::fromUtf8(profile)).size()
                      << " processes left";
    for (qint64 pid : chrome) EXPECT_FALSE(platform::process_alive(pid)) << pid;
    EXPECT_FALSE(QFile::exists(QFile::decodeName(profile)));
}
#endif

#ifdef __linux__
namespace {

// A proxy that answers nobody: it only notes the request head of every connection made
// to it ("CONNECT host:443 …" for TLS, "GET http://host/… …" for plain HTTP, with the
// header lines that follow).
class RecordingProxy {
public:
    RecordingProxy() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            ::listen(fd_, 64) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RecordingProxy() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    RecordingProxy(const RecordingProxy&) = delete;
    RecordingProxy& operator=(const RecordingProxy&) = delete;

    int port() const { return port_; }
    // The request heads, one per connection; the first line of each ends at its "\r\n".
    std::vector<std::string> heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string head;
            char ch = 0;
            pollfd q{c, POLLIN, 0};
            while (head.size() < 8192 && !head.ends_with("\r\n\r\n") && ::poll(&q, 1, 2000) > 0 &&
                   ::read(c, &ch, 1) == 1)
                head += ch;
            ::close(c);
            // A connection that sends nothing names no destination: Chrome opens proxy
            // connections ahead of their requests and drops those left when it ends.
            if (head.empty()) continue;
            std::lock_guard lock(mutex_);
            heads_.push_back(head);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
};

std::string first_line(const std::string& head) {
    return head.substr(0, head.find("\r\n"));
}

}  // namespace

// A quiet browser: during a search, Chrome contacts the court site and nothing else.
// Every address but the loopback one of the simulated court goes to a recording proxy
// (Chromium on Linux takes its proxy from the environment outside a desktop session,
// and never sends loopback through a proxy), so any contact of its own (background
// networking, component or field-trial updates, metrics, secure-DNS probes: all of
// them name a public host or address) reaches the recorder, and with a proxy Chrome
// resolves no host name itself. The control: the court named by a host name is seen
// by the same recorder, so the check can fail.
TEST_F(CourtSearchThroughWorker, ChromeContactsNothingButTheCourtSiteDuringASearch) {
    RecordingProxy proxy;
    ASSERT_GT(proxy.port(), 0);
    QProcessEnvironment env = folder_->environment();
    const QString proxy_url = QStringLiteral("http://127.0.0.1:%1").arg(proxy.port());
    for (const char* name :
         {"all_proxy", "http_proxy", "https_proxy", "ALL_PROXY", "HTTP_PROXY", "HTTPS_PROXY"})
        env.insert(QString::fromLatin1(name), proxy_url);
    for (const char* name : {"no_proxy", "NO_PROXY", "DESKTOP_SESSION", "XDG_CURRENT_DESKTOP",
                             "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION"})
        env.remove(QString::fromLatin1(name));

    const WorkerRun run =
        run_worker(*folder_, condition("경상북도", Json::array({"청도군"})), true, &env);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.out.value("ok", false), true) << run.out.dump();
    EXPECT_FALSE(run.out.value("results", Json::array()).empty()) << run.out.dump();
    // Still open, as no switch of this Chromium build stops them (measured with its net log
    // and its own logging): the Google cookie-jar account list that the sign-in code fetches
    // once the (empty) token store is loaded ("gaia_auth_list_accounts"), and the on-demand
    // install of one component, the optimization guide's on-device models manifest
    // (component ceofaddefefcbblgcgnibnonglccbfja), which ignores --disable-component-update
    // as that switch stops only background update checks. Tried over TLS first, that install
    // check falls back to plain HTTP, where its request names the component: a check for any
    // other component fails, and so does any other contact.
    const auto still_open = [](const std::string& head) {
        const std::string line = first_line(head);
        return line == "CONNECT accounts.google.com:443 HTTP/1.1" ||
               line == "CONNECT update.googleapis.com:443 HTTP/1.1" ||
               (line.starts_with("POST http://update.googleapis.com/service/update2/json?") &&
                head.find("\r\nX-Goog-Update-AppId: ceofaddefefcbblgcgnibnonglccbfja\r\n") !=
                    std::string::npos);
    };
    std::string seen;
    for (const std::string& h : proxy.heads())
        if (!still_open(h)) seen += first_line(h) + "\n";
    EXPECT_TRUE(seen.empty()) << "Chrome contacted:\n" << seen;

    // The control.
    ProgramFolder named;
    sim_->point(named, Json{{"court_auction",
                             "http://court.nurigom-sim.test:" + std::to_string(sim_->port())}});
    QProcessEnvironment named_env = env;
    named_env.insert(QStringLiteral("LOCALAPPDATA"), named.local_app_data());
    run_worker(named, condition("경상북도", Json::array({"청도군"})), true, &named_env, 120000);
    bool court_seen = false;
    for (const std::string& h : proxy.heads())
        court_seen |= first_line(h).find("court.nurigom-sim.test") != std::string::npos;
    EXPECT_TRUE(court_seen) << "the recorder saw no court";
}
#endif
