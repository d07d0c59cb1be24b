// The month walk over the simulated ministry API, over real HTTP: the requests it
// makes, the records it yields, and every way the gateway can fail.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QFile>

#include "platform/clock.h"
#include "platform/service_addresses.h"
#include "realprice/molit_p.h"
#include "tests/realprice/molit_fixture.h"

using namespace molittest;
using platform::Json;
namespace m = realprice;

namespace {

// Tests change process-wide settings such as today's date, the simulated scenario, the service
// addresses and the request time-out, so each one starts from a reset state and its order among
// the others does not matter.
class MolitWalk : public ::testing::Test {
protected:
    void SetUp() override { reset_state(); }
    // Runs even when a fatal assertion ends the test early, so an address redirected by
    // NetworkFailureAndTimeOutSkipTheMonths cannot leak into the next test.
    void TearDown() override { env().sim.point(env().folder); }
};

std::string url(const char* path) {
    return m::_operation_url(path);
}

// The module's ministry requests in the simulator's log, oldest first (the raw reads of
// these tests use a key of their own).
std::vector<Json> molit_requests() {
    std::vector<Json> out;
    for (const Json& r : env().sim.requests()) {
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // prefix test on the path.
        if (r.value("path", std::string()).rfind("/1613000/", 0) != 0) continue;
        if (r["query"].value("serviceKey", "") == "raw-reader") continue;
        out.push_back(r);
    }
    return out;
}

// Drains the walk into a vector by copying each item, so every request of the walk has been made
// and logged by the time it returns. The similar-area bounds are dropped here;
// CarriesTheSimilarAreaBand iterates directly to see them.
std::vector<m::TradeItem> walk_all(const char* path, const std::string& lawd,
                                   const std::string& dong, std::optional<double> area,
                                   int months_back) {
    std::vector<m::TradeItem> out;
    for (const m::MatchedItem& it :
         m::_iter_matching_items(url(path), lawd, dong, area, months_back)) {
        out.push_back(it.item);
    }
    return out;
}

// A district and dong with apartment sales in the last three months, among them a cancelled one.
struct Place {
    std::string lawd, dong;
};
// Searches the simulated world instead of naming a fixed place. The last argument of raw_records
// keeps cancelled deals, so the threshold of eight counts them too: eight records with one
// cancelled qualify, eight with none do not.
Place busy_place() {
    for (const sim::District& d : env().world.districts()) {
        for (const std::string& dong : d.dongs) {
            const auto all = raw_records(APT_TRADE, d.lawd_cd, 0, 3, dong, true);
            int cancelled_n = 0;
            for (const RawItem& r : all) cancelled_n += cancelled(r);
            if (all.size() >= 8 && cancelled_n > 0) return {d.lawd_cd, dong};
        }
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with an
    // empty Place unless it checks lawd itself.
    ADD_FAILURE() << "no dong with cancelled deals in the simulated world";
    return {};
}

}  // namespace

TEST_F(MolitWalk, NothingIsRequestedBeforeTheFirstRecordAndMonthsAreEachAskedOnceNewestFirst) {
    // The 31st is the hard case for stepping back a month, because February has no such day. The
    // walk must still give 202402, neither skipping February nor asking for March twice.
    platform::set_today(QDate(2024, 3, 31));  // leap year, from the last day of March
    m::MatchingItems walk = m::_iter_matching_items(url(APT_TRADE), "11330", "", std::nullopt, 3);
    EXPECT_TRUE(molit_requests().empty()) << "a walk that is not read requests nothing";
    // The loop body is empty on purpose: calling next() until it returns null is what drives the
    // requests.
    while (walk.next() != nullptr) {
    }
    const std::vector<Json> reqs = molit_requests();
    // Fatal, because the loop below indexes three entries and would read past the end of a shorter
    // log.
    ASSERT_EQ(reqs.size(), 3u);
    const char* expected[] = {"202403", "202402", "202401"};
    for (size_t i = 0; i < 3; ++i) {
        const Json& q = reqs[i]["query"];
        EXPECT_EQ(reqs[i]["path"], APT_TRADE);
        EXPECT_EQ(q.value("DEAL_YMD", ""), expected[i]);
        EXPECT_EQ(q.value("LAWD_CD", ""), "11330");
        EXPECT_EQ(q.value("numOfRows", ""), "1000");
        EXPECT_EQ(q.value("serviceKey", ""), SERVICE_KEY);
        EXPECT_FALSE(q.contains("pageNo")) << "only the first page is read";
        // Exactly the four parameters checked above may be sent, so an added one fails here even
        // if its name is new.
        EXPECT_EQ(q.size(), 4u) << q.dump();
    }

    // The second walk is compared as a whole list, so the three requests of the first walk must be
    // gone from the log.
    env().sim.reset();
    // January checks the year change: one step back from 202601 is 202512, not 202600.
    platform::set_today(QDate(2026, 1, 5));
    walk_all(APT_TRADE, "11330", "", std::nullopt, 3);
    std::vector<std::string> asked;
    for (const Json& r : molit_requests()) asked.push_back(r["query"].value("DEAL_YMD", ""));
    EXPECT_EQ(asked, (std::vector<std::string>{"202601", "202512", "202511"}));
}

TEST_F(MolitWalk, YieldsTheDongsRecordsInOrderWithoutCancelledDeals) {
    const Place p = busy_place();
    ASSERT_FALSE(p.lawd.empty());
    const std::vector<RawItem> kept = raw_records(APT_TRADE, p.lawd, 0, 3, p.dong);
    const std::vector<RawItem> with_cancelled = raw_records(APT_TRADE, p.lawd, 0, 3, p.dong, true);
    // Proves that the place really has cancelled deals in these months; without it the test could
    // pass with no filtering at all.
    ASSERT_LT(kept.size(), with_cancelled.size());

    const std::vector<m::TradeItem> got = walk_all(APT_TRADE, p.lawd, p.dong, std::nullopt, 3);
    // Fatal, since the loop pairs got[i] with kept[i]. Comparing by index also checks the order of
    // the records, not just their set.
    ASSERT_EQ(got.size(), kept.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text("umdNm"), p.dong);
        EXPECT_EQ(got[i].text("aptNm"), field(kept[i], "aptNm"));
        EXPECT_EQ(got[i].text("dealAmount"), field(kept[i], "dealAmount"));
        EXPECT_EQ(got[i].text("excluUseAr"), field(kept[i], "excluUseAr"));
        EXPECT_NE(got[i].text("cdealType"), "O");
    }

