// The morning run end to end: the real search worker (`nurigom-auction --worker
// 경매검색_워커`) in headless Chromium against the simulated court site, with a
// recording sender in place of KakaoTalk, and the executable's `--morning` role with
// its lock. The simulator's world is fixed for its date: on 2026-03-16 the district
// 경상북도 청도군 has five items, all with a sale date in the two weeks from then; the
// switch court_hidden_docids keeps some of them back so that they appear as new later.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <map>
#include <set>

#include "jobs/worker_job.h"
#include "landuse/land_use.h"
#include "notify/morning_run.h"
#include "notify/new_items.h"
#include "platform/json_file.h"
#include "platform/paths.h"
#include "platform/process_tree.h"
#include "search/search_conditions.h"
#include "tests/notify/morning_fixture.h"
#include "tests/support/program_folder.h"

namespace {

using namespace notify;
using platform::Json;

const QDate TODAY = morningtest::SIM_DAY;

// The five items of 경상북도 청도군 (document ids).
const QString A = QStringLiteral("B0003102024013001464711");   // 2024타경14647
const QString B = QStringLiteral("B0003102024013003191711");   // 2024타경31917
const QString H1 = QStringLiteral("B0003102024013000269211");  // 2024타경2692
const QString H2 = QStringLiteral("B0003102025013004154711");  // 2025타경41547
const QString H3 = QStringLiteral("B0003102025013004079311");  // 2025타경40793

Json hidden(const std::vector<QString>& ids) {
    Json list = Json::array();
    for (const QString& id : ids) list.push_back(id.toStdString());
    return Json{{"court_hidden_docids", list}};
}

// Records every text; fails for the texts that `fail` picks.
struct RecordingSender {
    QStringList texts;
    std::function<bool(const QString&)> fail = [](const QString&) { return false; };

    Sender sender() {
        return [this](const QString& text) {
            texts << text;
            if (fail(text)) return SendOutcome{false, QStringLiteral("전송 실패")};
            return SendOutcome{true, QStringLiteral("전송되었습니다.")};
        };
    }
};

class MorningRunTest : public morningtest::MorningFixture {
protected:
    void SetUp() override {
        MorningFixture::SetUp();
        jobs::set_worker_executable(folder_->executable());
        qputenv("NURIGOM_TODAY", TODAY.toString(Qt::ISODate).toUtf8());
        qputenv("LOCALAPPDATA", folder_->local_app_data().toUtf8());
    }

    void TearDown() override {
        MorningFixture::TearDown();
        jobs::set_worker_executable({});
        qunsetenv("NURIGOM_TODAY");
    }

    MorningReport run(RecordingSender& sender, FacilityCheck check = {}) {
        MorningParts parts;
        parts.search = [](const search::worker::ConditionRequest& r) {
            return search_through_worker(r, 240);
        };
        parts.send = sender.sender();
        parts.facility_check = std::move(check);
        return run_morning(parts, TODAY);
    }

