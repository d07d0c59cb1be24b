// nurigom_screenshots <out_dir>: drives the real window against the simulator and
// saves what a user sees as PNG files: the login screen, the main window with a
// filled table (at its first size and made short), the case detail window, the
// watchlist window (and its columns after a check of the watched items), the district
// checklist popup, the change-password screen, the acquisition-tax window of the first
// result row, the watch window with the summary line it gives, the land-use check
// filling its column, the rights window of a row whose court facts carry a baseline
// estimate and risk words, with a judged tenant list, the settings backup's completion
// box and restore question, the service popup, and the waits: the rights fetch's
// window, the statement shortcut's indicator, the Kakao link's countdown and the
// update's progress bar.
// Run it under a display (scripts/screenshots uses xvfb-run). It starts the
// simulator, a throw-away program folder pointed at it (the real executable in it
// runs the search worker) and a per-user folder of its own, and exits non-zero when
// a step does not come out as a user would expect.
#include <httplib.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "app/busy_indicator.h"
#include "app/checklist_popup.h"
#include "app/dialogs.h"
#include "app/features/backup/backup_feature.h"
#include "app/features/built_in.h"
#include "app/features/kakao/kakao_feature.h"
#include "app/features/price/molit_setup_dialog.h"
#include "app/features/price/realprice_detail_dialog.h"
#include "app/features/rights/distribution_section.h"
#include "app/features/rights/rights_dialog.h"
#include "app/features/rights/rights_feature.h"
#include "app/features/shortcuts/service_ad_popup.h"
#include "app/features/update/update_feature_p.h"
#include "app/features/watch/watch_settings_dialog.h"
#include "app/features/watchlist/acquisition_tax_dialog.h"
#include "app/features/watchlist/case_detail_dialog.h"
#include "app/features/watchlist/watchlist_dialog.h"
#include "app/filter_bar.h"
#include "app/main_window.h"
#include "app/qt_translation.h"
#include "app/results_view.h"
#include "app/search_controller.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "jobs/worker_job.h"
#include "kakao/kakao_link_p.h"
#include "kakao/kakao_settings.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "realprice/molit.h"
#include "realprice/molit_p.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/program_folder.h"
#include "tests/support/results_cells.h"
#include "tests/support/sim_process.h"
#include "upkeep/item_state.h"
#include "upkeep/watchlist.h"

namespace {

using testsupport::wait_until;

// Number of fail() calls so far. A failed step does not stop the run, so later pictures are still
// taken; main() turns a count above zero into exit code 1.
int g_failures = 0;

// Problems go to stderr, while save() prints the written paths to stdout, so the two can be read
// separately.
void fail(const QString& what) {
    std::fprintf(stderr, "screenshots: %s\n", what.toUtf8().constData());
    ++g_failures;
}

// Brings the windows to rest before a picture or a lookup. Handling one event can post others,
// such as a layout after a resize, hence several rounds. Deferred deletions are sent explicitly
// because processEvents() called outside a running event loop may leave them waiting; a closed
// window could then still be found by a later findChild().
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Finds a descendant by object name and type; a widget of that name but another type counts as
// missing. A missing widget is recorded as a failure and returned as nullptr, which click() and
// type_into() accept, so a call can be nested in them without a check of its own.
template <typename T = QWidget>
T* child(QWidget* root, const char* name) {
    T* w = root->findChild<T*>(QString::fromUtf8(name));
    if (!w) fail(QStringLiteral("no widget %1").arg(QString::fromUtf8(name)));
    return w;
}

// Replaces the content through one key press per character, so the entry's own key handling runs
// as it does for a user; setText() would bypass it. The event carries the character as text with
// an unknown key code, which lets Hangul through as well. It is sent straight to the entry, so
// keyboard focus is not needed.
void type_into(QLineEdit* entry, const QString& text) {
    if (!entry) return;
    entry->clear();
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(entry, &press);
    }
}

// Settles first, so that the button has its final place and enabled state when the click arrives;
// a disabled button ignores it. Nothing is settled afterwards: callers that look for the opened
// window do that themselves, and shoot_waits() can look at a state that lasts a short time.
void click(QPushButton* button) {
    settle();
    if (button) QTest::mouseClick(button, Qt::LeftButton);
}

// Draws the widget itself with grab(), not the screen, so other windows on top do not appear in
// the picture. The image format follows from the .png suffix. An existing file of that name is
// overwritten.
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
    // Without rows there is nothing to price. The empty search has already been recorded in
    // main(), so this returns without a second failure.
    auto* tree = child<app::ResultsView>(&window, "result_tree");
    if (!tree || tree->results()->row_count() == 0) return;
    click(child<QPushButton>(&window, "molit_button"));
    auto* status = child<QLabel>(&window, "molit_status_lbl");
    // The check runs in the background, and its status label starting with "확인 완료" marks the end.
    // After two minutes the failure is recorded and the picture is taken anyway, showing how far
    // it got.
    if (!wait_until([&] { return status->text().startsWith(QStringLiteral("확인 완료")); }, 120000))
        fail(QStringLiteral("the price check did not end"));
    tree->set_row_selected(0, true);
    save(&window, out, "9_price_check.png");

    // The detail of the first apartment row, whose complex has a size breakdown.
    int apartment = 0;
    // Stops at the first apartment. When there is none, row 0 stays chosen, and the missing
    // monthly chart is then likely to be reported below.
    for (int r = 0; r < tree->results()->row_count(); ++r) {
        if (testsupport::shown(*tree->results(), r, app::Col::Usage) == QStringLiteral("아파트")) {
            apartment = r;
            break;
        }
    }
    // Row 0 was selected for the picture above. It is deselected first so that a single row is
    // selected when the detail button is clicked; if the apartment is row 0 itself, the next line
    // selects it again.
    tree->set_row_selected(0, false);
    tree->set_row_selected(apartment, true);
    // Twelve months, so that the monthly chart has months to draw.
    if (auto* twelve = child<QRadioButton>(&window, "auction_months_12")) twelve->click();
    settle();
    click(child<QPushButton>(&window, "realprice_detail_button"));
    // Looks through the top-level windows anew on each call, hidden ones included. Asking for
    // exactly one result catches both a window that did not open and a second one that was left
    // over.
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
        // The window opens before its prices have arrived; drawn() tells when the result is in
        // place. A picture taken earlier would show an unfinished window.
        if (!wait_until([&] { return d->drawn(); }, 120000))
            fail(QStringLiteral("the price detail window drew no result"));
        if (!d->findChild<QWidget*>(QStringLiteral("detail_monthly_chart")))
            fail(QStringLiteral("the price detail window of an apartment shows no monthly chart"));
        save(d, out, "10_realprice_detail.png");
        d->resize(520, 860);  // the whole body, chart included
        save(d, out, "10_realprice_detail_full.png");
        d->close();
    }
    // The closed window has to be gone before the manual lookup, because details() must again
    // count exactly one.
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

    // Shown with show(), not exec(), so that control returns here for the pictures. The main
    // window is its parent and deletes it at the latest when it is destroyed itself.
    auto* key_window = new app::MolitSetupDialog(&window);
    key_window->show();
    save(key_window, out, "12_molit_setup.png");
    // The same window at the smallest size it allows, where cut-off texts would become visible.
    key_window->resize(key_window->minimumSize());
    save(key_window, out, "12_molit_setup_small.png");
    key_window->close();
    settle();
}

