#include "app/main_window.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/acquisition_tax_dialog.h"
#include "app/backup_feature.h"
#include "app/case_number_row.h"
#include "app/condition_panel.h"
#include "app/data_file_check.h"
#include "app/dialogs.h"
#include "app/facility_feature.h"
#include "app/health_feature.h"
#include "app/kakao_feature.h"
#include "app/login_screen.h"
#include "app/manual_lookup_panel.h"
#include "app/panel_parts.h"
#include "app/price_feature.h"
#include "app/results_model.h"
#include "app/results_view.h"
#include "app/rights_feature.h"
#include "app/search_controller.h"
#include "app/selected_item_row.h"
#include "app/shortcut_row.h"
#include "app/shortcuts_feature.h"
#include "app/theme.h"
#include "app/update_feature.h"
#include "app/watch_feature.h"
#include "app/watchlist_feature.h"
#include "kakao/kakao_link.h"
#include "platform/service_addresses.h"
#include "search/options.h"

namespace app {
namespace {

// The features of the main window, one line each:
//   window.add_feature(std::make_unique<SomeFeature>());
void register_built_in_features(App& window) {
    // The detail window's "취득세 계산" opens the tax window over the main window.
    window.add_feature(
        std::make_unique<WatchlistFeature>([&window](const search::AuctionItem& item) {
            open_acquisition_tax_window(&window, item);
        }));
    window.add_feature(std::make_unique<KakaoFeature>());
    window.add_feature(std::make_unique<WatchFeature>());
    window.add_feature(std::make_unique<FacilityFeature>());
    window.add_feature(std::make_unique<RightsFeature>());
    window.add_feature(std::make_unique<BackupFeature>());
    // The maintainer's notice of failed checks goes to KakaoTalk; a failed send only
    // means no notice.
    window.add_feature(std::make_unique<HealthFeature>(
        [](const QString& text) { (void)kakao::send_to_me(text); }));
    window.add_feature(std::make_unique<ShortcutsFeature>());
    window.add_feature(std::make_unique<UpdateFeature>());
    window.add_feature(std::make_unique<PriceFeature>());
}

void run_hooks(const std::vector<std::function<void()>>& hooks) {
    for (const auto& hook : hooks) hook();
}

}  // namespace

App::App() : searches_(new SearchController(this)) {
    setObjectName(QStringLiteral("app"));
    QString title = qstr(WINDOW_TITLE);
    if (platform::service_is_local("court_auction")) title += qstr(SIMULATED_SUFFIX);
    setWindowTitle(title);
    resize(460, 360);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(qstr(BG)));
    setPalette(pal);
    setAutoFillBackground(true);

    options_ = search::load_options();
    config_ = search::load_config();
    register_built_in_features(*this);

    login_screen_ = new LoginScreen(this, this);
    setCentralWidget(login_screen_);
}

App::~App() = default;

void App::add_feature(std::unique_ptr<MainWindowFeature> feature) {
    if (!main_frame_) features_.push_back(std::move(feature));
}

void App::on_login_success() {
    if (main_frame_) return;
    // 1. The login screen goes.
    if (login_screen_) {
        QWidget* screen = takeCentralWidget();
        screen->hide();
        screen->deleteLater();
    }
    // 2. The main window's size.
    resize(1220, 640);
    // 3. The main window, then the features on it.
    _build_ui();
    for (const auto& feature : features_) feature->attach(context_);
    // 4. and 5. Prompts that follow the opening of the window.
    QTimer::singleShot(600, this, [this] { run_hooks(startup_.molit_setup_prompt); });
    QTimer::singleShot(900, this, [this] { run_hooks(startup_.backup_tip); });
    // 6. and 7. Background start-up work.
    run_hooks(startup_.update_check);
    run_hooks(startup_.health_check);
    // 8. A damaged data file is named once, right after the window has opened.
    QTimer::singleShot(0, this, [this] { report_damaged_data_files(this); });
}

// ---------------------------------------------------------------------------------
// Building the main window.

void App::_build_ui() {
    _build_menu();
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    content_layout_ = new QVBoxLayout(content_);
    content_layout_->setContentsMargins(0, 0, 0, 0);
    content_layout_->setSpacing(0);
    content_layout_->addWidget(_build_top_strip());

    main_frame_ = new QWidget(content_);
    main_frame_->setObjectName(QStringLiteral("main_frame"));
    auto* main_layout = new QHBoxLayout(main_frame_);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);
    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);

    context_.window = this;
    context_.searches = searches_;
    context_.startup = &startup_;
    context_.conditions = new ConditionPanel(options_, config_, main_frame_);
    context_.shortcuts = new ShortcutRow(main_frame_);
    context_.selected_item = new SelectedItemRow(main_frame_);
    context_.results = new ResultsModel(this);
    context_.results_view = new ResultsView(context_.results, main_frame_);
    context_.manual_lookup = new ManualLookupPanel(options_, main_frame_);

    left->addWidget(context_.conditions);
    left->addWidget(context_.shortcuts);
    left->addWidget(context_.selected_item);
    auto* table_box = new QVBoxLayout;
    table_box->setContentsMargins(14, 0, 14, 10);
    table_box->addWidget(context_.results_view);
    left->addLayout(table_box, 1);
    left->addWidget(_build_source_note(main_frame_));
    main_layout->addLayout(left, 1);
    main_layout->addWidget(context_.manual_lookup);
    content_layout_->addWidget(main_frame_, 1);
    setCentralWidget(content_);

    _connect_searches();
}

