// check_facility and 토지이용계획_워커 through real headless Chromium against the
// simulated land-use site (nurigom-sim, real HTTP over loopback). The parcels' zones
// are set by the simulator's land_use_zones switch; the expected answers are read by
// hand off the simulator's permission table (sim/land_use.cpp): 주차장 has an image
// in 제2종일반주거지역, an empty cell in 보전관리지역 and 농림지역, "X" in
// 자연환경보전지역; 단독주택 an image in 농림지역.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <set>

#include "landuse/land_use.h"
#include "platform/browser/browser.h"
#include "platform/json_file.h"
#include "platform/paths.h"
#include "platform/process_tree.h"
#include "sim/world.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"

namespace {

using namespace landuse;
using platform::Json;
using testsupport::ProgramFolder;
using testsupport::SimProcess;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

const sim::World& world() {
    return sim::World::get(testsupport::bin_dir().toStdString());
}

// The first county of the world (its dongs are villages, offered under one town too).
const sim::District& county() {
    for (const sim::District& d : world().districts())
        if (d.sigungu.size() > 3 && d.sigungu.compare(d.sigungu.size() - 3, 3, "군") == 0) return d;
    throw std::runtime_error("no county");
}

const sim::District& gangnam() {
    const sim::District* d = world().find("서울특별시", "강남구");
    if (!d) throw std::runtime_error("no 강남구");
    return *d;
}

class FacilityCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new ProgramFolder();
        sim_ = new SimProcess();
        sim_->point(*folder_);
        previous_dir_ = new QString(platform::program_dir());
        platform::override_program_dir(folder_->path());
        // A Kakao key for this process and the workers (whose LOCALAPPDATA is the
        // folder's): road-name addresses are turned into lot addresses.
        had_local_ = qEnvironmentVariableIsSet("LOCALAPPDATA");
        saved_local_ = new QByteArray(qgetenv("LOCALAPPDATA"));
        qputenv("LOCALAPPDATA", folder_->local_app_data().toUtf8());
        const QString shared = QDir(folder_->local_app_data()).filePath(QStringLiteral("누리곰랩"));
        QDir().mkpath(shared);
        platform::write_json_file(QDir(shared).filePath(QStringLiteral("카카오_설정.json")),
                                  Json{{"rest_api_key", "test-rest-key"}},
                                  platform::JsonStyle::Settings);
        browser_ = browser::Browser::launch().release();
    }
    static void TearDownTestSuite() {
        delete browser_;
        platform::override_program_dir(*previous_dir_);
        if (had_local_)
            qputenv("LOCALAPPDATA", *saved_local_);
        else
            qunsetenv("LOCALAPPDATA");
        delete saved_local_;
        delete previous_dir_;
        delete sim_;
        delete folder_;
    }
    void SetUp() override { sim_->reset(); }

    static void zones(const std::string& key, const Json& list) {
        sim_->set_scenario({{"land_use_zones", {{key, list}}}});
    }
    static FacilityResult check(const std::string& address, const char* facility = "주차장",
                                int timeout_ms = DEFAULT_TIMEOUT_MS) {
        return check_facility(*browser_, q(address), QString::fromUtf8(facility), timeout_ms);
    }
    // The query of the last result-page request the site received.
    static Json last_result_query() {
        Json last;
        for (const Json& r : sim_->requests())
            if (r["path"] == "/web/ar/lu/luLandDet.jsp") last = r["query"];
        return last;
    }

    // Runs the worker on the request to its end; its output.
    static Json run_worker(const Json& request) {
        QTemporaryDir job;
        const QString in = QDir(job.path()).filePath(QStringLiteral("in.json"));
        const QString out = QDir(job.path()).filePath(QStringLiteral("out.json"));
        platform::write_json_file(in, request, platform::JsonStyle::Job);
        const testsupport::RunResult run = testsupport::run_program(
            folder_->executable(),
            {QStringLiteral("--worker"), QStringLiteral("토지이용계획_워커"), in, out},
            folder_->environment(), folder_->path(), 240000);
        EXPECT_EQ(run.exit_code, 0);
        return platform::read_json_file(out);
    }

    static ProgramFolder* folder_;
    static SimProcess* sim_;
    static QString* previous_dir_;
    static browser::Browser* browser_;
    static bool had_local_;
    static QByteArray* saved_local_;
};

