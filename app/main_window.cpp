#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <set>

#include "app/checklist_popup.h"
#include "app/dialogs.h"
#include "app/login_screen.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/service_addresses.h"
#include "realprice/molit_rules.h"
#include "search/auction_item.h"
#include "search/auction_search.h"
#include "search/options.h"

namespace app {
namespace {

using 경매검색::load_config;
using 경매검색::save_config;
using 경매검색::config_text;
using 경매검색::config_districts;
using 경매검색::config_of;
using 경매검색::condition_job_input;
using 경매검색::sale_date_choices;
using 경매검색::sale_date_of;
using 경매검색::year_choices;
using 경매검색::sigungu_summary;

using platform::Json;

void _dlog(const QString& message) { platform::append_debug_log(QStringLiteral("gui"), message); }

QString qstr(const char* s) { return QString::fromUtf8(s); }

QStringList price_steps() {
    QStringList out;
    for (const char* label : 경매검색::PRICE_STEPS) out << qstr(label);
    return out;
}

// The property types of the manual panel, in their order.
QStringList manual_property_types() {
    QStringList out;
    for (const char* type : 국토부실거래가::PROPERTY_TYPES_WITH_UNSUPPORTED) out << QString::fromUtf8(type);
    return out;
}

QStringList with_first(const QString& first, const QStringList& rest) {
    QStringList out{first};
    out += rest;
    return out;
}

QString all() { return QString::fromUtf8(ALL); }

QLabel* make_label(const QString& text, QWidget* parent, int bold_size = 0) {
    auto* label = new QLabel(text, parent);
    if (bold_size > 0) label->setFont(ui_font(bold_size, true));
    return label;
}

QLabel* grey_label(const QString& text, const char* colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);  // status texts come from workers and other sites
    set_text_colour(label, colour);
    return label;
}

// The "조회기간(최근)" choice of 3, 6 or 12 months as radio buttons added to row, 3 checked;
// the group's ids are the month counts.
QButtonGroup* months_choice(QObject* owner, QHBoxLayout* row, QWidget* parent, const QString& name_prefix) {
    auto* group = new QButtonGroup(owner);
    for (int months : {3, 6, 12}) {
        auto* radio = new QRadioButton(QStringLiteral("%1개월").arg(months), parent);
        radio->setObjectName(name_prefix + QString::number(months));
        group->addButton(radio, months);
        radio->setChecked(months == 3);
        row->addWidget(radio);
    }
    return group;
}

ChoiceBox* make_choice(const QString& name, int chars, const QStringList& values, QWidget* parent,
                       bool editable = false) {
    auto* box = new ChoiceBox(parent, editable);
    box->setObjectName(name);
    box->addItems(values);
    box->setCurrentIndex(values.isEmpty() ? -1 : 0);
    set_char_width(box, chars);
    return box;
}

QPushButton* make_button(const QString& text, const QString& name, QWidget* parent,
                         const char* style = nullptr) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    if (style) set_button_style(button, style);
    return button;
}

QString job_message(const Json& out) {
    auto it = out.find("error");
    if (it != out.end() && it->is_string() && !it->get<std::string>().empty()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return QStringLiteral("알 수 없는 오류");
}

bool output_ok(const Json& out) {
    auto it = out.find("ok");
    return it != out.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

bool court_site_is_simulated() {
    const QString host = QUrl(platform::service_base("court_auction")).host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

App::App() {
    static bool themed = false;
    if (!themed) {
        if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            apply_theme(*application);
            themed = true;
        }
    }
    setObjectName(QStringLiteral("app"));
    QString title = qstr(WINDOW_TITLE);
    if (court_site_is_simulated()) title += qstr(SIMULATED_SUFFIX);
    setWindowTitle(title);
    resize(460, 360);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(qstr(BG)));
    setPalette(pal);
    setAutoFillBackground(true);

    search_kind_.worker_name = QStringLiteral("경매검색_워커");
    search_kind_.first_poll_ms = 200;
    search_kind_.poll_interval_ms = 200;
    search_kind_.time_limit_s = 240.0;
    search_kind_.has_progress = true;
    case_no_kind_.worker_name = QStringLiteral("경매검색_워커");
    case_no_kind_.first_poll_ms = 500;
    case_no_kind_.poll_interval_ms = 700;
    case_no_kind_.time_limit_s = 45.0;

    options_ = 경매검색::load_options();
    config_ = load_config();

    login_screen_ = new LoginScreen(this, this);
    setCentralWidget(login_screen_);
}

App::~App() = default;

int App::auction_months() const {
    return auction_months_var_ ? auction_months_var_->checkedId() : 3;
}

int App::manual_months() const { return manual_months_var_ ? manual_months_var_->checkedId() : 3; }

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
    // 3. The main window.
    _build_ui();
    // 4. and 5. Prompts that follow the opening of the window.
    QTimer::singleShot(600, this, &App::_maybe_prompt_molit_setup);
    QTimer::singleShot(900, this, &App::_maybe_show_backup_tip);
    // 6. and 7. Background start-up work.
    _start_update_check();
    _start_health_check();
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
    left->addWidget(_build_conditions());
    _build_rows(left);
    main_layout->addLayout(left, 1);
    main_layout->addWidget(_build_manual_panel());
    content_layout_->addWidget(main_frame_, 1);
    setCentralWidget(content_);

    // The watch summary, then the saved dependent choices.
    _refresh_watch_summary();
    _apply_saved_dependent_options();
}

