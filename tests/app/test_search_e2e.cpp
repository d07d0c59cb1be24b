// The condition and case-number searches of the real window end to end: the real
// executable as the search worker, headless Chromium, real HTTP over loopback to the
// simulated court auction site. No worker or browser outlives a test.
#include <httplib.h>

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <map>
#include <ostream>
#include <set>

#include "app/checklist_popup.h"
#include "app/widgets.h"
#include "platform/process_tree.h"
#include "tests/app/search_e2e_fixture.h"

using namespace windowtest;
using testsupport::wait_until;

TEST_F(SearchEndToEndTest, ConditionSearchThroughWorkerBrowserAndSite) {
    folder_->write_json(
        QStringLiteral("검색조건.json"),
        Json{{"sido", "서울특별시"}, {"sigungu", {"동작구", "은평구"}}, {"대분류", "건물"}});
    open_main();
    const QStringList seen = search_and_follow();
    EXPECT_EQ(boxes(), std::vector<std::string>{});

    // Progress texts of the worker were shown between "검색 중..." and the result.
    ASSERT_GE(seen.size(), 3) << seen.join(" | ").toStdString();
    EXPECT_EQ(seen.first(), "검색 중...");
    const QRegularExpression done(QStringLiteral("^총 (\\d+)건 중 (\\d+)건 표시$"));
    const auto m = done.match(seen.last());
    ASSERT_TRUE(m.hasMatch()) << seen.last().toStdString();
    const int total = m.captured(1).toInt();
    const int shown = m.captured(2).toInt();
    EXPECT_EQ(shown, row_count());
    EXPECT_GT(shown, 0);
    EXPECT_GE(total, shown);

    // Every row is a building of the two districts that the site holds.
    std::set<QString> cases =
        site_cases(sim_get("/__sim/court/items?sido=서울특별시&sigungu=동작구"));
    for (const QString& c :
         site_cases(sim_get("/__sim/court/items?sido=서울특별시&sigungu=은평구")))
        cases.insert(c);
    ASSERT_FALSE(cases.empty());
    for (int r = 0; r < row_count(); ++r) {
        const QString case_no = testsupport::shown(*model(), r, app::Col::CaseNo);
        const QString address = testsupport::shown(*model(), r, app::Col::Address);
        EXPECT_TRUE(cases.count(case_no)) << case_no.toStdString();
        EXPECT_TRUE(address.contains("동작구") || address.contains("은평구"))
            << address.toStdString();
        EXPECT_EQ(testsupport::shown(*model(), r, app::Col::Facility), "-");
    }
    // Selecting a row changes the price label but never the window's size.
    tree()->set_row_selected(0, true);
    settle();
    EXPECT_EQ(find<QLabel>(QStringLiteral("selected_price_lbl"))->text(),
              "아직 확인 안 됨 — [국토부 실거래가(최저/평균/최고) 확인] 버튼을 눌러주세요");
    EXPECT_EQ(app_->size(), QSize(1220, 640));

    // The columns were fitted: the address column is no longer at its starting width.
    EXPECT_NE(tree()->columnWidth(1), 240);
    EXPECT_LE(tree()->columnWidth(1), 320);
    EXPECT_GE(tree()->columnWidth(1), 50);
}