    QString auction1_line() const {
        return QStringLiteral("옥션원 검색: %1/auction/ca_title.php").arg(sim_->base_url());
    }
};

TEST_F(MorningRunTest, FirstRunIsQuietThenOnlyNewItemsAreSentAndAFailedSendIsRetried) {
    // First run: three items are not published yet; the two found are recorded, none sent.
    sim_->set_scenario(hidden({H1, H2, H3}));
    RecordingSender first;
    const MorningReport r1 = run(first);
    EXPECT_TRUE(r1.first_run);
    EXPECT_TRUE(first.texts.isEmpty());
    EXPECT_FALSE(r1.failed());
    EXPECT_EQ(load_seen_ids(), (SeenIds{A, B}));

    // Second run: H2 and H1 appear (in the site's order, by sale date); the send of H1
    // fails, so only H2 is recorded.
    sim_->set_scenario(hidden({H3}));
    RecordingSender second;
    second.fail = [](const QString& text) { return text.contains(QStringLiteral("2024타경2692")); };
    const MorningReport r2 = run(second);
    EXPECT_FALSE(r2.first_run);
    ASSERT_EQ(second.texts.size(), 2);
    EXPECT_EQ(second.texts[0].toStdString(),
              QStringLiteral("[물건봄] 2025타경41547\n경상북도 청도군 아현리 625-22 (전)\n"
                             "최저매각가 162,680,000원 / 매각기일 2026-03-25\n")
                      .toStdString() +
                  auction1_line().toStdString());
    EXPECT_EQ(second.texts[1].toStdString(),
              QStringLiteral("[물건봄] 2024타경2692\n경상북도 청도군 아현대로 178, 1층106호 "
                             "(아현리,청솔빌라) (연립주택)\n최저매각가 107,000,000원 / 매각기일 "
                             "2026-03-26\n")
                      .toStdString() +
                  auction1_line().toStdString());
    EXPECT_EQ(r2.announced, 1);
    EXPECT_EQ(r2.failed_sends, 1);
    EXPECT_TRUE(r2.failed());
    EXPECT_EQ(load_seen_ids(), (SeenIds{A, B, H2}));

    // Third run, with a watch for the district in force: H1 (sent again) and H3 are new;
    // the facility check permits H1 only, H3 is recorded without a message.
    sim_->set_scenario(hidden({}));
    save_watches({{QStringLiteral("2026-03-16"),
                   QStringLiteral("2026-03-16"),
                   QStringLiteral("주차장"),
                   QStringLiteral("경상북도"),
                   {QStringLiteral("청도군")}}});
    std::vector<std::pair<QStringList, QString>> asked;
    FacilityCheck check = [&asked](const std::vector<search::AuctionItem>& items,
                                   const QString& facility) {
        QStringList keys, verdicts;
        for (const auto& item : items) {
            keys << item.사건고유번호.value_or(QString());
            verdicts << (item.사건고유번호 == H1 ? QStringLiteral("가능") : QStringLiteral("불가"));
        }
        asked.emplace_back(keys, facility);
        return FacilityCheckOutcome{true, {}, verdicts};
    };
    RecordingSender third;
    const MorningReport r3 = run(third, check);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, (QStringList{H1, H3}));
    EXPECT_EQ(asked[0].second, QStringLiteral("주차장"));
    ASSERT_EQ(third.texts.size(), 1);
    EXPECT_TRUE(third.texts[0].startsWith(
        QStringLiteral("[물건봄] [주차장 가능] 2024타경2692\n경상북도 청도군 아현대로 178")));
    EXPECT_FALSE(r3.failed());
    EXPECT_EQ(r3.declined, 1);
    EXPECT_EQ(load_seen_ids(), (SeenIds{A, B, H1, H2, H3}));
}

// Two watches of the day over the same district: an item that the first watch's
// facility is not permitted on is still judged for the second; one message per item.
TEST_F(MorningRunTest, EachWatchJudgesTheItemsNotAnnouncedYet) {
    save_seen_ids({A, B});
    const PeriodWatch parking{QStringLiteral("2026-03-01"),
                              QStringLiteral("2026-03-31"),
                              QStringLiteral("주차장"),
                              QStringLiteral("경상북도"),
                              {QStringLiteral("청도군")}};
    PeriodWatch storage = parking;
    storage.시설 = QStringLiteral("창고");
    save_watches({parking, storage});
    const std::map<QString, std::set<QString>> permitted = {{QStringLiteral("주차장"), {H2}},
                                                            {QStringLiteral("창고"), {H1}}};
    std::vector<std::pair<QString, QStringList>> asked;
    FacilityCheck check = [&](const std::vector<search::AuctionItem>& items,
                              const QString& facility) {
        QStringList keys, verdicts;
        for (const auto& item : items) {
            const QString key = item.사건고유번호.value_or(QString());
            keys << key;
            verdicts << (permitted.at(facility).contains(key) ? QStringLiteral("가능")
                                                              : QStringLiteral("불가"));
        }
        asked.emplace_back(facility, keys);
        return FacilityCheckOutcome{true, {}, verdicts};
    };
    RecordingSender sender;
    const MorningReport r = run(sender, check);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], (std::pair<QString, QStringList>{"주차장", {H2, H1, H3}}));
    EXPECT_EQ(asked[1], (std::pair<QString, QStringList>{"창고", {H1, H3}}));
    ASSERT_EQ(sender.texts.size(), 2);
    EXPECT_TRUE(
        sender.texts[0].startsWith(QStringLiteral("[물건봄] [주차장 가능] 2025타경41547\n")));
    EXPECT_TRUE(sender.texts[1].startsWith(QStringLiteral("[물건봄] [창고 가능] 2024타경2692\n")));
    EXPECT_EQ(r.declined, 1);  // H3, permitted by neither
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(load_seen_ids(), (SeenIds{A, B, H1, H2, H3}));
}

