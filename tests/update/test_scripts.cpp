// The replacement scripts as text: the Windows one cannot run here, so its form (ASCII,
// CR LF) and every line of it are reviewed; the POSIX one runs in the sim tier
// (test_update_e2e.cpp, test_replace_script_faults.cpp).
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <iterator>

#include "update/update_p.h"

namespace u = update;

// cmd reads a batch file in the active code page, so only bytes below 0x80 mean the same on every
// system. CR LF is the line end cmd expects, and the tests below split the text on it.
TEST(WindowsScript, AsciiWithCrLfLineEnds) {
    const QByteArray text = u::windows_script();
    // An empty text would pass the byte loops below without a single check, so the test stops
    // here.
    ASSERT_FALSE(text.isEmpty());
    // The cast matters where char is signed: byte 0xEA would be -22 there, which is less than
    // 0x80, and would pass as ASCII.
    for (const char c : text) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80);
    EXPECT_TRUE(text.endsWith("\r\n"));
    // The two checks work as a pair: each LF needs a CR before it and each CR an LF after it, so
    // neither can stand alone.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_EQ(text[i - 1], '\r') << "bare LF at byte " << i;
        }
        if (text[i] == '\r') {
            EXPECT_EQ(text[i + 1], '\n') << "bare CR at byte " << i;
        }
    }
}