void App::_build_menu() {
    QMenu* menu = menuBar()->addMenu(QStringLiteral("설정"));
    menu->setObjectName(QStringLiteral("settings_menu"));
    menu->addAction(QStringLiteral("비밀번호 변경"), this, &App::show_change_password);
    menu->addAction(QStringLiteral("카카오톡 알림 연동"), this, &App::run_kakao_setup);
    menu->addAction(QStringLiteral("기간 한정 알림 설정"), this, &App::show_watch_settings);
    menu->addAction(QStringLiteral("국토부 실거래가 API 키 설정"), this, &App::open_molit_setup);
    menu->addSeparator();
    menu->addAction(QStringLiteral("설정 백업(내보내기)"), this, &App::backup_settings);
    menu->addAction(QStringLiteral("설정 복원(가져오기)"), this, &App::restore_settings);
}

QWidget* App::_build_top_strip() {
    auto* strip = new QFrame(content_);
    strip->setObjectName(QStringLiteral("top_strip"));
    strip->setStyleSheet(QStringLiteral("QFrame#top_strip { background-color: %1; }").arg(qstr(ACCENT)));
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 6, 0, 6);
    auto* button = make_button(QStringLiteral("🛠️ 제작 대행 문의"), QStringLiteral("service_ad_button"), strip);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
                              "QPushButton { background-color: #FEE500; color: #181600; border: none;"
                              " font-family: \"%1\"; font-size: 10pt; font-weight: bold;"
                              " padding: 4px 12px; }"
                              "QPushButton:hover, QPushButton:pressed { background-color: #FBD800; }")
                              .arg(qstr(FONT_FAMILY)));
    layout->addStretch(1);
    layout->addWidget(button);
    layout->addStretch(1);
    connect(button, &QPushButton::clicked, this, &App::_show_service_ad_popup);
    return strip;
}