TEST_F(MorningRunTest, AFailedSearchIsReportedAndRecordsNothing) {
    sim_->set_scenario(Json{{"court_refuse", true}});
    save_seen_ids({A});
    RecordingSender sender;
    const MorningReport r = run(sender);
    EXPECT_EQ(r.failed_searches, 1);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(sender.texts.isEmpty());
    EXPECT_EQ(load_seen_ids(), (SeenIds{A}));
}

// A search that cannot read every item it counts (150 rows in a district, no time to
// split it) is a failed search; the log says how many items and which branch, in the
// window's words, and the run's summary counts the items not read.
TEST_F(MorningRunTest, ASearchThatCouldNotReadEveryItemSaysHowManyAndWhere) {
    sim_->set_scenario(Json{{"court_force_total", 150}});
    RecordingSender sender;
    MorningParts parts;
    // 20 s: the worker keeps 15 s in hand, so no branch of a split fits.
    parts.search = [](const search::worker::ConditionRequest& r) {
        return search_through_worker(r, 20);
    };
    parts.send = sender.sender();
    const MorningReport r = run_morning(parts, TODAY);
    EXPECT_EQ(r.failed_searches, 1);
    EXPECT_EQ(r.not_read, 50);
    EXPECT_TRUE(r.failed());
    const QString log = QString::fromUtf8(folder_->read_text(QStringLiteral("_debug.log")));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "search incomplete (saved conditions): 총 150건 중 100건 표시 — 50건은 검색 시간이 "
        "모자라 읽지 못했습니다(청도군). 지역이나 용도를 좁혀 다시 검색하세요.")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("held back, 50 items not read"))) << log.toStdString();
}

// The case numbers of the items, as the messages show them.
const std::map<QString, QString> CASE_OF = {{A, QStringLiteral("2024타경14647")},
                                            {B, QStringLiteral("2024타경31917")},
                                            {H1, QStringLiteral("2024타경2692")},
                                            {H2, QStringLiteral("2025타경41547")},
                                            {H3, QStringLiteral("2025타경40793")}};

QString key_of_text(const QString& text) {
    for (const auto& [key, case_no] : CASE_OF)
        if (text.startsWith(QStringLiteral("[물건봄] ") + case_no + QLatin1Char('\n'))) return key;
    return {};
}

// A watch's facility check asks the apartments of 청도군, which the court writes as
// road-name addresses, by the lot address Kakao gives: without a Kakao key the whole
// check fails (nothing is declined for good), with one every item gets the site's own
// verdict through the real land-use worker.
TEST_F(MorningRunTest, TheFacilityCheckAsksRoadNameAddressesByTheirLotAddress) {
    search::worker::ConditionRequest c;
    c.sido = QStringLiteral("경상북도");
    c.sigungu = QStringList{QStringLiteral("청도군")};
    const SearchOutcome found = search_through_worker(c, 240);
    ASSERT_TRUE(found.ok) << found.error.toStdString();
    int roads = 0;
    for (const search::AuctionItem& item : found.items)
        if (!landuse::parse_address(item.소재지) && landuse::road_address_part(item.소재지))
            ++roads;
    ASSERT_GT(roads, 0);

    const FacilityCheckOutcome without_key =
        check_facility_through_worker(found.items, QStringLiteral("주차장"));
    EXPECT_FALSE(without_key.ok);
    EXPECT_TRUE(without_key.error.contains(
        QStringLiteral("도로명 주소는 카카오 키가 있어야 지번으로 바꿔 조회할 수 있습니다")))
        << without_key.error.toStdString();

    write_kakao_settings(Json{{"rest_api_key", "test-rest-key"}});
    const FacilityCheckOutcome with_key =
        check_facility_through_worker(found.items, QStringLiteral("주차장"));
    ASSERT_TRUE(with_key.ok) << with_key.error.toStdString();
    ASSERT_EQ(with_key.verdicts.size(), static_cast<qsizetype>(found.items.size()));
    for (const QString& verdict : with_key.verdicts)
        EXPECT_TRUE(verdict == QStringLiteral("가능") || verdict == QStringLiteral("불가") ||
                    verdict == QStringLiteral("정보없음"))
            << verdict.toStdString();
}

