// A test suite's own simulator and program folder, shared by its tests: the simulator
// starts once for the suite, on the suite's day, and the folder's 서비스_주소.json points
// the real executable's worker roles at it. Each test starts from the simulator's clean
// scenario and request log. The statics belong to the suite that names itself
// (class MySuite : public SimulatedSuite<MySuite>), so suites never share them.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <QString>
#include <memory>
#include <string>

#include "platform/json_file.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"

namespace testsupport {

template <typename Suite>
class SimulatedSuite : public ::testing::Test {
protected:
    // Called by the suite's SetUpTestSuite with the simulator's day ("YYYY-MM-DD").
    static void start_suite(const QString& sim_day) {
        sim_ = std::make_unique<SimProcess>(sim_day);
        folder_ = std::make_unique<ProgramFolder>();
        sim_->point(*folder_);
    }
    static void TearDownTestSuite() {
        folder_.reset();
        sim_.reset();
    }
    void SetUp() override { sim_->reset(); }

    // GET of a control path of the simulator; null when it does not answer 200.
    static platform::Json get(const std::string& path) {
        httplib::Client c("127.0.0.1", sim_->port());
        c.set_read_timeout(30, 0);
        auto res = c.Get(path.c_str());
        if (!res || res->status != 200) return platform::Json();
        return platform::parse_json(res->body);
    }

    inline static std::unique_ptr<SimProcess> sim_;
    inline static std::unique_ptr<ProgramFolder> folder_;
};

}  // namespace testsupport