QWidget* App::_build_conditions() {
    auto* area = new QWidget(main_frame_);
    area->setObjectName(QStringLiteral("condition_area"));
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(6);
    const auto bold = [&](const QString& text) { return make_label(text, area, 10); };

    // Row 0: region and category.
    const QString saved_sido = config_text(config_, "sido");
    sigungu_list_ = config_districts(config_);
    sido_cb_ = make_choice(QStringLiteral("sido_combo"), 16,
                           with_first(all(), 경매검색::option_provinces(options_)), area);
    sido_cb_->set_value(saved_sido);
    sigungu_btn_ = make_button(_sigungu_summary(), QStringLiteral("sigungu_button"), area);
    // 16 characters wide, wider when a summary such as "수원시 영통구 외 2곳" needs it.
    sigungu_btn_->setMinimumWidth(char_width_pixels(sigungu_btn_, 16));
    main_cat_cb_ = make_choice(QStringLiteral("main_cat_combo"), 10,
                               with_first(all(), 경매검색::option_main_categories(options_)), area);
    main_cat_cb_->set_value(config_text(config_, "대분류"));
    mid_cat_cb_ = make_choice(QStringLiteral("mid_cat_combo"), 16, {all()}, area);
    mid_cat_cb_->set_value(config_text(config_, "중분류"));
    sub_cat_cb_ = make_choice(QStringLiteral("sub_cat_combo"), 14, {all()}, area);
    sub_cat_cb_->set_value(config_text(config_, "소분류"));

    grid->addWidget(bold(QStringLiteral("지역:")), 0, 0);
    grid->addWidget(sido_cb_, 0, 1);
    auto* sigungu_cell = new QHBoxLayout;
    sigungu_cell->setContentsMargins(0, 0, 20, 0);
    sigungu_cell->addWidget(sigungu_btn_);
    grid->addLayout(sigungu_cell, 0, 2);
    grid->addWidget(bold(QStringLiteral("물건종류:")), 0, 3);
    grid->addWidget(main_cat_cb_, 0, 4);
    grid->addWidget(mid_cat_cb_, 0, 5);
    grid->addWidget(bold(QStringLiteral("세부물건종류:")), 0, 6);
    grid->addWidget(sub_cat_cb_, 0, 7);

    // Row 1: price range, search and stop, status.
    const QStringList steps = price_steps();
    price_min_cb_ = make_choice(QStringLiteral("price_min_combo"), 10, steps, area);
    price_min_cb_->set_value(config_text(config_, "가격최소"));
    price_max_cb_ = make_choice(QStringLiteral("price_max_combo"), 10, steps, area);
    price_max_cb_->set_value(config_text(config_, "가격최대"));
    search_btn_ = make_button(QStringLiteral("지금 검색"), QStringLiteral("search_button"), area,
                              "Search.TButton");
    auto* stop_btn = make_button(QStringLiteral("중지"), QStringLiteral("stop_button"), area);
    status_lbl_ = grey_label(QString(), STATUS_GREY, area);
    status_lbl_->setObjectName(QStringLiteral("status_lbl"));

    grid->addWidget(bold(QStringLiteral("최저매각가:")), 1, 0);
    auto* price_cell = new QHBoxLayout;
    price_cell->setContentsMargins(0, 0, 0, 0);
    price_cell->addWidget(price_min_cb_);
    price_cell->addStretch(1);
    price_cell->addWidget(new QLabel(QStringLiteral("~"), area));
    price_cell->addStretch(1);
    grid->addLayout(price_cell, 1, 1);
    grid->addWidget(price_max_cb_, 1, 2, Qt::AlignLeft);
    grid->addWidget(search_btn_, 1, 3, 1, 1, Qt::AlignLeft);
    grid->addWidget(stop_btn, 1, 4, Qt::AlignLeft);

    grid->setRowMinimumHeight(1, search_btn_->sizeHint().height() + 10);

    // Row 2: facility check.
    facility_entry_ = new QLineEdit(area);
    facility_entry_->setObjectName(QStringLiteral("facility_entry"));
    set_char_width(facility_entry_, 14);
    auto* facility_btn = make_button(QStringLiteral("검색결과에서 행위가능여부 확인"),
                                     QStringLiteral("facility_button"), area);
    facility_status_lbl_ = grey_label(QString(), STATUS_GREY, area);
    facility_status_lbl_->setObjectName(QStringLiteral("facility_status_lbl"));
    grid->addWidget(bold(QStringLiteral("시설물 검색(토지이용계획):")), 2, 0, 1, 2);
    grid->addWidget(facility_entry_, 2, 2, Qt::AlignLeft);
    grid->addWidget(facility_btn, 2, 3, 1, 2, Qt::AlignLeft);
    grid->addWidget(facility_status_lbl_, 2, 5, 1, 4);
    // Status texts (the worker's progress among them) take the room up to the panel and
    // wrap there; they never widen the window.
    for (QLabel* label : {status_lbl_, facility_status_lbl_}) {
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    grid->addWidget(status_lbl_, 1, 5, 1, 4);

    // Row 3: case-number search.
    auto* case_row = new QHBoxLayout;
    case_row->setSpacing(6);
    court_cb_ = make_choice(QStringLiteral("court_combo"), 14, 경매검색::load_court_list(), area);
    court_cb_->setCurrentIndex(-1);
    year_cb_ = make_choice(QStringLiteral("year_combo"), 6, year_choices(platform::today()), area);
    year_cb_->setCurrentIndex(-1);
    case_no_entry_ = new QLineEdit(area);
    case_no_entry_->setObjectName(QStringLiteral("case_no_entry"));
    set_char_width(case_no_entry_, 10);
    case_no_btn_ = make_button(QStringLiteral("찾기"), QStringLiteral("case_no_button"), area);
    case_no_status_lbl_ = grey_label(QString(), STATUS_GREY, area);
    case_no_status_lbl_->setObjectName(QStringLiteral("case_no_status_lbl"));
    case_row->addWidget(bold(QStringLiteral("사건번호로 찾기 — 법원:")));
    case_row->addWidget(court_cb_);
    case_row->addWidget(year_cb_);
    case_row->addWidget(new QLabel(QStringLiteral("타경"), area));
    case_row->addWidget(case_no_entry_);
    case_row->addWidget(case_no_btn_);
    case_row->addWidget(case_no_status_lbl_);
    case_row->addWidget(grey_label(
        QStringLiteral("(법원 지정 필수 — 지금 검색조건과 무관하게 결과 표 맨 위에 추가)"), MUTED, area));
    case_row->addStretch(1);
    grid->addLayout(case_row, 3, 0, 1, 8);

    // Row 4: morning notices.
    auto* watch_row = new QHBoxLayout;
    watch_row->setSpacing(6);
    watch_summary_lbl_ = new QLabel(area);
    watch_summary_lbl_->setObjectName(QStringLiteral("watch_summary_lbl"));
    watch_summary_lbl_->setTextFormat(Qt::PlainText);
    set_text_colour(watch_summary_lbl_, ACCENT);
    watch_summary_lbl_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    watch_summary_lbl_->setWordWrap(true);
    watch_summary_lbl_->setMaximumWidth(760);
    auto* watch_btn = make_button(QStringLiteral("설정 변경"), QStringLiteral("watch_settings_button"),
                                  area, "Watch.TButton");
    watch_row->addWidget(bold(QStringLiteral("매일 아침 자동알림:")));
    watch_row->addWidget(watch_summary_lbl_);
    watch_row->addWidget(watch_btn);
    watch_row->addStretch(1);
    grid->addLayout(watch_row, 4, 0, 1, 8);
    grid->setColumnStretch(8, 1);

    connect(sido_cb_, &QComboBox::activated, this, [this] { _on_sido_change(false); });
    connect(sigungu_btn_, &QPushButton::clicked, this, &App::_open_sigungu_picker);
    connect(main_cat_cb_, &QComboBox::activated, this, [this] { _on_main_cat_change(false); });
    connect(mid_cat_cb_, &QComboBox::activated, this, [this] { _on_mid_cat_change(false); });
    connect(search_btn_, &QPushButton::clicked, this, &App::run_search);
    connect(stop_btn, &QPushButton::clicked, this, &App::_stop_search);
    connect(facility_btn, &QPushButton::clicked, this, &App::run_facility_check);
    connect(case_no_btn_, &QPushButton::clicked, this, &App::search_by_case_no);
    connect(case_no_entry_, &QLineEdit::returnPressed, this, &App::search_by_case_no);
    connect(watch_btn, &QPushButton::clicked, this, &App::show_watch_settings);
    return area;
}

void App::_build_rows(QVBoxLayout* left) {
    QWidget* parent = main_frame_;
    // Sale-date row.
    sale_dates_ = sale_date_choices(platform::today());
    auto* date_row = new QHBoxLayout;
    date_row->setContentsMargins(14, 6, 14, 6);
    date_row->setSpacing(6);
    date_start_cb_ = make_choice(QStringLiteral("date_start_combo"), 13, sale_dates_, parent);
    date_end_cb_ = make_choice(QStringLiteral("date_end_combo"), 13, sale_dates_, parent);
    date_end_cb_->setCurrentIndex(static_cast<int>(sale_dates_.size()) - 1);
    date_row->addWidget(make_label(QStringLiteral("매각기일 검색범위:"), parent, 10));
    date_row->addWidget(date_start_cb_);
    date_row->addWidget(new QLabel(QStringLiteral("~"), parent));
    date_row->addWidget(date_end_cb_);
    date_row->addWidget(grey_label(
        QStringLiteral("(법원경매정보 사이트 제한상 오늘부터 최대 2주까지만 조회 가능합니다)"), MUTED, parent));
    date_row->addStretch(1);
    left->addLayout(date_row);

    // Outside-site shortcuts.
    struct Shortcut {
        const char* text;
        const char* name;
        void (App::*slot)();
    };
    const Shortcut shortcuts[] = {
        {"선택 물건 네이버부동산 실거래가 확인", "naver_land_button", &App::open_naver_land},
        {"옥션원에서 사건번호로 확인", "auction1_button", &App::open_auction1},
        {"아실에서 확인", "asil_button", &App::open_asil},
        {"밸류맵에서 확인", "valuemap_button", &App::open_valuemap},
        {"땅야에서 확인", "ddangya_button", &App::open_ddangya},
        {"토지이음에서 확인", "eum_button", &App::open_eum},
    };
    auto* shortcut_row = new QHBoxLayout;
    shortcut_row->setContentsMargins(14, 0, 14, 0);
    shortcut_row->setSpacing(6);
    for (const Shortcut& s : shortcuts) {
        auto* button = make_button(qstr(s.text), qstr(s.name), parent);
        connect(button, &QPushButton::clicked, this, s.slot);
        shortcut_row->addWidget(button);
    }
    shortcut_row->addStretch(1);
    left->addLayout(shortcut_row);

    // Real-transaction row.
    auto* molit_row = new QHBoxLayout;
    molit_row->setContentsMargins(14, 6, 14, 0);
    molit_row->setSpacing(6);
    auto* molit_btn = make_button(QStringLiteral("국토부 실거래가(최저/평균/최고) 확인"),
                                  QStringLiteral("molit_button"), parent, "Molit.TButton");
    molit_status_lbl_ = grey_label(QString(), STATUS_GREY, parent);
    molit_status_lbl_->setObjectName(QStringLiteral("molit_status_lbl"));
    molit_row->addWidget(molit_btn);
    molit_row->addWidget(molit_status_lbl_);
    molit_row->addWidget(new QLabel(QStringLiteral("조회기간(최근):"), parent));
    auction_months_var_ = months_choice(this, molit_row, parent, QStringLiteral("auction_months_"));
    molit_row->addStretch(1);
    left->addLayout(molit_row);
    connect(molit_btn, &QPushButton::clicked, this, &App::run_molit_check);

    // Selected-item row.
    auto* selected_row = new QHBoxLayout;
    selected_row->setContentsMargins(14, 4, 14, 4);
    selected_row->setSpacing(10);
    selected_row->addWidget(make_label(QStringLiteral("선택 물건 실거래가:"), parent, 11));
    selected_price_lbl_ = new ClickableLabel(qstr(NO_SELECTION_PRICE_TEXT), parent);
    selected_price_lbl_->setObjectName(QStringLiteral("selected_price_lbl"));
    selected_price_lbl_->setFont(ui_font(11, true));
    selected_price_lbl_->setTextFormat(Qt::PlainText);
    set_text_colour(selected_price_lbl_, ACCENT);
    selected_price_lbl_->setCursor(Qt::PointingHandCursor);
    // Long texts wrap instead of widening the window beyond its 1220 pixels.
    selected_price_lbl_->setWordWrap(true);
    selected_price_lbl_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    selected_row->addWidget(selected_price_lbl_);
    auto* detail_btn = make_button(QStringLiteral("매매/전세/월세 상세보기"),
                                   QStringLiteral("realprice_detail_button"), parent, "Detail.TButton");
    auto* rights_btn = make_button(QStringLiteral("권리분석"), QStringLiteral("rights_button"), parent,
                                   "Detail.TButton");
    auto* watchlist_btn = make_button(QStringLiteral("관심물건 보기"), QStringLiteral("watchlist_button"),
                                      parent, "Detail.TButton");
    selected_row->addWidget(detail_btn);
    selected_row->addWidget(rights_btn);
    selected_row->addWidget(watchlist_btn);
    selected_row->addStretch(1);
    left->addLayout(selected_row);
    connect(selected_price_lbl_, &ClickableLabel::clicked, this, &App::open_molit_site);
    connect(detail_btn, &QPushButton::clicked, this, &App::show_realprice_detail_for_selected);
    connect(rights_btn, &QPushButton::clicked, this, &App::open_rights_analysis);
    connect(watchlist_btn, &QPushButton::clicked, this, &App::open_watchlist);

    // Results table.
    tree_ = new ResultTree(parent, 20);
    tree_->setObjectName(QStringLiteral("result_tree"));
    tree_->setColumnCount(static_cast<int>(경매검색::WATCHLIST_COLS.size()));
    QStringList headings;
    for (const char* key : 경매검색::WATCHLIST_COLS) headings << 경매검색::column_heading(key);
    tree_->setHeaderLabels(headings);
    for (int c = 0; c < tree_->columnCount(); ++c) {
        tree_->headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    }
    tree_->setRootIsDecorated(false);
    tree_->setUniformRowHeights(true);
    tree_->setAllColumnsShowFocus(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(QHeaderView::Interactive);
    tree_->header()->setSectionsMovable(false);
    const int starting_widths[] = {110, 240, 80, 100, 100, 60, 90, 110, 70, 60, 110, 110, 110, 110, 80};
    for (int c = 0; c < tree_->columnCount(); ++c) tree_->setColumnWidth(c, starting_widths[c]);
    auto* table_box = new QVBoxLayout;
    table_box->setContentsMargins(14, 0, 14, 10);
    table_box->addWidget(tree_);
    left->addLayout(table_box, 1);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &App::_on_tree_select);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { _open_case_detail(); });

    // Note under the table.
    QString note;
    const QString host = platform::service_host("court_auction");
    if (court_site_is_simulated()) {
        note = QStringLiteral("※ 데이터 출처: 법원경매정보 시뮬레이터(") + host +
               QStringLiteral(") — 실제 데이터가 아닌 연습용 가상 데이터입니다. "
                              "행을 더블클릭하면 상세 팝업에서 관심물건으로 저장할 수 있습니다.");
    } else {
        note = QStringLiteral("※ 데이터 출처: 대법원 법원경매정보(") + host +
               QStringLiteral(") — 무료 공식 데이터. 행을 더블클릭하면 상세 팝업에서 관심물건으로 "
                              "저장할 수 있습니다.");
    }
    source_note_ = grey_label(note, MUTED, parent);
    source_note_->setObjectName(QStringLiteral("source_note"));
    source_note_->setWordWrap(true);  // a narrow window wraps it rather than growing
    auto* note_row = new QHBoxLayout;
    note_row->setContentsMargins(14, 0, 14, 8);
    note_row->addWidget(source_note_, 1);
    left->addLayout(note_row);
}