TEST_F(SearchEndToEndTest, SearchingAgainKillsTheFirstWorkerAndBrowser) {
    save_conditions("서울특별시", {"은평구"});
    open_main();
    jobs::WorkerJob* first = start_search_and_wait_for_progress();
    ASSERT_NE(first, nullptr) << "the first search ended before it could be replaced";
    const std::set<qint64> first_processes = seen_pids_;
    ASSERT_GE(first_processes.size(), 2u) << "worker and browser";
    const QString first_dir = first->directory();

    // Second search with another district: none of the first one's rows may appear.
    folder_->write_json(QStringLiteral("검색조건.json"), Json::object());
    choose("sido_combo", QStringLiteral("서울특별시"));
    app::App& w = *app_;
    ASSERT_TRUE(w.condition_panel()->sigungu_list().isEmpty());
    click(QStringLiteral("sigungu_button"));
    settle();
    auto* popup = app_->findChild<app::ChecklistPopup*>();
    ASSERT_NE(popup, nullptr);
    for (QCheckBox* box : popup->boxes()) box->setChecked(box->text() == "동작구");
    popup->apply();
    ASSERT_EQ(w.condition_panel()->sigungu_list(), QStringList{"동작구"});

    const QStringList seen = search_and_follow();
    EXPECT_FALSE(QFileInfo::exists(first_dir));
    for (qint64 pid : first_processes) {
        EXPECT_TRUE(wait_until([&] { return !platform::process_alive(pid); }, 10000)) << pid;
    }
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^총 \\d+건 중 \\d+건 표시$"))
                    .match(seen.last())
                    .hasMatch())
        << seen.last().toStdString();
    ASSERT_GT(row_count(), 0);
    for (const QString& address : column(app::Col::Address)) {
        EXPECT_TRUE(address.contains("동작구")) << address.toStdString();
        EXPECT_FALSE(address.contains("은평구")) << address.toStdString();
    }
}

TEST_F(SearchEndToEndTest, StopEndsWorkerAndBrowser) {
    save_conditions("서울특별시", {"은평구"});
    open_main();
    jobs::WorkerJob* job = start_search_and_wait_for_progress();
    ASSERT_NE(job, nullptr);
    const std::set<qint64> processes = seen_pids_;
    click(QStringLiteral("stop_button"));
    EXPECT_EQ(status(), "검색 중지됨");
    EXPECT_EQ(app_->searches().search_job(), nullptr);
    for (qint64 pid : processes) {
        EXPECT_TRUE(wait_until([&] { return !platform::process_alive(pid); }, 10000)) << pid;
    }
    EXPECT_EQ(row_count(), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{});
}

TEST_F(SearchEndToEndTest, CaseWithSeveralPropertiesGoesToTheTopInReverseOrder) {
    // A case of several properties from the simulated site: one of 동작구, or else of Seoul.
    std::string court, case_no;
    std::vector<Json> rows;
    const auto pick = [&](const Json& items) {
        std::map<std::string, std::vector<Json>> by_case;
        for (const Json& row : items["items"]) {
            by_case[row["jiwonNm"].get<std::string>() + "|" + row["srnSaNo"].get<std::string>()]
                .push_back(row);
        }
        for (const auto& [key, list] : by_case) {
            if (list.size() < 2) continue;
            court = key.substr(0, key.find('|'));
            case_no = key.substr(key.find('|') + 1);
            rows = list;
            return true;
        }
        return false;
    };
    if (!pick(sim_get("/__sim/court/items?sido=서울특별시&sigungu=동작구")))
        pick(sim_get("/__sim/court/items?sido=서울특별시"));
    ASSERT_GE(rows.size(), 2u) << "the simulator has cases of several properties";
    const QString year = QString::fromStdString(case_no.substr(0, 4));
    const QString number =
        QString::fromStdString(case_no.substr(case_no.find("타경") + std::string("타경").size()));

    open_main();
    choose("court_combo", QString::fromStdString(court));
    choose("year_combo", year);
    type_into(QStringLiteral("case_no_entry"), QStringLiteral(" ") + number + QStringLiteral(" "));
    press_enter(QStringLiteral("case_no_entry"));
    press_enter(QStringLiteral("case_no_entry"));  // ignored while the first runs
    ASSERT_NE(app_->searches().case_no_job(), nullptr);
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("case_no_button"))->isEnabled());
    ASSERT_TRUE(follow_case_no_search());
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           QStringLiteral("info|찾기 완료|%1건을 결과 표 맨 위에 추가했습니다.")
                               .arg(rows.size())
                               .toStdString()}));
    ASSERT_EQ(static_cast<size_t>(row_count()), rows.size());
    // The site's order reversed: the last property stands at the top.
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(rows.size() - 1 - i);
        EXPECT_EQ(testsupport::shown(*model(), row, app::Col::CaseNo).toStdString(), case_no);
        EXPECT_EQ(testsupport::shown(*model(), row, app::Col::Address),
                  QString::fromStdString(rows[i]["printSt"].get<std::string>()).trimmed())
            << i;
    }

    // Searched again: already there.
    fake_.shown.clear();
    click(QStringLiteral("case_no_button"));
    ASSERT_TRUE(follow_case_no_search());
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|안내|이미 결과 표에 있는 사건입니다."}));
    EXPECT_EQ(static_cast<size_t>(row_count()), rows.size());
}