// The price check while it runs (its progress bar) and after the ministry stopped
// answering: the table's "조회실패" cells and the status counting them, the selected
// item's label, and the detail window saying the service did not answer on every line.
void price_outage_shots(app::App& window, testsupport::SimProcess& sim, const QDir& out) {
    auto* tree = child<app::ResultsView>(&window, "result_tree");
    if (!tree || tree->results()->row_count() == 0) return;
    auto* status = child<QLabel>(&window, "molit_status_lbl");
    auto* progress = child<QProgressBar>(&window, "molit_progress");
    // The months fetched by price_shots() are still in the shared cache. Unless they are dropped,
    // the check would be answered from memory, and neither the delay nor the outage of the
    // simulator would show.
    realprice::shared_month_cache().clear();
    // A quarter of a second per ministry answer keeps the check running long enough to be caught
    // half way.
    sim.set_scenario({{"molit_delay_ms", 250}});
    click(child<QPushButton>(&window, "molit_button"));
    // A visible bar alone could still stand at its start; a value of 2 or more shows that it
    // moves.
    if (!progress ||
        !wait_until([&] { return progress->isVisible() && progress->value() >= 2; }, 120000))
        fail(QStringLiteral("the price check shows no progress"));
    save(&window, out, "9a_price_check_running.png");
    // The slow check has to end before the scenario changes, or its remaining requests would
    // already meet the outage.
    if (!wait_until([&] { return status->text().startsWith(QStringLiteral("확인 완료")); }, 120000))
        fail(QStringLiteral("the price check did not end"));

    // The slow check has filled the cache again, so it is emptied a second time before the outage.
    realprice::shared_month_cache().clear();
    // The null takes the delay back, and from now on the ministry answers with HTTP status 500.
    sim.set_scenario({{"molit_delay_ms", nullptr}, {"molit_status", 500}});
    click(child<QPushButton>(&window, "molit_button"));
    if (!wait_until([&] { return status->text().startsWith(QStringLiteral("확인 완료")); }, 120000))
        fail(QStringLiteral("the price check did not end in the outage"));
    // An outage does not abort the check. It runs to its normal end and the status names the
    // failures, so both the beginning of the text and the word "실패" are needed.
    if (!status->text().contains(QStringLiteral("실패")))
        fail(QStringLiteral("the outage's status counts no failures: %1").arg(status->text()));
    // An apartment row, whose sale and both rents are looked up, with the price cells in view.
    int apartment = 0;
    for (int r = 0; r < tree->results()->row_count(); ++r) {
        if (testsupport::shown(*tree->results(), r, app::Col::Usage) == QStringLiteral("아파트")) {
            apartment = r;
            break;
        }
    }
    tree->clearSelection();
    tree->set_row_selected(apartment, true);
    // The price columns lie further right than the window shows. The row number comes from
    // results() and is used directly as a row of the view, which fits while the table is unsorted
    // and unfiltered; shoot_sorted_results() and shoot_filter_and_tags() restore that state before
    // this function runs.
    tree->scrollTo(tree->model()->index(apartment, search::column_index(app::Col::TradeMax)));
    save(&window, out, "9b_price_check_outage.png");
    click(child<QPushButton>(&window, "realprice_detail_button"));
    app::RealpriceDetailDialog* d = window.findChild<app::RealpriceDetailDialog*>();
    if (!d) {
        fail(QStringLiteral("the detail button did not open the price detail window"));
    } else {
        if (!wait_until([&] { return d->drawn(); }, 120000))
            fail(QStringLiteral("the price detail window drew no result in the outage"));
        save(d, out, "10b_realprice_detail_outage.png");
        d->close();
    }
    // Later steps need a working ministry, so the outage ends here and what the cache collected
    // during it is dropped.
    sim.set_scenario({{"molit_status", nullptr}});
    realprice::shared_month_cache().clear();
    settle();
}

}  // namespace

// The watch window with two watches added through it, and the summary line they give.
void shoot_watch_window(app::App& window, const QDir& out) {
    click(child<QPushButton>(&window, "watch_settings_button"));
    settle();
    auto* watches = window.findChild<app::WatchSettingsDialog*>();
    if (!watches) {
        fail(QStringLiteral("설정 변경 did not open the watch window"));
        return;
    }
    // The province is chosen before the district picker is opened, since 강남구 and 서초구 are districts
    // of 서울특별시.
    auto* sido = child<app::ChoiceBox>(watches, "watch_sido_combo");
    auto* end = child<QDateEdit>(watches, "watch_end_entry");
    end->setDate(end->date().addDays(30));
    sido->setCurrentIndex(sido->findText(QStringLiteral("서울특별시")));
    click(child<QPushButton>(watches, "watch_sigungu_button"));
    settle();
    if (auto* popup = watches->findChild<app::ChecklistPopup*>()) {
        // Sets each box one way or the other, so districts that were ticked beforehand do not stay
        // in the watch. The choice takes effect with apply().
        for (QCheckBox* box : popup->boxes())
            box->setChecked(box->text() == QStringLiteral("강남구") ||
                            box->text() == QStringLiteral("서초구"));
        popup->apply();
        settle();
    }
    type_into(child<QLineEdit>(watches, "watch_facility_entry"), QStringLiteral("주차장"));
    click(child<QPushButton>(watches, "watch_add_button"));
    type_into(child<QLineEdit>(watches, "watch_facility_entry"), QStringLiteral("주유소"));
    click(child<QPushButton>(watches, "watch_add_button"));
    if (watches->table()->topLevelItemCount() != 2)
        fail(QStringLiteral("the watch window does not list the two watches"));
    // Nothing is typed before this click. It relies on the previous add having emptied the
    // facility entry; otherwise a third watch would be added instead of the refusal being shown.
    click(child<QPushButton>(watches, "watch_add_button"));  // no facility: the error label
    settle();
    save(watches, out, "9_watch_settings.png");
    // Five watches: the summary line wraps inside the row instead of widening the window.
    for (const char* facility : {"창고", "공장", "근린생활시설"}) {
        type_into(child<QLineEdit>(watches, "watch_facility_entry"), QString::fromUtf8(facility));
        click(child<QPushButton>(watches, "watch_add_button"));
    }
    // The summary line belongs to the main window, so the watch window is closed and the layout
    // settled before the picture and the size check.
    watches->close();
    settle();
    save(&window, out, "9_main_watch_summary.png");
    // 1220 × 640 is the size main() checks after the search and restores after its short-window
    // picture, so a difference here comes from the longer summary line.
    if (window.size() != QSize(1220, 640))
        fail(QStringLiteral("the summary line widened the main window to %1 × %2")
                 .arg(window.width())
                 .arg(window.height()));
}