// The batch script reviewed line by line: the whole text, each line with what it is
// for. A line changed, added or dropped fails here and has to be reviewed again.
TEST(WindowsScript, EveryLineReviewed) {
    // fromLatin1 maps one byte to one character and cannot fail, so a stray byte shows up as a
    // differing line. The split keeps empty parts: "a\r\nb\r\n" gives "a", "b" and "", which is
    // why the table ends with an empty row.
    const QStringList lines =
        QString::fromLatin1(u::windows_script()).split(QStringLiteral("\r\n"));
    // Rows stand in script order, since the comparison goes by position. A retry loop raises TRIES
    // after each failed attempt and leaves at 30, so it makes 30 attempts with 29 pauses between
    // them, about 29 seconds. INT_MOVED decides how far a rollback goes: while it is 0, only the
    // executable is put back and the support folder is left alone; once it is 1, the new folder is
    // removed and its backup renamed back first. Both backups stay until the new version has been
    // seen running, because every rollback needs them.
    const struct {
        // The exact text without its CR LF; quotes and backslashes are escaped for C++ only.
        const char* line;
        // Never compared, only printed when the row differs. Empty where the rows around it
        // already explain the line.
        const char* why;
    } review[] = {
        {"@echo off", "no command echoed"},
        {"setlocal", "the variables stay the script's own"},
        {"set \"OLD_EXE=%~1\"", "the five arguments, without their quotes"},
        {"set \"NEW_EXE=%~2\"", ""},
        {"set \"OLD_INT=%~3\"", ""},
        {"set \"NEW_INT=%~4\"", ""},
        {"set \"EXTRACTED=%~5\"", ""},
        {"set \"EXE_BAK=%~1.bak\"", "the executable backup: its name followed by .bak"},
        {"set \"INT_BAK=%~3_bak\"", "the support-folder backup: _internal_bak"},
        {"set \"MARKER=Qt6Core.dll\"", "the runtime library that marks a complete _internal"},
        {"for %%F in (\"%OLD_EXE%\") do set \"EXE_NAME=%%~nxF\"",
         "file name, started from its folder"},
        {"for %%F in (\"%OLD_EXE%\") do set \"EXE_BAK_NAME=%%~nxF.bak\"", "ren takes a bare name"},
        {"for %%F in (\"%OLD_INT%\") do set \"INT_NAME=%%~nxF\"", ""},
        {"for %%F in (\"%OLD_EXE%\") do cd /d \"%%~dpF\"", "into the program's folder"},
        {"set \"RUNNING=_update_running_%RANDOM%.tmp\"",
         "the flag of a running new version, a "
         "name of this run's own (a watcher of an earlier run may still remove its own)"},
        {"set \"INT_MOVED=0\"", "a leftover _internal_bak is never taken for ours"},
        // 1. old executable -> backup; failure: clean up only, nothing was changed
        {"if exist \"%EXE_BAK%\" del /f /q \"%EXE_BAK%\" >nul 2>&1", "a leftover backup goes"},
        {"if exist \"%EXE_BAK%\" goto cleanup", "it would not go: change nothing"},
        {"set /a TRIES=0", ""},
        {":backup_exe", ""},
        {"ren \"%OLD_EXE%\" \"%EXE_BAK_NAME%\" >nul 2>&1", ""},
        {"if exist \"%EXE_BAK%\" if not exist \"%OLD_EXE%\" goto move_exe",
         "checked by the result"},
        {"set /a TRIES+=1", ""},
        {"if %TRIES% GEQ 30 goto cleanup", "30 tries: the old version stays untouched"},
        {"ping -n 2 127.0.0.1 >nul 2>&1", "about one second"},
        {"goto backup_exe", ""},
        // 2. new executable -> old path; failure: rollback
        {":move_exe", ""},
        {"set /a TRIES=0", ""},
        {":move_exe_try", ""},
        {"move /y \"%NEW_EXE%\" \"%OLD_EXE%\" >nul 2>&1", ""},
        {"if exist \"%OLD_EXE%\" if not exist \"%NEW_EXE%\" goto clear_internal_bak",
         "checked: the unchecked move lost the program"},
        {"set /a TRIES+=1", ""},
        {"if %TRIES% GEQ 30 goto rollback", "the backup goes back"},
        {"ping -n 2 127.0.0.1 >nul 2>&1", ""},
        {"goto move_exe_try", ""},
        // 3. old _internal -> backup; failure: rollback
        {":clear_internal_bak", ""},
        {"if exist \"%INT_BAK%\" rmdir /s /q \"%INT_BAK%\" >nul 2>&1", "a leftover backup goes"},
        {"if exist \"%INT_BAK%\" goto rollback", "ren would fail on it"},
        {"set /a TRIES=0", ""},
        {":backup_internal", ""},
        {"ren \"%OLD_INT%\" \"%INT_NAME%_bak\" >nul 2>&1", ""},
        {"if exist \"%INT_BAK%\" if not exist \"%OLD_INT%\" goto move_internal", ""},
        {"set /a TRIES+=1", ""},
        {"if %TRIES% GEQ 30 goto rollback", ""},
        {"ping -n 2 127.0.0.1 >nul 2>&1", ""},
        {"goto backup_internal", ""},
        // 4. new _internal -> old path, with its marker; failure: rollback
        {":move_internal", ""},
        {"set \"INT_MOVED=1\"", "from here the backup is ours to put back"},
        {"set /a TRIES=0", ""},
        {":move_internal_try", ""},
        {"move /y \"%NEW_INT%\" \"%OLD_INT%\" >nul 2>&1", ""},
        {"if exist \"%OLD_INT%\" if not exist \"%NEW_INT%\" goto check_internal", ""},
        {"set /a TRIES+=1", ""},
        {"if %TRIES% GEQ 30 goto rollback", ""},
        {"ping -n 2 127.0.0.1 >nul 2>&1", ""},
        {"goto move_internal_try", ""},
        {":check_internal", ""},
        {"if not exist \"%OLD_INT%\\%MARKER%\" goto rollback", "an incomplete folder"},
        // 5. the new version starts and keeps running; failure: rollback
        {"type nul >%RUNNING%", "the flag, empty"},
        {"if not exist %RUNNING% goto rollback", "no flag, no check: the old version back"},
        {"start \"\" /b cmd /c call \".\\%EXE_NAME%\" ^& del /f /q %RUNNING% ^>nul 2^>^&1",
         "the new version at the old path, run by a cmd that waits for it, then drops the flag"},
        {"ping -n 4 127.0.0.1 >nul 2>&1", "about three seconds"},
        {"if not exist %RUNNING% goto rollback", "it has ended (or never started)"},
        {"del /f /q %RUNNING% >nul 2>&1", "it runs: the flag goes"},
        // 6. success: only now the backups go
        {":success", ""},
        {"del /f /q \"%EXE_BAK%\" >nul 2>&1", ""},
        {"rmdir /s /q \"%INT_BAK%\" >nul 2>&1", ""},
        {"goto cleanup", ""},
        // 7. rollback: the backups back in place, the old version started
        {":rollback", ""},
        {"if not \"%INT_MOVED%\"==\"1\" goto restore_exe", "_internal untouched so far"},
        {"set /a TRIES=0", ""},
        {":restore_internal", ""},
        {"if exist \"%OLD_INT%\" rmdir /s /q \"%OLD_INT%\" >nul 2>&1", "the new folder goes"},
        {"if not exist \"%OLD_INT%\" ren \"%INT_BAK%\" \"%INT_NAME%\" >nul 2>&1",
         "only onto a free path"},
        {"if exist \"%OLD_INT%\" if not exist \"%INT_BAK%\" goto restore_exe", "checked"},
        {"set /a TRIES+=1", ""},
        {"if %TRIES% GEQ 30 goto restore_exe", "the backup stays under its name"},
        {"ping -n 2 127.0.0.1 >nul 2>&1", ""},
        {"goto restore_internal", ""},
        {":restore_exe", ""},
        {"if not exist \"%EXE_BAK%\" goto start_old", ""},
        {"set /a TRIES=0", ""},
        {":restore_exe_try", ""},
        {"move /y \"%EXE_BAK%\" \"%OLD_EXE%\" >nul 2>&1", "replaces the new executable"},
        {"if exist \"%OLD_EXE%\" if not exist \"%EXE_BAK%\" goto start_old", "checked"},
        {"set /a TRIES+=1", ""},
        {"if %TRIES% GEQ 30 goto start_old", ""},
        {"ping -n 2 127.0.0.1 >nul 2>&1", ""},
        {"goto restore_exe_try", ""},
        {":start_old", ""},
        {"if exist \"%OLD_EXE%\" start \"\" \"%OLD_EXE%\"", "the old version again"},
        // 8. clean-up
        {":cleanup", ""},
        {"if exist \"%EXTRACTED%\" rmdir /s /q \"%EXTRACTED%\" >nul 2>&1", ""},
        {"start \"\" /b cmd /c ping -n 2 127.0.0.1 ^>nul ^& del /f /q \"%~f0\" ^>nul 2^>^&1",
         "the script removed by a second cmd, a second after it has ended"},
        {"", "the text ends with CR LF"},
    };
    const int n = static_cast<int>(std::size(review));
    // This has to stop the test: with fewer lines than rows, the loop below would index past the
    // end of the list. An added or dropped line is therefore reported as a count, not as a row.
    ASSERT_EQ(lines.size(), n);
    // EXPECT rather than ASSERT, so one run lists all changed lines. The printed number counts
    // from 1, as an editor does.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(lines[i].toStdString(), review[i].line)
            << "line " << i + 1 << " (" << review[i].why << ")";
}