QWidget* App::_build_manual_panel() {
    auto* panel = new QFrame(main_frame_);
    panel->setObjectName(QStringLiteral("manual_panel"));
    panel->setFrameStyle(QFrame::Box | QFrame::Raised);
    panel->setLineWidth(1);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(14, 14, 14, 14);
    v->setSpacing(4);
    const auto bold = [&](const QString& text) { return make_label(text, panel, 10); };

    v->addWidget(make_label(QStringLiteral("주소로 직접 조회"), panel, 12));
    v->addWidget(grey_label(QStringLiteral("(경매 목록과 무관하게 실거래가만 확인)"), MUTED, panel));
    v->addSpacing(10);

    v->addWidget(bold(QStringLiteral("주소(지역 선택):")));
    auto* region_row = new QHBoxLayout;
    region_row->setSpacing(4);
    manual_sido_cb_ = make_choice(QStringLiteral("manual_sido_combo"), 11,
                                  with_first(QStringLiteral("선택"), 경매검색::option_provinces(options_)),
                                  panel);
    manual_sigungu_cb_ = make_choice(QStringLiteral("manual_sigungu_combo"), 12, {QStringLiteral("선택")}, panel);
    region_row->addWidget(manual_sido_cb_);
    region_row->addWidget(manual_sigungu_cb_);
    region_row->addStretch(1);
    v->addLayout(region_row);

    v->addWidget(new QLabel(QStringLiteral("상세주소(동/번지 등, 몰라도 됨):"), panel));
    manual_detail_entry_ = new QLineEdit(panel);
    manual_detail_entry_->setObjectName(QStringLiteral("manual_detail_entry"));
    manual_detail_entry_->setMinimumWidth(char_width_pixels(manual_detail_entry_, 26));
    v->addWidget(manual_detail_entry_);

    v->addWidget(new QLabel(QStringLiteral("아파트/단지명(지역 선택 시 목록에서 고를 수 있음):"), panel));
    manual_complex_cb_ = make_choice(QStringLiteral("manual_complex_combo"), 24, {}, panel, true);
    manual_complex_cb_->setMinimumWidth(manual_complex_cb_->width());
    manual_complex_cb_->setMaximumWidth(QWIDGETSIZE_MAX);
    v->addWidget(manual_complex_cb_);

    v->addWidget(bold(QStringLiteral("물건종류:")));
    manual_type_cb_ = make_choice(QStringLiteral("manual_type_combo"), 12, manual_property_types(), panel);
    v->addWidget(manual_type_cb_);

    v->addWidget(bold(QStringLiteral("면적(누르면 바로 조회):")));
    for (const auto& areas : {std::vector<int>{59, 74, 84}, std::vector<int>{99, 114}}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        for (int area : areas) {
            auto* button = make_button(QStringLiteral("%1㎡").arg(area),
                                       QStringLiteral("manual_area_%1").arg(area), panel);
            set_char_width(button, 6);
            connect(button, &QPushButton::clicked, this, [this, area] { show_realprice_detail_manual(area); });
            row->addWidget(button);
        }
        row->addStretch(1);
        v->addLayout(row);
    }

    v->addWidget(bold(QStringLiteral("조회기간(최근):")));
    auto* months_row = new QHBoxLayout;
    manual_months_var_ = months_choice(this, months_row, panel, QStringLiteral("manual_months_"));
    months_row->addStretch(1);
    v->addLayout(months_row);
    v->addStretch(1);

    connect(manual_sido_cb_, &QComboBox::activated, this, &App::_on_manual_sido_change);
    connect(manual_sigungu_cb_, &QComboBox::activated, this, &App::_on_manual_sigungu_change);
    return panel;
}

