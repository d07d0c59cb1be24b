// Every address the simulated court site lists, as the facility check meets it: read
// by resolve_address (a road-name address through the simulated Kakao's address
// search, real HTTP on loopback), then matched against what the simulated land-use
// site's lists offer, the way the check's walk picks them. None may fail on its
// address form: the district found must be the item's own, its neighbourhood (and
// village) among the site's options.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QByteArray>
#include <QDir>
#include <map>
#include <memory>
#include <set>

#include "landuse/land_use.h"
#include "landuse/land_use_p.h"
#include "platform/json_file.h"
#include "platform/paths.h"
#include "sim/world.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"

namespace {

using namespace landuse;
using platform::Json;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// World data read in this process from the test binary's folder; its district names serve both as
// request parameters and as the expected values.
const sim::World& world() {
    return sim::World::get(testsupport::bin_dir().toStdString());
}

// Gives each test its own simulator, program folder and LOCALAPPDATA. resolve_address runs inside
// the test process, so the folder and the variable are changed here and must be put back
// afterwards.
class CourtAddressesForTheSite : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = std::make_unique<testsupport::SimProcess>();
        sim_->set_scenario({{"land_use_select_delay_ms", 0}});
        sim_->point(folder_);
        previous_dir_ = platform::program_dir();
        platform::override_program_dir(folder_.path());
        // Whether the variable existed is kept apart from its value, because qgetenv returns an
        // empty array both for an unset variable and for an empty one. TearDown needs the
        // difference to choose between restoring and unsetting.
        had_local_ = qEnvironmentVariableIsSet("LOCALAPPDATA");
        saved_local_ = qgetenv("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", folder_.local_app_data().toUtf8());
        const QString shared = QDir(folder_.local_app_data()).filePath(QStringLiteral("누리곰랩"));
        QDir().mkpath(shared);
        platform::write_json_file(QDir(shared).filePath(QStringLiteral("카카오_설정.json")),
                                  Json{{"rest_api_key", "test-rest-key"}},
                                  platform::JsonStyle::Settings);
    }
    void TearDown() override {
        platform::override_program_dir(previous_dir_);
        if (had_local_)
            qputenv("LOCALAPPDATA", saved_local_);
        else
            qunsetenv("LOCALAPPDATA");
    }

    // Fetches a path from the simulator and parses the body. Values are percent-encoded because
    // they hold Korean text; keys are plain ASCII and go in as they are. Without a response it
    // records a failure and returns a null Json; another status is also a failure, but its body is
    // still parsed.
    Json get(const std::string& path, const httplib::Params& params) const {
        httplib::Client client("127.0.0.1", sim_->port());
        client.set_read_timeout(60, 0);
        std::string url = path;
        char sep = '?';
        for (const auto& [k, v] : params) {
            url += sep + k + "=" + QByteArray::fromStdString(v).toPercentEncoding().toStdString();
            sep = '&';
        }
        auto res = client.Get(url);
        EXPECT_TRUE(res && res->status == 200) << path;
        return res ? platform::parse_json(res->body) : Json();
    }
    // Returns a site list, asking the server once per distinct query in a test. The cache key
    // joins path and parameters, for example "/web/am/umdList.do|sgg=강남구|sido=서울특별시", so thousands
    // of items in the same districts share a few requests.
    QStringList list(const std::string& path, const httplib::Params& params) {
        std::string key = path;
        for (const auto& [k, v] : params) key.append("|").append(k).append("=").append(v);
        if (const auto it = lists_.find(key); it != lists_.end()) return it->second;
        QStringList out;
        const Json answer = get(path, params);
        for (const Json& n : answer["list"]) out << q(n.get<std::string>());
        return lists_[key] = out;
    }

    // Declared before sim_, so it is destroyed after the simulator that was pointed at it.
    testsupport::ProgramFolder folder_;
    std::unique_ptr<testsupport::SimProcess> sim_;
    QString previous_dir_;
    bool had_local_ = false;
    QByteArray saved_local_;
    std::map<std::string, QStringList> lists_;
};

TEST_F(CourtAddressesForTheSite, EveryListedAddressFindsItsDistrictNeighbourhoodAndLot) {
    int items = 0, roads = 0, sejong = 0;
    std::map<std::string, int> failures;
    for (const sim::District& d : world().districts()) {
        const Json rows = get("/__sim/court/items", {{"sido", d.sido}, {"sigungu", d.sigungu}});
        ASSERT_TRUE(rows.is_object() || rows.is_array());
        // The rows may come wrapped in an object under "items" or as a bare array; both are read
        // the same way.
        const Json& list_rows = rows.is_object() ? rows["items"] : rows;
        for (const Json& row : list_rows) {
            const QString address = q(row["printSt"].get<std::string>());
            SCOPED_TRACE(address.toStdString());
            ++items;
            const ResolvedAddress r = resolve_address(address);
            // Without parts there is nothing to match, and the code below dereferences them. The
            // failure is counted by its message and the loop goes on, so one run shows every
            // address that fails.
            if (!r.parts) {
                ++failures[r.error.toStdString()];
                ADD_FAILURE() << r.error.toStdString();
                continue;
            }
            // A lot address is present only when a road-name address was converted, which makes it
            // the count of Kakao lookups.
            if (!r.lot_address.isEmpty()) ++roads;
            const AddressParts& p = *r.parts;
            EXPECT_EQ(p.sido, q(d.sido));
            const QStringList sggs = clean_options(list("/web/am/sggList.do", {{"sido", d.sido}}),
                                                   QString::fromUtf8(SGG_PLACEHOLDER));
            // Stays empty for Sejong, so the neighbourhood request is then sent with an empty sgg.
            std::string sgg;
            // Sejong has no district level: the world gives it the same name for both levels, and
            // the site must offer no district once the placeholder is removed.
            if (d.sigungu == d.sido) {
                ++sejong;
                EXPECT_TRUE(p.sigungu_raw.isEmpty());
                EXPECT_TRUE(sggs.isEmpty());
            } else {
                const std::optional<QString> picked = pick_sigungu(sggs, p.sigungu_raw);
                EXPECT_EQ(picked, q(d.sigungu)) << p.sigungu_raw.toStdString();
                // Taken from the world and not from the pick, so a wrong pick fails once and does
                // not spoil the neighbourhood check too.
                sgg = d.sigungu;
            }
            const QStringList umds = list("/web/am/umdList.do", {{"sido", d.sido}, {"sgg", sgg}});
            // The list must hold the whole name as an entry; a partial match does not count.
            EXPECT_TRUE(umds.contains(p.dong)) << p.dong.toStdString();
            if (p.ri) {
                const QStringList ris =
                    list("/web/am/riList.do",
                         {{"sido", d.sido}, {"sgg", sgg}, {"umd", p.dong.toStdString()}});
                EXPECT_TRUE(ris.contains(*p.ri)) << p.ri->toStdString();
            }
            EXPECT_FALSE(p.bonbun.isEmpty());
        }
    }
    std::fprintf(stderr,
                 "[court addresses] %d items, %d road-name addresses through Kakao, %d in Sejong\n",
                 items, roads, sejong);
    // Lower bounds keep the test from passing on an empty or shrunken listing, where the loop
    // would have checked little or nothing.
    EXPECT_GT(items, 3000);
    EXPECT_GT(roads, 500);
    EXPECT_GT(sejong, 0);
    EXPECT_TRUE(failures.empty());
}

}  // namespace