    // an empty dong reads the whole district
    const std::vector<RawItem> district = raw_records(APT_TRADE, p.lawd, 0, 3);
    EXPECT_EQ(walk_all(APT_TRADE, p.lawd, "", std::nullopt, 3).size(), district.size());
    // The district must hold more than the one dong, otherwise the equal counts above would not
    // show that the dong filter was lifted.
    EXPECT_GT(district.size(), kept.size());
    // a dong that does not occur: nothing
    EXPECT_TRUE(walk_all(APT_TRADE, p.lawd, "없는동", std::nullopt, 3).empty());
}

// An area of 60 gives a band of 15 percent either way, 51 to 69, attached to each yielded record.
// The test checks the bounds only, not the areas of the records themselves.
TEST_F(MolitWalk, CarriesTheSimilarAreaBand) {
    const Place p = busy_place();
    int n = 0;
    for (const m::MatchedItem& it :
         m::_iter_matching_items(url(APT_TRADE), p.lawd, p.dong, 60.0, 1)) {
        // Fatal, because the next two lines dereference the optionals.
        ASSERT_TRUE(it.area_lo && it.area_hi);
        EXPECT_DOUBLE_EQ(*it.area_lo, 60 * (1 - 0.15));
        EXPECT_DOUBLE_EQ(*it.area_hi, 60 * (1 + 0.15));
        ++n;
    }
    // Without this count an empty walk would pass, as the checks inside the loop would never run.
    EXPECT_GT(n, 0);
    for (const m::MatchedItem& it :
         m::_iter_matching_items(url(APT_TRADE), p.lawd, p.dong, std::nullopt, 1)) {
        EXPECT_FALSE(it.area_lo);
        EXPECT_FALSE(it.area_hi);
    }
}

TEST_F(MolitWalk, ResultCodesDecideWhetherAMonthIsRead) {
    const Place p = busy_place();
    const size_t expected = raw_records(APT_TRADE, p.lawd, 0, 3, p.dong).size();
    // Later cases expect empty results, which mean something only if the same walk normally finds
    // records.
    ASSERT_GT(expected, 0u);
    EXPECT_EQ(walk_all(APT_TRADE, p.lawd, p.dong, std::nullopt, 3).size(), expected)
        << "resultCode 000";

    env().sim.set_scenario({{"molit_result_code", "00"}});
    EXPECT_TRUE(walk_all(APT_TRADE, p.lawd, p.dong, std::nullopt, 3).empty()) << "00 is not 000";
    env().sim.set_scenario({{"molit_result_code", "99"}});
    EXPECT_TRUE(walk_all(APT_TRADE, p.lawd, p.dong, std::nullopt, 3).empty());

    // Clears the code set above, so the next case tests a missing resultCode alone.
    env().sim.reset();
    env().sim.set_scenario({{"molit_no_result_code", true}});
    EXPECT_EQ(walk_all(APT_TRADE, p.lawd, p.dong, std::nullopt, 3).size(), expected)
        << "no resultCode is read";
}

