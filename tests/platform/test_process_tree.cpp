// The process-table reader and the helpers built on it, with a real child process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>
#include <algorithm>

#include "platform/process_tree.h"
#include "tests/support/program_folder.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

#ifdef __linux__

bool contains(const std::vector<qint64>& pids, qint64 pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

TEST(ProcessTable, ShowsThisProcessWithItsParentGroupAndCommandLine) {
    const auto table = platform::process_table();
    // The table covers other processes too, so this one is picked out by its pid and its fields
    // are compared with what the system calls report.
    const auto self = std::find_if(table.begin(), table.end(), [](const platform::ProcessInfo& p) {
        return p.pid == QCoreApplication::applicationPid();
    });
    ASSERT_NE(self, table.end());
    EXPECT_EQ(self->ppid, static_cast<qint64>(::getppid()));
    EXPECT_EQ(self->pgid, static_cast<qint64>(::getpgrp()));
    EXPECT_NE(self->state, 'Z');
    EXPECT_TRUE(self->command_line.contains("nurigom_tests_platform"))
        << self->command_line.constData();
}

TEST(ProcessTable, AChildInAGroupOfItsOwnIsFoundByGroupCommandLineAndAncestryUntilKilled) {
    // A shell that leads its own group and forks a sleep into it; the token makes its
    // command line unique.
    const QByteArray token = "process-tree-test-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QProcess child;
    // Has to come before start, since the group is set up as the child is launched.
    platform::start_in_own_group(child);
    // The no-op after the sleep gives the shell something left to do, so it forks the sleep and
    // waits. The token is an argument of that no-op and thus appears in the shell's command line
    // but not in the sleep's.
    child.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("sleep 60; : %1").arg(QString::fromLatin1(token))});
    ASSERT_TRUE(child.waitForStarted(10000));
    // The shell leads its group, so this one number serves as both its pid and the group's id
    // below.
    const qint64 shell = child.processId();

    // waitForStarted covers the shell only; the fork of the sleep comes a little later.
    ASSERT_TRUE(testsupport::wait_until(
        [&] { return platform::descendant_pids(shell).size() == 1; }, 10000));
    const qint64 sleeper = platform::descendant_pids(shell).front();
    const auto group = platform::live_group_members(shell);
    EXPECT_EQ(group.size(), 2u);
    EXPECT_TRUE(contains(group, shell));
    EXPECT_TRUE(contains(group, sleeper));
    EXPECT_FALSE(contains(group, QCoreApplication::applicationPid()));
    EXPECT_EQ(platform::live_processes_with(token), std::vector<qint64>{shell});
    EXPECT_TRUE(platform::live_processes_with("no-such-process-" + token).empty());

    platform::kill_process_tree(shell);
    EXPECT_TRUE(child.waitForFinished(10000));
    // Polled because the sleep is not a direct child of this process: waitForFinished says nothing
    // about when it is gone.
    EXPECT_TRUE(testsupport::wait_until([&] { return platform::live_group_members(shell).empty(); },
                                        10000));
    EXPECT_TRUE(platform::live_processes_with(token).empty());
    EXPECT_FALSE(platform::process_alive(sleeper));
}

#endif

}  // namespace