bool FacilityCheckTest::had_local_ = false;
QByteArray* FacilityCheckTest::saved_local_ = nullptr;
ProgramFolder* FacilityCheckTest::folder_ = nullptr;
SimProcess* FacilityCheckTest::sim_ = nullptr;
QString* FacilityCheckTest::previous_dir_ = nullptr;
browser::Browser* FacilityCheckTest::browser_ = nullptr;

TEST_F(FacilityCheckTest, AnswersPermittedNotPermittedAndNoInformation) {
    const std::string dong = gangnam().dongs.at(0);
    struct Case {
        std::string key;
        Json zones;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"서울특별시 강남구 " + dong + " 123-45", {"제2종일반주거지역"}, "가능"},
        // an "X" in one zone outweighs an image in the other
        {"서울특별시 강남구 " + dong + " 124", {"제2종일반주거지역", "자연환경보전지역"}, "불가"},
        {"서울특별시 강남구 " + dong + " 125-1", {"보전관리지역"}, "정보없음"},
    };
    for (const Case& c : cases) {
        zones(c.key, c.zones);
        // The address as the short province form writes it finds the same parcel.
        const std::string address = "서울 " + c.key.substr(std::string("서울특별시 ").size());
        const FacilityResult r = check(address);
        EXPECT_TRUE(r.ok) << address << " " << r.error.value_or(QString()).toStdString();
        EXPECT_EQ(r.가능여부, QString::fromUtf8(c.expected)) << address;
        EXPECT_EQ(r.시설, QStringLiteral("주차장"));
        QStringList expected_zones;
        for (const Json& z : c.zones) expected_zones << q(z.get<std::string>());
        EXPECT_EQ(r.용도지역, expected_zones) << address;
        EXPECT_EQ(r.error, std::nullopt);
    }
}

TEST_F(FacilityCheckTest, VillageAddressWithAMountainLotChoosesTownVillageAndMountain) {
    const sim::District& d = county();
    const std::string town = d.sigungu.substr(0, d.sigungu.size() - 3) + "읍";
    const std::string key = d.sido + " " + d.sigungu + " " + town + " " + d.dongs.at(0) + " 산12";
    zones(key, {"농림지역"});
    const std::string address =
        d.sido + " " + d.sigungu + " " + town + " " + d.dongs.at(0) + " 산 12";
    const FacilityResult house = check(address, "단독주택");
    EXPECT_TRUE(house.ok) << house.error.value_or(QString()).toStdString();
    EXPECT_EQ(house.가능여부, QStringLiteral("가능"));
    EXPECT_EQ(house.용도지역, QStringList{QStringLiteral("농림지역")});
    const Json query = last_result_query();
    EXPECT_EQ(query["landGbn"], "2");  // 산
    EXPECT_EQ(query["bobn"], "12");
    EXPECT_EQ(query["bubn"], "");  // left untouched
    EXPECT_EQ(query["ri"], d.dongs.at(0));

    // The village as a neighbourhood of its own (as court addresses write it).
    const std::string plain_key = d.sido + " " + d.sigungu + " " + d.dongs.at(1) + " 77-3";
    zones(plain_key, {"농림지역"});
    const FacilityResult parking = check(plain_key);
    EXPECT_TRUE(parking.ok);
    EXPECT_EQ(parking.가능여부, QStringLiteral("정보없음"));
}

