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
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdio>

#include "app/acquisition_tax_dialog.h"
#include "app/case_detail_dialog.h"
#include "app/checklist_popup.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/molit_setup_dialog.h"
#include "app/realprice_detail_dialog.h"
#include "app/results_view.h"
#include "app/search_controller.h"
#include "app/theme.h"
#include "app/watchlist_dialog.h"
#include "app/widgets.h"
#include "jobs/worker_job.h"
#include "kakao/kakao_settings.h"
#include "platform/paths.h"
#include "realprice/molit.h"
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

// The price windows: the table after the price check, the detail window of the first
// row (with the breakdown and the monthly chart) and of a manual lookup without
// them, and the service-key window.
void price_shots(app::App& window, const QDir& out) {
    auto* tree = child<app::ResultsView>(&window, "result_tree");
    if (!tree || tree->results()->row_count() == 0) return;
    click(child<QPushButton>(&window, "molit_button"));
    auto* status = child<QLabel>(&window, "molit_status_lbl");
    if (!wait_until([&] { return status->text().startsWith(QStringLiteral("확인 완료")); }, 120000))
        fail(QStringLiteral("the price check did not end"));
    tree->set_row_selected(0, true);
    save(&window, out, "9_price_check.png");

    // The detail of the first apartment row, whose complex has a size breakdown.
    int apartment = 0;
    for (int r = 0; r < tree->results()->row_count(); ++r) {
        if (tree->results()->cell(r, app::Col::용도) == QStringLiteral("아파트")) {
            apartment = r;
            break;
        }
    }
    tree->set_row_selected(0, false);
    tree->set_row_selected(apartment, true);
    // Twelve months, so that the monthly chart has months to draw.
    if (auto* twelve = child<QRadioButton>(&window, "auction_months_12")) twelve->click();
    settle();
    click(child<QPushButton>(&window, "realprice_detail_button"));
    auto details = [] {
        std::vector<app::RealpriceDetailDialog*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<app::RealpriceDetailDialog*>(w)) found.push_back(d);
        return found;
    };
    if (details().size() != 1) {
        fail(QStringLiteral("the detail button did not open the price detail window"));
    } else {
        app::RealpriceDetailDialog* d = details()[0];
        if (!wait_until([&] { return d->drawn(); }, 120000))
            fail(QStringLiteral("the price detail window drew no result"));
        if (!d->findChild<QWidget*>(QStringLiteral("detail_monthly_chart")))
            fail(QStringLiteral("the price detail window of an apartment shows no monthly chart"));
        save(d, out, "10_realprice_detail.png");
        d->resize(520, 860);  // the whole body, chart included
        save(d, out, "10_realprice_detail_full.png");
        d->close();
    }
    settle();
    auto* detail_entry = child<QLineEdit>(&window, "manual_detail_entry");
    detail_entry->setText(QStringLiteral("없는동 1"));
    click(child<QPushButton>(&window, "manual_area_84"));
    if (details().size() != 1) {
        fail(QStringLiteral("an area button did not open the price detail window"));
    } else {
        app::RealpriceDetailDialog* d = details()[0];
        if (!wait_until([&] { return d->drawn(); }, 120000))
            fail(QStringLiteral("the manual price detail window drew no result"));
        save(d, out, "11_realprice_detail_manual.png");
        d->close();
    }
    settle();

    auto* key_window = new app::MolitSetupDialog(&window);
    key_window->show();
    save(key_window, out, "12_molit_setup.png");
    key_window->resize(key_window->minimumSize());
    save(key_window, out, "12_molit_setup_small.png");
    key_window->close();
    settle();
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
    // Keys for the price windows (the simulator accepts any), so no key prompt shows.
    국토부실거래가::setup_service_key("screenshot-service-key");
    카카오알림::setup_rest_api_key("screenshot-kakao-key");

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
        price_shots(window, out);
        if (auto* job = window.searches().search_job()) job->cancel();
        if (auto* job = window.searches().case_no_job()) job->cancel();
    }
    app::install_dialogs(nullptr);
    return g_failures == 0 ? 0 : 1;
}