// The land-use check over the first rows of the search: the column filling while the
// worker runs, then the finished column.
void shoot_facility_check(app::App& window, const QDir& out) {
    auto* tree = child<app::ResultsView>(&window, "result_tree");
    if (!tree || tree->results()->row_count() == 0) return;
    std::vector<upkeep::ResultRow> rows;
    // At most eight rows are kept, or fewer if the search gave fewer, which bounds the duration of
    // the check. They are copied before clear_rows(), because the table's own rows are gone after
    // it.
    for (int r = 0; r < std::min(8, tree->results()->row_count()); ++r)
        rows.push_back(tree->results()->row(r));
    tree->clear_rows();
    tree->results()->append_rows(std::move(rows));
    tree->scrollTo(tree->view_index(0, search::column_index(app::Col::Facility)));
    type_into(child<QLineEdit>(&window, "facility_entry"), QStringLiteral("주차장"));
    auto* button = child<QPushButton>(&window, "facility_button");
    auto* status = child<QLabel>(&window, "facility_status_lbl");
    click(button);
    // Counts the rows with a finished answer. "확인 중..." is a row still being worked on and "-" one
    // that has no result, so neither counts.
    const auto answered = [&] {
        int n = 0;
        for (int r = 0; r < tree->results()->row_count(); ++r) {
            const QString cell = testsupport::shown(*tree->results(), r, app::Col::Facility);
            if (cell != QStringLiteral("확인 중...") && cell != QStringLiteral("-")) ++n;
        }
        return n;
    };
    // Both conditions together mean a check in progress: at least one cell is answered while the
    // button is still disabled. Waiting for an answer alone could also be met by a finished check.
    if (!wait_until([&] { return answered() >= 1 && !button->isEnabled(); }, 120000))
        fail(QStringLiteral("the facility check showed no progress"));
    save(&window, out, "10_facility_check_running.png");
    // The button is enabled again when the worker has ended, whether it succeeded or not; the
    // status text below tells the two apart.
    if (!wait_until([&] { return button->isEnabled(); }, 240000))
        fail(QStringLiteral("the facility check did not end"));
    if (!status->text().startsWith(QStringLiteral("확인 완료")))
        fail(QStringLiteral("the facility check ended with %1").arg(status->text()));
    save(&window, out, "10_facility_check_done.png");
}

// The rights window: the first result row whose simulated detail has an estimated
// baseline date and risk words in its remarks, through the real rights worker; then
// three tenants typed and judged.
void shoot_rights(app::App& window, app::ResultsView* tree, const testsupport::SimProcess& sim,
                  testsupport::FakeDialogs& dialogs, const QDir& out) {
    // The simulator is asked which items have the wanted rights facts, since the result table does
    // not show them. The read timeout is 30 seconds.
    httplib::Client c("127.0.0.1", sim.port());
    c.set_read_timeout(30, 0);
    const auto res = c.Get("/__sim/court/details");
    const platform::Json all =
        res && res->status == 200 ? platform::parse_json(res->body) : platform::Json();
    int chosen = -1;
    // Goes through the table from the top and stops at the first match, so the chosen row is the
    // first in table order and not in the order of the simulator's list.
    for (int r = 0; tree && r < tree->results()->row_count() && chosen < 0; ++r) {
        const std::string case_no =
            testsupport::shown(*tree->results(), r, search::Col::CaseNo).toStdString();
        for (const platform::Json& i : all.value("items", platform::Json::array())) {
            const std::string form = i.value("rights_form", "");
            const std::string remark = i.value("remark_form", "");
            // A row and a simulated item belong together when their case numbers are equal. Both
            // conditions must hold: a rights form that yields an estimated baseline date and a
            // remark form that yields risk words.
            if (i.value("srnSaNo", "") == case_no && (form == "several" || form == "spaced") &&
                (remark == "lien" || remark == "land" || remark == "tenant")) {
                chosen = r;
                break;
            }
        }
    }
    if (chosen < 0) {
        fail(QStringLiteral("no result row with an estimate and risk words for the rights window"));
        return;
    }
    tree->clearSelection();
    tree->set_row_selected(chosen, true);
    // Emptied so that the boxes examined below come from this rights job alone.
    dialogs.shown.clear();
    click(child<QPushButton>(&window, "rights_button"));
    auto* controller =
        window.findChild<app::RightsController*>(QStringLiteral("rights_controller"));
    // The controller drops its job when the worker is done, so a null job is the sign of the end.
    // The wait lasts up to 90 seconds.
    if (!controller || !wait_until([&] { return controller->job() == nullptr; }, 90000)) {
        fail(QStringLiteral("the rights job did not end"));
        return;
    }
    // A successful fetch opens the rights window without a message, so each recorded box is a
    // failure and its text is reported.
    for (const auto& box : dialogs.shown)
        fail(QStringLiteral("box %1 / %2 / %3").arg(box.kind, box.title, box.text));
    settle();
    auto* rights = window.findChild<app::RightsAnalysisDialog*>();
    if (!rights) {
        fail(QStringLiteral("권리분석 did not open the rights window"));
        return;
    }
    if (rights->baseline_field()->text().isEmpty())
        fail(QStringLiteral("the rights window has no baseline date"));
    save(rights, out, "11_rights_facts.png");

    // Fills one tenant row directly through its fields. The dates are given as YYYY-MM-DD here;
    // shoot_typed_inputs() covers the other ways of writing them.
    const auto fill = [&](const app::RightsAnalysisDialog::TenantRow& r, const char* name,
                          const char* move_in, bool dividend, const char* deposit) {
        r.name->setText(QString::fromUtf8(name));
        r.move_in->set_text(QString::fromUtf8(move_in));
        r.dividend->setChecked(dividend);
        r.deposit->setText(QString::fromUtf8(deposit));
    };
    // The window opens with one tenant row, which is used first; the next two are added.
    fill(rights->tenant_rows()[0], "김임차", "1999-04-01", false, "50,000,000");
    fill(rights->add_tenant_row(), "이임차", "2000-08-15", true, "80,000,000");
    fill(rights->add_tenant_row(), "박임차", "2022-11-30", true, "120,000,000");
    rights->run_analysis();
    settle();
    // Three tenants give 7 texts here and two tenants give 5 in shoot_typed_inputs(), which fits
    // two texts per tenant and one more.
    if (rights->result_texts().size() != 7)
        fail(QStringLiteral("the rights window judged %1 texts, not 7")
                 .arg(rights->result_texts().size()));
    // The judged texts lengthen the body. The scroll range is right only after the settle() above,
    // so the maximum is read here and not earlier.
    if (auto* scroll = rights->findChild<QScrollArea*>(QStringLiteral("rights_scroll"))) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
    }
    save(rights, out, "11_rights_tenants.png");

    // The distribution of the same tenants with one mortgage, and the cost of a bid.
    app::DistributionSection* section = rights->distribution_section();
    // The amounts are written with Korean units: a sale price of 3억 is 300,000,000 won and the
    // mortgage of 2억 is 200,000,000 won, which leaves 100,000,000 won of the price before costs
    // for the tenants above.
    section->price_entry()->setText(QStringLiteral("3억"));
    section->right_rows()[0].name->setText(QStringLiteral("근저당 누리은행"));
    section->right_rows()[0].amount->setText(QStringLiteral("2억"));
    section->compute();
    settle();
    // last() holds the latest computed distribution and is empty when the inputs were refused.
    if (!section->last()) fail(QStringLiteral("the distribution was not computed"));
    app::BidReviewSection* bid = rights->bid_review_section();
    // 300만 is 3,000,000 won.
    bid->allowance_entry()->setText(QStringLiteral("300만"));
    bid->review();
    settle();
    // Made tall so that the distribution and the bid review fit into one picture. The resize
    // changes the scroll range, so it is settled before the maximum is read again.
    rights->resize(900, 1400);
    settle();
    if (auto* scroll = rights->findChild<QScrollArea*>(QStringLiteral("rights_scroll"))) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
    }
    save(rights, out, "11_rights_distribution.png");
    rights->close();
    settle();
}

