/*
 * Shows the stored period watches in a table and edits them through entry rows, working straight
 * on the watches file rather than on a copy in memory. A successful add or delete writes through
 * the notify functions and then refills the table, which also refreshes the main window's summary.
 * The chosen districts live in districts_ and depend on the chosen province, so a change of
 * province empties them and closes the open picker.
 */
#include "app/features/watch/watch_settings_dialog.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/checklist_popup.h"
#include "app/date_edit.h"
#include "app/dialogs.h"
#include "app/panel_parts.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "notify/new_items.h"
#include "platform/clock.h"
#include "search/options.h"
#include "search/search_conditions.h"

namespace app {
namespace {

constexpr int WINDOW_WIDTH = 620;
constexpr int WINDOW_HEIGHT = 520;
constexpr int HINT_WRAP = 580;
constexpr int TABLE_ROWS = 6;
constexpr int ENTRY_CHARS = 12;
constexpr int DISTRICT_BUTTON_CHARS = 14;
const QString DATE_FORM = QStringLiteral("yyyy-MM-dd");

// A date editor that takes a date typed whole over it (DateEdit).
QDateEdit* date_picker(const QString& name, QWidget* parent) {
    // Both pickers start at today's date, so a watch added without touching them covers today
    // alone.
    auto* edit = new DateEdit(platform::today(), parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(DATE_FORM);
    set_char_width(edit, ENTRY_CHARS + 2);
    return edit;
}

QLabel* wrapped_hint(const char* text, const char* colour, int wrap, QWidget* parent) {
    QLabel* label = grey_label(qstr(text), colour, parent);
    label->setWordWrap(true);
    label->setMaximumWidth(wrap);
    return label;
}

}  // namespace

// options is kept by reference, not copied, because the district picker reads it again at each
// opening; it must outlive this window. An empty refresh_summary is allowed and is skipped at each
// use.
WatchSettingsDialog::WatchSettingsDialog(QWidget* parent, const platform::Json& options,
                                         std::function<void()> refresh_summary)
    : QWidget(parent, Qt::Window), options_(options), refresh_summary_(std::move(refresh_summary)) {
    setObjectName(QStringLiteral("watch_settings_dialog"));
    // Closing destroys the object, so whoever keeps a pointer to this window needs a guarded one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("기간 한정 알림 설정 (최대 %1개)").arg(notify::MAX_WATCHES));
    resize(WINDOW_WIDTH, WINDOW_HEIGHT);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(qstr(BG)));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    QLabel* hint = wrapped_hint(WATCH_HINT, STATUS_GREY, HINT_WRAP, this);
    hint->setObjectName(QStringLiteral("watch_hint"));
    layout->addWidget(hint);

    table_ = new QTreeWidget(this);
    table_->setObjectName(QStringLiteral("watch_tree"));
    table_->setColumnCount(4);
    table_->setHeaderLabels({QStringLiteral("시작일"), QStringLiteral("종료일"),
                             QStringLiteral("시설"), QStringLiteral("지역")});
    table_->setRootIsDecorated(false);
    table_->setUniformRowHeights(true);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    const int widths[] = {100, 100, 140, 220};
    for (int c = 0; c < 4; ++c) table_->setColumnWidth(c, widths[c]);
    table_->header()->setStretchLastSection(true);
    // Six rows high below the heading.
    const int row_height = table_->fontMetrics().height() + 8;
    // With a font 16 pixels high a row counts as 24, so the table gets 144 pixels for its rows,
    // plus the heading and the frame at top and bottom. More watches than fit are reached by
    // scrolling.
    table_->setFixedHeight(table_->header()->sizeHint().height() + TABLE_ROWS * row_height +
                           2 * table_->frameWidth());
    layout->addWidget(table_);

    auto* entry_row = new QHBoxLayout;
    entry_row->setSpacing(6);
    start_edit_ = date_picker(QStringLiteral("watch_start_entry"), this);
    end_edit_ = date_picker(QStringLiteral("watch_end_entry"), this);
    facility_entry_ = new QLineEdit(this);
    facility_entry_->setObjectName(QStringLiteral("watch_facility_entry"));
    set_char_width(facility_entry_, ENTRY_CHARS);
    entry_row->addWidget(make_label(QStringLiteral("시작일:"), this));
    entry_row->addWidget(start_edit_);
    entry_row->addWidget(make_label(QStringLiteral("종료일:"), this));
    entry_row->addWidget(end_edit_);
    entry_row->addWidget(make_label(QStringLiteral("시설물:"), this));
    entry_row->addWidget(facility_entry_);
    entry_row->addStretch(1);
    layout->addLayout(entry_row);

    auto* region_row = new QHBoxLayout;
    region_row->setSpacing(6);
    // "전국" is put ahead of the provinces from the options file. The same constant is compared in
    // add and open_district_picker, so the entry's text must stay equal to it.
    province_choice_ =
        make_choice(QStringLiteral("watch_sido_combo"), ENTRY_CHARS + 2,
                    with_first(qstr(WHOLE_COUNTRY), search::option_provinces(options_)), this);
    district_button_ = make_button(qstr(search::ALL), QStringLiteral("watch_sigungu_button"), this);
    set_char_width(district_button_, DISTRICT_BUTTON_CHARS);
    region_row->addWidget(make_label(QStringLiteral("지역(시도):"), this));
    region_row->addWidget(province_choice_);
    region_row->addWidget(district_button_);
    region_row->addStretch(1);
    layout->addLayout(region_row);

