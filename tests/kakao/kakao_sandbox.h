// A program folder and a LOCALAPPDATA of their own for in-process tests of 카카오알림.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include "platform/paths.h"
#include "tests/support/program_folder.h"

namespace kakaotest {

class Sandbox : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept apart from the value, because qgetenv returns an empty array both for an unset and
        // for an empty variable, and TearDown must restore the right one of the two.
        had_local_ = qEnvironmentVariableIsSet("LOCALAPPDATA");
        saved_local_ = qgetenv("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", folder_.local_app_data().toUtf8());
        platform::override_program_dir(folder_.path());
    }
    void TearDown() override {
        if (had_local_)
            qputenv("LOCALAPPDATA", saved_local_);
        else
            qunsetenv("LOCALAPPDATA");
    }

    QString shared_dir() const {
        return QDir(folder_.local_app_data()).filePath(QStringLiteral("누리곰랩"));
    }
    QString shared_file() const {
        return QDir(shared_dir()).filePath(QStringLiteral("카카오_설정.json"));
    }
    // The same file name, but in the program folder instead of the shared one.
    QString legacy_file() const { return folder_.file(QStringLiteral("카카오_설정.json")); }

    static void write_bytes(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
    }
    // Empty for a missing file as well as for an empty one; wait_for_authorize_url in the link
    // fixture relies on this to poll for a file that does not exist yet.
    static QByteArray read_bytes(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }

    testsupport::ProgramFolder folder_{false};

private:
    bool had_local_ = false;
    QByteArray saved_local_;
};

}  // namespace kakaotest
