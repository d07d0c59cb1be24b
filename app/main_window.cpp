/*
 * Carries the window from the login screen to the main state and then links its panels. The
 * constructor shows only the login screen; its unlocked signal leads to on_login_success(), which
 * builds the panels, installs the features and then runs the start-up work they registered. The
 * panel pointers are null until build_ui() has run, so the methods offered to features rely on
 * that order. A search travels from the condition panel to the controller, whose signals bring
 * rows to the model and texts to the panel or a dialog. The password change only hides the main
 * frame and later shows it again.
 */
#include "app/main_window.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/case_number_row.h"
#include "app/condition_panel.h"
#include "app/data_file_check.h"
#include "app/dialogs.h"
#include "app/filter_bar.h"
#include "app/login_screen.h"
#include "app/panel_parts.h"
#include "app/results_export.h"
#include "app/results_model.h"
#include "app/results_view.h"
#include "app/search_controller.h"
#include "app/selected_item_row.h"
#include "app/shortcut_row.h"
#include "app/theme.h"
#include "platform/service_addresses.h"
#include "search/options.h"

namespace app {

namespace {
// How long a passing message stays in the status bar.
constexpr int MESSAGE_MS = 15000;
}  // namespace

App::App(FeatureList features)
    : searches_(new SearchController(this)), features_(std::move(features)) {
    setObjectName(QStringLiteral("app"));
    QString title = qstr(WINDOW_TITLE);
    if (platform::service_is_local("court_auction")) title += qstr(SIMULATED_SUFFIX);
    setWindowTitle(title);
    resize(460, 360);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(qstr(BG)));
    setPalette(pal);
    setAutoFillBackground(true);

    // Both are read before the login, so options() and saved_config() hold their values from
    // construction on and build_ui() can pass them to the condition panel.
    options_ = search::load_options();
    config_ = search::load_config();

    login_screen_ = new LoginScreen(this);
    connect(login_screen_, &LoginScreen::unlocked, this, &App::on_login_success);
    connect(login_screen_, &LoginScreen::attempts_exhausted, this, &QWidget::close);
    setCentralWidget(login_screen_);
}

// Members are destroyed before the QMainWindow base, which deletes the child widgets, so the
// features go while the panels still exist.
App::~App() = default;

// A feature handed over after build_ui() has set main_frame_ is not kept: it is destroyed with the
// parameter. This also means features_ cannot grow while on_login_success() loops over it.
void App::add_feature(std::unique_ptr<Feature> feature) {
    if (!main_frame_) features_.push_back(std::move(feature));
}

void App::on_login_success() {
    // build_ui() sets main_frame_, so a second call cannot build the panels or install the
    // features twice.
    if (main_frame_) return;
    // 1. The login screen goes.
    if (login_screen_) {
        // takeCentralWidget() gives the screen back without deleting it. This method runs inside
        // the screen's own unlocked signal, so the deletion has to wait for the event loop; a
        // plain delete would destroy the sender while its code is still on the stack.
        QWidget* screen = takeCentralWidget();
        screen->hide();
        screen->deleteLater();
    }
    // 2. The main window's size.
    resize(1220, 640);
    // 3. The main window, then the features on it.
    build_ui();
    // Installing needs the finished panels and slots, because features add their controls and
    // connections here. They also call add_startup_work() here, which is why the start-up list is
    // run only after this loop.
    for (const auto& feature : features_) feature->install(*this);
    // 4. The features' start-up work: at once, or after its delay.
    for (const auto& [delay, work] : startup_) {
        // Work with delay 0 runs here, in the order it was registered, and holds up what follows
        // until it returns. Other work waits on a timer: one with 600 ms starts about 600 ms from
        // here, and not at all if the window is destroyed first, since the window is the timer's
        // context.
        if (delay.count() == 0)
            work();
        else
            QTimer::singleShot(delay, this, work);
    }
    // The timers hold their own copies of the functions, so the list can be emptied while delayed
    // work is still waiting.
    startup_.clear();
    // 5. A damaged data file is named once, right after the window has opened.
    QTimer::singleShot(0, this, [this] { report_damaged_data_files(this); });
}

// ---------------------------------------------------------------------------------
// Building the main window.