TEST_F(MolitWalk, AFailingMonthIsSkippedAndTheWalkGoesOn) {
    const Place p = busy_place();
    // Index 1 is the middle of three months, so there is a month to read on both sides of the
    // failure.
    const std::vector<std::string> ms = months(0, 3);
    env().sim.set_scenario({{"molit_fail_months", Json::array({ms[1]})}});
    size_t expected = 0;
    // The raw reads run under the failing scenario too. The ranges are half-open, so 0 to 1 and 2
    // to 3 cover the outer months and leave out the failing one.
    for (int i : {0, 2}) expected += raw_records(APT_TRADE, p.lawd, i, i + 1, p.dong).size();
    EXPECT_EQ(walk_all(APT_TRADE, p.lawd, p.dong, std::nullopt, 3).size(), expected);
    // Three requests rule out both a walk that stops at the failure, which would log two, and one
    // that asks again, which would log four.
    EXPECT_EQ(molit_requests().size(), 3u);
}

TEST_F(MolitWalk, RefusedKeysAndPlainTextAnswersGiveNoRecords) {
    const Place p = busy_place();
    // Both kinds of record must exist here, so that an empty walk below can only come from the
    // refusal.
    ASSERT_FALSE(raw_records(APT_TRADE, p.lawd, 0, 3, p.dong).empty());
    ASSERT_FALSE(raw_records(APT_RENT, p.lawd, 0, 3, p.dong).empty());

    env().sim.set_scenario({{"molit_keys", {{"someone-else", "all"}}}});
    EXPECT_TRUE(walk_all(APT_TRADE, p.lawd, p.dong, std::nullopt, 3).empty())
        << "unregistered key (reason 30)";

    env().sim.set_scenario({{"molit_keys", {{SERVICE_KEY, "apt_trade_only"}}}});
    EXPECT_FALSE(walk_all(APT_TRADE, p.lawd, p.dong, std::nullopt, 3).empty())
        << "apartment sales are approved";
    EXPECT_TRUE(walk_all(APT_RENT, p.lawd, p.dong, std::nullopt, 3).empty()) << "rents are refused";

    // Also empties the request log, which the count at the end of the test relies on.
    env().sim.reset();
    // The bare strings leave the status to the simulator, while the objects force status 200, so
    // success cannot be judged by the status alone. The last one is cut-off XML that contains the
    // good code 000 and must still yield nothing.
    const Json answers[] = {"Unauthorized",
                            "Forbidden",
                            "API rate limit exceeded",
                            "API token quota exceeded",
                            Json{{"text", "Unauthorized"}, {"status", 200}},
                            Json{{"text", "<response><header><resultCode>000"}, {"status", 200}}};
    for (const Json& a : answers) {
        env().sim.set_scenario({{"molit_plain_text", a}});
        EXPECT_TRUE(walk_all(APT_TRADE, p.lawd, p.dong, std::nullopt, 3).empty()) << a.dump();
    }
    // Six answers times three months make 18 requests: one bad answer does not end a walk early.
    EXPECT_EQ(molit_requests().size(), 3u * std::size(answers)) << "each month is still asked for";
}