// ---------------------------------------------------------------------------------
// Condition cascades.

QString App::_sigungu_summary() const { return sigungu_summary(sigungu_list_); }

void App::_refresh_sigungu_button() {
    if (sigungu_btn_) sigungu_btn_->setText(_sigungu_summary());
}

void App::_on_sido_change(bool keep_saved) {
    // A picker opened for the previous province must not apply its districts to this one.
    for (const QPointer<ChecklistPopup>& picker : sigungu_pickers_) {
        if (picker) picker->close();
    }
    sigungu_pickers_.clear();
    const QStringList districts = 경매검색::option_districts(options_, sido_cb_->value());
    if (keep_saved) {
        QStringList kept;
        for (const QString& d : sigungu_list_) {
            if (districts.contains(d)) kept << d;
        }
        sigungu_list_ = kept;
    } else {
        sigungu_list_.clear();
    }
    _refresh_sigungu_button();
}

void App::_open_sigungu_picker() {
    const QStringList districts = 경매검색::option_districts(options_, sido_cb_->value());
    if (districts.isEmpty()) {
        dialogs().info(this, QStringLiteral("안내"), QStringLiteral("먼저 지역(시/도)을 선택하세요."));
        return;
    }
    sigungu_pickers_.removeAll(nullptr);
    auto* picker = _open_checklist_popup(this, QStringLiteral("시/군/구 선택 (여러 개 선택 가능)"), districts,
                                         sigungu_list_, [this](const QStringList& ticked) {
                                             sigungu_list_ = ticked;
                                             _refresh_sigungu_button();
                                         });
    sigungu_pickers_.append(picker);
}

