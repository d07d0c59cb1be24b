// The replacement scripts, which swap the executable and `_internal` after the program
// has quit. Arguments: old exe, new exe, old _internal, new _internal, _update_extracted.
// Every command runs without output; every wait is about a second; every move is
// checked by what stands where afterwards and tried up to 30 times a second apart.
//   1. leftover "<exe>.bak" removed, old exe -> "<exe>.bak"; failed: clean up only, the
//      old version untouched and nothing started (its process may still hold the file).
//   2. new exe -> old exe's path;                     failed: rollback.
//   3. leftover "_internal_bak" removed, old _internal -> "_internal_bak"; failed: rollback.
//   4. new _internal -> old path, which must then hold the runtime marker; else rollback.
//   5. the new version started: still running about three seconds later (or, on POSIX,
//      ended by itself with status 0); else rollback. On Windows a second cmd starts it
//      from its folder and waits for it, removing a flag file when it ends: the flag
//      still there is the check, with nothing but cmd's own commands (Wine's tasklist
//      lists nothing, its find knows no switches, and its && and || run either way).
//   6. success: only now both backups are removed.
//   7. rollback: whatever stands at the old paths removed, the backups renamed back, the
//      old version started.
//   8. clean-up: _update_extracted and the script itself removed (on Windows by a second
//      cmd a second after the script has ended; Wine's cmd does not run the usual
//      "(goto) & del" of a batch file removing itself).
// The old executable and support folder thus exist, under their own names or as the
// backups, at every moment until the new version runs.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "platform/debug_log.h"
#include "update/update_p.h"