// With a time limit far below the window's 240 s the real worker stops by itself
// between districts: the districts it finished arrive as rows, and the message names
// the rest, in their order, as not searched. The limit leaves room for a district or
// two after the browser's start (the worker keeps 15 s in hand and counts its longest
// district so far as the next one's length).
TEST_F(SearchEndToEndTest, AShortTimeLimitKeepsTheFinishedDistrictsAndNamesTheRest) {
    const QStringList districts{"수원시 장안구", "수원시 권선구", "수원시 팔달구", "수원시 영통구",
                                "성남시 수정구"};
    save_conditions("경기도", districts);
    open_main();
    ASSERT_EQ(app_->condition_panel()->sigungu_list(), districts);
    app_->searches().set_fixed_search_limit(32.0);
    // While the worker runs, its out.json holds the results so far after each district.
    click(QStringLiteral("search_button"));
    QStringList seen{status()};
    Json written;
    ASSERT_TRUE(wait_until(
        [&] {
            jobs::WorkerJob* job = app_->searches().search_job();
            note_processes(job);
            if (seen.last() != status()) seen << status();
            if (job && written.is_null()) {
                const Json out = platform::read_json_file(
                    QDir(job->directory()).filePath(QStringLiteral("out.json")));
                if (out.is_object()) written = out;
            }
            return job == nullptr;
        },
        SEARCH_WAIT_MS));
    ASSERT_TRUE(written.is_object()) << "no results so far were seen while the worker ran";
    EXPECT_EQ(written["ok"], true);
    EXPECT_EQ(written["complete"], false);
    ASSERT_TRUE(written["unsearched"].is_array());
    EXPECT_GE(written["unsearched"].size(), 1u);

    // The worker ended on its own, before the window's limit.
    const QByteArray log = folder_->read_text(QStringLiteral("_debug.log"));
    EXPECT_FALSE(log.contains("search timed out")) << log.toStdString();
    EXPECT_TRUE(log.contains("worker process exited, code=0")) << log.toStdString();
    EXPECT_TRUE(log.contains("time limit 32s near")) << log.toStdString();

    // One warning that names a tail of the districts.
    ASSERT_EQ(fake_.shown.size(), 1u) << seen.join(" | ").toStdString();
    EXPECT_EQ(fake_.shown[0].kind, "warning");
    EXPECT_EQ(fake_.shown[0].title, "일부 지역만 검색");
    const QRegularExpression box(
        QStringLiteral("^검색 시간이 32초를 넘어 일부 지역만 검색했습니다\\. 검색하지 못한 "
                       "지역: (.+) — 지역을 나눠 다시 검색해주세요\\.$"));
    const auto m = box.match(fake_.shown[0].text);
    ASSERT_TRUE(m.hasMatch()) << fake_.shown[0].text.toStdString();
    const QStringList unsearched = m.captured(1).split(QStringLiteral(", "));
    ASSERT_GE(unsearched.size(), 1);
    ASSERT_LT(unsearched.size(), districts.size()) << "at least one district was searched";
    EXPECT_EQ(unsearched, districts.mid(districts.size() - unsearched.size()));
    const QStringList searched = districts.mid(0, districts.size() - unsearched.size());

    // The rows are those of the searched districts, as the site holds them.
    const QRegularExpression done(
        QStringLiteral("^총 (\\d+)건 중 (\\d+)건 표시 — 검색 시간이 모자라 검색하지 못한 지역이 "
                       "있습니다\\(.+\\)\\. 지역이나 용도를 좁혀 다시 검색하세요\\.$"));
    const auto d = done.match(status());
    ASSERT_TRUE(d.hasMatch()) << status().toStdString();
    EXPECT_EQ(d.captured(2).toInt(), row_count());
    EXPECT_GE(d.captured(1).toInt(), row_count());
    std::set<QString> cases;
    for (const QString& district : searched)
        for (const QString& c : site_cases(
                 sim_get("/__sim/court/items?sido=경기도&sigungu=" + district.toStdString())))
            cases.insert(c);
    ASSERT_FALSE(cases.empty());
    ASSERT_GT(row_count(), 0);
    for (int r = 0; r < row_count(); ++r) {
        const QString case_no = testsupport::shown(*model(), r, app::Col::CaseNo);
        const QString address = testsupport::shown(*model(), r, app::Col::Address);
        EXPECT_TRUE(cases.count(case_no)) << case_no.toStdString();
        EXPECT_TRUE(std::any_of(searched.begin(), searched.end(), [&](const QString& s) {
            return address.contains(s);
        })) << address.toStdString();
        for (const QString& u : unsearched)
            EXPECT_FALSE(address.contains(u)) << address.toStdString();
    }
}