// Inputs as people type them: the tax window with "3억 5천만" and its warning for
// "3억억", the rights window with the court's date forms and deposits in 억/만 (its
// sale date as YYYY-MM-DD), and the watch window after "2028-02-15" typed over a date.
void shoot_typed_inputs(app::App& window, const search::AuctionItem& item,
                        testsupport::FakeDialogs& dialogs, const QDir& out) {
    // The fake dialogs record a message instead of showing it. This rebuilds the latest one as a
    // real message box for the picture, with show() so that it does not block. Without a recorded
    // message there is nothing to draw, and the missing warning counts as a failure.
    const auto warning_box = [&](const char* file) {
        if (dialogs.shown.empty()) {
            fail(QStringLiteral("no warning for %1").arg(QString::fromUtf8(file)));
            return;
        }
        const testsupport::FakeDialogs::Shown& shown = dialogs.shown.back();
        QMessageBox box(QMessageBox::Warning, shown.title, shown.text, QMessageBox::Ok, &window);
        box.show();
        settle();
        save(&box, out, file);
        box.close();
    };

    app::open_acquisition_tax_window(&window, item);
    settle();
    if (auto* tax = window.findChild<app::AcquisitionTaxDialog*>()) {
        type_into(child<QLineEdit>(tax, "price_entry"), QStringLiteral("3억 5천만"));
        // Non-housing has one flat rate of 4 %, so the expected result does not depend on the
        // item's usage, its area or the price bands.
        if (auto* other = child<QRadioButton>(tax, "non_housing_radio")) other->setChecked(true);
        click(child<QPushButton>(tax, "calc_button"));
        // 3억 5천만 is 350,000,000 won, and 4 % of it is 14,000,000. Had the entry been read as a
        // plain 3, the tax would have rounded to 0.
        if (!child<QLabel>(tax, "result_label")->text().contains(QStringLiteral("14,000,000원")))
            fail(QStringLiteral("the tax window did not read 3억 5천만"));
        save(tax, out, "14_tax_typed_amount.png");
        // Emptied so that the latest message taken by warning_box() can only come from the refused
        // amount.
        dialogs.shown.clear();
        type_into(child<QLineEdit>(tax, "price_entry"), QStringLiteral("3억억"));
        click(child<QPushButton>(tax, "calc_button"));
        warning_box("14_tax_refused_amount.png");
        tax->close();
        settle();
    } else {
        fail(QStringLiteral("the acquisition-tax window did not open"));
    }

    // Facts written by hand in the form the rights worker delivers, so this window opens without a
    // fetch. The dates come in two forms, 20261221 and 2000-12-31, and the lowest price is 80 % of
    // the appraisal: 714,000,000 × 0.8 = 571,200,000.
    const platform::Json facts = {
        {"ok", true},
        {"감정가", 714000000},
        {"최저매각가", 571200000},
        {"매각기일", "20261221"},
        {"선순위담보권_원문", "2000. 12. 31. 근저당"},
        {"선순위담보권_추정일", "2000-12-31"},
        {"배당요구종기", "20260910"},
        {"물건특이사항", ""},
        {"위험키워드", platform::Json::array()},
    };
    // The main window is the parent and owns the dialog. An item without a case number passes an
    // empty one.
    auto* rights = new app::RightsAnalysisDialog(
        &window,
        rights::worker::RightsRequest{item.사건번호.value_or(QString()), item.소재지, item.법원},
        rights::worker::rights_info_from_json(facts));
    rights->show();
    settle();
    // The same day as the estimate in the facts, written the way the court writes it, so the
    // judgement rests on the typed form being understood.
    rights->baseline_field()->set_text(QStringLiteral("2000. 12. 31."));
    struct Typed {
        const char* name;
        const char* move_in;
        const char* confirmed;
        const char* deposit;
    };
    // The deposit is typed key by key, so that the entry's handling of keystrokes takes part; the
    // other fields are set in one go.
    const auto fill = [&](const app::RightsAnalysisDialog::TenantRow& r, const Typed& t) {
        r.name->setText(QString::fromUtf8(t.name));
        r.move_in->set_text(QString::fromUtf8(t.move_in));
        r.confirmed->set_text(QString::fromUtf8(t.confirmed));
        r.dividend->setChecked(false);
        type_into(r.deposit, QString::fromUtf8(t.deposit));
    };
    // Moved in one day before the baseline of 2000-12-31, with the date in dots and the confirmed
    // date as eight digits. The deposit 1억 2,600만원 is 126,000,000 won.
    fill(rights->tenant_rows()[0], {"김임차", "2000.12.30", "20001230", "1억 2,600만원"});
    // Moved in after the baseline, with slashes in the date and no confirmed date. The deposit 5천만
    // is 50,000,000 won.
    fill(rights->add_tenant_row(), {"이임차", "2001/03/02", "", "5천만"});
    dialogs.shown.clear();
    rights->run_analysis();
    settle();
    // Two things show that the inputs were read: no message was raised, and both tenants were
    // judged, which gives 5 texts.
    if (!dialogs.shown.empty() || rights->result_texts().size() != 5)
        fail(QStringLiteral("the rights window did not read the typed dates and deposits"));
    save(rights, out, "14_rights_typed_inputs.png");
    dialogs.shown.clear();
    // Spoils the deposit of the second tenant alone, so the refusal has to come from checking each
    // row and not just the first.
    type_into(rights->tenant_rows()[1].deposit, QStringLiteral("3억억"));
    rights->run_analysis();
    warning_box("14_rights_refused_deposit.png");
    rights->close();
    settle();

    // Nothing is added in the watch window here. shoot_watch_window() runs later and expects to
    // find exactly the two watches it adds itself.
    click(child<QPushButton>(&window, "watch_settings_button"));
    settle();
    if (auto* watches = window.findChild<app::WatchSettingsDialog*>()) {
        if (auto* start = child<QDateEdit>(watches, "watch_start_entry")) {
            start->setFocus();
            // Selects the whole date, so that the typed text replaces it. Without this the digits
            // would go into the section under the cursor.
            QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(start, QStringLiteral("2028-02-15"));
            // The date is compared as a value, so what matters is how the field understood the
            // keys and not how it displays them.
            if (start->date() != QDate(2028, 2, 15))
                fail(QStringLiteral("the watch window's start date reads %1 after 2028-02-15")
                         .arg(start->date().toString(Qt::ISODate)));
        }
        save(watches, out, "14_watch_typed_date.png");
        watches->close();
        settle();
    }
}