// At most once: when a message goes out, its key is in the saved record already (a run
// killed during that send leaves it so, and no later run sends it again); a failed
// send takes its key out again, so the next morning tries it once more.
TEST_F(MorningRunTest, AKeyIsRecordedBeforeItsMessageGoesOut) {
    save_seen_ids({A, B});
    std::vector<SeenIds> on_disk;  // the record as a kill during each send would leave it
    RecordingSender sender;
    sender.fail = [&on_disk](const QString& text) {
        on_disk.push_back(load_seen_ids());
        return key_of_text(text) == H1;
    };
    const MorningReport r = run(sender);
    ASSERT_EQ(sender.texts.size(), 3) << sender.texts.join("\n---\n").toStdString();
    for (size_t i = 0; i < on_disk.size(); ++i) {
        const QString key = key_of_text(sender.texts[static_cast<qsizetype>(i)]);
        ASSERT_FALSE(key.isEmpty()) << sender.texts[static_cast<qsizetype>(i)].toStdString();
        EXPECT_TRUE(on_disk[i].contains(key)) << key.toStdString();
        EXPECT_TRUE(on_disk[i].contains(A) && on_disk[i].contains(B));
    }
    EXPECT_EQ(r.announced, 2);
    EXPECT_EQ(r.failed_sends, 1);
    EXPECT_EQ(load_seen_ids(), (SeenIds{A, B, H2, H3}));  // H1 taken out again
    // Killed during a send: the next run does not send that item again.
    RecordingSender next;
    const MorningReport r2 = run(next);
    ASSERT_EQ(next.texts.size(), 1);
    EXPECT_EQ(key_of_text(next.texts[0]), H1);
    EXPECT_FALSE(r2.failed());
}

// A record that cannot be replaced (an immutable file; root ignores modes) stops the
// run before its first message: nothing is sent that the next morning would send again.
TEST_F(MorningRunTest, AnUnwritableRecordStopsTheRunBeforeItsFirstMessage) {
    save_seen_ids({A, B});
    const QString record = seen_path();
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {QStringLiteral("+i"), record});
    if (!chattr.waitForFinished(10000) || chattr.exitStatus() != QProcess::NormalExit ||
        chattr.exitCode() != 0)
        GTEST_SKIP() << "no immutable files here";
    struct Unlock {
        QString path;
        ~Unlock() { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path}); }
    } unlock{record};
    RecordingSender sender;
    const MorningReport r = run(sender);
    EXPECT_TRUE(sender.texts.isEmpty()) << sender.texts.join("\n---\n").toStdString();
    EXPECT_TRUE(r.record_unwritable);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(load_seen_ids(), (SeenIds{A, B}));
    EXPECT_TRUE(folder_->read_text(QStringLiteral("_debug.log"))
                    .contains("seen record not written, run stopped"));
}

// One run sends at most twenty item messages; the further new items are recorded and
// announced by one summary line.
TEST_F(MorningRunTest, ARunSendsAtMostTwentyItemMessagesAndOneSummaryLine) {
    sim_->set_scenario(Json{{"court_force_total", 30}});
    save_seen_ids({A});
    RecordingSender sender;
    const MorningReport r = run(sender);
    ASSERT_EQ(r.found, 30);
    ASSERT_EQ(sender.texts.size(), MAX_ITEM_MESSAGES + 1);
    for (int i = 0; i < MAX_ITEM_MESSAGES; ++i)
        EXPECT_TRUE(sender.texts[i].startsWith(QStringLiteral("[물건봄] "))) << i;
    EXPECT_EQ(sender.texts.back(), QStringLiteral("외 9건: 프로그램에서 확인하세요"));
    EXPECT_EQ(r.announced, MAX_ITEM_MESSAGES);
    EXPECT_EQ(r.held_back, 9);
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(load_seen_ids().size(), 30u);
    // Nothing is new the next morning.
    RecordingSender next;
    run(next);
    EXPECT_TRUE(next.texts.isEmpty());
}

