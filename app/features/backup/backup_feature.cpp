/*
 * Backs up and restores the program's settings from two menu entries, and shows a one-time tip
 * about them. Both handlers run from start to end in one call and keep no state: each takes the
 * list of setting names from upkeep, asks the user, lets upkeep do the file work, and reports the
 * result in a dialog. A cancelled file dialog ends either handler without a message, and a
 * BackupError becomes an error box instead of leaving the handler.
 */
#include "app/features/backup/backup_feature.h"

#include <QAction>
#include <QDateTime>
#include <QObject>
#include <QWidget>

#include "app/dialogs.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "upkeep/settings_backup.h"

namespace app {
namespace {

// Shows the tip once per program folder (its flag file is written first).
void maybe_show_backup_tip(QWidget* parent) {
    if (upkeep::backup_tip_shown()) return;
    // Marked before the box opens, so a program that ends while the tip is still on screen does
    // not show it again at the next start.
    upkeep::mark_backup_tip_shown();
    dialogs().info(
        parent, QStringLiteral("알아두시면 좋은 기능"),
        QStringLiteral("관심물건·검색조건·감시(매일 아침 자동알림) 설정은 이 컴퓨터에만 "
                       "저장됩니다.\n\n나중에 PC를 바꾸시더라도, 상단 메뉴 [설정 → 설정 "
                       "백업(내보내기)]로 zip 파일 하나에 저장해뒀다가, 새 PC에서 [설정 → 설정 "
                       "복원(가져오기)]로 불러오면 지금 등록해두신 내용이 그대로 "
                       "이어집니다.\n\n이 안내는 이번 한 번만 뜹니다."));
}

}  // namespace

// The window is the context object of both connections, so Qt drops them when it is destroyed and
// the captured pointer is not used afterwards. The lambdas capture the window and not the feature,
// since the handlers are free functions.
void BackupFeature::install(FeatureContext& context) {
    QWidget* window = context.parent_window();
    context.add_menu_separator();
    QObject::connect(context.add_menu_action(QStringLiteral("설정 백업(내보내기)")),
                     &QAction::triggered, window, [window] { backup_settings(window); });
    QObject::connect(context.add_menu_action(QStringLiteral("설정 복원(가져오기)")),
                     &QAction::triggered, window, [window] { restore_settings(window); });
    // Shortly after the opening, once the window stands.
    context.add_startup_work(std::chrono::milliseconds(900),
                             [window] { maybe_show_backup_tip(window); });
}

void backup_settings(QWidget* parent) {
    const QStringList names = upkeep::existing_backup_files();
    // Checked before the file dialog, so the user is not asked for a place to save an archive that
    // would have no content.
    if (names.isEmpty()) {
        dialogs().warning(parent, QStringLiteral("백업할 항목 없음"),
                          QStringLiteral("아직 저장된 설정이 없어 백업할 내용이 없습니다."));
        return;
    }
    QString path = dialogs().save_file(parent, QStringLiteral("설정 백업 파일 저장"),
                                       upkeep::default_backup_name(platform::today()),
                                       QStringLiteral("ZIP 파일 (*.zip)"));
    if (path.isEmpty()) return;
    // The suffix is compared without regard to case: "my.ZIP" stays as it is, while "my" becomes
    // "my.zip". The corrected path is also the one the closing message shows.
    if (!path.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) path += QStringLiteral(".zip");
    try {
        upkeep::write_backup(path, names);
    } catch (const upkeep::BackupError& e) {
        dialogs().error(parent, QStringLiteral("백업 실패"),
                        QStringLiteral("설정 백업 중 오류가 발생했습니다: %1").arg(e.message()));
        return;
    }
    // Both texts go into a single arg() call, which fills the markers in one pass, so a "%1"
    // inside a file name or path is not taken for a marker.
    dialogs().info(parent, QStringLiteral("백업 완료"),
                   QStringLiteral("다음 설정을 백업했습니다:\n\n%1\n\n저장 위치:\n%2\n\n"
                                  "이 zip 파일을 새 PC로 옮긴 뒤 [설정 > 설정 복원(가져오기)]로 "
                                  "불러오면 됩니다.")
                       .arg(names.join(QLatin1Char('\n')), path));
}

void restore_settings(QWidget* parent) {
    const QString path = dialogs().open_file(parent, QStringLiteral("설정 백업 파일 선택"),
                                             QStringLiteral("ZIP 파일 (*.zip)"));
    if (path.isEmpty()) return;
    // Shared by the two steps that can throw, reading the archive's names and restoring them. The
    // log line is written only when the error carries details; the box appears either way.
    const auto failed = [parent](const upkeep::BackupError& e) {
        if (!e.details().isEmpty())
            platform::append_debug_log(
                QStringLiteral("gui"),
                QStringLiteral("restore failed: %1 (%2)").arg(e.message(), e.details()));
        dialogs().error_with_details(
            parent, QStringLiteral("복원 실패"),
            QStringLiteral("설정 복원 중 오류가 발생했습니다: %1").arg(e.message()), e.details());
    };
    QStringList names;
    try {
        // Reading the names changes no settings. It comes first so that the question below can
        // list exactly what will be overwritten, and the same list is then passed to
        // restore_members.
        names = upkeep::recognised_members(path);
    } catch (const upkeep::BackupError& e) {
        failed(e);
        return;
    }
    if (names.isEmpty()) {
        dialogs().warning(
            parent, QStringLiteral("복원할 항목 없음"),
            QStringLiteral("선택한 파일에서 인식 가능한 설정 항목을 찾지 못했습니다."));
        return;
    }
    const bool yes = dialogs().ask_yes_no(
        parent, QStringLiteral("설정 복원"),
        QStringLiteral("다음 설정을 현재 설정에 덮어씁니다:\n\n%1\n\n"
                       "계속하시겠습니까? (덮어쓰기 전의 현재 설정은 프로그램 폴더에 "
                       "설정복원_이전_(날짜_시각).zip 파일로 보관되며, 같은 방법으로 다시 "
                       "복원할 수 있습니다)")
            .arg(names.join(QLatin1Char('\n'))));
    if (!yes) return;
    upkeep::RestoreOutcome outcome;
    try {
        // The time of the restore is passed in along with the names. The outcome is declared
        // outside the try block because the closing message reads the archive path from it.
        outcome = upkeep::restore_members(path, names, QDateTime::currentDateTime());
    } catch (const upkeep::BackupError& e) {
        failed(e);
        return;
    }
    QString text = QStringLiteral(
        "설정을 복원했습니다.\n일부 설정은 프로그램을 재시작해야 반영되니, 지금 프로그램을 "
        "종료하고 다시 실행해주세요.");
    // An empty path means there is no archive of the earlier settings to name, so the sentence is
    // left out.
    if (!outcome.previous_archive.isEmpty())
        text += QStringLiteral("\n\n복원 전의 설정은 다음 파일에 보관했습니다:\n%1")
                    .arg(outcome.previous_archive);
    dialogs().info(parent, QStringLiteral("복원 완료"), text);
}

}  // namespace app