TEST_F(FacilityCheckTest, FailuresCaughtInsideEndWithTheirMessages) {
    const sim::District& c = county();
    const std::string town = c.sigungu.substr(0, c.sigungu.size() - 3) + "읍";
    const std::string dong = gangnam().dongs.at(0);
    struct Case {
        std::string address;
        const char* facility;
        QString error;
    };
    const std::vector<Case> cases = {
        {"서울특별시 없는구 " + dong + " 1", "주차장",
         QStringLiteral("시군구를 찾지 못했습니다: 없는구")},
        {"서울특별시 강남구 없는동 1", "주차장",
         QStringLiteral("읍면동을 찾지 못했습니다: 없는동")},
        {c.sido + " " + c.sigungu + " " + town + " 없는리 3", "주차장",
         QStringLiteral("리를 찾지 못했습니다: 없는리")},
        // an apartment's block is no neighbourhood, and without a lot nothing is asked
        {"서울특별시 강남구 " + dong + " 101동 12층1203호", "주차장",
         QStringLiteral("주소를 인식하지 못했습니다: 서울특별시 강남구 ") + q(dong) +
             QStringLiteral(" 101동 12층1203호")},
        // a road and building number that Kakao does not know
        {"서울특별시 강남구 없는길 99999, 101동 1203호", "주차장",
         QStringLiteral("도로명 주소를 지번으로 바꾸지 못했습니다(카카오 주소 검색): 서울특별시 "
                        "강남구 없는길 99999")},
        {"광주광역시 서구 치평동 1200", "주차장",
         QStringLiteral("주소를 인식하지 못했습니다: 광주광역시 서구 치평동 1200")},
    };
    for (const Case& k : cases) {
        const FacilityResult r = check(k.address, k.facility);
        EXPECT_FALSE(r.ok) << k.address;
        EXPECT_EQ(r.error, k.error) << k.address;
        EXPECT_EQ(r.용도지역, std::nullopt) << k.address;
    }
}

// Districts whose names lie inside others' (서구 listed before 강서구 and 달서구, 동구
// before 남동구), a neighbourhood whose name begins the district's (일산동 in
// 일산동구) and Sejong without a district level: each is asked on its own district,
// as the site's result request shows.
TEST_F(FacilityCheckTest, DistrictsByTheirOwnNameAndSejongWithoutADistrict) {
    struct Case {
        std::string address, sgg, umd;
    };
    const std::vector<Case> cases = {
        {"부산광역시 강서구 대저동 2300", "강서구", "대저동"},
        {"부산 강서구 대저동 2301-4", "강서구", "대저동"},
        {"대구광역시 달서구 감삼동 12", "달서구", "감삼동"},
        {"인천광역시 남동구 고잔동 5-1", "남동구", "고잔동"},
        {"경기도 고양시 일산동구 일산동 123", "고양시 일산동구", "일산동"},
        {"세종특별자치시 보람동 12", "", "보람동"},
        {"세종특별자치시 조치원읍 45-6", "", "조치원읍"},
    };
    for (const Case& c : cases) {
        const FacilityResult r = check(c.address);
        EXPECT_TRUE(r.ok) << c.address << ": " << r.error.value_or(QString()).toStdString();
        const Json query = last_result_query();
        EXPECT_EQ(query["sgg"], c.sgg) << c.address;
        EXPECT_EQ(query["umd"], c.umd) << c.address;
    }
}

// An apartment's court address (road name, building number, block and unit, the legal
// dong and complex in brackets) is asked by the lot address that Kakao gives for it.
TEST_F(FacilityCheckTest, ARoadNameAddressIsAskedByItsLotAddressFromKakao) {
    const sim::District& d = gangnam();
    const sim::Complex* apartment = nullptr;
    for (const sim::Complex& c : d.complexes)
        if (c.kind == sim::BuildingKind::Apartment) {
            apartment = &c;
            break;
        }
    ASSERT_NE(apartment, nullptr);
    const std::string lot = d.lot_address(apartment->dong, apartment->bonbun, apartment->bubun);
    zones(lot, {"일반상업지역"});
    const std::string address = d.road_address(*apartment) + ", 102동 15층1503호 (" +
                                apartment->dong + "," + apartment->name + ")";
    const FacilityResult r = check(address);
    ASSERT_TRUE(r.ok) << r.error.value_or(QString()).toStdString();
    EXPECT_EQ(r.가능여부, QStringLiteral("가능"));  // 주차장 in 일반상업지역
    EXPECT_EQ(r.지번주소, q(lot));
    const Json query = last_result_query();
    EXPECT_EQ(query["umd"], apartment->dong);
    EXPECT_EQ(query["bobn"], std::to_string(apartment->bonbun));
    EXPECT_EQ(query["bubn"], apartment->bubun ? std::to_string(apartment->bubun) : "");
}

