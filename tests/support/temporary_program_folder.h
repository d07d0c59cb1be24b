// A test whose code under test writes into the program folder (the debug log, the
// settings files): the program folder is a fresh temporary directory for each test,
// and the previous one comes back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/paths.h"

namespace testsupport {

class TemporaryProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = platform::program_dir();
        platform::override_program_dir(dir_.path());
    }
    void TearDown() override { platform::override_program_dir(previous_); }
    QString path(const char* name) const {
        return QDir(dir_.path()).filePath(QString::fromUtf8(name));
    }

    QTemporaryDir dir_;
    QString previous_;
};

}  // namespace testsupport