void App::build_ui() {
    // The order matters from here on: content_ must exist before build_top_strip(), which uses it
    // as the strip's parent, and its layout before the strip is added.
    build_menu();
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    content_layout_ = new QVBoxLayout(content_);
    content_layout_->setContentsMargins(0, 0, 0, 0);
    content_layout_->setSpacing(0);
    content_layout_->addWidget(build_top_strip());

    // From here on main_window_built() is true; a non-null main_frame_ is what tells the main
    // state from the login state.
    main_frame_ = new QWidget(content_);
    main_frame_->setObjectName(QStringLiteral("main_frame"));
    auto* main_layout = new QHBoxLayout(main_frame_);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);
    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);

    conditions_ = new ConditionPanel(options_, config_, main_frame_);
    shortcuts_ = new ShortcutRow(main_frame_);
    selected_item_ = new SelectedItemRow(main_frame_);
    // The model belongs to the window rather than to the frame, and it has to exist before the
    // view that shows it.
    results_ = new ResultsModel(this);
    view_ = new ResultsView(results_, main_frame_);

    left->addWidget(conditions_);
    left->addWidget(shortcuts_);
    left->addWidget(selected_item_);
    // The filter bar takes the view in its constructor, so it is created after the view although
    // it stands above it in the column.
    filter_bar_ = new FilterBar(view_, main_frame_);
    left->addWidget(filter_bar_);
    auto* table_box = new QVBoxLayout;
    table_box->setContentsMargins(14, 0, 14, 10);
    table_box->addWidget(view_);
    // Stretch 1 gives the table the spare height; the rows above and the note below keep their
    // own.
    left->addLayout(table_box, 1);
    left->addWidget(build_source_note(main_frame_));
    main_layout->addLayout(left, 1);
    // Taken after the left column was added: count() is then 1, so the first side control goes to
    // position 1, to the right of the column. Taken earlier, it would be 0 and the controls would
    // land on the left.
    side_ = ControlSlot(main_layout, main_layout->count());
    content_layout_->addWidget(main_frame_, 1);
    setCentralWidget(content_);
    // The status bar is there from the start, so a first message moves nothing.
    statusBar()->setObjectName(QStringLiteral("message_bar"));
    statusBar()->setSizeGripEnabled(false);

    // Comes last because connect_searches() copies the panel pointers into its handlers; called
    // earlier, it would copy nulls.
    connect_searches();
}

void App::build_menu() {
    settings_menu_ = menuBar()->addMenu(QStringLiteral("설정"));
    settings_menu_->setObjectName(QStringLiteral("settings_menu"));
    // Added while the menu is still empty, so this action stays first and those from
    // add_menu_action() follow it.
    settings_menu_->addAction(QStringLiteral("비밀번호 변경"), this, &App::show_change_password);
}

QWidget* App::build_top_strip() {
    auto* strip = new QFrame(content_);
    strip->setObjectName(QStringLiteral("top_strip"));
    // The selector names the strip itself, so the background colour is not passed on to the
    // buttons that features put in it.
    strip->setStyleSheet(
        QStringLiteral("QFrame#top_strip { background-color: %1; }").arg(qstr(ACCENT)));
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->addStretch(1);
    // Position 1 lies between the two stretches once the second is added below. Controls go in at
    // 1, 2 and so on, which pushes the second stretch along and keeps the group centred.
    top_strip_ = ControlSlot(layout, 1);
    layout->addStretch(1);
    return strip;
}