// Notices over the home page (at load and while the form is being filled) and over
// the result page: the check's clicks close them and go through.
TEST_F(FacilityCheckTest, NoticesAtLoadAndLaterNeverSwallowTheClicks) {
    const std::string key = "서울특별시 강남구 " + gangnam().dongs.at(0) + " 303";
    sim_->set_scenario({{"land_use_notice_ms", Json::array({0, 0, 1200})},
                        {"land_use_zones", {{key, {"준공업지역"}}}}});
    const FacilityResult r = check(key, "공장", 10000);
    EXPECT_TRUE(r.ok) << r.error.value_or(QString()).toStdString();
    EXPECT_EQ(r.가능여부, QStringLiteral("가능"));
}

TEST_F(FacilityCheckTest, AFacilityWithoutARowOrATableThatNeverComesKeepsTheZones) {
    const std::string key = "서울특별시 강남구 " + gangnam().dongs.at(0) + " 300";
    zones(key, {"일반상업지역"});
    const FacilityResult shortened = check(key, "주차");
    EXPECT_FALSE(shortened.ok);
    EXPECT_EQ(shortened.error, QStringLiteral("'주차' 항목을 표에서 찾지 못했습니다."));
    EXPECT_EQ(shortened.용도지역, QStringList{QStringLiteral("일반상업지역")});
    // The table was there: the facility is one the site does not list.
    EXPECT_TRUE(shortened.facility_unlisted);
    EXPECT_TRUE(shortened.표_시설.contains(QStringLiteral("주차장")));

    sim_->set_scenario({{"land_use_no_table", true}});
    const FacilityResult no_table = check(key, "주차장", 3000);
    EXPECT_FALSE(no_table.ok);
    EXPECT_EQ(no_table.error, QStringLiteral("'주차장' 항목을 표에서 찾지 못했습니다."));
    EXPECT_EQ(no_table.용도지역, QStringList{QStringLiteral("일반상업지역")});
    EXPECT_FALSE(no_table.facility_unlisted);  // no table: nothing is known of the name
}

TEST_F(FacilityCheckTest, AParcelTheSiteDoesNotKnowIsAFailureOfTheBrowserWait) {
    const std::string key = "서울특별시 강남구 " + gangnam().dongs.at(0) + " 301";
    sim_->set_scenario({{"land_use_unknown_parcel", Json::array({key})}});
    try {
        check(key, "주차장", 2000);
        FAIL() << "no time-out";
    } catch (const browser::TimeoutError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Timeout 2000ms exceeded")))
            << e.what();
    }
    // The browser serves the next address as before.
    sim_->reset();
    zones(key, {"준공업지역"});
    EXPECT_EQ(check(key, "공장").가능여부, QStringLiteral("가능"));
}