// 강남구 with all categories counts more than one search shows: its period is halved
// until every branch fits, and every item of the site comes, once.
TEST_F(SearchEndToEndTest, ALargeDistrictReadsEveryItemTheSiteCounts) {
    save_conditions("서울특별시", {"강남구"});
    open_main();
    const long long held = items_in_period("서울특별시", "강남구");
    ASSERT_GT(held, 100) << "the simulator's 강남구 must need a split";
    const QStringList seen = search_and_follow();
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    EXPECT_EQ(status(), QStringLiteral("총 %1건 중 %1건 표시").arg(held));
    EXPECT_EQ(row_count(), held);
    EXPECT_TRUE(table_cases() == cases_in_period("서울특별시", "강남구"))
        << "every item of the site, none twice";
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const QString& t) {
        return t.contains(QStringLiteral("결과가 많아 나눠서 조회"));
    })) << seen.join(" | ").toStdString();
    const QByteArray log = folder_->read_text(QStringLiteral("_debug.log"));
    EXPECT_FALSE(log.contains("search timed out")) << log.toStdString();
}

// With a limit that leaves no room for a split (the first search alone takes its 5.1 s
// of fixed waits, and a branch needs 9.1 s before the limit less 15 s), the district is
// read as far as one search shows and the status names it with the items not read.
TEST_F(SearchEndToEndTest, TooLittleTimeSaysHowManyItemsOfWhichBranchWereNotRead) {
    save_conditions("서울특별시", {"강남구"});
    open_main();
    app_->searches().set_fixed_search_limit(28.0);
    const long long held = items_in_period("서울특별시", "강남구");
    search_and_follow();
    EXPECT_EQ(row_count(), 100);
    EXPECT_EQ(status(), QStringLiteral("총 %1건 중 100건 표시 — %2건은 검색 시간이 모자라 읽지 "
                                       "못했습니다(강남구). 지역이나 용도를 좁혀 다시 검색하세요.")
                            .arg(held)
                            .arg(held - 100));
    EXPECT_EQ(boxes(), std::vector<std::string>{}) << "no district was left out";
    const QByteArray log = folder_->read_text(QStringLiteral("_debug.log"));
    EXPECT_FALSE(log.contains("search timed out")) << log.toStdString();
    EXPECT_TRUE(log.contains("no time left to split it")) << log.toStdString();
}

// A province without a district: split into its districts (and 강남구 further) within
// the window's limit, which grows as the branches are found.
TEST_F(SearchEndToEndTest, AProvinceWithoutADistrictReadsEveryItemWithinTheWindowsLimit) {
    folder_->write_json(QStringLiteral("검색조건.json"), Json{{"sido", "서울특별시"}});
    open_main();
    const long long held = items_in_period("서울특별시");
    search_and_follow();
    EXPECT_EQ(status(), QStringLiteral("총 %1건 중 %1건 표시").arg(held));
    EXPECT_EQ(row_count(), held);
    EXPECT_TRUE(table_cases() == cases_in_period("서울특별시"));
    const QByteArray log = folder_->read_text(QStringLiteral("_debug.log"));
    EXPECT_FALSE(log.contains("search timed out")) << log.toStdString();
    EXPECT_TRUE(log.contains("search time limit grows to")) << log.toStdString();
    EXPECT_TRUE(log.contains("worker process exited, code=0")) << log.toStdString();
}