void App::_on_main_cat_change(bool keep_saved) {
    const QStringList mids = 경매검색::option_middle_categories(options_, main_cat_cb_->value());
    mid_cat_cb_->set_values(with_first(all(), mids));
    if (!(keep_saved && mid_cat_cb_->values().contains(mid_cat_cb_->value()))) {
        mid_cat_cb_->set_value(mids.size() == 1 ? mids.first() : all());
    }
    _on_mid_cat_change(keep_saved);
}

void App::_on_mid_cat_change(bool keep_saved) {
    const QStringList subs =
        경매검색::option_sub_categories(options_, main_cat_cb_->value(), mid_cat_cb_->value());
    sub_cat_cb_->set_values(with_first(all(), subs));
    if (!(keep_saved && sub_cat_cb_->values().contains(sub_cat_cb_->value()))) {
        sub_cat_cb_->set_value(all());
    }
}

void App::_apply_saved_dependent_options() {
    if (sido_cb_->value() != all()) _on_sido_change(true);
    if (main_cat_cb_->value() != all()) _on_main_cat_change(true);
    if (mid_cat_cb_->value() != all()) _on_mid_cat_change(true);
}

void App::_on_manual_sido_change() {
    manual_sigungu_cb_->clear();
    manual_sigungu_cb_->addItem(QStringLiteral("선택"));
    manual_sigungu_cb_->addItems(경매검색::option_districts(options_, manual_sido_cb_->value()));
    manual_sigungu_cb_->set_value(QStringLiteral("선택"));
    manual_complex_cb_->clear();
    manual_complex_cb_->setEditText(QString());
}

SearchConditions App::current_conditions() const {
    SearchConditions c;
    c.sido = sido_cb_->value();
    c.sigungu = sigungu_list_;
    c.main_category = main_cat_cb_->value();
    c.middle_category = mid_cat_cb_->value();
    c.sub_category = sub_cat_cb_->value();
    c.price_min = price_min_cb_->value();
    c.price_max = price_max_cb_->value();
    c.date_start = date_start_cb_->value();
    c.date_end = date_end_cb_->value();
    return c;
}

// ---------------------------------------------------------------------------------
// Condition search.

void App::run_search() {
    const SearchConditions c = current_conditions();
    const QDate start = sale_date_of(c.date_start);
    const QDate end = sale_date_of(c.date_end);
    if (start.isValid() && end.isValid() && end < start) {
        dialogs().warning(this, QStringLiteral("안내"), QStringLiteral("매각기일 종료일이 시작일보다 빠릅니다."));
        return;
    }
    _cancel_running_search();
    status_lbl_->setText(QStringLiteral("검색 중..."));
    tree_->clear();
    try {
        save_config(config_of(c));
    } catch (const std::exception& e) {
        // The search runs all the same; only the next start would miss these conditions.
        _dlog(QStringLiteral("cannot save search conditions: %1").arg(QString::fromUtf8(e.what())));
    }

    auto* job = new WorkerJob(search_kind_, this);
    search_job_ = job;
    connect(job, &WorkerJob::progress, this, [this, job](const QString& text) {
        if (job == search_job_) status_lbl_->setText(text);
    });
    connect(job, &WorkerJob::finished, this, [this, job](const Json& out) { _on_search_finished(job, out); });
    connect(job, &WorkerJob::failed, this, [this, job](const QString&) { _on_search_failed(job); });
    connect(job, &WorkerJob::timed_out, this, [this, job] { _on_search_timed_out(job); });
    QString error;
    search_clock_.start();
    if (!job->start(condition_job_input(c), &error)) {
        _dlog(QStringLiteral("cannot start search worker: %1").arg(error));
        search_job_ = nullptr;
        job->deleteLater();
        _search_failed(QStringLiteral("검색 프로세스를 시작하지 못했습니다."));
        return;
    }
    const QDir dir(job->directory());
    _dlog(QStringLiteral("search worker started: in=%1 out=%2 exe=%3")
              .arg(dir.filePath(QStringLiteral("in.json")), dir.filePath(QStringLiteral("out.json")),
                   worker_executable()));
}

void App::_cancel_running_search() {
    WorkerJob* job = search_job_;
    search_job_ = nullptr;
    if (!job) return;
    if (job->running()) {
        _dlog(QStringLiteral("search cancelled by user (search button pressed again), killing previous worker"));
    }
    job->cancel();
    job->deleteLater();
}

