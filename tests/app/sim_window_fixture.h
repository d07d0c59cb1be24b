// The window tests against the simulated services: the window fixture with the
// program folder's 서비스_주소.json pointed at a simulator of the test's own, and the
// real executable as every worker. The processes of each job (the worker and what it
// started, the browser) are noted as the test goes; none of them may outlive it.
#pragma once

#include <httplib.h>

#include <set>
#include <utility>

#include "platform/process_tree.h"
#include "tests/app/window_fixture.h"
#include "tests/support/sim_process.h"

namespace windowtest {

using testsupport::wait_until;

class SimWindowTest : public WindowTest {
protected:
    // sim_day: the simulator's date as "YYYY-MM-DD"; empty for its own (today).
    explicit SimWindowTest(QString sim_day = {}) : sim_day_(std::move(sim_day)) {}

    void SetUp() override {
        WindowTest::SetUp();
        sim_ = std::make_unique<testsupport::SimProcess>(sim_day_);
        sim_->point(*folder_);
        jobs::set_worker_executable(folder_->executable());
    }

    void TearDown() override {
        WindowTest::TearDown();
        for (qint64 pid : seen_pids_) {
            EXPECT_TRUE(wait_until([&] { return !platform::process_alive(pid); }, 10000))
                << "process " << pid << " outlived the test";
            platform::kill_process_tree(pid);
        }
        sim_.reset();
    }

    // Remembers the worker of a job and everything below it (the browser).
    void note_processes(jobs::WorkerJob* job) {
        if (!job || job->pid() <= 0) return;
        note_process(job->pid());
        for (qint64 pid : platform::descendant_pids(job->pid())) seen_pids_.insert(pid);
    }
    void note_process(qint64 pid) {
        if (pid > 0) seen_pids_.insert(pid);
    }

    // GET of a control path of the simulator; non-ASCII in the query is percent-encoded.
    Json sim_get(const std::string& path) const {
        httplib::Client client("127.0.0.1", sim_->port());
        client.set_read_timeout(30, 0);
        const QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/?&=");
        auto res = client.Get(encoded.toStdString());
        return res && res->status == 200 ? platform::parse_json(res->body) : Json();
    }

    std::unique_ptr<testsupport::SimProcess> sim_;
    std::set<qint64> seen_pids_;

private:
    QString sim_day_;
};

}  // namespace windowtest
