// nurigom_screenshots <out_dir>: drives the real window against the simulator and
// saves what a user sees as PNG files: the login screen, the main window with a
// filled table, the case detail window, the watchlist window, the district checklist
// popup, the change-password screen and the acquisition-tax window of the first
// result row.
// Run it under a display (scripts/screenshots uses xvfb-run). It starts the
// simulator, a throw-away program folder pointed at it (the real executable in it
// runs the search worker) and a per-user folder of its own, and exits non-zero when
// a step does not come out as a user would expect.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/acquisition_tax_dialog.h"
#include "app/case_detail_dialog.h"
#include "app/checklist_popup.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/results_view.h"
#include "app/search_controller.h"
#include "app/theme.h"
#include "app/update_feature_p.h"
#include "app/watchlist_dialog.h"
#include "app/widgets.h"
#include "jobs/worker_job.h"
#include "platform/paths.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"

namespace {

using testsupport::wait_until;

int g_failures = 0;

void fail(const QString& what) {
    std::fprintf(stderr, "screenshots: %s\n", what.toUtf8().constData());
    ++g_failures;
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

template <typename T = QWidget>
T* child(QWidget* root, const char* name) {
    T* w = root->findChild<T*>(QString::fromUtf8(name));
    if (!w) fail(QStringLiteral("no widget %1").arg(QString::fromUtf8(name)));
    return w;
}

void type_into(QLineEdit* entry, const QString& text) {
    if (!entry) return;
    entry->clear();
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(entry, &press);
    }
}

void click(QPushButton* button) {
    settle();
    if (button) QTest::mouseClick(button, Qt::LeftButton);
}

void save(QWidget* w, const QDir& out, const char* name) {
    settle();
    const QString path = out.filePath(QString::fromUtf8(name));
    if (!w->grab().save(path))
        fail(QStringLiteral("cannot write %1").arg(path));
    else
        std::printf("%s\n", path.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    app::apply_theme(application);  // as the window role does
    if (argc < 2) {
        std::fprintf(stderr, "usage: nurigom_screenshots <out_dir>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.absolutePath());

    testsupport::ProgramFolder folder;
    testsupport::SimProcess sim;
    sim.point(folder);
    qputenv("LOCALAPPDATA", folder.local_app_data().toUtf8());
    platform::override_program_dir(folder.path());
    jobs::set_worker_executable(folder.executable());
    folder.write_json(
        QStringLiteral("검색조건.json"),
        platform::Json{
            {"sido", "서울특별시"}, {"sigungu", {"강남구", "서초구"}}, {"대분류", "건물"}});
    testsupport::FakeDialogs dialogs;
    app::install_dialogs(&dialogs);

    {
        app::App window;
        window.show();
        settle();
        save(&window, out, "1_login.png");

        type_into(child<QLineEdit>(&window, "password_entry"), QStringLiteral("demo1234"));
        type_into(child<QLineEdit>(&window, "password_confirm_entry"), QStringLiteral("demo"));
        click(child<QPushButton>(&window, "login_button"));
        save(&window, out, "1_login_mismatch.png");
        type_into(child<QLineEdit>(&window, "password_confirm_entry"), QStringLiteral("demo1234"));
        click(child<QPushButton>(&window, "login_button"));
        if (!window.main_window_built())
            fail(QStringLiteral("the login did not open the main window"));
        settle();
        save(&window, out, "2_main_empty.png");

        click(child<QPushButton>(&window, "search_button"));
        const bool done =
            wait_until([&] { return window.searches().search_job() == nullptr; }, 250000);
        if (!done) fail(QStringLiteral("the search did not end"));
        for (const auto& box : dialogs.shown) {
            fail(QStringLiteral("box %1 / %2 / %3").arg(box.kind, box.title, box.text));
        }
        auto* tree = child<app::ResultsView>(&window, "result_tree");
        if (tree && tree->results()->row_count() == 0)
            fail(QStringLiteral("the search filled no rows"));
        if (tree && tree->results()->row_count() > 0) {
            tree->set_row_selected(0, true);
            tree->setFocus();
        }
        save(&window, out, "3_main_results.png");
        if (window.size() != QSize(1220, 640)) {
            fail(QStringLiteral("the main window is %1 × %2, not 1220 × 640")
                     .arg(window.width())
                     .arg(window.height()));
        }

        // A double-click on the first row opens its detail; saving it fills the watchlist.
        if (tree && tree->results()->row_count() > 0) {
            const QRect cell = tree->visualRect(tree->results()->index(0, 0));
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            settle();
        }
        auto* detail = window.findChild<app::CaseDetailDialog*>();
        if (!detail) {
            fail(QStringLiteral("a double-click did not open the detail window"));
        } else {
            click(child<QPushButton>(detail, "detail_save_button"));
            save(detail, out, "6_case_detail.png");
            detail->close();
        }
        click(child<QPushButton>(&window, "watchlist_button"));
        settle();
        auto* watchlist = window.findChild<app::WatchlistDialog*>();
        if (!watchlist) {
            fail(QStringLiteral("관심물건 보기 did not open the watchlist window"));
        } else {
            if (watchlist->row_count() != 1)
                fail(QStringLiteral("the watchlist does not list the saved item"));
            save(watchlist, out, "7_watchlist.png");
            watchlist->close();
        }
        settle();

        click(child<QPushButton>(&window, "sigungu_button"));
        settle();
        app::ChecklistPopup* popup = window.findChild<app::ChecklistPopup*>();
        if (!popup) {
            fail(QStringLiteral("the district picker did not open"));
        } else {
            save(popup, out, "4_checklist_popup.png");
            popup->close();
        }

        window.show_change_password();
        settle();
        save(&window, out, "5_change_password.png");
        window._on_change_password_done(false);

        if (tree && tree->results()->row_count() > 0) {
            app::open_acquisition_tax_window(&window, 경매검색::row_map(tree->results()->row(0)));
            settle();
            auto* tax = window.findChild<app::AcquisitionTaxDialog*>();
            if (!tax) {
                fail(QStringLiteral("the acquisition-tax window did not open"));
            } else {
                click(child<QPushButton>(tax, "calc_button"));
                if (!child<QLabel>(tax, "result_label")
                         ->text()
                         .startsWith(QStringLiteral("적용 기준: ")))
                    fail(QStringLiteral("the acquisition-tax window shows no estimate"));
                save(tax, out, "8_acquisition_tax.png");
                tax->close();
            }
        }
        {
            QDialog* progress = app::open_update_progress_window(&window, QStringLiteral("1.8.0"));
            settle();
            save(progress, out, "9_update_progress.png");
            progress->close();
        }
        if (auto* job = window.searches().search_job()) job->cancel();
        if (auto* job = window.searches().case_no_job()) job->cancel();
    }
    app::install_dialogs(nullptr);
    return g_failures == 0 ? 0 : 1;
}