    error_lbl_ = grey_label(QString(), DANGER, this);
    error_lbl_->setObjectName(QStringLiteral("watch_error_lbl"));
    error_lbl_->setWordWrap(true);
    error_lbl_->setMaximumWidth(HINT_WRAP);
    layout->addWidget(error_lbl_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    auto* add = make_button(QStringLiteral("추가"), QStringLiteral("watch_add_button"), this);
    auto* remove =
        make_button(QStringLiteral("선택 삭제"), QStringLiteral("watch_delete_button"), this);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    QLabel* region_hint = grey_label(qstr(WATCH_REGION_HINT), MUTED, this);
    region_hint->setObjectName(QStringLiteral("watch_region_hint"));
    layout->addWidget(region_hint);
    layout->addStretch(1);

    auto* close_row = new QHBoxLayout;
    auto* close_button =
        make_button(QStringLiteral("닫기"), QStringLiteral("watch_close_button"), this);
    close_row->addStretch(1);
    close_row->addWidget(close_button);
    layout->addLayout(close_row);

    // Connected after the widgets exist, since the handler writes to the district button.
    connect(province_choice_, &QComboBox::currentTextChanged, this,
            [this] { on_province_changed(); });
    connect(district_button_, &QPushButton::clicked, this,
            &WatchSettingsDialog::open_district_picker);
    connect(add, &QPushButton::clicked, this, &WatchSettingsDialog::add);
    connect(remove, &QPushButton::clicked, this, &WatchSettingsDialog::delete_selected);
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);

    // The first fill also refreshes the main window's summary, so opening this window already
    // brings that line up to date with the file.
    reload();
}

// Rows are added in the order load_watches returns them, and delete_selected uses a row's position
// as the watch's index. Sorting or filtering the table would break that match and remove the wrong
// watch.
void WatchSettingsDialog::reload() {
    table_->clear();
    for (const notify::PeriodWatch& w : notify::load_watches()) {
        auto* item = new QTreeWidgetItem(table_);
        item->setText(0, w.시작일);
        item->setText(1, w.종료일);
        item->setText(2, w.시설);
        item->setText(3, notify::watch_region_summary(w));
    }
    if (refresh_summary_) refresh_summary_();
}

void WatchSettingsDialog::add() {
    const QString province = province_choice_->value();
    // The whole country is passed on as an empty province, not as the word shown in the choice.
    const QString sido = province == qstr(WHOLE_COUNTRY) ? QString() : province;
    const notify::AddWatchResult result =
        notify::add_watch(start_edit_->text().trimmed(), end_edit_->text().trimmed(),
                          facility_entry_->text(), sido, QStringList(districts_));
    // A refused watch leaves all entries as typed, so the user can correct them and press the
    // button again.
    if (!result.ok) {
        error_lbl_->setText(result.message);
        return;
    }
    // After success the facility, province and districts go back to their starting values, while
    // both dates stay for entering another watch over the same period.
    error_lbl_->clear();
    facility_entry_->clear();
    province_choice_->set_value(qstr(WHOLE_COUNTRY));
    // Emptied by a direct call as well, so the reset does not depend on the province choice
    // signalling a change; it signals none when it already stood at "전국".
    set_districts({});
    reload();
}

// Several rows can be selected, but one press removes one watch, the topmost: with rows 4 and 2
// selected, index 2 goes. The search for the smallest index is needed because selectedItems
// promises no order by row. With nothing selected topmost stays -1 and nothing happens.
void WatchSettingsDialog::delete_selected() {
    int topmost = -1;
    for (QTreeWidgetItem* item : table_->selectedItems()) {
        const int index = table_->indexOfTopLevelItem(item);
        if (index >= 0 && (topmost < 0 || index < topmost)) topmost = index;
    }
    if (topmost < 0) return;
    try {
        notify::remove_watch(topmost);
    } catch (const platform::JsonWriteError&) {
        // The table is not refilled after a failed save, so its rows and the selection stay as
        // they were.
        error_lbl_->setText(QStringLiteral("감시설정 파일(%1)을 저장하지 못했습니다.")
                                .arg(qstr(notify::WATCH_PATH)));
        return;
    }
    reload();
}

// The whole country yields an empty list without asking the options file, and a province without
// districts ends in the same notice.
void WatchSettingsDialog::open_district_picker() {
    const QString province = province_choice_->value();
    const QStringList options = province == qstr(WHOLE_COUNTRY)
                                    ? QStringList()
                                    : search::option_districts(options_, province);
    if (options.isEmpty()) {
        dialogs().info(this, QStringLiteral("안내"),
                       QStringLiteral("먼저 지역(시도)을 선택하세요."));
        return;
    }
    // An earlier picker is closed first, so at most one can write into districts_. The new one
    // starts with the present districts ticked and hands its result to set_districts.
    if (picker_) picker_->close();
    picker_ = open_checklist_popup(this, QStringLiteral("시/군/구 선택"), options, districts_,
                                   [this](const QStringList& ticked) { set_districts(ticked); });
}

// The picker offers districts of the previous province, so it is closed before the list is
// emptied; clearing last also discards whatever it may have handed over while closing.
void WatchSettingsDialog::on_province_changed() {
    if (picker_) picker_->close();
    set_districts({});
}

// The one place that assigns districts_, which keeps the button's summary text in step with the
// list.
void WatchSettingsDialog::set_districts(const QStringList& districts) {
    districts_ = districts;
    district_button_->setText(search::sigungu_summary(districts_));
}

// The picker is closed along with this window because its callback holds a plain pointer to it,
// and accepting the event lets the deletion on close follow.
void WatchSettingsDialog::closeEvent(QCloseEvent* event) {
    if (refresh_summary_) refresh_summary_();
    if (picker_) picker_->close();
    event->accept();
}

}  // namespace app