// What every line of the batch script must keep: each jump has its label, each command
// that can print is silenced, and each ren or move is followed by a check of its result.
TEST(WindowsScript, JumpsLandAndEveryMoveIsChecked) {
    const QStringList lines =
        QString::fromLatin1(u::windows_script()).split(QStringLiteral("\r\n"));
    // Labels are gathered in a pass of their own because many jumps go forward: "goto cleanup"
    // comes long before ":cleanup".
    QStringList labels;
    for (const QString& line : lines)
        if (line.startsWith(':')) labels << line.mid(1);
    // Not anchored, so it also finds the jump at the end of an "if" line. Label names have to keep
    // to lower-case letters and underscores: "goto step2" would be captured as "step" and fail the
    // lookup even with a label ":step2" present.
    static const QRegularExpression jump(QStringLiteral("goto ([a-z_]+)"));
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        for (auto m = jump.globalMatch(line); m.hasNext();) {
            const QString target = m.next().captured(1);
            // The list is searched for the whole name, so a label "move_exe_try" does not satisfy
            // a jump to "move_exe".
            EXPECT_TRUE(labels.contains(target)) << line.toStdString();
        }
        // A command can open a line or follow an "if exist" condition, hence both forms of ren.
        // The space after each name keeps out labels and variables that merely begin alike. The
        // ping handed to the last cmd is covered through the "del " on the same line.
        const bool prints = line.startsWith("ren ") || line.startsWith("move ") ||
                            line.contains(" ren ") || line.contains("rmdir ") ||
                            line.contains("del ") || line.startsWith("ping ");
        if (prints) {
            // The lines that start a second cmd pass too: their "^>nul" contains ">nul", the caret
            // only handing the redirection on to the inner cmd.
            EXPECT_TRUE(line.contains(">nul")) << line.toStdString();
        }
        // Covers the rename in the rollback as well, which runs only when the old path is free and
        // so begins with "if not exist".
        if (line.startsWith("ren ") || line.startsWith("move ") ||
            (line.startsWith("if not exist") && line.contains(" ren "))) {
            // Guards the index i + 1 used next: a rename or move on the last line would have no
            // line after it to check it.
            ASSERT_LT(i + 1, lines.size());
            // The form wanted is, for example, "if exist BACKUP if not exist ORIGINAL goto next":
            // the script judges a move by what stands on disk afterwards, not by an exit code. A
            // line put between the two breaks this, even a harmless one.
            EXPECT_TRUE(lines[i + 1].startsWith("if exist ") && lines[i + 1].contains("goto "))
                << "unchecked: " << line.toStdString();
        }
    }
}

TEST(PosixScript, ShellScriptWithTheSameMarker) {
    const QByteArray text = u::posix_script();
    // The system looks for "#!" at the very first byte and takes the rest of that line as the
    // interpreter, so nothing may come before it.
    EXPECT_TRUE(text.startsWith("#!/bin/sh\n"));
    // A CR is an ordinary character to sh: it would become part of the interpreter's name or of
    // the last word on a line.
    EXPECT_FALSE(text.contains('\r'));
    // The Linux counterpart of Qt6Core.dll, with its path below the support folder, since the
    // library lies in lib there and not at the top.
    EXPECT_TRUE(text.contains("MARKER=\"lib/libQt6Core.so.6\""));
    // Every mv is checked: inside move_to, by what stands where afterwards.
    for (const QByteArray& line : text.split('\n')) {
        // Judged line by line, so an mv and the "if" or "&&" that uses its exit status have to
        // stay on one line.
        if (line.contains("mv -f")) {
            EXPECT_TRUE(line.contains("&&") || line.contains("if ")) << line.toStdString();
        }
    }
}