// 중지 in the middle of a split keeps what the worker had read and written by then.
TEST_F(SearchEndToEndTest, StoppingASplitSearchKeepsWhatWasRead) {
    save_conditions("서울특별시", {"강남구"});
    open_main();
    click(QStringLiteral("search_button"));
    ASSERT_TRUE(wait_until(
        [&] {
            note_processes(app_->searches().search_job());
            return status().contains(QStringLiteral("결과가 많아 나눠서 조회"));
        },
        SEARCH_WAIT_MS))
        << status().toStdString();
    click(QStringLiteral("stop_button"));
    EXPECT_EQ(app_->searches().search_job(), nullptr);
    const QRegularExpression kept(QStringLiteral("^검색 중지됨 — 지금까지 읽은 (\\d+)건 표시$"));
    const auto m = kept.match(status());
    ASSERT_TRUE(m.hasMatch()) << status().toStdString();
    EXPECT_GE(m.captured(1).toInt(), 10) << "at least the first page of the district";
    EXPECT_EQ(m.captured(1).toInt(), row_count());
}

namespace {

// Where the window's controls stand, in the window's coordinates, with its size.
struct Layout {
    QSize window;
    std::map<QString, QRect> places;
    bool operator==(const Layout&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Layout& l) {
    out << l.window.width() << "x" << l.window.height();
    for (const auto& [name, r] : l.places)
        out << " " << name.toStdString() << "@" << r.x() << "," << r.y() << "+" << r.width();
    return out;
}

}  // namespace

// Nothing moves: a case-number search ("찾는 중..."), a condition search whose rows fit
// the columns, and moving the selection between rows whose price summaries are short,
// long and too long for their room leave the window's size and every control where it
// was.
TEST_F(SearchEndToEndTest, TheWindowKeepsStillThroughSearchesAndRowChanges) {
    const Json items = sim_get("/__sim/court/items?sido=서울특별시&sigungu=동작구")["items"];
    ASSERT_FALSE(items.empty());
    const std::string court = items[0]["jiwonNm"].get<std::string>();
    const std::string case_no = items[0]["srnSaNo"].get<std::string>();
    save_conditions("서울특별시", {"동작구"});
    open_main();
    app_->show();
    settle();
    const auto layout = [&] {
        settle();
        Layout l{app_->size(), {}};
        for (const char* name :
             {"search_button", "status_lbl", "case_no_button", "case_no_status_lbl",
              "selected_price_lbl", "realprice_detail_button", "rights_button", "watchlist_button",
              "result_tree", "manual_panel"}) {
            auto* w = app_->findChild<QWidget*>(QString::fromUtf8(name));
            if (w)
                l.places[QString::fromUtf8(name)] =
                    QRect(w->mapTo(app_.get(), QPoint()), w->size());
        }
        return l;
    };
    const Layout before = layout();
    EXPECT_EQ(before.window, QSize(1220, 640)) << before;
    EXPECT_EQ(before.places.size(), 10u) << before;

    // "찾기": its status shows while the search runs.
    choose("court_combo", QString::fromStdString(court));
    choose("year_combo", QString::fromStdString(case_no.substr(0, 4)));
    type_into(
        QStringLiteral("case_no_entry"),
        QString::fromStdString(case_no.substr(case_no.find("타경") + std::string("타경").size())));
    click(QStringLiteral("case_no_button"));
    ASSERT_NE(app_->searches().case_no_job(), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("case_no_status_lbl"))->text(), "찾는 중...");
    EXPECT_EQ(layout(), before);
    ASSERT_TRUE(follow_case_no_search());
    EXPECT_EQ(layout(), before);

    // The condition search: its texts in the status label, its rows fitting the columns.
    fake_.shown.clear();
    search_and_follow();
    ASSERT_GE(row_count(), 3);
    EXPECT_EQ(layout(), before);