void App::_stop_search() {
    const bool was_running = search_job_ && search_job_->running();
    _cancel_running_search();
    if (was_running) status_lbl_->setText(QStringLiteral("검색 중지됨"));
}

// The search job that just ended, if it is still the current one: forgets it and logs its end.
bool App::_take_ended_search(WorkerJob* job) {
    if (job != search_job_) return false;
    search_job_ = nullptr;
    job->deleteLater();
    _dlog(QStringLiteral("worker process exited, code=%1, elapsed=%2s")
              .arg(job->exit_code())
              .arg(search_clock_.elapsed() / 1000.0, 0, 'f', 1));
    return true;
}

void App::_on_search_finished(WorkerJob* job, const Json& out) {
    if (!_take_ended_search(job)) return;
    if (!output_ok(out)) {
        const QString msg = job_message(out);
        _dlog(QStringLiteral("worker reported failure: %1").arg(msg));
        _search_failed(msg);
        return;
    }
    const Json results = out.contains("results") && out["results"].is_array() ? out["results"] : Json::array();
    const Json total = out.contains("total") ? out["total"] : Json(nullptr);
    _dlog(QStringLiteral("worker succeeded, %1 results").arg(results.size()));
    _search_done(results, total);
}

void App::_on_search_failed(WorkerJob* job) {
    if (!_take_ended_search(job)) return;
    if (job->output_unreadable()) {
        _search_failed(QStringLiteral("검색 결과 파일(out.json)을 읽을 수 없습니다. 다시 시도해주세요."));
    } else {
        _search_failed(QStringLiteral("검색 프로세스가 비정상 종료됨(code=%1)").arg(job->exit_code()));
    }
}

void App::_on_search_timed_out(WorkerJob* job) {
    if (job != search_job_) return;
    search_job_ = nullptr;
    job->deleteLater();
    _dlog(QStringLiteral("search timed out, killing proc"));
    _search_failed(QStringLiteral("검색 시간 초과(4분) — 조건에 맞는 물건이 매우 많은 지역입니다. "
                                  "지역이나 기간을 좁혀서 다시 시도해주세요."));
}

QTreeWidgetItem* App::_make_row(const Json& item) const {
    return new QTreeWidgetItem(경매검색::result_row(item));
}

void App::_search_done(const Json& results, const Json& total) {
    QList<QTreeWidgetItem*> rows;
    for (const Json& item : results) rows << _make_row(item);
    tree_->addTopLevelItems(rows);
    const qsizetype shown = rows.size();
    QString total_text;
    if (total.is_number_integer()) {
        total_text = QString::number(total.get<long long>());
    } else if (total.is_number()) {
        total_text = QString::number(static_cast<long long>(total.get<double>()));
    } else {
        total_text = QString::number(shown);
    }
    status_lbl_->setText(QStringLiteral("총 %1건 중 %2건 표시").arg(total_text).arg(shown));
    _autofit_tree_columns();
}

void App::_search_failed(const QString& msg) {
    status_lbl_->setText(QStringLiteral("검색 실패"));
    dialogs().error(this, QStringLiteral("검색 실패"), QStringLiteral("검색 중 오류가 발생했습니다:\n") + msg);
}

// ---------------------------------------------------------------------------------
// Case-number search.

void App::search_by_case_no() {
    if (case_no_job_) return;  // one at a time; "찾기" is disabled meanwhile
    const QString court = court_cb_->value().trimmed();
    const QString number = case_no_entry_->text().trimmed();
    const QString year = year_cb_->value();
    if (court.isEmpty()) {
        dialogs().info(this, QStringLiteral("안내"),
                       QStringLiteral("법원을 선택해주세요.\n법원경매정보 사이트가 사건번호 검색 시 법원 지정을 "
                                      "요구합니다."));
        return;
    }
    if (year.isEmpty()) {
        dialogs().info(this, QStringLiteral("안내"), QStringLiteral("연도를 선택해주세요."));
        return;
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(number).hasMatch()) {
        dialogs().info(this, QStringLiteral("안내"), QStringLiteral("사건번호(숫자)를 입력해주세요 (예: 12291)."));
        return;
    }
    const QString case_no = year + QStringLiteral("타경") + number;
    Json input = Json::object();
    input["사건번호"] = case_no.toStdString();
    input["법원"] = court.toStdString();

    auto* job = new WorkerJob(case_no_kind_, this);
    case_no_job_ = job;
    case_no_btn_->setEnabled(false);
    case_no_status_lbl_->setText(QStringLiteral("찾는 중..."));
    connect(job, &WorkerJob::finished, this, [this, job](const Json& out) { _on_case_no_finished(job, out); });
    connect(job, &WorkerJob::failed, this, [this, job](const QString&) {
        if (job != case_no_job_) return;
        _end_case_no_job();
        dialogs().error(this, QStringLiteral("찾기 실패"),
                        job->output_unreadable()
                            ? QStringLiteral("조회 결과 파일(out.json)을 읽을 수 없습니다. 다시 시도해주세요.")
                            : QStringLiteral("조회 프로세스가 비정상 종료됐습니다."));
    });
    connect(job, &WorkerJob::timed_out, this, [this, job] {
        if (job != case_no_job_) return;
        _end_case_no_job();
        dialogs().error(this, QStringLiteral("시간 초과"),
                        QStringLiteral("사건번호 조회가 너무 오래 걸려 중단했습니다. 다시 시도해주세요."));
    });
    QString error;
    if (!job->start(input, &error)) {
        _dlog(QStringLiteral("cannot start case-number worker: %1").arg(error));
        _end_case_no_job();
        dialogs().error(this, QStringLiteral("찾기 실패"), QStringLiteral("조회 프로세스를 시작하지 못했습니다."));
    }
}

