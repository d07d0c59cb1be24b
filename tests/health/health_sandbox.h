// A program folder and a LOCALAPPDATA of their own for the health check's in-process
// tests, with helpers to store a service key, complete the Kakao link and place the
// maintainer's marker.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "platform/clock.h"
#include "platform/json_file.h"
#include "platform/paths.h"
#include "tests/support/program_folder.h"

namespace healthtest {

using platform::Json;

class Sandbox : public ::testing::Test {
protected:
    explicit Sandbox(bool with_data_files = true)
        : folder_(std::make_unique<testsupport::ProgramFolder>(with_data_files)) {}

    void SetUp() override {
        had_local_ = qEnvironmentVariableIsSet("LOCALAPPDATA");
        saved_local_ = qgetenv("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", folder_->local_app_data().toUtf8());
        previous_dir_ = platform::program_dir();
        platform::override_program_dir(folder_->path());
        platform::set_today(QDate(2025, 3, 10));
    }
    void TearDown() override {
        platform::set_today(std::nullopt);
        platform::override_program_dir(previous_dir_);
        if (had_local_)
            qputenv("LOCALAPPDATA", saved_local_);
        else
            qunsetenv("LOCALAPPDATA");
    }

    void store_service_key(const std::string& key) const {
        folder_->write_json(QStringLiteral("국토부_설정.json"), Json{{"service_key", key}});
    }
    // The Kakao settings in the shared folder: a REST API key, and a refresh token when linked.
    void store_kakao(bool with_key, bool linked) const {
        Json k = Json::object();
        if (with_key) k["rest_api_key"] = "kakao-key";
        if (linked) k["refresh_token"] = "refresh";
        const QString dir = QDir(folder_->local_app_data()).filePath(QStringLiteral("누리곰랩"));
        QDir().mkpath(dir);
        platform::write_json_file(QDir(dir).filePath(QStringLiteral("카카오_설정.json")), k,
                                  platform::JsonStyle::Settings);
    }
    void place_marker() const {
        folder_->write_text(QStringLiteral("_maintainer_copy.flag"), "maintainer");
    }

    std::unique_ptr<testsupport::ProgramFolder> folder_;

private:
    bool had_local_ = false;
    QByteArray saved_local_;
    QString previous_dir_;
};

}  // namespace healthtest
