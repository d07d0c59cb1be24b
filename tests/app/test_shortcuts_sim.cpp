// The Naver shortcut against the simulated Kakao local search over real HTTP: the map
// opens at the coordinates Kakao returned for the selected row's address, with the
// digits as Kakao sent them; an address Kakao does not know falls back to the web search.
#include <QLabel>

#include "platform/http_client.h"
#include "tests/app/window_fixture.h"
#include "tests/support/sim_process.h"

using namespace windowtest;
using testsupport::wait_until;

namespace {

// The fixture adds a running simulator and a Kakao key to the window's own set-up. Each test
// supplies its rows through show_rows, because the address has to come from the simulator first.
class ShortcutsSim : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        sim_ = std::make_unique<testsupport::SimProcess>();
        // The simulator's addresses are written into the test folder, so the base set-up must have
        // made folder_ already. The two Naver entries keep fixed hosts, which the expected
        // addresses are built on.
        sim_->point(*folder_, Json{{"naver_land", "https://land.naver.test"},
                                   {"naver_search", "https://search.naver.test"}});
        // The key file lies in a shared folder under the test's own local app data, which may not
        // exist yet, hence the mkpath before writing.
        const QString shared = QDir(folder_->local_app_data()).filePath(QStringLiteral("누리곰랩"));
        QDir().mkpath(shared);
        platform::write_json_file(QDir(shared).filePath(QStringLiteral("카카오_설정.json")),
                                  Json{{"rest_api_key", "shortcut-test-key"}},
                                  platform::JsonStyle::Settings);
    }
    // The reverse of SetUp: the window's side is taken down while the simulator still runs, and
    // the simulator goes last.
    void TearDown() override {
        WindowTest::TearDown();
        sim_.reset();
    }
    // A failed request is only recorded, as ASSERT cannot be used in a function that returns a
    // value. The body comes back all the same, so callers check what they parse from it.
    std::string get(const std::string& path, const platform::Params& query,
                    const platform::Headers& headers = {}) const {
        const platform::HttpResponse r =
            platform::http_get(sim_->base_url().toStdString() + path, query, headers);
        EXPECT_TRUE(r.ok && r.status == 200) << path << " " << r.status << r.error;
        return r.body;
    }
    // An ASSERT that fails in here leaves this helper only; the calling test goes on.
    void show_rows(const Json& items) {
        folder_->write_json(
            QStringLiteral("검색조건.json"),
            Json{{"sido", "서울특별시"}, {"sigungu", {"강남구"}}, {"대분류", "건물"}});
        write_script(Json{{"out", {{"ok", true}, {"results", items}, {"total", items.size()}}}});
        open_main();
        click(QStringLiteral("search_button"));
        ASSERT_TRUE(wait_until([&] { return app_->searches().search_job() == nullptr; }, 30000));
        ASSERT_EQ(row_count(), static_cast<int>(items.size()));
    }
    void press_naver(int row) {
        tree()->clearSelection();
        tree()->set_row_selected(row, true);
        // Emptied before the click, so that a wait for a new address cannot be satisfied by the
        // one of an earlier press.
        fake_.opened_urls.clear();
        settle();
        QTest::mouseClick(find<QPushButton>(QStringLiteral("naver_land_button")), Qt::LeftButton);
    }

    std::unique_ptr<testsupport::SimProcess> sim_;
};

TEST_F(ShortcutsSim, TheMapOpensAtTheCoordinatesKakaoReturned) {
    // A real address of the simulated country, and Kakao's answer for it, read raw.
    const Json rows = platform::parse_json(get("/__sim/court/items", {{"sido", "서울특별시"}}));
    ASSERT_FALSE(rows["items"].empty());
    const std::string address = rows["items"][0].value("printSt", "");
    ASSERT_FALSE(address.empty());
    // The test asks the same service with the same key as the window, so the expected coordinates
    // are not written into the test.
    const Json docs =
        platform::parse_json(get("/v2/local/search/address.json", {{"query", address}},
                                 {{"Authorization", "KakaoAK shortcut-test-key"}}));
    ASSERT_FALSE(docs["documents"].empty()) << address;
    // Both are read as text and never turned into numbers, so a rounded or shortened digit in the
    // window's address would show.
    const std::string y = docs["documents"][0].value("y", "");
    const std::string x = docs["documents"][0].value("x", "");

    show_rows(Json::array(
        {item("2024타경1", address, "d1"), item("2024타경2", "어딘가 없는 주소 1", "d2")}));
    press_naver(0);
    // Read straight after the click, while the answer is still on its way; later the message has
    // already changed.
    EXPECT_EQ(message(), QStringLiteral("네이버부동산 위치 확인 중..."));
    ASSERT_TRUE(wait_until([&] { return !fake_.opened_urls.empty(); }, 15000));
    // The map's address takes y first and x second, the opposite of the usual x, y order.
    EXPECT_EQ(fake_.opened_urls, std::vector<QString>{QString::fromStdString(
                                     "https://land.naver.test/search?ms=" + y + "," + x + ",17")});
    // Success empties the progress message, while the fallback below replaces it.
    EXPECT_EQ(message(), QString());

    // Kakao finds nothing: the web search, and the status says so.
    press_naver(1);
    ASSERT_TRUE(wait_until([&] { return !fake_.opened_urls.empty(); }, 15000));
    // One page only: the fallback takes the map's place and does not open beside it.
    ASSERT_EQ(fake_.opened_urls.size(), 1U);
    EXPECT_TRUE(fake_.opened_urls[0].startsWith(
        QStringLiteral("https://search.naver.test/search.naver?query=")))
        << fake_.opened_urls[0].toStdString();
    EXPECT_EQ(message(), QStringLiteral("좌표 변환 실패 — 네이버 검색으로 대신 열었습니다"));
    EXPECT_TRUE(boxes().empty());
}

}  // namespace