TEST_F(MolitWalk, OnlyTheFirstThousandRowsOfAMonthAreRead) {
    const sim::District& d = env().world.districts().front();
    env().sim.set_scenario({{"molit_volume", 150}});
    httplib::Client client("127.0.0.1", env().sim.port());
    const std::string ym = months(1, 2).front();
    // Asks the simulator directly, bypassing the module, to learn what a single page of 1000 rows
    // holds.
    const auto res = client.Get(std::string(APT_TRADE) + "?serviceKey=raw&LAWD_CD=" + d.lawd_cd +
                                "&DEAL_YMD=" + ym + "&numOfRows=1000");
    ASSERT_TRUE(res);
    const size_t total_at = res->body.find("<totalCount>");
    ASSERT_NE(total_at, std::string::npos);
    // The tag <totalCount> is 12 characters long, so the substring starts at the number, and stol
    // stops at the "<" of the closing tag: "1500</totalCount>" gives 1500.
    const long total = std::stol(res->body.substr(total_at + 12));
    ASSERT_GT(total, 1000) << "the busy month must exceed one page";
    const std::vector<RawItem> page = read_items(res->body);
    ASSERT_EQ(page.size(), 1000u);
    size_t expected = 0;
    // The limit applies before cancelled deals are removed: with 30 cancelled among the 1000 rows,
    // 970 are expected, and the walk does not fetch more to fill the gap.
    for (const RawItem& r : page) expected += !cancelled(r);

    // A one-month walk reads the month of today's date, so today moves back one month to match ym.
    platform::set_today(QDate(TODAY.year(), TODAY.month(), 1).addMonths(-1));
    EXPECT_EQ(walk_all(APT_TRADE, d.lawd_cd, "", std::nullopt, 1).size(), expected);
}

TEST_F(MolitWalk, NetworkFailureAndTimeOutSkipTheMonths) {
    const Place p = busy_place();
    // Nothing is expected to listen on port 1, so the connection itself fails, unlike the error
    // answers in the other tests.
    env().sim.point(env().folder, Json{{"data_portal_api", "http://127.0.0.1:1"}});
    EXPECT_TRUE(walk_all(APT_TRADE, p.lawd, p.dong, std::nullopt, 2).empty());
    env().sim.point(env().folder);

    // Each request waits 15 seconds unless a test sets another time-out. With one second,
    // an answer after two and a half seconds comes too late and the month is skipped,
    // while the same answer after a tenth of a second is read: the time-out, not the
    // delay itself, drops the month.
    EXPECT_EQ(m::request_timeout_ms(), 15000);
    // Counted before any delay is set, so the raw read is not slowed by the scenario.
    const size_t expected = raw_records(APT_TRADE, p.lawd, 0, 1, p.dong).size();
    ASSERT_GT(expected, 0u);
    m::set_request_timeout_ms(1000);
    env().sim.set_scenario({{"molit_delay_ms", 2500}});
    EXPECT_TRUE(walk_all(APT_TRADE, p.lawd, p.dong, std::nullopt, 1).empty());
    env().sim.set_scenario({{"molit_delay_ms", 100}});
    EXPECT_EQ(walk_all(APT_TRADE, p.lawd, p.dong, std::nullopt, 1).size(), expected);
}

TEST_F(MolitWalk, ServiceKeyFileRoundTrip) {
    // The input is a pasted line of JSON with its trailing comma, not a whole document. The key
    // holds +, / and =, which have meanings of their own in a query string; an unencoded + is
    // commonly decoded as a space.
    m::setup_service_key(R"("service_key": "Pasted+Key/1==",)");
    EXPECT_TRUE(m::is_configured());
    EXPECT_EQ(m::_service_key(), "Pasted+Key/1==");
    // The lambda closes the file before the later steps rewrite it.
    const QByteArray text = [] {
        QFile f(m::config_path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Compares the exact bytes, including the two-space indent and the absence of a final newline.
    EXPECT_EQ(text.toStdString(), "{\n  \"service_key\": \"Pasted+Key/1==\"\n}");

    // the key travels percent-encoded and arrives as stored
    platform::set_today(TODAY);
    walk_all(APT_TRADE, "11330", "", std::nullopt, 1);
    const std::vector<Json> reqs = molit_requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0]["query"].value("serviceKey", ""), "Pasted+Key/1==");

    m::setup_service_key(R"("service_key": "",)");
    EXPECT_FALSE(m::is_configured()) << "an empty key is not configured";

    QFile f(m::config_path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The three escapes are the UTF-8 byte-order mark. The hex escape \xBF ends at the brace
    // because that is not a hex digit; a letter from a to f there would be taken into the escape.
    f.write("\xEF\xBB\xBF{\"service_key\": \"bom-key\"}");
    // Closing flushes the text to disk, so the read that follows sees it. The new key must appear
    // without another setup_service_key call, so an earlier key may not be kept in memory.
    f.close();
    EXPECT_EQ(m::_service_key(), "bom-key") << "a byte-order mark is accepted";
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{not json");
    f.close();
    EXPECT_FALSE(m::is_configured());
    // Malformed JSON counts as an empty configuration instead of raising an error, and the missing
    // file below is likewise just not configured.
    EXPECT_TRUE(m::_load_config().empty());
    QFile::remove(m::config_path());
    EXPECT_FALSE(m::is_configured());
}