// When the summary line cannot be sent, the items it stood for stay unrecorded, so the
// next morning announces them.
TEST_F(MorningRunTest, ItemsOfAFailedSummaryLineStayNew) {
    sim_->set_scenario(Json{{"court_force_total", 30}});
    save_seen_ids({A});
    RecordingSender sender;
    sender.fail = [](const QString& text) { return text.startsWith(QStringLiteral("외 ")); };
    const MorningReport r = run(sender);
    ASSERT_EQ(sender.texts.size(), MAX_ITEM_MESSAGES + 1);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(load_seen_ids().size(), 1u + MAX_ITEM_MESSAGES);
}

// A damaged record is kept aside, never written over; the run records quietly and says
// so in one message with the number of items now listed.
TEST_F(MorningRunTest, ADamagedRecordIsKeptAsideAndTheRunRecordsQuietly) {
    for (const QByteArray& damaged :
         {QByteArray(R"(["B0003102024013001464711", "B00)"), QByteArray(R"({"a": 1})")}) {
        SCOPED_TRACE(damaged.toStdString());
        for (const QString& old :
             QDir(folder_->path()).entryList({QStringLiteral("신규물건_기록.json.damaged-*")}))
            QFile::remove(folder_->file(old));
        folder_->write_text(QString::fromUtf8(SEEN_PATH), damaged);
        RecordingSender sender;
        const MorningReport r = run(sender);
        EXPECT_TRUE(r.record_damaged);
        EXPECT_FALSE(r.first_run);
        EXPECT_FALSE(r.failed());
        ASSERT_EQ(sender.texts.size(), 1) << sender.texts.join("\n---\n").toStdString();
        EXPECT_TRUE(sender.texts[0].contains(QStringLiteral("손상")))
            << sender.texts[0].toStdString();
        EXPECT_TRUE(sender.texts[0].contains(QStringLiteral("5건")))
            << sender.texts[0].toStdString();
        EXPECT_EQ(load_seen_ids(), (SeenIds{A, B, H1, H2, H3}));
        const QStringList aside =
            QDir(folder_->path()).entryList({QStringLiteral("신규물건_기록.json.damaged-*")});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(folder_->read_text(aside[0]), damaged);
        EXPECT_TRUE(sender.texts[0].contains(aside[0])) << sender.texts[0].toStdString();
    }
}

// The role owns its children: told to end (SIGTERM, SIGINT) it ends its worker's tree,
// and killed outright it still leaves no worker or browser behind.
TEST_F(MorningRunTest, TheMorningRoleLeavesNoChildrenWhenItIsEnded) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX signals and /proc; on Windows the children go with the job object";
#else
    sim_->set_scenario(Json{{"court_search_delay_ms", 120000}});
    for (const int sig : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(sig);
        QProcess morning;
        start_morning_role(morning, folder_->environment());
        ASSERT_TRUE(morning.waitForStarted());
        const qint64 pid = morning.processId();
        // Wait for the browser: the worker and Chrome's processes below it, and those of
        // its profile that left the tree (crash handlers). Other programs' browsers on
        // this machine are none of this run's business.
        std::vector<qint64> below;
        QString profile;
        ASSERT_TRUE(testsupport::wait_until(
            [&] {
                below = platform::descendant_pids(pid);
                for (qint64 p : below) {
                    QFile f(QStringLiteral("/proc/%1/cmdline").arg(p));
                    if (!f.open(QIODevice::ReadOnly)) continue;
                    const QByteArray line = f.readAll();
                    const int at = line.indexOf("--user-data-dir=");
                    if (at >= 0)
                        profile = QString::fromLocal8Bit(line.mid(at + 16).split('\0').first());
                }
                return below.size() >= 3 && !profile.isEmpty();
            },
            60000));
        const std::vector<qint64> of_profile = testsupport::live_processes_with(profile);
        below.insert(below.end(), of_profile.begin(), of_profile.end());
        ::kill(static_cast<pid_t>(pid), sig);  // the morning process alone
        ASSERT_TRUE(morning.waitForFinished(15000));
        EXPECT_EQ(morning.exitStatus(), QProcess::CrashExit);
        for (qint64 child : below)
            EXPECT_TRUE(
                testsupport::wait_until([&] { return !platform::process_alive(child); }, 15000))
                << child;
        QFile::remove(folder_->file(QString::fromUtf8(MORNING_LOCK_PATH)));
    }
#endif
}

