// The replacement scripts as text: the Windows one cannot run here, so its form (ASCII,
// CR LF) and its steps in order are checked; the POSIX one runs in the sim tier.
#include <gtest/gtest.h>

#include <QStringList>

#include "update/update_p.h"

namespace u = 자동업데이트;

namespace {

// Index of the first line at or after `from` that contains every part; -1 when none.
int find_line(const QStringList& lines, int from, const QStringList& parts) {
    for (int i = std::max(0, from); i < lines.size(); ++i) {
        bool all = true;
        for (const QString& p : parts) all = all && lines[i].contains(p);
        if (all) return i;
    }
    return -1;
}

}  // namespace

TEST(WindowsScript, AsciiWithCrLfLineEnds) {
    const QByteArray text = u::windows_script();
    ASSERT_FALSE(text.isEmpty());
    for (const char c : text) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80);
    EXPECT_TRUE(text.endsWith("\r\n"));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_EQ(text[i - 1], '\r') << "bare LF at byte " << i;
        }
        if (text[i] == '\r') {
            EXPECT_EQ(text[i + 1], '\n') << "bare CR at byte " << i;
        }
    }
}

TEST(WindowsScript, StepsOfTheSwapInOrder) {
    const QStringList lines =
        QString::fromLatin1(u::windows_script()).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.first(), QStringLiteral("@echo off"));
    // Each step: the parts its line must hold, in the order the script runs them.
    const QList<QStringList> steps = {
        {"set \"OLD_EXE=%~1\""},
        {"set \"NEW_EXE=%~2\""},
        {"set \"OLD_INT=%~3\""},
        {"set \"NEW_INT=%~4\""},
        {"set \"EXTRACTED=%~5\""},
        {"set \"MARKER=Qt6Core.dll\""},
        {":backup_exe"},
        {"ren \"%OLD_EXE%\" \"%EXE_BAK_NAME%\"", ">nul 2>&1"},
        {"if exist \"%EXE_BAK%\" goto move_exe"},
        {"if %TRIES% GEQ 30 goto cleanup"},
        {"ping -n 2 127.0.0.1 >nul"},
        {":move_exe"},
        {"move /y \"%NEW_EXE%\" \"%OLD_EXE%\""},
        {"if exist \"%INT_BAK%\" rmdir /s /q \"%INT_BAK%\""},
        {":backup_internal"},
        {"ren \"%OLD_INT%\" \"%INT_NAME%_bak\""},
        {"if %SWAPS% GEQ 30 goto rollback"},
        {":move_internal"},
        {"move /y \"%NEW_INT%\" \"%OLD_INT%\""},
        {"if exist \"%OLD_INT%\\%MARKER%\" goto success"},
        {"rmdir /s /q \"%OLD_INT%\""},
        {"set /a SWAPS+=1"},
        {"if %SWAPS% GEQ 30 goto rollback"},
        {"ping -n 2 127.0.0.1"},
        {"ren \"%INT_BAK%\" \"%INT_NAME%\""},
        {"goto backup_internal"},
        {":success"},
        {"del /f /q \"%EXE_BAK%\""},
        {"rmdir /s /q \"%INT_BAK%\""},
        {"start \"\" \"%OLD_EXE%\""},
        {":rollback"},
        {"del /f /q \"%OLD_EXE%\""},
        {"move /y \"%EXE_BAK%\" \"%OLD_EXE%\""},
        {"if not exist \"%INT_BAK%\" goto start_old"},
        {"rmdir /s /q \"%OLD_INT%\""},
        {"ren \"%INT_BAK%\" \"%INT_NAME%\""},
        {"start \"\" \"%OLD_EXE%\""},
        {":cleanup"},
        {"rmdir /s /q \"%EXTRACTED%\""},
        {"del /f /q \"%~f0\""},
    };
    int at = 0;
    for (const QStringList& step : steps) {
        const int found = find_line(lines, at, step);
        ASSERT_GE(found, 0) << "missing after line " << at << ": " << step.join(" ").toStdString();
        at = found + 1;
    }
    // Every command that can print is silenced.
    for (const QString& line : lines) {
        if (line.startsWith("ren ") || line.startsWith("move ") || line.contains("rmdir ") ||
            line.contains("del ") || line.startsWith("ping ")) {
            EXPECT_TRUE(line.contains(">nul")) << line.toStdString();
        }
    }
}

TEST(PosixScript, ShellScriptWithTheSameMarker) {
    const QByteArray text = u::posix_script();
    EXPECT_TRUE(text.startsWith("#!/bin/sh\n"));
    EXPECT_FALSE(text.contains('\r'));
    EXPECT_TRUE(text.contains("MARKER=\"lib/libQt6Core.so.6\""));
    EXPECT_TRUE(text.contains("[ \"$tries\" -ge 30 ] && cleanup"));
    EXPECT_TRUE(text.contains("[ \"$swaps\" -ge 30 ] && rollback"));
}
