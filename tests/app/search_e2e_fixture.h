// The fixture of the window's searches end to end: the real executable as the search
// worker, headless Chromium, real HTTP over loopback to the simulated court site; no
// worker or browser outlives a test.
#pragma once

#include <httplib.h>

#include <set>

#include "platform/process_tree.h"
#include "tests/app/window_fixture.h"
#include "tests/support/sim_process.h"

namespace windowtest {

using testsupport::wait_until;

constexpr int SEARCH_WAIT_MS = 250000;

class SearchEndToEndTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        sim_ = std::make_unique<testsupport::SimProcess>(TODAY.toString(Qt::ISODate));
        sim_->point(*folder_);
        qputenv("NURIGOM_TODAY", TODAY.toString(Qt::ISODate).toUtf8());
        jobs::set_worker_executable(folder_->executable());
    }

    void TearDown() override {
        WindowTest::TearDown();
        for (qint64 pid : seen_pids_) {
            EXPECT_TRUE(wait_until([&] { return !platform::process_alive(pid); }, 10000))
                << "process " << pid << " outlived the test";
            platform::kill_process_tree(pid);
        }
        qunsetenv("NURIGOM_TODAY");
        sim_.reset();
    }

    // Remembers the worker of a job and everything below it (the browser).
    void note_processes(jobs::WorkerJob* job) {
        if (!job || job->pid() <= 0) return;
        seen_pids_.insert(job->pid());
        for (qint64 pid : platform::descendant_pids(job->pid())) seen_pids_.insert(pid);
    }

    // GET of a control path of the simulator; non-ASCII in the query is percent-encoded.
    Json sim_get(const std::string& path) const {
        httplib::Client client("127.0.0.1", sim_->port());
        const QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/?&=");
        auto res = client.Get(encoded.toStdString());
        return res && res->status == 200 ? platform::parse_json(res->body) : Json();
    }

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

    std::unique_ptr<testsupport::SimProcess> sim_;
    std::set<qint64> seen_pids_;
};

// The case numbers that the simulated site holds for a district.
inline std::set<QString> site_cases(const Json& items) {
    std::set<QString> out;
    for (const Json& row : items["items"])
        out.insert(QString::fromStdString(row["srnSaNo"].get<std::string>()));
    return out;
}

}  // namespace windowtest
