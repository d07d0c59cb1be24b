// The fixtures of the window's work end to end: the real executable as its workers,
// headless Chromium, real HTTP over loopback to the simulated court site on the fixed
// day; no worker or browser outlives a test.
#pragma once

#include <set>

#include "tests/app/sim_window_fixture.h"

namespace windowtest {

using testsupport::wait_until;

constexpr int SEARCH_WAIT_MS = 250000;

// The window and its workers on the fixed day (NURIGOM_TODAY), against the simulator
// of that day.
class EndToEndWindowTest : public SimWindowTest {
protected:
    EndToEndWindowTest() : SimWindowTest(TODAY.toString(Qt::ISODate)) {}

    void SetUp() override {
        SimWindowTest::SetUp();
        qputenv("NURIGOM_TODAY", TODAY.toString(Qt::ISODate).toUtf8());
    }

    void TearDown() override {
        SimWindowTest::TearDown();
        qunsetenv("NURIGOM_TODAY");
    }
};

// The searches of the window: its condition search and its case-number search.
class SearchEndToEndTest : public EndToEndWindowTest {
protected:
    // Presses "지금 검색" and follows the search until it ends, noting every status text
    // and the processes of the job.
    QStringList search_and_follow(int wait_ms = SEARCH_WAIT_MS) {
        click(QStringLiteral("search_button"));
        QStringList seen{status()};
        EXPECT_TRUE(wait_until(
            [&] {
                note_processes(app_->searches().search_job());
                if (seen.last() != status()) seen << status();
                return app_->searches().search_job() == nullptr;
            },
            wait_ms));
        return seen;
    }

    // Follows the case-number search under way until it ends, noting the processes of
    // its job; false if it did not end in time.
    bool follow_case_no_search() {
        return wait_until(
            [&] {
                note_processes(app_->searches().case_no_job());
                return app_->searches().case_no_job() == nullptr;
            },
            SEARCH_WAIT_MS);
    }

    // Saves the search conditions of a province and its districts (검색조건.json), which
    // the window reads when it opens.
    void save_conditions(const std::string& sido, const QStringList& districts) const {
        Json list = Json::array();
        for (const QString& d : districts) list.push_back(d.toStdString());
        folder_->write_json(QStringLiteral("검색조건.json"),
                            Json{{"sido", sido}, {"sigungu", list}});
    }

    // Presses "지금 검색" and returns once the worker has reported progress (its browser runs).
    jobs::WorkerJob* start_search_and_wait_for_progress() {
        click(QStringLiteral("search_button"));
        jobs::WorkerJob* job = app_->searches().search_job();
        EXPECT_NE(job, nullptr);
        EXPECT_TRUE(wait_until(
            [&] {
                note_processes(app_->searches().search_job());
                return app_->searches().search_job() != job || status() != "검색 중...";
            },
            SEARCH_WAIT_MS));
        // The browser has been launched once progress is reported; note it.
        wait_until(
            [&] {
                note_processes(job);
                return seen_pids_.size() > 1;
            },
            20000);
        return app_->searches().search_job() == job ? job : nullptr;
    }

    // The case numbers of the items the simulated site holds for a province (or one
    // district) with a sale date in the window's default period, today to today + 14;
    // a case with several properties appears once per property.
    std::multiset<QString> cases_in_period(const std::string& sido,
                                           const std::string& sigungu = {}) const {
        const Json items =
            sim_get("/__sim/court/items?sido=" + sido +
                    (sigungu.empty() ? std::string() : "&sigungu=" + sigungu))["items"];
        const QString from = TODAY.toString(QStringLiteral("yyyyMMdd"));
        const QString to = TODAY.addDays(14).toString(QStringLiteral("yyyyMMdd"));
        std::multiset<QString> out;
        for (const Json& row : items) {
            const QString day = QString::fromStdString(row["maeGiil"].get<std::string>());
            if (day >= from && day <= to)
                out.insert(QString::fromStdString(row["srnSaNo"].get<std::string>()));
        }
        return out;
    }
    long long items_in_period(const std::string& sido, const std::string& sigungu = {}) const {
        return static_cast<long long>(cases_in_period(sido, sigungu).size());
    }
    // The case numbers of the table's rows.
    std::multiset<QString> table_cases() const {
        std::multiset<QString> out;
        for (int r = 0; r < row_count(); ++r)
            out.insert(testsupport::shown(*model(), r, app::Col::CaseNo));
        return out;
    }
};

// The case numbers that the simulated site holds for a district.
inline std::set<QString> site_cases(const Json& items) {
    std::set<QString> out;
    for (const Json& row : items["items"])
        out.insert(QString::fromStdString(row["srnSaNo"].get<std::string>()));
    return out;
}

}  // namespace windowtest