// The note under the table: where the rows come from.
QWidget* App::build_source_note(QWidget* parent) {
    // The choice of text uses the same test as the title suffix in the constructor, so the title
    // and the note agree on whether the data are simulated.
    QString note;
    const QString host = platform::service_host("court_auction");
    if (platform::service_is_local("court_auction")) {
        note = QStringLiteral("※ 데이터 출처: 법원경매정보 시뮬레이터(") + host +
               QStringLiteral(
                   ") — 실제 데이터가 아닌 연습용 가상 데이터입니다. "
                   "행을 더블클릭하면 상세 팝업에서 관심물건으로 저장할 수 있습니다.");
    } else {
        note = QStringLiteral("※ 데이터 출처: 대법원 법원경매정보(") + host +
               QStringLiteral(
                   ") — 무료 공식 데이터. 행을 더블클릭하면 상세 팝업에서 관심물건으로 "
                   "저장할 수 있습니다.");
    }
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("source_note_row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 0, 14, 8);
    QLabel* label = grey_label(note, MUTED, row);
    label->setObjectName(QStringLiteral("source_note"));
    label->setWordWrap(true);  // a narrow window wraps it rather than growing
    layout->addWidget(label, 1);
    return row;
}

// ---------------------------------------------------------------------------------
// The searches: from the condition panel through the controller into the table.

void App::connect_searches() {
    // The handlers capture these pointers by value; the locals end with this method, but the
    // objects they point to stay with the window.
    ConditionPanel* panel = conditions_;
    ResultsModel* model = results_;
    ResultsView* view = view_;
    SelectedItemRow* selected = selected_item_;
    SearchController* s = searches_;

    connect(panel, &ConditionPanel::search_requested, s, &SearchController::start_search);
    connect(panel, &ConditionPanel::stop_requested, s, &SearchController::stop_search);
    // Clearing here is what lets show_rows append: the rows of a new search start from an empty
    // table.
    connect(s, &SearchController::search_started, this, [panel, view] {
        panel->set_status(QStringLiteral("검색 중..."));
        view->clear_rows();
    });
    connect(s, &SearchController::search_progress, panel, &ConditionPanel::set_status);
    // Shared by the two outcomes that bring rows. search_succeeded also carries a number, which
    // its own handler drops; search_kept matches these parameters and is connected directly.
    const auto show_rows = [panel, model](const search::AuctionItems& items, const QString& text) {
        model->append(items);
        panel->set_status(text);
    };
    connect(s, &SearchController::search_succeeded, this,
            [show_rows](const search::AuctionItems& items, long long, const QString& text) {
                show_rows(items, text);
            });
    connect(s, &SearchController::search_kept, this, show_rows);
    connect(s, &SearchController::search_failed, this,
            [this, panel](const QString& message, const QString& details) {
                panel->set_status(QStringLiteral("검색 실패"));
                dialogs().error_with_details(
                    this, QStringLiteral("검색 실패"),
                    QStringLiteral("검색 중 오류가 발생했습니다:\n") + message, details);
            });
    // Only warns: the status text and the rows are left to the other signals.
    connect(s, &SearchController::search_incomplete, this, [this](const QString& message) {
        dialogs().warning(this, QStringLiteral("일부 지역만 검색"), message);
    });
    connect(s, &SearchController::search_stopped, this,
            [panel] { panel->set_status(QStringLiteral("검색 중지됨")); });

    // The case number search uses the same controller but does not clear the table: what it finds
    // is put in front of the rows already there.
    CaseNumberRow* case_row = panel->case_number_row();
    connect(case_row, &CaseNumberRow::search_requested, s, &SearchController::start_case_no_search);
    connect(s, &SearchController::case_no_running_changed, case_row, &CaseNumberRow::set_busy);
    connect(s, &SearchController::case_no_succeeded, this,
            [this, model](const search::AuctionItems& items) {
                // The notice gets the rows added and the rest of the items found. With 5 items and
                // prepend_new() returning 3, it is given 3 and 2.
                const int added = model->prepend_new(items);
                const CaseNoNotice notice =
                    case_no_added_notice(added, static_cast<int>(items.size()) - added);
                dialogs().info(this, notice.title, notice.text);
            });
    connect(s, &SearchController::case_no_failed, this,
            [this](const QString& message, const QString& details) {
                dialogs().error_with_details(this, QStringLiteral("찾기 실패"), message, details);
            });
    connect(s, &SearchController::case_no_timed_out, this, [this](const QString& message) {
        dialogs().error(this, QStringLiteral("시간 초과"), message);
    });

    // The condition lines come from the controller's last query, not from the panel, whose entries
    // may have been changed since that search. Without a last query, the export carries the filter
    // lines alone.
    connect(filter_bar_, &FilterBar::export_requested, this, [this, s] {
        ConditionLines lines;
        if (s->last_query()) lines = condition_lines(*s->last_query());
        for (auto& line : filter_lines(view_->filter())) lines.push_back(std::move(line));
        export_results(this, *view_, std::move(lines), s->last_started_at());
    });

    connect(view, &ResultsView::selection_changed, selected, [this] { refresh_selection(); });
    // The columns follow their texts whenever rows come or change.
    const auto autofit = [view] { view->autofit_tree_columns(); };
    connect(model, &QAbstractItemModel::rowsInserted, view, autofit);
    connect(model, &QAbstractItemModel::dataChanged, view, autofit);
    connect(model, &QAbstractItemModel::modelReset, view, autofit);
}

// ---------------------------------------------------------------------------------
// What the features see (FeatureContext).

QWidget* App::parent_window() const {
    // The method is const, but Qt wants a non-const parent for windows and dialogs, hence the
    // cast.
    return const_cast<App*>(this);
}

void App::show_status(const QString& text) {
    conditions_->set_status(text);
    // Paints the label now instead of at the next turn of the event loop, so the text is visible
    // even when the caller goes straight on with work that blocks.
    conditions_->status_label()->repaint();
}

// An empty text removes the current message; any other replaces it and disappears after
// MESSAGE_MS, 15 seconds.
void App::show_message(const QString& text) {
    if (text.isEmpty()) {
        statusBar()->clearMessage();
    } else {
        statusBar()->showMessage(text, MESSAGE_MS);
    }
}

std::optional<int> App::selected_row() const {
    return view_->first_selected_row();
}

std::optional<QString> App::selected_value(search::Col column, const QString& empty_message) {
    return view_->selected_value(column, empty_message);
}

// Reads the model and the selection afresh on each call. It runs when the selection changes, and
// features can call it after changing the cells of the selected row. With no selection, the row is
// handed an empty optional.
void App::refresh_selection() {
    selected_item_->show_selection(*results_, view_->first_selected_row());
}

// Each call adds a further handler and replaces none; handlers run in the order they were
// connected. It needs view_, so it can be used from install() on, not before the login.
void App::on_row_activated(std::function<void(int row)> on_row) {
    connect(view_, &ResultsView::row_activated, this, std::move(on_row));
}

void App::on_selection_summary_clicked(std::function<void()> on_click) {
    connect(selected_item_, &SelectedItemRow::summary_clicked, this, std::move(on_click));
}

// The action comes back unconnected; the caller connects its triggered signal. The menu owns it.
QAction* App::add_menu_action(const QString& text) {
    return settings_menu_->addAction(text);
}

void App::add_menu_separator() {
    settings_menu_->addSeparator();
}

// Returns a reference because ControlSlot::add() moves the slot's position on. With a copy that
// step would be lost, and the next control would go in front of the one before it.
ControlSlot& App::slot(Place place) {
    switch (place) {
        case Place::TopStrip:
            return top_strip_;
        case Place::CheckRowField:
            return conditions_->check_row_slot(0);
        case Place::CheckRowButton:
            return conditions_->check_row_slot(1);
        case Place::CheckRowTail:
            return conditions_->check_row_slot(2);
        case Place::NoticeRow:
            return conditions_->notice_row_slot();
        case Place::Shortcuts:
            return shortcuts_->buttons_slot();
        case Place::SelectedItemCheck:
            return selected_item_->check_slot();
        case Place::SelectedItemActions:
            return selected_item_->actions_slot();
        // Side leaves the switch for the return below, which also gives the function a result on
        // every path. Without a default label, compilers can warn when a new Place has no case.
        case Place::Side:
            break;
    }
    return side_;
}

QPushButton* App::add_button(Place place, const QString& text, const QString& object_name,
                             const char* style) {
    // The slot is looked up first because its panel becomes the button's parent.
    ControlSlot& at = slot(place);
    QPushButton* button = make_button(text, object_name, at.panel(), style);
    // Buttons in the top strip get their own look after make_button(), whatever style was passed,
    // including the font, which is written into the sheet.
    if (place == Place::TopStrip) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral("QPushButton { background-color: #FEE500; color: #181600; border: none;"
                           " font-family: \"%1\"; font-size: 10pt; font-weight: bold;"
                           " padding: 4px 12px; }"
                           "QPushButton:hover, QPushButton:pressed { background-color: #FBD800; }")
                .arg(qstr(FONT_FAMILY)));
    }
    at.add(button);
    return button;
}

