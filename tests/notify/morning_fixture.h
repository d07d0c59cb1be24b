// The fixture of the `--morning` run end to end: a program folder of the test's own
// (the real executable beside its data), pointed at a simulator of its own whose world
// is fixed for 2026-03-16, when the district 경상북도 청도군 has five items; the saved
// search conditions are that district's. The executable's --morning role is run or
// started from the folder, and Kakao is linked as a link leaves it, against the
// simulated Kakao.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <memory>

#include "platform/json_file.h"
#include "platform/paths.h"
#include "search/search_conditions.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"

namespace morningtest {

using platform::Json;

// The simulator's day.
inline const QDate SIM_DAY(2026, 3, 16);

// How long one --morning run may take: its search through the browser, its sends.
constexpr int MORNING_RUN_MS = 300000;

class MorningFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<testsupport::ProgramFolder>();
        sim_ = std::make_unique<testsupport::SimProcess>(SIM_DAY.toString(Qt::ISODate));
        sim_->point(*folder_);
        previous_ = platform::program_dir();
        platform::override_program_dir(folder_->path());
        search::SearchQuery c;
        c.sido = QStringLiteral("경상북도");
        c.sigungu = QStringList{QStringLiteral("청도군")};
        search::save_config(search::config_of(c));
    }
    void TearDown() override { platform::override_program_dir(previous_); }

    httplib::Client http() const { return httplib::Client("127.0.0.1", sim_->port()); }

    // Writes the shared Kakao settings file of the folder's user.
    void write_kakao_settings(const Json& settings) const {
        const QString shared = QDir(folder_->local_app_data()).filePath(QStringLiteral("누리곰랩"));
        QDir().mkpath(shared);
        platform::write_json_file(QDir(shared).filePath(QStringLiteral("카카오_설정.json")),
                                  settings, platform::JsonStyle::Settings);
    }

    // Links Kakao: tokens as a link leaves them, issued by the simulated Kakao, with the
    // app's REST key.
    void link_kakao(const char* rest_api_key) const {
        const auto issued = http().Post("/__sim/kakao/issue", "{}", "application/json");
        ASSERT_TRUE(issued && issued->status == 200);
        const Json tokens = Json::parse(issued->body);
        const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
        write_kakao_settings(Json{{"rest_api_key", rest_api_key},
                                  {"access_token", tokens.at("access_token")},
                                  {"refresh_token", tokens.at("refresh_token")},
                                  {"access_token_expires_at", now + 21599},
                                  {"refresh_token_expires_at", now + 5183999}});
    }

    // One --morning run from the folder, to its end or the limit.
    testsupport::RunResult run_morning_role(const QProcessEnvironment& env,
                                            int timeout_ms = MORNING_RUN_MS) const {
        return testsupport::run_program(folder_->executable(), {QStringLiteral("--morning")}, env,
                                        folder_->path(), timeout_ms);
    }

    // Starts a --morning run from the folder in the process, which the test waits on.
    void start_morning_role(QProcess& process, const QProcessEnvironment& env) const {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder_->path());
        process.start(folder_->executable(), {QStringLiteral("--morning")});
    }

    std::unique_ptr<testsupport::ProgramFolder> folder_;
    std::unique_ptr<testsupport::SimProcess> sim_;
    QString previous_;
};

}  // namespace morningtest
