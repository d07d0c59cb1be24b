// The window tests' fixture: the real App in a throw-away program folder with its own
// per-user folder, a fixed date (2025-03-10, a Monday), a ministry service key stored,
// the scripted Dialogs seam, and the tiny test worker as the search worker, following a
// script file of the test.
// The application carries the window role's theme, applied once as the role does.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <memory>

#include "app/condition_panel.h"
#include "app/dialogs.h"
#include "app/features/built_in.h"
#include "app/features/price/manual_lookup_panel.h"
#include "app/main_window.h"
#include "app/results_model.h"
#include "app/results_view.h"
#include "app/search_controller.h"
#include "app/selected_item_row.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "jobs/worker_job.h"
#include "platform/clock.h"
#include "platform/json_file.h"
#include "platform/paths.h"
#include "platform/service_addresses.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/program_folder.h"
#include "tests/support/results_cells.h"

namespace windowtest {

using platform::Json;

inline const QDate TODAY(2025, 3, 10);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool themed = [] {
            app::apply_theme(*qApp);
            return true;
        }();
        (void)themed;
        folder_ = std::make_unique<testsupport::ProgramFolder>();
        // The one-time backup tip counts as seen, so that it never joins the boxes a
        // test expects; its own test removes the flag.
        folder_->write_text(QStringLiteral("_backup_tip_shown.flag"), "shown");
        qputenv("LOCALAPPDATA", folder_->local_app_data().toUtf8());
        platform::override_program_dir(folder_->path());
        // The checks after each login (the update, the data sources) ask this machine
        // only (port 9: refused), never a real host; tests that need a service point the
        // folder at the simulator.
        folder_->write_json(QString::fromUtf8(platform::SERVICE_ADDRESSES_FILE),
                            Json{{"update_server", "https://127.0.0.1:9"},
                                 {"data_portal_api", "http://127.0.0.1:9"}});
        platform::set_today(TODAY);
        app::install_dialogs(&fake_);
        qApp->setQuitOnLastWindowClosed(false);
        jobs::set_worker_executable(
            testsupport::built_executable(QStringLiteral("nurigom_test_worker")));
        // A ministry service key is stored, so the key prompt after login stays away
        // (the tests of the prompt remove it).
        platform::write_json_file(folder_->file(QStringLiteral("국토부_설정.json")),
                                  Json{{"service_key", "window-test-key"}},
                                  platform::JsonStyle::Settings);
        script_path_ = folder_->file(QStringLiteral("script.json"));
        qputenv("NURIGOM_TEST_SCRIPT", script_path_.toUtf8());
        write_script(Json{{"out", {{"ok", true}, {"results", Json::array()}, {"total", 0}}}});
    }

    void TearDown() override {
        // A job left running would detach its worker when the window goes.
        if (app_) {
            if (auto* job = app_->searches().search_job()) job->cancel();
            if (auto* job = app_->searches().case_no_job()) job->cancel();
        }
        app_.reset();
        app::install_dialogs(nullptr);
        jobs::set_worker_executable({});
        platform::set_today(std::nullopt);
        qunsetenv("NURIGOM_TEST_SCRIPT");
    }

    void write_script(const Json& script) const {
        platform::write_json_file(script_path_, script, platform::JsonStyle::Settings);
    }

    // The inputs of the worker runs so far, one per run.
    std::vector<Json> recorded_inputs() const {
        std::vector<Json> out;
        for (const QByteArray& line :
             folder_->read_text(QStringLiteral("inputs.jsonl")).split('\n')) {
            if (!line.trimmed().isEmpty()) out.push_back(platform::parse_json(line.toStdString()));
        }
        return out;
    }
    QString record_path() const { return folder_->file(QStringLiteral("inputs.jsonl")); }

    // A new window in its login state, shown.
    app::App& open_window() {
        app_ = std::make_unique<app::App>(app::built_in_features());
        app_->show();
        settle();
        return *app_;
    }

    // A new window, logged in through the set-up screen with a first password.
    app::App& open_main(const QString& password = QStringLiteral("abcd")) {
        app::App& w = open_window();
        type_into(QStringLiteral("password_entry"), password);
        type_into(QStringLiteral("password_confirm_entry"), password);
        click(QStringLiteral("login_button"));
        EXPECT_TRUE(w.main_window_built());
        settle();
        return w;
    }

    template <typename T = QWidget>
    T* find(const QString& name) const {
        T* widget = app_ ? app_->findChild<T*>(name) : nullptr;
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    // The results table and its rows, the status label, one column's texts in table order.
    app::ResultsView* tree() const { return find<app::ResultsView>(QStringLiteral("result_tree")); }
    app::ResultsModel* model() const { return tree()->results(); }
    int row_count() const { return model()->row_count(); }
    QString status() const { return find<QLabel>(QStringLiteral("status_lbl"))->text(); }
    // The passing message of the window's status bar.
    QString message() const { return app_->statusBar()->currentMessage(); }
    QStringList column(app::Col c) const {
        QStringList out;
        for (int r = 0; r < row_count(); ++r) out << testsupport::shown(*model(), r, c);
        return out;
    }
    // Chooses the text in a choice box as the user would (activated fires).
    void choose(const char* name, const QString& text) const {
        auto* c = find<app::ChoiceBox>(QString::fromUtf8(name));
        ASSERT_NE(c, nullptr);
        const int i = c->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        c->setCurrentIndex(i);
        emit c->activated(i);
    }

    // Types the text as key presses, one per character (Hangul included).
    void type_into(const QString& name, const QString& text) const {
        auto* entry = find<QLineEdit>(name);
        if (!entry) return;
        entry->clear();
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(entry, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(entry, &release);
        }
    }

    void press_enter(const QString& name) const {
        if (auto* entry = find<QLineEdit>(name)) QTest::keyClick(entry, Qt::Key_Return);
    }

    // Lets pending layout and show events run, as they would before a user could click.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Double-clicks a row of the results table as a user would: the row scrolled into
    // view before each click (the table may show only a few rows at the test window's
    // size, and selecting a row changes the texts above it, which can move it).
    void double_click_result(int row) const {
        settle();
        const auto row_center = [&] {
            tree()->scrollTo(tree()->view_index(row, 0));
            settle();
            return tree()->visualRect(tree()->view_index(row, 0)).center();
        };
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, row_center());
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, row_center());
        settle();
    }

    void click(const QString& name) const {
        settle();
        auto* button = find<QPushButton>(name);
        if (!button) return;
        EXPECT_TRUE(button->isVisible()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The boxes shown so far as "kind|title|text".
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& b : fake_.shown)
            out.push_back((b.kind + "|" + b.title + "|" + b.text).toStdString());
        return out;
    }

    std::unique_ptr<testsupport::ProgramFolder> folder_;
    testsupport::FakeDialogs fake_;
    std::unique_ptr<app::App> app_;
    QString script_path_;
};

// An auction item in its JSON form, as the search worker writes it.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a fixture's row, written out in full
inline Json item(const std::string& case_no, const std::string& address, const std::string& docid,
                 long long appraisal = 300000000, long long minimum = 210000000) {
    Json i = Json::object();
    i["사건번호"] = case_no;
    i["소재지"] = address;
    i["용도"] = "아파트";
    i["감정가"] = appraisal;
    i["최저매각가"] = minimum;
    i["최저가율"] = 70;
    i["매각기일"] = "2025-03-17";
    i["법원"] = "서울중앙지방법원";
    i["담당계"] = "경매1계";
    i["유찰횟수"] = 1;
    i["사건고유번호"] = docid;
    i["면적"] = 84.97;
    return i;
}

}  // namespace windowtest