// The settings backup's completion box, the restore question and the service popup,
// as the real message boxes show the texts the backup feature hands the dialog seam.
void shoot_backup_and_service_popup(app::App& window, testsupport::FakeDialogs& dialogs,
                                    const QDir& out) {
    // Rebuilds a recorded message as a real box. A question gets the buttons Yes and No, other
    // kinds get OK, matching what the user would be offered.
    const auto box_of = [&](const testsupport::FakeDialogs::Shown& shown, const char* file) {
        const bool question = shown.kind == QStringLiteral("question");
        QMessageBox box(question ? QMessageBox::Question : QMessageBox::Information, shown.title,
                        shown.text,
                        question ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, &window);
        box.show();
        settle();
        save(&box, out, file);
        box.close();
    };
    const QString zip = out.absoluteFilePath(QStringLiteral("backup_shot.zip"));
    dialogs.shown.clear();
    // The answer for the file dialog is queued before the call, because backup_settings() asks for
    // the file while it runs and has finished when it returns.
    dialogs.file_answers.push_back(zip);
    app::backup_settings(&window);
    if (dialogs.shown.size() != 1 || dialogs.shown[0].title != QStringLiteral("백업 완료"))
        fail(QStringLiteral("the backup did not end in its completion box"));
    else
        box_of(dialogs.shown[0], "9_backup_done.png");

    dialogs.shown.clear();
    // The restore is given the archive that was just written, so it gets as far as its question.
    dialogs.file_answers.push_back(zip);
    // The question is answered with no: its text is recorded for the picture, and the settings of
    // the running window stay as they are.
    dialogs.yes_no_answers.push_back(false);
    app::restore_settings(&window);
    if (dialogs.shown.size() != 1 || dialogs.shown[0].kind != QStringLiteral("question"))
        fail(QStringLiteral("the restore did not ask its question"));
    else
        box_of(dialogs.shown[0], "9_restore_question.png");
    // The archive was a means to reach the two boxes; removing it leaves the output folder with
    // the pictures.
    QFile::remove(zip);
    dialogs.shown.clear();

    click(child<QPushButton>(&window, "service_ad_button"));
    settle();
    auto* popup = window.findChild<app::ServiceAdPopup*>();
    if (!popup) {
        fail(QStringLiteral("제작 대행 문의 did not open the service popup"));
    } else {
        save(popup, out, "12_service_popup.png");
        popup->close();
    }
}

// The results sorted by a heading's click (감정가, dearest first) with a row of the
// price check selected: the window keeps its size and the actions their place; then
// a shortcut's message in the status bar. The table goes back to its own order
// afterwards.
void shoot_sorted_results(app::App& window, const QDir& out) {
    auto* tree = child<app::ResultsView>(&window, "result_tree");
    if (!tree || tree->results()->row_count() == 0) return;
    auto* actions = child<QPushButton>(&window, "rights_button");
    // Position of the button inside the window before sorting, compared with the position
    // afterwards.
    const QPoint place = actions ? actions->mapTo(&window, QPoint()) : QPoint();
    QHeaderView* h = tree->header();
    // Ten pixels inside the heading of the 감정가 column, clear of its left edge, where a press would
    // start resizing the column.
    const int x = h->sectionViewportPosition(search::column_index(app::Col::Appraisal)) + 10;
    // The first click sorts in ascending order and the second turns it round, which puts the
    // highest appraisal on top.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, h->height() / 2));
        settle();
    }
    tree->clearSelection();
    // After sorting, the position in the view and the row number in the table differ. row_at(1)
    // gives the number of the row now shown second.
    tree->set_row_selected(tree->row_at(1), true);
    tree->scrollToTop();
    save(&window, out, "14_sorted_results.png");
    if (window.size() != QSize(1220, 640) ||
        (actions && actions->mapTo(&window, QPoint()) != place))
        fail(QStringLiteral("sorting and selecting moved the window or its actions"));
    // A shortcut's message in the status bar; the search's count stays beside "지금 검색".
    click(child<QPushButton>(&window, "asil_button"));
    save(&window, out, "14_shortcut_message.png");
    // Section -1 switches sorting off. The functions that follow in main() use row numbers of the
    // table as they are, so its own order has to be back.
    h->setSortIndicator(-1, Qt::AscendingOrder);
    settle();
}

