/*
 * Builds the panel of search conditions, fills it from the saved query and turns the controls back
 * into a query when a search is asked for. Province, main category and middle category each decide
 * what the next control may offer, so a change runs down a chain of handlers. Their keep_saved
 * argument tells restoring at start, where choices that are still valid stay, from a user's
 * change, where dependent choices are reset. The chosen districts live in sigungu_list_, since
 * their button shows just a summary. Searching and stopping leave the panel as signals.
 */
#include "app/condition_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/case_number_row.h"
#include "app/checklist_popup.h"
#include "app/dialogs.h"
#include "app/panel_parts.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "platform/clock.h"
#include "search/auction_search.h"
#include "search/options.h"

namespace app {
namespace {

// The "전체" entry as a QString. It is both the first choice put into the lists and the value the
// cascades compare with, so the two must stay the same text.
QString all() {
    return QString::fromUtf8(search::ALL);
}

QStringList price_steps() {
    QStringList out;
    for (const char* label : search::PRICE_STEPS) out << qstr(label);
    return out;
}

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): options, saved file
ConditionPanel::ConditionPanel(const platform::Json& options, const platform::Json& saved,
                               QWidget* parent)
    : QWidget(parent), options_(options), saved_(search::query_from_config(saved)) {
    setObjectName(QStringLiteral("condition_panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(build_condition_area());
    column->addLayout(build_sale_date_row());
    // Has to come last: it reads and refills combo boxes that build_condition_area creates.
    apply_saved_dependent_options();
}

// Lays the rows out on one grid of nine columns, 0 to 8. The signals are connected at the end,
// after the saved values have been set, so filling the controls triggers no handler.
QWidget* ConditionPanel::build_condition_area() {
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("condition_area"));
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(6);
    const auto bold = [&](const QString& text) { return make_label(text, area, 10); };

    // Row 0: region and category.
    sigungu_list_ = saved_.sigungu.value_or(QStringList());
    sido_combo_ = make_choice(QStringLiteral("sido_combo"), 16,
                              with_first(all(), search::option_provinces(options_)), area);
    sido_combo_->set_value(search::choice_of(saved_.sido));
    sigungu_button_ = make_button(sigungu_summary(), QStringLiteral("sigungu_button"), area);
    // 16 characters wide, wider when a summary such as "수원시 영통구 외 2곳" needs it.
    sigungu_button_->setMinimumWidth(char_width_pixels(sigungu_button_, 16));
    main_cat_combo_ =
        make_choice(QStringLiteral("main_cat_combo"), 10,
                    with_first(all(), search::option_main_categories(options_)), area);
    main_cat_combo_->set_value(search::choice_of(saved_.category_main));
    // The middle and sub category lists start with "전체" alone, since their entries depend on the
    // choice above them. The saved values are set already here, and apply_saved_dependent_options
    // later fills the lists and tests the values against them.
    mid_cat_combo_ = make_choice(QStringLiteral("mid_cat_combo"), 16, {all()}, area);
    mid_cat_combo_->set_value(search::choice_of(saved_.category_mid));
    sub_cat_combo_ = make_choice(QStringLiteral("sub_cat_combo"), 14, {all()}, area);
    sub_cat_combo_->set_value(search::choice_of(saved_.category_sub));

    grid->addWidget(bold(QStringLiteral("지역:")), 0, 0);
    grid->addWidget(sido_combo_, 0, 1);
    auto* sigungu_cell = new QHBoxLayout;
    sigungu_cell->setContentsMargins(0, 0, 20, 0);
    sigungu_cell->addWidget(sigungu_button_);
    grid->addLayout(sigungu_cell, 0, 2);
    grid->addWidget(bold(QStringLiteral("물건종류:")), 0, 3);
    grid->addWidget(main_cat_combo_, 0, 4);
    grid->addWidget(mid_cat_combo_, 0, 5);
    grid->addWidget(bold(QStringLiteral("세부물건종류:")), 0, 6);
    grid->addWidget(sub_cat_combo_, 0, 7);

    // Row 1: price range, search and stop, status.
    const QStringList steps = price_steps();
    price_min_combo_ = make_choice(QStringLiteral("price_min_combo"), 10, steps, area);
    price_min_combo_->set_value(search::choice_of(saved_.price_min));
    price_max_combo_ = make_choice(QStringLiteral("price_max_combo"), 10, steps, area);
    price_max_combo_->set_value(search::choice_of(saved_.price_max));
    search_button_ = make_button(QStringLiteral("지금 검색"), QStringLiteral("search_button"), area,
                                 "Search.TButton");
    auto* stop_button = make_button(QStringLiteral("중지"), QStringLiteral("stop_button"), area);
    status_lbl_ = grey_label(QString(), STATUS_GREY, area);
    status_lbl_->setObjectName(QStringLiteral("status_lbl"));

    grid->addWidget(bold(QStringLiteral("최저매각가:")), 1, 0);
    auto* price_cell = new QHBoxLayout;
    price_cell->setContentsMargins(0, 0, 0, 0);
    price_cell->addWidget(price_min_combo_);
    price_cell->addStretch(1);
    price_cell->addWidget(new QLabel(QStringLiteral("~"), area));
    price_cell->addStretch(1);
    grid->addLayout(price_cell, 1, 1);
    grid->addWidget(price_max_combo_, 1, 2, Qt::AlignLeft);
    grid->addWidget(search_button_, 1, 3, 1, 1, Qt::AlignLeft);
    grid->addWidget(stop_button, 1, 4, Qt::AlignLeft);

    // Gives the row 10 pixels more than the search button asks for: a button 30 pixels high makes
    // a row of at least 40.
    grid->setRowMinimumHeight(1, search_button_->sizeHint().height() + 10);

    // Row 2: a check over the results, filled by a feature: a field under the district
    // button, a button under "지금 검색" and the rest up to the right edge.
    grid->addWidget(bold(QStringLiteral("시설물 검색(토지이용계획):")), 2, 0, 1, 2);
    auto* check_field = new QHBoxLayout;
    check_field->setContentsMargins(0, 0, 0, 0);
    grid->addLayout(check_field, 2, 2, Qt::AlignLeft);
    check_row_[0] = ControlSlot(check_field, 0);
    auto* check_button = new QHBoxLayout;
    check_button->setContentsMargins(0, 0, 0, 0);
    grid->addLayout(check_button, 2, 3, 1, 2, Qt::AlignLeft);
    check_row_[1] = ControlSlot(check_button, 0);
    // The tail has the room to give: the status texts of the check wrap there and never
    // widen the window.
    auto* check_tail = new QHBoxLayout;
    check_tail->setContentsMargins(0, 0, 0, 0);
    grid->addLayout(check_tail, 2, 5, 1, 4);
    check_row_[2] = ControlSlot(check_tail, 0);
    // Status texts (the worker's progress among them) take the room up to the panel and
    // wrap there; they never widen the window.
    status_lbl_->setWordWrap(true);
    // With the Ignored policy the label's text length has no say in the column widths, so a long
    // message cannot push the grid wider.
    status_lbl_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(status_lbl_, 1, 5, 1, 4);

    // Row 3: case-number search.
    case_number_row_ = new CaseNumberRow(area);
    grid->addWidget(case_number_row_, 3, 0, 1, 8);

    // Row 4: morning notices, filled by a feature after the title.
    auto* watch_row = new QHBoxLayout;
    watch_row->setSpacing(6);
    watch_row->addWidget(bold(QStringLiteral("매일 아침 자동알림:")));
    // Position 1 is right behind the title at position 0. The stretch added next stays behind the
    // slot and keeps its controls to the left.
    notice_row_ = ControlSlot(watch_row, 1);
    watch_row->addStretch(1);
    grid->addLayout(watch_row, 4, 0, 1, 8);
    // Spare width goes to column 8, which holds no control of its own, so the columns before it
    // keep their places. The status text and the tail of the check row span columns 5 to 8 and so
    // gain that room.
    grid->setColumnStretch(8, 1);

    // QComboBox emits activated for a choice made by the user, not when code changes the index, so
    // the handlers are called directly wherever code changes a value. False means that the
    // dependent choices start over.
    connect(sido_combo_, &QComboBox::activated, this, [this] { on_sido_change(false); });
    connect(sigungu_button_, &QPushButton::clicked, this, &ConditionPanel::open_sigungu_picker);
    connect(main_cat_combo_, &QComboBox::activated, this, [this] { on_main_cat_change(false); });
    connect(mid_cat_combo_, &QComboBox::activated, this, [this] { on_mid_cat_change(false); });
    connect(search_button_, &QPushButton::clicked, this, &ConditionPanel::run_search);
    connect(stop_button, &QPushButton::clicked, this, &ConditionPanel::stop_requested);
    return area;
}

// The returned layout has no parent until the constructor adds it to the column. Its widgets are
// children of the panel from the start, since a layout does not own widgets.
QLayout* ConditionPanel::build_sale_date_row() {
    sale_dates_ = search::sale_date_choices(platform::today());
    auto* date_row = new QHBoxLayout;
    date_row->setContentsMargins(14, 6, 14, 6);
    date_row->setSpacing(6);
    date_start_combo_ = make_choice(QStringLiteral("date_start_combo"), 13, sale_dates_, this);
    date_end_combo_ = make_choice(QStringLiteral("date_end_combo"), 13, sale_dates_, this);
    // Preselects the last date, so the range reaches as far as the list does. For an empty list
    // the index is -1, which selects nothing. Dates of the saved query are not restored here.
    date_end_combo_->setCurrentIndex(static_cast<int>(sale_dates_.size()) - 1);
    date_row->addWidget(make_label(QStringLiteral("매각기일 검색범위:"), this, 10));
    date_row->addWidget(date_start_combo_);
    date_row->addWidget(new QLabel(QStringLiteral("~"), this));
    date_row->addWidget(date_end_combo_);
    date_row->addWidget(grey_label(
        QStringLiteral("(법원경매정보 사이트 제한상 오늘부터 최대 2주까지만 조회 가능합니다)"),
        MUTED, this));
    date_row->addStretch(1);
    return date_row;
}

search::SearchQuery ConditionPanel::query() const {
    // "전체" is the controls' way of saying "no condition".
    search::SearchQuery q;
    q.sido = search::unless_all(sido_combo_->value());
    // An empty list leaves the field unset, so that no chosen district means no district condition
    // rather than a list nothing can match.
    if (!sigungu_list_.isEmpty()) q.sigungu = sigungu_list_;
    q.category_main = search::unless_all(main_cat_combo_->value());
    q.category_mid = search::unless_all(mid_cat_combo_->value());
    q.category_sub = search::unless_all(sub_cat_combo_->value());
    q.price_min = search::unless_all(price_min_combo_->value());
    q.price_max = search::unless_all(price_max_combo_->value());
    q.date_start = search::query_date(date_start_combo_->value());
    q.date_end = search::query_date(date_end_combo_->value());
    return q;
}

void ConditionPanel::set_status(const QString& text) {
    status_lbl_->setText(text);
}

void ConditionPanel::run_search() {
    const search::SearchQuery q = query();
    const QDate start = search::sale_date_of(date_start_combo_->value());
    const QDate end = search::sale_date_of(date_end_combo_->value());
    // The order is checked when both choices are real dates; otherwise the range passes unchecked.
    // Equal dates are allowed and search a single day. An end of 3 May with a start of 10 May
    // gives the warning and no signal.
    if (start.isValid() && end.isValid() && end < start) {
        dialogs().warning(window(), QStringLiteral("안내"),
                          QStringLiteral("매각기일 종료일이 시작일보다 빠릅니다."));
        return;
    }
    emit search_requested(q);
}

// ---------------------------------------------------------------------------------
// Cascades.

QString ConditionPanel::sigungu_summary() const {
    return search::sigungu_summary(sigungu_list_);
}

void ConditionPanel::refresh_sigungu_button() {
    // Does nothing as long as the button has not been created.
    if (sigungu_button_) sigungu_button_->setText(sigungu_summary());
}

void ConditionPanel::on_sido_change(bool keep_saved) {
    // A picker opened for the previous province must not apply its districts to this one.
    for (const QPointer<ChecklistPopup>& picker : sigungu_pickers_) {
        // A QPointer is null once its popup has been deleted, so pickers the user has closed are
        // skipped. Closing does not run a picker's callback, so its ticks are dropped.
        if (picker) picker->close();
    }
    sigungu_pickers_.clear();
    const QStringList districts = search::option_districts(options_, sido_combo_->value());
    // When restoring, the districts the province still offers are kept in their order: with A, B
    // and C saved and B no longer offered, A and C remain. After a user's change the list is
    // emptied, as the old districts belong to another province.
    if (keep_saved) {
        QStringList kept;
        for (const QString& d : sigungu_list_) {
            if (districts.contains(d)) kept << d;
        }
        sigungu_list_ = kept;
    } else {
        sigungu_list_.clear();
    }
    refresh_sigungu_button();
}

void ConditionPanel::open_sigungu_picker() {
    const QStringList districts = search::option_districts(options_, sido_combo_->value());
    // No districts to offer is taken to mean that no province is chosen yet, so the user is sent
    // to that control instead of getting an empty popup.
    if (districts.isEmpty()) {
        dialogs().info(window(), QStringLiteral("안내"),
                       QStringLiteral("먼저 지역(시/도)을 선택하세요."));
        return;
    }
    // Forgets pickers that have been deleted since the last call; otherwise the list would grow by
    // one entry with each opening.
    sigungu_pickers_.removeAll(nullptr);
    auto* picker =
        open_checklist_popup(window(), QStringLiteral("시/군/구 선택 (여러 개 선택 가능)"),
                             districts, sigungu_list_, [this](const QStringList& ticked) {
                                 // The ticked districts replace the whole selection. Confirming
                                 // with none ticked removes the district condition. The popup does
                                 // not block the panel, so this runs at some later time or not at
                                 // all.
                                 sigungu_list_ = ticked;
                                 refresh_sigungu_button();
                             });
    // Remembered so that on_sido_change can close it. More than one picker can be open, and then
    // the one confirmed last decides.
    sigungu_pickers_.append(picker);
}

void ConditionPanel::on_main_cat_change(bool keep_saved) {
    const QStringList mids = search::option_middle_categories(options_, main_cat_combo_->value());
    mid_cat_combo_->set_values(with_first(all(), mids));
    // The present value stays only when restoring and if the new list has it. Otherwise a lone
    // middle category is chosen at once, while none or several give "전체". The count is taken from
    // mids, which does not include the "전체" entry.
    if (!(keep_saved && mid_cat_combo_->values().contains(mid_cat_combo_->value()))) {
        mid_cat_combo_->set_value(mids.size() == 1 ? mids.first() : all());
    }
    // Needed even if the middle category kept its value, because the sub categories depend on the
    // main category too.
    on_mid_cat_change(keep_saved);
}

void ConditionPanel::on_mid_cat_change(bool keep_saved) {
    const QStringList subs =
        search::option_sub_categories(options_, main_cat_combo_->value(), mid_cat_combo_->value());
    sub_cat_combo_->set_values(with_first(all(), subs));
    // The same test as for the middle category, but a lone sub category is not chosen by itself:
    // the value falls back to "전체".
    if (!(keep_saved && sub_cat_combo_->values().contains(sub_cat_combo_->value()))) {
        sub_cat_combo_->set_value(all());
    }
}

// Runs the cascades once for the saved values, from the top down: the middle list must be filled
// before the sub list, which is looked up by both categories. A control at "전체" is skipped, as its
// dependent list already holds just that entry.
void ConditionPanel::apply_saved_dependent_options() {
    if (sido_combo_->value() != all()) on_sido_change(true);
    if (main_cat_combo_->value() != all()) on_main_cat_change(true);
    // Covers a saved middle category whose main category is "전체". After on_main_cat_change it may
    // run a second time, which is harmless: the same list is set and a valid value stays.
    if (mid_cat_combo_->value() != all()) on_mid_cat_change(true);
}

}  // namespace app