void App::_build_menu() {
    SettingsMenu& m = context_.settings_menu;
    m.menu = menuBar()->addMenu(QStringLiteral("설정"));
    m.menu->setObjectName(QStringLiteral("settings_menu"));
    m.menu->addAction(QStringLiteral("비밀번호 변경"), this, &App::show_change_password);
    m.kakao_setup = m.menu->addAction(QStringLiteral("카카오톡 알림 연동"));
    m.watch_settings = m.menu->addAction(QStringLiteral("기간 한정 알림 설정"));
    m.molit_setup = m.menu->addAction(QStringLiteral("국토부 실거래가 API 키 설정"));
    m.menu->addSeparator();
    m.backup = m.menu->addAction(QStringLiteral("설정 백업(내보내기)"));
    m.restore = m.menu->addAction(QStringLiteral("설정 복원(가져오기)"));
}

QWidget* App::_build_top_strip() {
    auto* strip = new QFrame(content_);
    strip->setObjectName(QStringLiteral("top_strip"));
    strip->setStyleSheet(
        QStringLiteral("QFrame#top_strip { background-color: %1; }").arg(qstr(ACCENT)));
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 6, 0, 6);
    auto* button = make_button(QStringLiteral("🛠️ 제작 대행 문의"),
                               QStringLiteral("service_ad_button"), strip);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #FEE500; color: #181600; border: none;"
                       " font-family: \"%1\"; font-size: 10pt; font-weight: bold;"
                       " padding: 4px 12px; }"
                       "QPushButton:hover, QPushButton:pressed { background-color: #FBD800; }")
            .arg(qstr(FONT_FAMILY)));
    layout->addStretch(1);
    layout->addWidget(button);
    layout->addStretch(1);
    context_.service_ad_button = button;
    return strip;
}

// The note under the table: where the rows come from.
QWidget* App::_build_source_note(QWidget* parent) {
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

void App::_connect_searches() {
    ConditionPanel* panel = context_.conditions;
    ResultsModel* model = context_.results;
    ResultsView* view = context_.results_view;
    SelectedItemRow* selected = context_.selected_item;
    SearchController* s = searches_;

    connect(panel, &ConditionPanel::search_requested, s, &SearchController::start_search);
    connect(panel, &ConditionPanel::stop_requested, s, &SearchController::stop_search);
    connect(s, &SearchController::search_started, this, [panel, view] {
        panel->set_status(QStringLiteral("검색 중..."));
        view->clear_rows();
    });
    connect(s, &SearchController::search_progress, panel, &ConditionPanel::set_status);
    const auto show_rows = [panel, model, view](const search::AuctionItems& items,
                                                const QString& text) {
        model->append(items);
        panel->set_status(text);
        view->autofit_tree_columns();
    };
    connect(s, &SearchController::search_succeeded, this,
            [show_rows](const search::AuctionItems& items, long long, const QString& text) {
                show_rows(items, text);
            });
    connect(s, &SearchController::search_kept, this, show_rows);
    connect(s, &SearchController::search_failed, this, [this, panel](const QString& message) {
        panel->set_status(QStringLiteral("검색 실패"));
        dialogs().error(this, QStringLiteral("검색 실패"),
                        QStringLiteral("검색 중 오류가 발생했습니다:\n") + message);
    });
    connect(s, &SearchController::search_incomplete, this, [this](const QString& message) {
        dialogs().warning(this, QStringLiteral("일부 지역만 검색"), message);
    });
    connect(s, &SearchController::search_stopped, this,
            [panel] { panel->set_status(QStringLiteral("검색 중지됨")); });

    CaseNumberRow* case_row = panel->case_number_row();
    connect(case_row, &CaseNumberRow::search_requested, s, &SearchController::start_case_no_search);
    connect(s, &SearchController::case_no_running_changed, case_row, &CaseNumberRow::set_busy);
    connect(s, &SearchController::case_no_succeeded, this,
            [this, model, view](const search::AuctionItems& items) {
                const int added = model->prepend_new(items);
                view->autofit_tree_columns();
                if (added == 0) {
                    dialogs().info(this, QStringLiteral("안내"),
                                   QStringLiteral("이미 결과 표에 있는 사건입니다."));
                } else {
                    dialogs().info(
                        this, QStringLiteral("찾기 완료"),
                        QStringLiteral("%1건을 결과 표 맨 위에 추가했습니다.").arg(added));
                }
            });
    connect(s, &SearchController::case_no_failed, this, [this](const QString& message) {
        dialogs().error(this, QStringLiteral("찾기 실패"), message);
    });
    connect(s, &SearchController::case_no_timed_out, this, [this](const QString& message) {
        dialogs().error(this, QStringLiteral("시간 초과"), message);
    });

    connect(view, &ResultsView::selection_changed, selected, [selected, model, view] {
        selected->show_selection(*model, view->first_selected_row());
    });
}

// ---------------------------------------------------------------------------------
// Password change.

void App::show_change_password() {
    if (!main_frame_ || change_screen_) return;
    main_frame_->hide();
    change_screen_ = new ChangePasswordScreen(
        content_, [this](bool success) { _on_change_password_done(success); });
    content_layout_->addWidget(change_screen_, 1);
    change_screen_->show();
}

void App::_on_change_password_done(bool) {
    if (change_screen_) {
        content_layout_->removeWidget(change_screen_);
        change_screen_->hide();
        change_screen_->deleteLater();
        change_screen_ = nullptr;
    }
    main_frame_->show();
}

}  // namespace app