void App::_end_case_no_job() {
    if (case_no_job_) case_no_job_->deleteLater();
    case_no_job_ = nullptr;
    case_no_btn_->setEnabled(true);
    case_no_status_lbl_->clear();
}

void App::_on_case_no_finished(WorkerJob* job, const Json& out) {
    if (job != case_no_job_) return;
    _end_case_no_job();
    if (!output_ok(out)) {
        dialogs().error(this, QStringLiteral("찾기 실패"), job_message(out));
        return;
    }
    std::set<QString> present;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) present.insert(tree_->topLevelItem(i)->text(0));
    int added = 0;
    if (out.contains("results") && out["results"].is_array()) {
        for (const Json& item : out["results"]) {
            const QStringList row = 경매검색::result_row(item);
            if (present.count(row.value(0))) continue;
            tree_->insertTopLevelItem(0, new QTreeWidgetItem(row));
            ++added;
        }
    }
    _autofit_tree_columns();
    if (added == 0) {
        dialogs().info(this, QStringLiteral("안내"), QStringLiteral("이미 결과 표에 있는 사건입니다."));
    } else {
        dialogs().info(this, QStringLiteral("찾기 완료"),
                       QStringLiteral("%1건을 결과 표 맨 위에 추가했습니다.").arg(added));
    }
}

// ---------------------------------------------------------------------------------
// Results table.

void App::_autofit_tree_columns() {
    const QFontMetrics fm(tree_->font());
    for (int c = 0; c < tree_->columnCount(); ++c) {
        int width = fm.horizontalAdvance(tree_->headerItem()->text(c)) + HEADING_PAD;
        for (int r = 0; r < tree_->topLevelItemCount(); ++r) {
            width = std::max(width, fm.horizontalAdvance(tree_->topLevelItem(r)->text(c)) + CELL_PAD);
        }
        tree_->setColumnWidth(c, std::clamp(width, MIN_COLUMN_WIDTH, MAX_COLUMN_WIDTH));
    }
}

QTreeWidgetItem* App::_first_selected_row() const {
    for (int r = 0; r < tree_->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = tree_->topLevelItem(r);
        if (item->isSelected()) return item;
    }
    return nullptr;
}

void App::_on_tree_select() {
    QTreeWidgetItem* row = _first_selected_row();
    if (!row) {
        selected_price_lbl_->setText(qstr(NO_SELECTION_PRICE_TEXT));
        return;
    }
    const QString lowest = row->text(11);
    if (lowest.isEmpty() || lowest == QStringLiteral("-") || lowest == QStringLiteral("확인 중...")) {
        selected_price_lbl_->setText(QStringLiteral("아직 확인 안 됨 — [국토부 실거래가 확인] 버튼을 눌러주세요"));
        return;
    }
    selected_price_lbl_->setText(
        QStringLiteral("최저 %1원 / 평균 %2원 / 최고 %3원").arg(lowest, row->text(12), row->text(13)));
}

void App::_open_case_detail() {
    QTreeWidgetItem* row = _first_selected_row();
    if (!row) return;
    QStringList texts;
    for (int c = 0; c < tree_->columnCount(); ++c) texts << row->text(c);
    open_case_detail_window(texts);
}

std::optional<QString> App::_selected_value(int col_index, const QString& empty_msg) {
    QTreeWidgetItem* row = tree_ ? _first_selected_row() : nullptr;
    if (!row) {
        dialogs().info(this, QStringLiteral("안내"), QStringLiteral("먼저 표에서 물건을 선택하세요."));
        return std::nullopt;
    }
    const QString value = row->text(col_index);
    if (value.isEmpty() || value == QStringLiteral("-")) {
        dialogs().info(this, QStringLiteral("안내"), empty_msg);
        return std::nullopt;
    }
    return value;
}

void App::_copy_and_open(const QString& value, const QString& url) {
    dialogs().set_clipboard(QString());
    dialogs().set_clipboard(value);
    // The clipboard holds the value before the browser takes the focus.
    QCoreApplication::processEvents();
    dialogs().open_url(url);
}

// ---------------------------------------------------------------------------------
// Password change.

void App::show_change_password() {
    if (!main_frame_ || change_screen_) return;
    main_frame_->hide();
    change_screen_ = new ChangePasswordScreen(content_, [this](bool success) { _on_change_password_done(success); });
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

// ---------------------------------------------------------------------------------
// Hooks of later subsystems. Each is the one place its control calls.

void App::run_kakao_setup() {}
void App::show_watch_settings() {}
void App::open_molit_setup() {}
void App::backup_settings() {}
void App::restore_settings() {}
void App::_show_service_ad_popup() {}
void App::run_facility_check() {}
void App::open_naver_land() {}
void App::open_auction1() {}
void App::open_asil() {}
void App::open_valuemap() {}
void App::open_ddangya() {}
void App::open_eum() {}
void App::run_molit_check() {}
void App::open_molit_site() {}
void App::show_realprice_detail_for_selected() {}
void App::open_rights_analysis() {}
void App::open_watchlist() {}
void App::_on_manual_sigungu_change() {}
void App::show_realprice_detail_manual(int) {}
void App::open_case_detail_window(const QStringList&) {}
void App::_maybe_prompt_molit_setup() {}
void App::_maybe_show_backup_tip() {}
void App::_refresh_watch_summary() {}
void App::_start_update_check() {}
void App::_start_health_check() {}

}  // namespace app