namespace update {
namespace {

// Variables that a launcher of the packaged program would set for itself. The Linux
// package finds its libraries through the executable's run path and sets none; the
// prefix is dropped all the same so that the new version never inherits the old one's.
constexpr const char* LAUNCHER_PREFIX = "_NURIGOM_";

}  // namespace

QByteArray windows_script() {
    const QStringList lines{
        QStringLiteral("@echo off"),
        QStringLiteral("setlocal"),
        QStringLiteral("set \"OLD_EXE=%~1\""),
        QStringLiteral("set \"NEW_EXE=%~2\""),
        QStringLiteral("set \"OLD_INT=%~3\""),
        QStringLiteral("set \"NEW_INT=%~4\""),
        QStringLiteral("set \"EXTRACTED=%~5\""),
        QStringLiteral("set \"EXE_BAK=%~1.bak\""),
        QStringLiteral("set \"INT_BAK=%~3_bak\""),
        QStringLiteral("set \"MARKER=%1\"").arg(QString::fromUtf8(WINDOWS_RUNTIME_MARKER)),
        QStringLiteral("for %%F in (\"%OLD_EXE%\") do set \"EXE_NAME=%%~nxF\""),
        QStringLiteral("for %%F in (\"%OLD_EXE%\") do set \"EXE_BAK_NAME=%%~nxF.bak\""),
        QStringLiteral("for %%F in (\"%OLD_INT%\") do set \"INT_NAME=%%~nxF\""),
        QStringLiteral("for %%F in (\"%OLD_EXE%\") do cd /d \"%%~dpF\""),
        QStringLiteral("set \"RUNNING=_update_running_%RANDOM%.tmp\""),
        QStringLiteral("set \"INT_MOVED=0\""),
        // 1. The old executable becomes its backup; nothing has changed when this fails.
        QStringLiteral("if exist \"%EXE_BAK%\" del /f /q \"%EXE_BAK%\" >nul 2>&1"),
        QStringLiteral("if exist \"%EXE_BAK%\" goto cleanup"),
        QStringLiteral("set /a TRIES=0"),
        QStringLiteral(":backup_exe"),
        QStringLiteral("ren \"%OLD_EXE%\" \"%EXE_BAK_NAME%\" >nul 2>&1"),
        QStringLiteral("if exist \"%EXE_BAK%\" if not exist \"%OLD_EXE%\" goto move_exe"),
        QStringLiteral("set /a TRIES+=1"),
        QStringLiteral("if %TRIES% GEQ 30 goto cleanup"),
        QStringLiteral("ping -n 2 127.0.0.1 >nul 2>&1"),
        QStringLiteral("goto backup_exe"),
        // 2. The new executable into place.
        QStringLiteral(":move_exe"),
        QStringLiteral("set /a TRIES=0"),
        QStringLiteral(":move_exe_try"),
        QStringLiteral("move /y \"%NEW_EXE%\" \"%OLD_EXE%\" >nul 2>&1"),
        QStringLiteral("if exist \"%OLD_EXE%\" if not exist \"%NEW_EXE%\" goto clear_internal_bak"),
        QStringLiteral("set /a TRIES+=1"),
        QStringLiteral("if %TRIES% GEQ 30 goto rollback"),
        QStringLiteral("ping -n 2 127.0.0.1 >nul 2>&1"),
        QStringLiteral("goto move_exe_try"),
        // 3. The old support folder becomes its backup.
        QStringLiteral(":clear_internal_bak"),
        QStringLiteral("if exist \"%INT_BAK%\" rmdir /s /q \"%INT_BAK%\" >nul 2>&1"),
        QStringLiteral("if exist \"%INT_BAK%\" goto rollback"),
        QStringLiteral("set /a TRIES=0"),
        QStringLiteral(":backup_internal"),
        QStringLiteral("ren \"%OLD_INT%\" \"%INT_NAME%_bak\" >nul 2>&1"),
        QStringLiteral("if exist \"%INT_BAK%\" if not exist \"%OLD_INT%\" goto move_internal"),
        QStringLiteral("set /a TRIES+=1"),
        QStringLiteral("if %TRIES% GEQ 30 goto rollback"),
        QStringLiteral("ping -n 2 127.0.0.1 >nul 2>&1"),
        QStringLiteral("goto backup_internal"),
        // 4. The new support folder into place, with its runtime library.
        QStringLiteral(":move_internal"),
        QStringLiteral("set \"INT_MOVED=1\""),
        QStringLiteral("set /a TRIES=0"),
        QStringLiteral(":move_internal_try"),
        QStringLiteral("move /y \"%NEW_INT%\" \"%OLD_INT%\" >nul 2>&1"),
        QStringLiteral("if exist \"%OLD_INT%\" if not exist \"%NEW_INT%\" goto check_internal"),
        QStringLiteral("set /a TRIES+=1"),
        QStringLiteral("if %TRIES% GEQ 30 goto rollback"),
        QStringLiteral("ping -n 2 127.0.0.1 >nul 2>&1"),
        QStringLiteral("goto move_internal_try"),
        QStringLiteral(":check_internal"),
        QStringLiteral("if not exist \"%OLD_INT%\\%MARKER%\" goto rollback"),
        // 5. The new version starts and is still running about three seconds later.
        // A second cmd runs it and waits for it; the flag file goes when it ends.
        QStringLiteral("type nul >%RUNNING%"),
        QStringLiteral("if not exist %RUNNING% goto rollback"),
        QStringLiteral("start \"\" /b cmd /c call \".\\%EXE_NAME%\" ^& del /f /q %RUNNING% "
                       "^>nul 2^>^&1"),
        QStringLiteral("ping -n 4 127.0.0.1 >nul 2>&1"),
        QStringLiteral("if not exist %RUNNING% goto rollback"),
        QStringLiteral("del /f /q %RUNNING% >nul 2>&1"),
        // 6. Success: only now the backups go.
        QStringLiteral(":success"),
        QStringLiteral("del /f /q \"%EXE_BAK%\" >nul 2>&1"),
        QStringLiteral("rmdir /s /q \"%INT_BAK%\" >nul 2>&1"),
        QStringLiteral("goto cleanup"),
        // 7. Rollback: the old support folder and executable back, the old version started.
        QStringLiteral(":rollback"),
        QStringLiteral("if not \"%INT_MOVED%\"==\"1\" goto restore_exe"),
        QStringLiteral("set /a TRIES=0"),
        QStringLiteral(":restore_internal"),
        QStringLiteral("if exist \"%OLD_INT%\" rmdir /s /q \"%OLD_INT%\" >nul 2>&1"),
        QStringLiteral("if not exist \"%OLD_INT%\" ren \"%INT_BAK%\" \"%INT_NAME%\" >nul 2>&1"),
        QStringLiteral("if exist \"%OLD_INT%\" if not exist \"%INT_BAK%\" goto restore_exe"),
        QStringLiteral("set /a TRIES+=1"),
        QStringLiteral("if %TRIES% GEQ 30 goto restore_exe"),
        QStringLiteral("ping -n 2 127.0.0.1 >nul 2>&1"),
        QStringLiteral("goto restore_internal"),
        QStringLiteral(":restore_exe"),
        QStringLiteral("if not exist \"%EXE_BAK%\" goto start_old"),
        QStringLiteral("set /a TRIES=0"),
        QStringLiteral(":restore_exe_try"),
        QStringLiteral("move /y \"%EXE_BAK%\" \"%OLD_EXE%\" >nul 2>&1"),
        QStringLiteral("if exist \"%OLD_EXE%\" if not exist \"%EXE_BAK%\" goto start_old"),
        QStringLiteral("set /a TRIES+=1"),
        QStringLiteral("if %TRIES% GEQ 30 goto start_old"),
        QStringLiteral("ping -n 2 127.0.0.1 >nul 2>&1"),
        QStringLiteral("goto restore_exe_try"),
        QStringLiteral(":start_old"),
        QStringLiteral("if exist \"%OLD_EXE%\" start \"\" \"%OLD_EXE%\""),
        // 8. Clean-up.
        QStringLiteral(":cleanup"),
        QStringLiteral("if exist \"%EXTRACTED%\" rmdir /s /q \"%EXTRACTED%\" >nul 2>&1"),
        // A second cmd removes the script a second after this one has ended.
        QStringLiteral("start \"\" /b cmd /c ping -n 2 127.0.0.1 ^>nul ^& del /f /q \"%~f0\" "
                       "^>nul 2^>^&1"),
    };
    return lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
}

QByteArray posix_script() {
    const QStringList lines{
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("OLD_EXE=\"$1\""),
        QStringLiteral("NEW_EXE=\"$2\""),
        QStringLiteral("OLD_INT=\"$3\""),
        QStringLiteral("NEW_INT=\"$4\""),
        QStringLiteral("EXTRACTED=\"$5\""),
        QStringLiteral("EXE_BAK=\"$OLD_EXE.bak\""),
        QStringLiteral("INT_BAK=\"${OLD_INT}_bak\""),
        QStringLiteral("MARKER=\"%1\"").arg(QString::fromUtf8(POSIX_RUNTIME_MARKER)),
        QStringLiteral("APP_DIR=$(dirname \"$OLD_EXE\")"),
        // Set once the old support folder is its backup: only then does the rollback
        // put a backup back (a leftover of an earlier run is never taken for it).
        QStringLiteral("int_moved=0"),
        // Starts the executable at the old path: true when it still runs about three
        // seconds later or has ended by itself with status 0.
        QStringLiteral("start_program() {"),
        QStringLiteral(
            "  (cd \"$APP_DIR\" && exec nohup \"$OLD_EXE\" >/dev/null 2>&1 </dev/null) &"),
        QStringLiteral("  pid=$!"),
        QStringLiteral("  waited=0"),
        QStringLiteral("  while [ \"$waited\" -lt 3 ] && kill -0 \"$pid\" 2>/dev/null; do"),
        QStringLiteral("    sleep 1"),
        QStringLiteral("    waited=$((waited + 1))"),
        QStringLiteral("  done"),
        QStringLiteral("  kill -0 \"$pid\" 2>/dev/null && return 0"),
        QStringLiteral("  wait \"$pid\""),
        QStringLiteral("}"),
        // Removes what stands at $1: true when nothing is left (30 tries a second apart).
        QStringLiteral("clear_path() {"),
        QStringLiteral("  n=0"),
        QStringLiteral("  while [ -e \"$1\" ] || [ -L \"$1\" ]; do"),
        QStringLiteral("    rm -rf \"$1\" >/dev/null 2>&1"),
        QStringLiteral("    [ -e \"$1\" ] || [ -L \"$1\" ] || return 0"),
        QStringLiteral("    n=$((n + 1))"),
        QStringLiteral("    [ \"$n\" -ge 30 ] && return 1"),
        QStringLiteral("    sleep 1"),
        QStringLiteral("  done"),
        QStringLiteral("  return 0"),
        QStringLiteral("}"),
        // Moves $1 to $2, where nothing may stand (mv would put a folder inside it): true
        // when $2 is there and $1 gone (30 tries a second apart).
        QStringLiteral("move_to() {"),
        QStringLiteral("  n=0"),
        QStringLiteral("  while :; do"),
        QStringLiteral("    if [ ! -e \"$2\" ] && mv -f \"$1\" \"$2\" >/dev/null 2>&1; then"),
        QStringLiteral("      [ -e \"$2\" ] && [ ! -e \"$1\" ] && return 0"),
        QStringLiteral("    fi"),
        QStringLiteral("    n=$((n + 1))"),
        QStringLiteral("    [ \"$n\" -ge 30 ] && return 1"),
        QStringLiteral("    sleep 1"),
        QStringLiteral("  done"),
        QStringLiteral("}"),
        QStringLiteral("cleanup() {"),
        QStringLiteral("  rm -rf \"$EXTRACTED\" >/dev/null 2>&1"),
        QStringLiteral("  rm -f \"$0\" >/dev/null 2>&1"),
        QStringLiteral("  exit 0"),
        QStringLiteral("}"),
        // The old support folder and executable back (the new ones over them), the old
        // version started.
        QStringLiteral("rollback() {"),
        QStringLiteral("  if [ \"$int_moved\" = 1 ]; then"),
        QStringLiteral("    clear_path \"$OLD_INT\" && move_to \"$INT_BAK\" \"$OLD_INT\""),
        QStringLiteral("  fi"),
        QStringLiteral("  n=0"),
        QStringLiteral("  while [ -e \"$EXE_BAK\" ]; do"),
        QStringLiteral("    mv -f \"$EXE_BAK\" \"$OLD_EXE\" >/dev/null 2>&1 && [ ! -e \"$EXE_BAK\" "
                       "] && break"),
        QStringLiteral("    n=$((n + 1))"),
        QStringLiteral("    [ \"$n\" -ge 30 ] && break"),
        QStringLiteral("    sleep 1"),
        QStringLiteral("  done"),
        QStringLiteral("  [ -e \"$OLD_EXE\" ] && start_program"),
        QStringLiteral("  cleanup"),
        QStringLiteral("}"),
        // 1. The old executable becomes its backup; nothing has changed when this fails.
        QStringLiteral("clear_path \"$EXE_BAK\" || cleanup"),
        QStringLiteral("move_to \"$OLD_EXE\" \"$EXE_BAK\" || cleanup"),
        // 2. The new executable into place.
        QStringLiteral("move_to \"$NEW_EXE\" \"$OLD_EXE\" || rollback"),
        // 3. The old support folder becomes its backup.
        QStringLiteral("clear_path \"$INT_BAK\" || rollback"),
        QStringLiteral("move_to \"$OLD_INT\" \"$INT_BAK\" || rollback"),
        QStringLiteral("int_moved=1"),
        // 4. The new support folder into place, with its runtime library.
        QStringLiteral("move_to \"$NEW_INT\" \"$OLD_INT\" || rollback"),
        QStringLiteral("[ -f \"$OLD_INT/$MARKER\" ] || rollback"),
        // 5. The new version starts; 6. only then the backups go.
        QStringLiteral("start_program || rollback"),
        QStringLiteral("rm -f \"$EXE_BAK\" >/dev/null 2>&1"),
        QStringLiteral("rm -rf \"$INT_BAK\" >/dev/null 2>&1"),
        QStringLiteral("cleanup"),
    };
    return lines.join(QLatin1Char('\n')).toLatin1() + "\n";
}

bool write_replacement_script(const UpdatePaths& paths) {
#ifdef Q_OS_WIN
    const QByteArray text = windows_script();
#else
    const QByteArray text = posix_script();
#endif
    QFile f(paths.script_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (f.write(text) != text.size()) return false;
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
}

bool start_replacement_script(const UpdatePaths& paths) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        if (key.startsWith(QString::fromUtf8(LAUNCHER_PREFIX))) env.remove(key);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(paths.app_dir);
    const QStringList five{
        QDir::toNativeSeparators(paths.exe_path), QDir::toNativeSeparators(paths.new_exe),
        QDir::toNativeSeparators(paths.old_internal), QDir::toNativeSeparators(paths.new_internal),
        QDir::toNativeSeparators(paths.extracted_dir)};
#ifdef Q_OS_WIN
    // cmd /c "script" "a" "b" …, every argument in double quotes, no console window.
    QString command =
        QStringLiteral("/c \"\"%1\"").arg(QDir::toNativeSeparators(paths.script_path));
    for (const QString& a : five) command += QStringLiteral(" \"%1\"").arg(a);
    command += QLatin1Char('"');
    process.setProgram(QStringLiteral("cmd.exe"));
    process.setNativeArguments(command);
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= 0x08000000;  // CREATE_NO_WINDOW
    });
#else
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(QStringList{paths.script_path} + five);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
#endif
    qint64 pid = 0;
    const bool started = process.startDetached(&pid);
    platform::append_debug_log(QStringLiteral("update"),
                               started
                                   ? QStringLiteral("replacement script started (pid %1)").arg(pid)
                                   : QStringLiteral("replacement script did not start"));
    return started;
}

}  // namespace update