    // Three rows: unchecked (the long notice), short figures, figures too long for the room.
    model()->set_prices(
        1, upkeep::RowPrices{
               upkeep::RowPrices::Stage::Found, realprice::Summary{1, 1000, 2000, 3000}, {}});
    model()->set_prices(2, upkeep::RowPrices{upkeep::RowPrices::Stage::Found,
                                             realprice::Summary{4, 123456789012345, 234567890123456,
                                                                345678901234567},
                                             {}});
    auto* price = find<QLabel>(QStringLiteral("selected_price_lbl"));
    const struct {
        int row;
        const char* text;
    } rows[] = {
        {0, "아직 확인 안 됨 — [국토부 실거래가(최저/평균/최고) 확인] 버튼을 눌러주세요"},
        {1, "최저 1,000원 / 평균 2,000원 / 최고 3,000원"},
        {2, "최저 123,456,789,012,345원 / 평균 234,567,890,123,456원 / 최고 345,678,901,234,567원"},
        {0, "아직 확인 안 됨 — [국토부 실거래가(최저/평균/최고) 확인] 버튼을 눌러주세요"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        tree()->clearSelection();
        tree()->set_row_selected(r.row, true);
        EXPECT_EQ(price->text(), QString::fromUtf8(r.text));
        EXPECT_EQ(layout(), before);
    }

    // Sorted by 감정가 through its heading: the selection and its summary stay, nothing
    // moves.
    tree()->clearSelection();
    tree()->set_row_selected(1, true);
    const QString selected_case = testsupport::shown(*model(), 1, app::Col::CaseNo);
    QHeaderView* heading = tree()->header();
    QTest::mouseClick(
        heading->viewport(), Qt::LeftButton, Qt::NoModifier,
        QPoint(heading->sectionViewportPosition(search::column_index(app::Col::Appraisal)) + 10,
               heading->height() / 2));
    settle();
    EXPECT_EQ(heading->sortIndicatorSection(), search::column_index(app::Col::Appraisal));
    ASSERT_EQ(tree()->first_selected_row(), std::optional<int>(1));
    EXPECT_EQ(testsupport::shown(*model(), 1, app::Col::CaseNo), selected_case);
    EXPECT_EQ(price->text(), QStringLiteral("최저 1,000원 / 평균 2,000원 / 최고 3,000원"));
    EXPECT_EQ(layout(), before);
}

// The court site answers with its maintenance page instead of the data: both searches
// say so in words, the reader's English text only behind "자세히" and in the debug log.
TEST_F(SearchEndToEndTest, AMaintenancePageOfTheSiteIsToldInWordsWithTheDetailsBehind) {
    save_conditions("서울특별시", {"은평구"});
    sim_->set_scenario(Json{{"court_non_json", true}});
    open_main();
    search_and_follow();
    const QString sentence = QStringLiteral(
        "법원경매정보 사이트에서 요청한 자료 대신 다른 페이지가 왔습니다. 사이트가 점검 중일 수 "
        "있으니 잠시 후 다시 시도해주세요.");
    ASSERT_EQ(fake_.shown.size(), 1u) << testing::PrintToString(boxes());
    EXPECT_EQ(boxes(),
              (std::vector<std::string>{
                  ("error|검색 실패|검색 중 오류가 발생했습니다:\n" + sentence).toStdString()}));
    EXPECT_TRUE(fake_.shown[0].details.startsWith(
        QStringLiteral("Response body is not JSON: [json.exception.parse_error.101]")))
        << fake_.shown[0].details.toStdString();
    EXPECT_EQ(status(), "검색 실패");
    EXPECT_TRUE(folder_->read_text(QStringLiteral("_debug.log"))
                    .contains("worker reported failure (not_json): Response body is not JSON"));

    // The case-number search meets the same page.
    fake_.shown.clear();
    choose("court_combo", QStringLiteral("서울중앙지방법원"));
    choose("year_combo", QStringLiteral("2024"));
    type_into(QStringLiteral("case_no_entry"), QStringLiteral("1234"));
    click(QStringLiteral("case_no_button"));
    ASSERT_TRUE(follow_case_no_search());
    ASSERT_EQ(fake_.shown.size(), 1u) << testing::PrintToString(boxes());
    EXPECT_EQ(boxes(), (std::vector<std::string>{("error|찾기 실패|" + sentence).toStdString()}));
    EXPECT_TRUE(fake_.shown[0].details.startsWith(QStringLiteral("Response body is not JSON: ")))
        << fake_.shown[0].details.toStdString();
}