TEST_F(FacilityCheckTest, TheOneAddressFormStartsAndClosesABrowserOfItsOwn) {
    const std::string key = "서울특별시 강남구 " + gangnam().dongs.at(0) + " 302";
    zones(key, {"자연환경보전지역"});
    const FacilityResult r = check_facility(q(key), QStringLiteral("주차장"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.가능여부, QStringLiteral("불가"));
}

// --------------------------------------------------------------- the worker

struct Snapshot {
    bool done = false;
    QStringList addresses;
};

TEST_F(FacilityCheckTest, WorkerRewritesItsOutputAfterEachAddressWithOneBrowser) {
    const std::string dong = gangnam().dongs.at(0);
    const std::string a = "서울특별시 강남구 " + dong + " 10-1";
    const std::string b = "서울특별시 강남구 없는동 5";
    const std::string unrecognised = "서울특별시 강남구 " + dong;
    zones(a, {"제1종전용주거지역"});

    QTemporaryDir job;
    const QString in = QDir(job.path()).filePath(QStringLiteral("in.json"));
    const QString out = QDir(job.path()).filePath(QStringLiteral("out.json"));
    platform::write_json_file(in,
                              Json{{"주소_목록", {unrecognised, a, a, b}}, {"시설", "숙박시설"}},
                              platform::JsonStyle::Job);
    const qint64 log_from = QFileInfo(folder_->file(QStringLiteral("_debug.log"))).size();

    QProcess p;
    p.setProcessEnvironment(folder_->environment());
    p.setWorkingDirectory(folder_->path());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(folder_->executable(),
            {QStringLiteral("--worker"), QStringLiteral("토지이용계획_워커"), in, out});
    ASSERT_TRUE(p.waitForStarted(10000));
    std::vector<Snapshot> seen;
    testsupport::wait_until(
        [&] {
            const Json o = platform::read_json_file(out);
            if (o.is_object()) {
                Snapshot s;
                s.done = o["done"] == true;
                for (auto it = o["results"].begin(); it != o["results"].end(); ++it)
                    s.addresses << q(it.key());
                if (seen.empty() || seen.back().addresses != s.addresses ||
                    seen.back().done != s.done)
                    seen.push_back(s);
            }
            return p.state() == QProcess::NotRunning;
        },
        120000);
    ASSERT_EQ(p.state(), QProcess::NotRunning);
    EXPECT_EQ(p.exitCode(), 0);

    // After the first address (no browser needed), after the second (the repeat is
    // skipped), after the third, and once more with done.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().addresses, QStringList{q(unrecognised)});
    EXPECT_FALSE(seen.front().done);
    EXPECT_EQ(seen[1].addresses, (QStringList{q(unrecognised), q(a)}));
    EXPECT_FALSE(seen[1].done);
    EXPECT_TRUE(seen.back().done);
    EXPECT_EQ(seen.back().addresses, (QStringList{q(unrecognised), q(a), q(b)}));
    for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_FALSE(seen[i].done);

    const Json o = platform::read_json_file(out);
    EXPECT_EQ(o["results"][unrecognised],
              (Json{{"ok", false}, {"error", "주소를 인식하지 못했습니다: " + unrecognised}}));
    EXPECT_EQ(
        o["results"][a],
        Json::parse(
            R"({"ok":true,"error":null,"용도지역":["제1종전용주거지역"],"시설":"숙박시설","가능여부":"불가"})"));
    EXPECT_EQ(o["results"][b],
              Json::parse(R"({"ok":false,"error":"읍면동을 찾지 못했습니다: 없는동"})"));

    // One browser for the run; the repeated address was asked once.
    QFile log(folder_->file(QStringLiteral("_debug.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(log_from);
    const QString lines = QString::fromUtf8(log.readAll());
    EXPECT_EQ(lines.count(QStringLiteral("browser started in")), 1) << lines.toStdString();
    int result_pages = 0;
    for (const Json& r : sim_->requests())
        if (r["path"] == "/web/ar/lu/luLandDet.jsp") ++result_pages;
    EXPECT_EQ(result_pages, 1);
}

TEST_F(FacilityCheckTest, WorkerRecordsABrowserFailureUnderItsAddressAndGoesOn) {
    const std::string dong = gangnam().dongs.at(0);
    const std::string lost = "서울특별시 강남구 " + dong + " 401";
    const std::string next = "서울특별시 강남구 " + dong + " 402";
    sim_->set_scenario({{"land_use_unknown_parcel", Json::array({lost})},
                        {"land_use_zones", {{next, {"준공업지역"}}}}});
    QTemporaryDir job;
    const QString in = QDir(job.path()).filePath(QStringLiteral("in.json"));
    const QString out = QDir(job.path()).filePath(QStringLiteral("out.json"));
    platform::write_json_file(in, Json{{"주소_목록", {lost, next}}, {"timeout_ms", 2000}},
                              platform::JsonStyle::Job);
    const testsupport::RunResult run = testsupport::run_program(
        folder_->executable(),
        {QStringLiteral("--worker"), QStringLiteral("토지이용계획_워커"), in, out},
        folder_->environment(), folder_->path(), 120000);
    EXPECT_EQ(run.exit_code, 0);
    const Json o = platform::read_json_file(out);
    EXPECT_EQ(o["done"], true);
    EXPECT_EQ(o["results"][lost]["ok"], false);
    const QString error = q(o["results"][lost]["error"].get<std::string>());
    EXPECT_TRUE(error.contains(QStringLiteral("Timeout 2000ms exceeded"))) << error.toStdString();
    EXPECT_EQ(o["results"][lost]["failure"], "timeout");  // the window says it in words
    EXPECT_EQ(o["results"][next]["가능여부"], "가능");    // 주차장 in 준공업지역
    EXPECT_FALSE(o["results"][next].contains("failure"));
}

// A facility the site's table does not list stops the run on the first address whose
// table was read: the address before it (no lot) does not count, no address after it
// is asked, and the output names the facility.
TEST_F(FacilityCheckTest, WorkerStopsAtOnceOnAFacilityTheSiteDoesNotList) {
    const std::string dong = gangnam().dongs.at(0);
    const std::string no_lot = "서울특별시 강남구 " + dong;
    const std::string first = "서울특별시 강남구 " + dong + " 501";
    const std::string later = "서울특별시 강남구 " + dong + " 502";
    const Json o = run_worker(Json{{"주소_목록", {no_lot, first, later}}, {"시설", "주차"}});
    EXPECT_EQ(o["done"], true);
    EXPECT_EQ(o["error"],
              "'주차' 항목이 토지이음의 행위가능여부 표에 없어 확인을 멈췄습니다. 시설 이름을 표에 "
              "나온 그대로 입력해주세요(예: 주차장). 비슷한 항목: 주차장");
    ASSERT_TRUE(o["results"].is_object());
    EXPECT_TRUE(o["results"].contains(no_lot));
    EXPECT_EQ(o["results"][first]["error"], "'주차' 항목을 표에서 찾지 못했습니다.");
    EXPECT_FALSE(o["results"].contains(later));
    int result_pages = 0;
    for (const Json& r : sim_->requests())
        if (r["path"] == "/web/ar/lu/luLandDet.jsp") ++result_pages;
    EXPECT_EQ(result_pages, 1);
}

// The simulated court's own addresses of every form through the real worker: lot
// addresses of land and buildings, mountain lots, county villages, road-name addresses
// of apartments, row houses and officetels (through Kakao), Sejong. None may fail on its
// address form.
TEST_F(FacilityCheckTest, WorkerAnswersTheCourtsAddressesOfEveryForm) {
    httplib::Client c("127.0.0.1", sim_->port());
    c.set_read_timeout(60, 0);
    std::vector<std::string> addresses;
    std::set<std::string> forms;
    for (const auto& [sido, sigungu] :
         std::vector<std::pair<std::string, std::string>>{{"서울특별시", "강남구"},
                                                          {"경기도", "양평군"},
                                                          {"세종특별자치시", "세종특별자치시"},
                                                          {"부산광역시", "강서구"}}) {
        const auto res =
            c.Get("/__sim/court/items?sido=" +
                  QByteArray::fromStdString(sido).toPercentEncoding().toStdString() + "&sigungu=" +
                  QByteArray::fromStdString(sigungu).toPercentEncoding().toStdString());
        ASSERT_TRUE(res && res->status == 200);
        const Json items = platform::parse_json(res->body)["items"];
        // The first address of each form in the district.
        std::set<std::string> here;
        for (const Json& item : items) {
            const std::string a = item["printSt"];
            const std::string form = a.find(", ") != std::string::npos    ? "road"
                                     : a.find(" 산") != std::string::npos ? "mountain"
                                                                          : "lot";
            if (!here.insert(form).second) continue;
            addresses.push_back(a);
            forms.insert(form);
        }
    }
    ASSERT_TRUE(forms.count("road") && forms.count("lot")) << addresses.size();
    const Json o = run_worker(Json{{"주소_목록", addresses}, {"시설", "주차장"}});
    EXPECT_EQ(o["done"], true);
    int through_kakao = 0;
    for (const std::string& a : addresses) {
        const Json& r = o["results"][a];
        EXPECT_EQ(r["ok"], true) << a << ": " << r.dump();
        if (r.contains("지번주소")) ++through_kakao;
    }
    std::fprintf(stderr, "[court forms] %zu addresses, %d through Kakao\n", addresses.size(),
                 through_kakao);
    EXPECT_GT(through_kakao, 0);
}

}  // namespace