// The role of the executable: one run at a time, a lock left by a killed run is taken
// over, and without a Kakao link new items stay unrecorded and the run fails.
TEST_F(MorningRunTest, TheMorningRoleHoldsALockThatSurvivesACrash) {
    const QString lock_path = folder_->file(QString::fromUtf8(MORNING_LOCK_PATH));
    // A run whose search hangs holds the lock.
    sim_->set_scenario(Json{{"court_search_delay_ms", 120000}});
    QProcess hanging;
    start_morning_role(hanging, folder_->environment());
    ASSERT_TRUE(hanging.waitForStarted());
    const qint64 pid = hanging.processId();
    ASSERT_TRUE(testsupport::wait_until([&] { return QFile::exists(lock_path); }, 30000));

    // A second run ends at once.
    const testsupport::RunResult second = run_morning_role(folder_->environment(), 60000);
    EXPECT_EQ(second.exit_code, MORNING_ALREADY_RUNNING);

    // The first one dies with its worker and browser; its lock file stays behind.
    const std::vector<qint64> below = platform::descendant_pids(pid);
    EXPECT_FALSE(below.empty());  // the search worker and its browser
    platform::kill_process_tree(pid);
    ASSERT_TRUE(hanging.waitForFinished(10000));
    for (qint64 child : below)
        EXPECT_TRUE(testsupport::wait_until([&] { return !platform::process_alive(child); }, 10000))
            << child;
    ASSERT_TRUE(QFile::exists(lock_path));
    sim_->set_scenario(Json{{"court_search_delay_ms", nullptr},
                            {"court_hidden_docids", Json::array({H1.toStdString()})}});

    // The next run takes the lock over: a first run, quiet, everything recorded.
    const testsupport::RunResult third = run_morning_role(folder_->environment());
    EXPECT_EQ(third.exit_code, MORNING_OK);
    EXPECT_EQ(load_seen_ids(), (SeenIds{A, B, H2, H3}));
    EXPECT_FALSE(QFile::exists(lock_path));

    // H1 appears; without a Kakao link its send fails and it stays unrecorded.
    sim_->set_scenario(Json{{"court_hidden_docids", nullptr}});
    const testsupport::RunResult fourth = run_morning_role(folder_->environment());
    EXPECT_EQ(fourth.exit_code, MORNING_FAILED);
    EXPECT_EQ(load_seen_ids(), (SeenIds{A, B, H2, H3}));
    const QByteArray log = folder_->read_text(QStringLiteral("_debug.log"));
    EXPECT_TRUE(log.contains(
        QStringLiteral("send failed for %1: 카카오 연동이 안 되어 있습니다").arg(H1).toUtf8()))
        << log.toStdString();
    EXPECT_TRUE(log.contains("another morning run is running")) << log.toStdString();

    // Linked (tokens as a link leaves them, issued by the simulated Kakao): the next run
    // sends H1 to the simulated memo endpoint and records it.
    ASSERT_NO_FATAL_FAILURE(link_kakao("morning-rest-key"));
    const testsupport::RunResult fifth = run_morning_role(folder_->environment());
    EXPECT_EQ(fifth.exit_code, MORNING_OK);
    EXPECT_EQ(load_seen_ids(), (SeenIds{A, B, H1, H2, H3}));
    const auto memos = http().Get("/__sim/kakao/memos");
    ASSERT_TRUE(memos && memos->status == 200);
    const Json sent = Json::parse(memos->body);
    ASSERT_EQ(sent.size(), 1u) << sent.dump();
    EXPECT_NE(sent[0].dump().find("2024타경2692"), std::string::npos) << sent.dump();
}

}  // namespace
