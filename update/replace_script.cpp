// The replacement script, which swaps the executable and `_internal` after the
// program has quit. Arguments: old exe, new exe, old _internal, new _internal,
// _update_extracted. Every command runs without output; every wait is about a second.
//   1. old exe -> "<exe>.bak", up to 30 tries a second apart; all failed: clean up only.
//   2. new exe -> old exe's path; a leftover "_internal_bak" is removed.
//   3. old _internal -> "_internal_bak", tried a second apart;
//   4. new _internal -> old path; the runtime marker there means success. Otherwise
//      the old path is cleared, a try counted, a second waited, the backup renamed
//      back and step 3 begins again. Steps 3 and 4 share one counter; at 30: rollback.
//   5. success: both backups removed, the new executable started.
//   6. rollback: the old executable and support folder back in place, the old started.
//   7. clean-up: _update_extracted and the script itself removed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "platform/debug_log.h"
#include "update/update_p.h"

namespace 자동업데이트 {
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
        QStringLiteral("for %%F in (\"%OLD_EXE%\") do set \"EXE_BAK_NAME=%%~nxF.bak\""),
        QStringLiteral("for %%F in (\"%OLD_INT%\") do set \"INT_NAME=%%~nxF\""),
        QStringLiteral("if exist \"%EXE_BAK%\" del /f /q \"%EXE_BAK%\" >nul 2>&1"),
        QStringLiteral("set /a TRIES=0"),
        QStringLiteral(":backup_exe"),
        QStringLiteral("ren \"%OLD_EXE%\" \"%EXE_BAK_NAME%\" >nul 2>&1"),
        QStringLiteral("if exist \"%EXE_BAK%\" goto move_exe"),
        QStringLiteral("set /a TRIES+=1"),
        QStringLiteral("if %TRIES% GEQ 30 goto cleanup"),
        QStringLiteral("ping -n 2 127.0.0.1 >nul 2>&1"),
        QStringLiteral("goto backup_exe"),
        QStringLiteral(":move_exe"),
        QStringLiteral("move /y \"%NEW_EXE%\" \"%OLD_EXE%\" >nul 2>&1"),
        QStringLiteral("if exist \"%INT_BAK%\" rmdir /s /q \"%INT_BAK%\" >nul 2>&1"),
        QStringLiteral("set /a SWAPS=0"),
        QStringLiteral(":backup_internal"),
        QStringLiteral("ren \"%OLD_INT%\" \"%INT_NAME%_bak\" >nul 2>&1"),
        QStringLiteral("if exist \"%INT_BAK%\" goto move_internal"),
        QStringLiteral("set /a SWAPS+=1"),
        QStringLiteral("if %SWAPS% GEQ 30 goto rollback"),
        QStringLiteral("ping -n 2 127.0.0.1 >nul 2>&1"),
        QStringLiteral("goto backup_internal"),
        QStringLiteral(":move_internal"),
        QStringLiteral("move /y \"%NEW_INT%\" \"%OLD_INT%\" >nul 2>&1"),
        QStringLiteral("if exist \"%OLD_INT%\\%MARKER%\" goto success"),
        QStringLiteral("if exist \"%OLD_INT%\" rmdir /s /q \"%OLD_INT%\" >nul 2>&1"),
        QStringLiteral("set /a SWAPS+=1"),
        QStringLiteral("if %SWAPS% GEQ 30 goto rollback"),
        QStringLiteral("ping -n 2 127.0.0.1 >nul 2>&1"),
        QStringLiteral("ren \"%INT_BAK%\" \"%INT_NAME%\" >nul 2>&1"),
        QStringLiteral("goto backup_internal"),
        QStringLiteral(":success"),
        QStringLiteral("del /f /q \"%EXE_BAK%\" >nul 2>&1"),
        QStringLiteral("rmdir /s /q \"%INT_BAK%\" >nul 2>&1"),
        QStringLiteral("start \"\" \"%OLD_EXE%\""),
        QStringLiteral("goto cleanup"),
        QStringLiteral(":rollback"),
        QStringLiteral("if exist \"%OLD_EXE%\" del /f /q \"%OLD_EXE%\" >nul 2>&1"),
        QStringLiteral("move /y \"%EXE_BAK%\" \"%OLD_EXE%\" >nul 2>&1"),
        QStringLiteral("if not exist \"%INT_BAK%\" goto start_old"),
        QStringLiteral("if exist \"%OLD_INT%\" rmdir /s /q \"%OLD_INT%\" >nul 2>&1"),
        QStringLiteral("ren \"%INT_BAK%\" \"%INT_NAME%\" >nul 2>&1"),
        QStringLiteral(":start_old"),
        QStringLiteral("start \"\" \"%OLD_EXE%\""),
        QStringLiteral(":cleanup"),
        QStringLiteral("if exist \"%EXTRACTED%\" rmdir /s /q \"%EXTRACTED%\" >nul 2>&1"),
        QStringLiteral("(goto) 2>nul & del /f /q \"%~f0\""),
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
        QStringLiteral("start_program() {"),
        QStringLiteral("  (cd \"$APP_DIR\" && nohup \"$OLD_EXE\" >/dev/null 2>&1 </dev/null &)"),
        QStringLiteral("}"),
        QStringLiteral("cleanup() {"),
        QStringLiteral("  rm -rf \"$EXTRACTED\" >/dev/null 2>&1"),
        QStringLiteral("  rm -f \"$0\" >/dev/null 2>&1"),
        QStringLiteral("  exit 0"),
        QStringLiteral("}"),
        QStringLiteral("rollback() {"),
        QStringLiteral("  rm -f \"$OLD_EXE\" >/dev/null 2>&1"),
        QStringLiteral("  mv -f \"$EXE_BAK\" \"$OLD_EXE\" >/dev/null 2>&1"),
        QStringLiteral("  if [ -e \"$INT_BAK\" ]; then"),
        QStringLiteral("    rm -rf \"$OLD_INT\" >/dev/null 2>&1"),
        QStringLiteral("    mv -f \"$INT_BAK\" \"$OLD_INT\" >/dev/null 2>&1"),
        QStringLiteral("  fi"),
        QStringLiteral("  start_program"),
        QStringLiteral("  cleanup"),
        QStringLiteral("}"),
        QStringLiteral("rm -f \"$EXE_BAK\" >/dev/null 2>&1"),
        QStringLiteral("tries=0"),
        QStringLiteral("while :; do"),
        QStringLiteral("  mv -f \"$OLD_EXE\" \"$EXE_BAK\" >/dev/null 2>&1"),
        QStringLiteral("  [ -e \"$EXE_BAK\" ] && break"),
        QStringLiteral("  tries=$((tries + 1))"),
        QStringLiteral("  [ \"$tries\" -ge 30 ] && cleanup"),
        QStringLiteral("  sleep 1"),
        QStringLiteral("done"),
        QStringLiteral("mv -f \"$NEW_EXE\" \"$OLD_EXE\" >/dev/null 2>&1"),
        QStringLiteral("rm -rf \"$INT_BAK\" >/dev/null 2>&1"),
        QStringLiteral("swaps=0"),
        QStringLiteral("while :; do"),
        QStringLiteral("  mv -f \"$OLD_INT\" \"$INT_BAK\" >/dev/null 2>&1"),
        QStringLiteral("  if [ ! -e \"$INT_BAK\" ]; then"),
        QStringLiteral("    swaps=$((swaps + 1))"),
        QStringLiteral("    [ \"$swaps\" -ge 30 ] && rollback"),
        QStringLiteral("    sleep 1"),
        QStringLiteral("    continue"),
        QStringLiteral("  fi"),
        QStringLiteral("  [ -e \"$OLD_INT\" ] || mv -f \"$NEW_INT\" \"$OLD_INT\" >/dev/null 2>&1"),
        QStringLiteral("  if [ -f \"$OLD_INT/$MARKER\" ]; then"),
        QStringLiteral("    rm -f \"$EXE_BAK\" >/dev/null 2>&1"),
        QStringLiteral("    rm -rf \"$INT_BAK\" >/dev/null 2>&1"),
        QStringLiteral("    start_program"),
        QStringLiteral("    cleanup"),
        QStringLiteral("  fi"),
        QStringLiteral("  rm -rf \"$OLD_INT\" >/dev/null 2>&1"),
        QStringLiteral("  swaps=$((swaps + 1))"),
        QStringLiteral("  [ \"$swaps\" -ge 30 ] && rollback"),
        QStringLiteral("  sleep 1"),
        QStringLiteral("  mv -f \"$INT_BAK\" \"$OLD_INT\" >/dev/null 2>&1"),
        QStringLiteral("done"),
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

}  // namespace 자동업데이트