// The filter bar over the results after the price check: 유찰 at least once, then a tag
// to include; then the table scrolled to its last columns (특이사항, 최저가/시세). Every
// row is back in view afterwards.
void shoot_filter_and_tags(app::App& window, const QDir& out) {
    auto* tree = child<app::ResultsView>(&window, "result_tree");
    app::FilterBar* bar = window.filter_bar();
    if (!tree || !bar || tree->results()->row_count() == 0) return;
    // The filter hides rows in the view and leaves the table complete, so this number has to stay
    // the same throughout the function.
    const int total = tree->results()->row_count();
    bar->fail_count_field()->setValue(1);
    settle();
    // The filter must hide at least one row and must not remove one from the table; either failing
    // is reported.
    if (tree->shown_row_count() >= total || tree->results()->row_count() != total)
        fail(QStringLiteral("the filter bar hid no row, or took rows from the table"));
    save(&window, out, "15_filter_bar.png");
    bar->reset();
    // The first tag any row carries.
    QString tag;
    // value(0) gives an empty string for a row without tags, so the loop goes on until a row has
    // one or the rows end.
    for (int r = 0; r < total && tag.isEmpty(); ++r)
        tag = upkeep::risk_tags(tree->results()->row(r)).value(0);
    if (tag.isEmpty()) {
        fail(QStringLiteral("no row of the search carries a risk tag"));
    } else {
        // The fail-count filter was reset above, so this picture shows the effect of the tag
        // alone.
        bar->set_tag(tag, true, true);
        settle();
        save(&window, out, "15_filter_bar_tag.png");
        // Back to the unfiltered table before the last columns are shown.
        bar->reset();
    }
    tree->scrollTo(tree->view_index(0, search::column_index(app::Col::MarketRatio)));
    tree->clearSelection();
    save(&window, out, "15_tag_column.png");
    if (window.size() != QSize(1220, 640))
        fail(QStringLiteral("the filter bar changed the window's size"));
    // Scrolls back to the first column, so later pictures of the main window start from the usual
    // view.
    tree->scrollTo(tree->view_index(0, 0));
    settle();
}

// A court site in maintenance: the search's error box as the real message box shows
// what the window hands the dialog seam, closed and with "자세히" opened; and Qt's own
// file dialog, whose labels and buttons are Korean.
// The watchlist window after "지금 확인": three more items of 강남구 watched and first
// checked as the site shows them, then postponed, withdrawn and failed on the site's
// day; the D-day and 변경 columns show it. The items, their states and the site's events
// are taken away afterwards.
void shoot_watchlist_check(app::App& window, testsupport::SimProcess& sim, const QDir& out) {
    httplib::Client http("127.0.0.1", sim.port());
    // Encodes the Korean names for the request line but leaves / ? & = as they are. Without that
    // exception the path and the parameters could no longer be told apart.
    const QByteArray query =
        QByteArray("/__sim/court/items?sido=서울특별시&sigungu=강남구").toPercentEncoding("/?&=");
    const auto got = http.Get(query.toStdString());
    if (!got || got->status != 200) {
        fail(QStringLiteral("the simulator lists no items of 강남구"));
        return;
    }
    const platform::Json rows = platform::parse_json(got->body)["items"];
    const QDate today = platform::today();
    // The number of items added so far picks the event: the first is postponed, the second
    // withdrawn, the third failed.
    const char* const kinds[] = {"postponed", "withdrawn", "failed"};
    platform::Json events = platform::Json::object();
    std::vector<upkeep::WatchKey> added;
    // Starts from the stored states, so saving the map below adds to them and does not replace
    // them.
    upkeep::ItemStates states = upkeep::load_item_states().states;
    for (const platform::Json& row : rows) {
        if (added.size() == std::size(kinds)) break;
        const search::AuctionItem item = search::parse_item(row);
        const upkeep::ResultRow result(item);
        const upkeep::WatchKey key = upkeep::key_of(result);
        // The item saved from the detail window earlier may be in this list. It is not added again
        // and is skipped, so the three events fall on items that are new to the watchlist.
        if (upkeep::add_to_watchlist(upkeep::record_of(result)).outcome !=
            upkeep::AddOutcome::Added)
            continue;
        // Stores what the site shows now as an observation of yesterday, which gives the check an
        // earlier state to compare with.
        states[key] = upkeep::observed_state(item, platform::now().addDays(-1));
        // The event is keyed by the item's docid and dated today. It is built before the item is
        // appended to added, because the size of that list is still the index of the current kind.
        events[row["docid"].get<std::string>()] = platform::Json::array(
            {{{"on", today.toString(Qt::ISODate).toStdString()}, {"kind", kinds[added.size()]}}});
        added.push_back(key);
    }
    upkeep::save_item_states(states);
    // The states are saved and the site is changed before the window is opened, so the check finds
    // the old state on disk and the new one at the court. The site's day is set to the same day as
    // the program's clock.
    sim.set_scenario(platform::Json{{"court_today", today.toString(Qt::ISODate).toStdString()},
                                    {"court_item_events", events}});

    click(child<QPushButton>(&window, "watchlist_button"));
    settle();
    auto* watchlist = window.findChild<app::WatchlistDialog*>();
    if (!watchlist) {
        fail(QStringLiteral("관심물건 보기 did not open the watchlist window"));
    } else {
        click(child<QPushButton>(watchlist, "watchlist_check_button"));
        if (!wait_until([&] { return watchlist->check_job() == nullptr; }, 250000))
            fail(QStringLiteral("the watchlist check did not end"));
        // Four items are the one main() saved from the detail window plus the three added here.
        // The three with an event count as changed, the first one does not.
        if (!watchlist->status().startsWith(QStringLiteral("확인 완료: 4건, 변경 3건")))
            fail(QStringLiteral("the watchlist check says %1").arg(watchlist->status()));
        save(watchlist, out, "7_watchlist_check.png");
        watchlist->close();
    }
    settle();
    sim.set_scenario(platform::Json{{"court_today", nullptr}, {"court_item_events", nullptr}});
    // Removes the three added items and leaves the one that main() saved.
    upkeep::delete_from_watchlist(added);
    // The stored states are no longer needed once the pictures are taken, so the whole file goes,
    // not just the three entries.
    QFile::remove(upkeep::item_state_path());
}