void App::add_widget(Place place, QWidget* widget, int stretch) {
    slot(place).add(widget, stretch);
}

// Only records the work. The list is run through once, after all features are installed, so this
// is to be called from install().
void App::add_startup_work(std::chrono::milliseconds delay, std::function<void()> work) {
    startup_.emplace_back(delay, std::move(work));
}

// ---------------------------------------------------------------------------------
// Password change.

void App::show_change_password() {
    // Nothing happens before the login or while the change screen is already open; the menu bar
    // stays usable above that screen, so the action can be chosen again.
    if (!main_frame_ || change_screen_) return;
    // Hidden, not removed, so the rows, the selection and a running search are kept. The top strip
    // lies outside this frame and stays visible.
    main_frame_->hide();
    change_screen_ = new ChangePasswordScreen(
        content_, [this](bool success) { on_change_password_done(success); });
    content_layout_->addWidget(change_screen_, 1);
    change_screen_->show();
}

// The result is ignored: after a change and after "취소" alike, the main frame returns.
void App::on_change_password_done(bool) {
    if (change_screen_) {
        content_layout_->removeWidget(change_screen_);
        change_screen_->hide();
        // The screen itself calls this through its on_done callback, so it must outlive the call.
        // The pointer is cleared by hand because the QPointer turns null only at the real
        // deletion, and until then show_change_password() would refuse to open a new screen.
        change_screen_->deleteLater();
        change_screen_ = nullptr;
    }
    main_frame_->show();
}

}  // namespace app
