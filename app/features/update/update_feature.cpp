/*
 * Carries an update from the check to the end of the program, switching between background threads
 * for the network work and the window thread for every box. The check leads to a question, a yes
 * to the progress window and the download, and the download's outcome to the checks, the
 * replacement script and the delayed exit. No state is kept between the steps: paths, offer and
 * the ending call are copied from one callback to the next, and windows that may close meanwhile
 * are held by guarded pointers.
 */
#include "app/features/update/update_feature.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <utility>

#include "app/background_work.h"
#include "app/dialogs.h"
#include "app/features/update/update_feature_p.h"
#include "app/theme.h"
#include "platform/debug_log.h"

namespace app {
namespace {

namespace u = update;

// The bar counts in thousandths of the total: bytes would overflow its int range.
constexpr int PROGRESS_STEPS = 1000;

// Multiplies in 64 bits before dividing, so small downloads keep their precision: 1 of 3 bytes
// gives 1000 / 3 = 333. An unknown total gives 0, and receiving more than announced stays at 1000.
int progress_step(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return 0;
    if (received >= total) return PROGRESS_STEPS;
    return static_cast<int>((received * PROGRESS_STEPS) / total);
}

}  // namespace

// The object names given here are how show_download_progress finds the bar and the counts again,
// so both places must change together. The window deletes itself on closing, so callers should
// hold it in a QPointer.
QDialog* open_update_progress_window(QWidget* root, const QString& version) {
    auto* dialog = new QDialog(root);
    dialog->setObjectName(QStringLiteral("update_progress"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("업데이트"));
    dialog->setFixedSize(360, 140);
    dialog->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(
        QStringLiteral("새 버전(%1)을 내려받는 중입니다...\n잠시만 기다려주세요.").arg(version),
        dialog);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ui_font(10));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* bar = new QProgressBar(dialog);
    bar->setObjectName(QStringLiteral("update_progress_bar"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    auto* counts = new QLabel(dialog);
    counts->setObjectName(QStringLiteral("update_progress_counts"));
    counts->setAlignment(Qt::AlignCenter);
    counts->setFont(ui_font(9));
    layout->addWidget(counts);
    dialog->show();
    dialog->repaint();  // drawn at once, before the download starts
    // Lets the window system's pending events through so that the window really appears, while
    // clicks and keys stay queued and cannot start anything in the middle of this function.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return dialog;
}

// For example, 1,572,864 of 3,145,728 bytes reads "1.5 / 3.0 MB"; with a total of 0 the same
// amount reads "1.5 MB".
QString download_progress_text(std::uint64_t received, std::uint64_t total) {
    const auto mb = [](std::uint64_t bytes) {
        return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
    };
    if (total == 0) return QStringLiteral("%1 MB").arg(mb(received));
    return QStringLiteral("%1 / %2 MB").arg(mb(received), mb(total));
}

// Does nothing for a null window, which is what a guarded pointer yields after the progress window
// has closed.
void show_download_progress(QDialog* window, std::uint64_t received, std::uint64_t total) {
    if (!window) return;
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("update_progress_bar"));
    auto* counts = window->findChild<QLabel*>(QStringLiteral("update_progress_counts"));
    if (!bar || !counts) return;
    if (total == 0) {
        bar->setRange(0, 0);
        bar->setTextVisible(false);
    } else {
        bar->setRange(0, PROGRESS_STEPS);
        bar->setValue(progress_step(received, total));
        bar->setTextVisible(true);
    }
    counts->setText(download_progress_text(received, total));
}

void _download_in_background(QDialog* progress_window, const u::UpdatePaths& paths,
                             const u::Offer& offer,
                             std::function<void(const u::DownloadOutcome&)> done) {
    // The outcome goes to the application object: a downloaded package is dealt with
    // (installed or its files removed) even when the window went away meanwhile.
    const Handoff back(qApp);
    // Progress is bound to the progress window, unlike the outcome: once that window has gone
    // there is nothing left to draw on.
    const Handoff to_window(progress_window);
    QPointer<QDialog> window(progress_window);
    run_in_background([back, to_window, window, paths, offer, done = std::move(done)] {
        // One hand-over per step of the bar (per megabyte while the total is unknown) and
        // per change of the total, not one per piece.
        std::optional<std::pair<std::uint64_t, std::uint64_t>> shown;
        const u::DownloadOutcome outcome = u::do_download(
            paths, offer,
            [&shown, &to_window, &window](std::uint64_t received, std::uint64_t total) {
                // With a total of 10,000,000 bytes a new step comes every 10,000 bytes. Without a
                // total, 2,500,000 bytes received count as step 2.
                const std::uint64_t step =
                    total > 0 ? static_cast<std::uint64_t>(progress_step(received, total))
                              : received / (std::uint64_t{1024} * 1024);
                // The total is compared as well, so learning it redraws the bar even if the step
                // number happens to stay the same.
                if (shown && *shown == std::make_pair(step, total)) return;
                shown = std::make_pair(step, total);
                to_window.post(
                    [window, received, total] { show_download_progress(window, received, total); });
            });
        back.post([outcome, done] { done(outcome); });
    });
}

QString download_failed_text(const QString& err) {
    return QStringLiteral(
               "새 버전을 내려받지 못했습니다.\n(%1)\n\n홈페이지에서 직접 다운로드해주세요.")
        .arg(err);
}

QString incomplete_text() {
    return QStringLiteral(
        "받은 파일이 불완전해 업데이트를 진행할 수 없습니다(내려받기가 중간에 끊겼을 수 "
        "있습니다).\n"
        "잠시 후 다시 시도하거나, 홈페이지에서 직접 다운로드해주세요.");
}

QString ready_text(const QString& version) {
    return QStringLiteral(
               "새 버전(%1) 다운로드를 완료했습니다.\n확인을 누르면 프로그램이 종료되고, 잠시 후 "
               "새 버전이 "
               "자동으로 다시 실행됩니다.")
        .arg(version);
}

// Finding no offer ends the job without a word to the user. An offer is copied into the posted
// call, since the worker's own copy ends with the job.
void _check_for_update(QWidget* root, std::function<void()> end_process) {
    const Handoff back(root);
    run_in_background([back, window = root, end_process = std::move(end_process)] {
        const auto offer = u::check_for_update();
        if (!offer) return;
        back.post([window, offer = *offer, end_process] {
            const QString current = QString::fromUtf8(u::APP_VERSION);
            // An installation from a system package is only told about the new version; it never
            // reaches the download.
            if (u::is_system_package(QCoreApplication::applicationDirPath())) {
                dialogs().info(window, QStringLiteral("업데이트 안내"),
                               u::system_package_text(offer.version, current, offer.change_text));
                return;
            }
            const QString text = u::question_text(offer.version, QString::fromUtf8(u::APP_VERSION),
                                                  offer.change_text);
            if (dialogs().ask_yes_no(window, QStringLiteral("업데이트 안내"), text))
                _apply_auto_update(window, offer, end_process);
        });
    });
}

// Paths are derived from the running executable, and the packaged-run test comes before anything
// is opened or downloaded, so a development run stops at the notice.
void _apply_auto_update(QWidget* root, const u::Offer& offer, std::function<void()> end_process) {
    const u::UpdatePaths paths = u::update_paths(QCoreApplication::applicationFilePath());
    if (!u::is_packaged_run(paths.app_dir)) {
        dialogs().info(
            root, QStringLiteral("안내"),
            QStringLiteral("개발 버전(소스 실행)에서는 자동 업데이트를 지원하지 않습니다.\n"
                           "소스 파일을 직접 갱신해주세요."));
        return;
    }
    // Both windows can be destroyed while the download runs, so the callback holds guarded
    // pointers that turn null instead of dangling.
    QPointer<QDialog> progress = open_update_progress_window(root, offer.version);
    QPointer<QWidget> window(root);
    _download_in_background(
        progress, paths, offer,
        [window, progress, paths, offer,
         end_process = std::move(end_process)](const u::DownloadOutcome& outcome) {
            // The progress window is application-modal, so it is closed before any result box is
            // shown.
            if (progress) progress->close();
            _on_download_done(window, paths, offer, outcome.ok, outcome.error, end_process);
        });
}

// Runs the remaining steps in a fixed order: package check, manual, script written, notice, script
// started, exit. Each failure removes the downloaded files, reports and returns, leaving the
// program running. root is null when the main window went away during the download.
void _on_download_done(QWidget* root, const u::UpdatePaths& paths, const u::Offer& offer, bool ok,
                       const QString& err, const std::function<void()>& end_process) {
    const QString failed = QStringLiteral("업데이트 실패");
    if (!ok) {
        u::cleanup_download_artifacts(paths);
        dialogs().error(root, failed, download_failed_text(err));
        return;
    }
    if (!u::package_complete(paths)) {
        u::cleanup_download_artifacts(paths);
        dialogs().error(root, failed, incomplete_text());
        return;
    }
    u::update_manual_quietly(paths.manual_path);
    if (!u::write_replacement_script(paths)) {
        u::cleanup_download_artifacts(paths);
        // From the writing step on a script may lie on the disk, so both later failures remove it
        // besides the downloaded files.
        QFile::remove(paths.script_path);
        dialogs().error(root, failed,
                        download_failed_text(QStringLiteral("업데이트 스크립트를 쓸 수 없습니다")));
        return;
    }
    dialogs().info(root, QStringLiteral("업데이트 준비 완료"), ready_text(offer.version));
    if (!u::start_replacement_script(paths)) {
        u::cleanup_download_artifacts(paths);
        QFile::remove(paths.script_path);
        dialogs().error(
            root, failed,
            download_failed_text(QStringLiteral("업데이트 스크립트를 시작할 수 없습니다")));
        return;
    }
    // An empty end_process is replaced by std::_Exit, which skips destructors and atexit handlers;
    // anything that must be saved has to be saved before this point.
    const std::function<void()> end = end_process ? end_process : [] { std::_Exit(0); };
    // The timer belongs to the application object, so the exit still happens if the main window is
    // destroyed within the 200 ms.
    QTimer::singleShot(200, qApp, end);
}

UpdateFeature::UpdateFeature(std::function<void()> end_process)
    : end_process_(std::move(end_process)) {}

// The ending call is copied into the startup work, so that work does not refer back to this
// feature object.
void UpdateFeature::install(FeatureContext& context) {
    QWidget* root = context.parent_window();
    context.add_startup_work(std::chrono::milliseconds(0),
                             [root, end = end_process_] { _check_for_update(root, end); });
}

}  // namespace app