// Runs a search while the simulated court answers with a page that is not JSON, then shows the
// recorded error as a real message box in both its forms. The file dialog at the end does not
// depend on the search. The failed search empties the result table, so steps that need rows have
// to come before this one.
void shoot_failures_in_words(app::App& window, testsupport::FakeDialogs& dialogs,
                             testsupport::SimProcess& sim, const QDir& out) {
    dialogs.shown.clear();
    sim.set_scenario(platform::Json{{"court_non_json", true}});
    click(child<QPushButton>(&window, "search_button"));
    if (!wait_until([&] { return window.searches().search_job() == nullptr; }, 250000))
        fail(QStringLiteral("the search against the maintenance page did not end"));
    // The court is put back to normal before the outcome is examined, so it happens on both
    // branches.
    sim.set_scenario(platform::Json{{"court_non_json", nullptr}});
    // The details are required, because a message box has the button that unfolds them only when
    // there is a detailed text.
    if (dialogs.shown.size() != 1 || dialogs.shown[0].details.isEmpty()) {
        fail(QStringLiteral("the maintenance page gave no error box with details"));
    } else {
        const testsupport::FakeDialogs::Shown& shown = dialogs.shown[0];
        QMessageBox box(QMessageBox::Critical, shown.title, shown.text, QMessageBox::Ok, &window);
        box.setDetailedText(shown.details);
        box.show();
        settle();
        save(&box, out, "14_search_failed_maintenance.png");
        // The button is found by its Korean label, which comes from the texts installed at the
        // start of main(). With another label nothing would be clicked and the second picture
        // would equal the first.
        for (QAbstractButton* b : box.buttons())
            if (b->text() == QStringLiteral("자세히")) b->click();
        settle();
        save(&box, out, "14_search_failed_maintenance_details.png");
        box.close();
    }
    dialogs.shown.clear();

    QFileDialog files(&window, QStringLiteral("설정 백업 파일 선택"), out.absolutePath(),
                      QStringLiteral("ZIP 파일 (*.zip)"));
    // A native dialog is drawn by the system: grab() could not capture it, and its labels would
    // not come from Qt's translated texts.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.show();
    settle();
    save(&files, out, "14_file_dialog.png");
    files.close();
}

// A free loopback port for the Kakao link's callback server.
int free_port() {
    // Binds a socket to port 0, which makes the system pick a free port, and reads the number
    // back. Returns 0 when a step fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    // The braces set the structure to zero, and a port of zero is the request for a free one.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    int port = 0;
    // getsockname() must follow a successful bind(), since the port is assigned there. It is
    // stored in network byte order, hence ntohs().
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// The waits: the rights fetch's window and the statement shortcut's indicator (both
// through the real rights worker), the Kakao link's window with its countdown (the real
// link worker, given up through "취소"), and the update's progress window part way.
void shoot_waits(app::App& window, app::ResultsView* tree, testsupport::FakeDialogs& dialogs,
                 const QDir& out) {
    if (tree && tree->results()->row_count() > 0) {
        tree->clearSelection();
        tree->set_row_selected(0, true);
        // Messages of earlier steps are dropped before the fetch starts.
        dialogs.shown.clear();
        click(child<QPushButton>(&window, "rights_button"));
        settle();
        auto* controller =
            window.findChild<app::RightsController*>(QStringLiteral("rights_controller"));
        // The wait window exists while the fetch runs, so it is taken right after the click and
        // before waiting for anything else.
        app::BusyWindow* wait = controller ? controller->fetch_window() : nullptr;
        if (!wait) {
            fail(QStringLiteral("the rights fetch shows no wait"));
        } else {
            save(wait, out, "14_rights_fetch_wait.png");
            click(wait->indicator()->cancel_button());
            // The worker may need a moment to stop after 취소. The fetch has to be over before the
            // next window is opened, and a null job shows that.
            if (!wait_until([&] { return controller->job() == nullptr; }, 30000))
                fail(QStringLiteral("취소 did not end the rights fetch"));
        }
        settle();

        // The fetch above was cancelled and gave no facts, so the window for the statement
        // shortcut is filled with facts written by hand.
        const platform::Json facts{{"ok", true},
                                   {"감정가", 714000000},
                                   {"최저매각가", 571200000},
                                   {"매각기일", "20260316"},
                                   {"선순위담보권_원문", "2003.05.23 근저당"},
                                   {"선순위담보권_추정일", "2003-05-23"},
                                   {"배당요구종기", "20251201"},
                                   {"물건특이사항", ""},
                                   {"위험키워드", platform::Json::array()}};
        // A reference into the table, valid because no rows are changed while this window is open.
        const search::AuctionItem& item = tree->results()->item(0);
        auto* rights = new app::RightsAnalysisDialog(
            &window, {item.사건번호.value_or(QString()), item.소재지, item.법원},
            rights::worker::rights_info_from_json(facts));
        rights->show();
        settle();
        click(rights->document_button());
        settle();
        // The indicator has to be on directly after the click, while the statement is still being
        // fetched.
        if (!rights->document_busy()->busy()) fail(QStringLiteral("the statement shows no wait"));
        save(rights, out, "14_rights_statement_wait.png");
        // The button stays disabled while the statement is fetched, so its being enabled again
        // marks the end.
        if (!wait_until([&] { return rights->document_button()->isEnabled(); }, 90000))
            fail(QStringLiteral("the statement shortcut did not end"));
        rights->close();
        settle();
        dialogs.shown.clear();
        // The statement shortcut may have opened an address. The list is emptied because the Kakao
        // step below takes its first entry as the sign that the login page was opened.
        dialogs.opened_urls.clear();
    }

    // Set before the link is started, so that its callback server listens on a free port and does
    // not collide with one already in use.
    qputenv(kakao::CALLBACK_PORT_ENV, QByteArray::number(free_port()));
    QAction* link = nullptr;
    // The menu entry has no object name to look for here, so it is found by its text; a changed
    // label is reported below as a missing entry.
    for (QAction* a : window.findChildren<QAction*>())
        if (a->text() == QStringLiteral("카카오톡 알림 연동")) link = a;
    if (link) {
        link->trigger();
        auto* setup = window.findChild<app::KakaoSetup*>();
        app::BusyWindow* wait = setup ? setup->wait_window() : nullptr;
        if (!wait) {
            fail(QStringLiteral("the Kakao link shows no wait"));
        } else {
            wait_until([&] { return !dialogs.opened_urls.empty(); }, 30000);
            // A condition that stays false turns this into a plain pause of 2.5 seconds in which
            // events are still handled. A sleep would stop the countdown from being redrawn.
            wait_until([] { return false; }, 2500);  // the countdown has moved on
            save(wait, out, "14_kakao_wait.png");
            click(wait->indicator()->cancel_button());
            // Checked without waiting: cancelling the link has to drop the job at once, unlike the
            // rights fetch above, which is given time.
            if (setup->job() != nullptr) fail(QStringLiteral("취소 did not end the Kakao link"));
            if (dialogs.shown.empty() || dialogs.shown.back().title != QStringLiteral("취소"))
                fail(QStringLiteral("the cancelled Kakao link did not say so"));
        }
    } else {
        fail(QStringLiteral("no menu entry 카카오톡 알림 연동"));
    }
    settle();
    dialogs.shown.clear();

    QDialog* progress = app::open_update_progress_window(&window, QStringLiteral("1.8.0"));
    // 314,572 bytes are 0.3 MiB, so the window shows 12.3 of about 31 MiB, roughly 40 %. The first
    // factor is 64 bits wide, which makes the whole product 64 bits wide too.
    app::show_download_progress(progress, std::uint64_t{12} * 1024 * 1024 + 314572,
                                std::uint64_t{31} * 1024 * 1024 + 12345);
    settle();
    save(progress, out, "13_update_progress.png");
    progress->close();
}

// Sets up the simulated surroundings, then walks one window through the steps in a fixed order,
// since later steps use what earlier ones left: the rows of the search, the saved watchlist item,
// the checked prices. The exit code is 0 when no step failed, 1 when one did and 2 without an
// output folder.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Windows are opened and closed throughout the run, and closing one must not ask the
    // application to quit.
    application.setQuitOnLastWindowClosed(false);
    app::install_korean_qt_texts();  // as the window role does
    app::apply_theme(application);
    // Checked after QApplication is built, because that removes Qt's own options, such as
    // -platform, from argc and argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: nurigom_screenshots <out_dir>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.absolutePath());

    // Declared before the simulator, so it is destroyed after it and outlives the process that
    // works for it.
    testsupport::ProgramFolder folder;
    testsupport::SimProcess sim;
    sim.point(folder);
    // The per-user folder, the program folder and the worker's executable are redirected before
    // the window is built, so the run neither reads nor changes the data of the person who starts
    // it.
    qputenv("LOCALAPPDATA", folder.local_app_data().toUtf8());
    platform::override_program_dir(folder.path());
    jobs::set_worker_executable(folder.executable());
    // Saved search conditions that the window finds at its start. They limit the search to two
    // districts and spare the run from filling in the form.
    folder.write_json(
        QStringLiteral("검색조건.json"),
        platform::Json{
            {"sido", "서울특별시"}, {"sigungu", {"강남구", "서초구"}}, {"대분류", "건물"}});
    testsupport::FakeDialogs dialogs;
    // From here on messages, questions and file choices are recorded or answered from queues. A
    // real modal box would stop the run, as nobody is there to close it.
    app::install_dialogs(&dialogs);
    folder.write_text(QStringLiteral("_backup_tip_shown.flag"), "shown");  // no tip over the shots
    // Keys for the price windows (the simulator accepts any), so no key prompt shows.
    realprice::setup_service_key("screenshot-service-key");
    kakao::setup_rest_api_key("screenshot-kakao-key");

    {
        // The window lives in a block of its own, so it is destroyed while the fake dialogs are
        // still installed.
        app::App window(app::built_in_features());
        window.show();
        settle();
        save(&window, out, "1_login.png");

        type_into(child<QLineEdit>(&window, "password_entry"), QStringLiteral("demo1234"));
        // The confirmation differs from the password on purpose: the first click must leave the
        // login screen up with its complaint, and the corrected entry below lets the login
        // through.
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
        // Covers the time from the start of the program to the end of the search. Neither the
        // login nor a successful search raises a message, so each one is a failure.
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
        // A short window keeps five rows of the table in view: the window stops growing
        // shorter instead.
        window.resize(1220, 240);
        settle();
        // Row index 4 is the fifth row, and its whole rectangle has to lie inside the visible part
        // of the table. With fewer than five rows there is nothing to test.
        if (tree && tree->results()->row_count() >= 5 &&
            !tree->viewport()->rect().contains(tree->visualRect(tree->model()->index(4, 0))))
            fail(QStringLiteral("a short window squeezes the table below five rows"));
        save(&window, out, "3a_main_results_short.png");
        // Back to the first size, which several later steps compare against.
        window.resize(1220, 640);
        settle();

        // A double-click on the first row opens its detail; saving it fills the watchlist.
        if (tree && tree->results()->row_count() > 0) {
            const QRect cell = tree->visualRect(tree->view_index(0, 0));
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            // Sent to the viewport, because that is the widget that receives the mouse in a
            // scrolling view; the position is the middle of the first cell.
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
            // The program folder is new, so the list holds exactly the item saved a moment ago.
            // shoot_watchlist_check() counts on it as its fourth item.
            if (watchlist->row_count() != 1)
                fail(QStringLiteral("the watchlist does not list the saved item"));
            save(watchlist, out, "7_watchlist.png");
            watchlist->close();
        }
        settle();
        shoot_watchlist_check(window, sim, out);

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
        // Leaves the password screen again. The steps below need the buttons of the main view.
        click(child<QPushButton>(&window, "cancel_button"));
        settle();

        if (tree && tree->results()->row_count() > 0) {
            app::open_acquisition_tax_window(&window, tree->results()->item(0));
            settle();
            auto* tax = window.findChild<app::AcquisitionTaxDialog*>();
            if (!tax) {
                fail(QStringLiteral("the acquisition-tax window did not open"));
            } else {
                click(child<QPushButton>(tax, "calc_button"));
                // The result begins with the basis of the rate. Another beginning means that no
                // estimate was made.
                if (!child<QLabel>(tax, "result_label")
                         ->text()
                         .startsWith(QStringLiteral("적용 기준: ")))
                    fail(QStringLiteral("the acquisition-tax window shows no estimate"));
                save(tax, out, "8_acquisition_tax.png");
                tax->close();
            }
        }
        // The price check runs first, because the sorted and filtered pictures show its prices.
        // The outage comes after them, since it replaces the prices with "조회실패".
        price_shots(window, out);
        shoot_sorted_results(window, out);
        shoot_filter_and_tags(window, out);
        price_outage_shots(window, sim, out);
        shoot_rights(window, tree, sim, dialogs, out);
        // The item is passed by reference out of the table, which works here because the table is
        // not refilled until shoot_facility_check().
        if (tree && tree->results()->row_count() > 0)
            shoot_typed_inputs(window, tree->results()->item(0), dialogs, out);
        shoot_watch_window(window, out);
        shoot_backup_and_service_popup(window, dialogs, out);
        shoot_facility_check(window, out);  // last: it narrows the table to its first rows
        // Needs a row in the table, so it stands before the failed search that empties it.
        shoot_waits(window, tree, dialogs, out);
        shoot_failures_in_words(window, dialogs, sim, out);  // it empties the table
        // A job that is still running after a timeout is cancelled before the window it reports to
        // is destroyed.
        if (auto* job = window.searches().search_job()) job->cancel();
        if (auto* job = window.searches().case_no_job()) job->cancel();
    }
    // Taken out before the local object is destroyed, so no pointer to it remains behind.
    app::install_dialogs(nullptr);
    return g_failures == 0 ? 0 : 1;
}
