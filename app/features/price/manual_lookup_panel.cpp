/*
 * Builds the form for a price lookup by address and turns its use into signals; it looks nothing
 * up itself. A chosen province refills the district list from the options, while a chosen district
 * and a pressed area button are passed on as district_chosen and lookup_requested. Whoever
 * receives these reads the other fields through the accessors. The list of complex names starts
 * empty, and this code does no more than clear it.
 */
#include "app/features/price/manual_lookup_panel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "app/panel_parts.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "realprice/molit_rules.h"
#include "search/options.h"

namespace app {
namespace {

// The property types of the panel, in their order.
QStringList manual_property_types() {
    QStringList out;
    for (const char* type : realprice::PROPERTY_TYPES_WITH_UNSUPPORTED)
        out << QString::fromUtf8(type);
    return out;
}

}  // namespace

// The options are held by reference and read again at each change of province, so the caller's
// object must outlive the panel.
ManualLookupPanel::ManualLookupPanel(const platform::Json& options, QWidget* parent)
    : QFrame(parent), options_(options) {
    setObjectName(QStringLiteral("manual_panel"));
    setFrameStyle(QFrame::Box | QFrame::Raised);
    setLineWidth(1);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 14, 14, 14);
    v->setSpacing(4);
    const auto bold = [&](const QString& text) { return make_label(text, this, 10); };

    v->addWidget(make_label(QStringLiteral("주소로 직접 조회"), this, 12));
    v->addWidget(grey_label(QStringLiteral("(경매 목록과 무관하게 실거래가만 확인)"), MUTED, this));
    v->addSpacing(10);

    v->addWidget(bold(QStringLiteral("주소(지역 선택):")));
    auto* region_row = new QHBoxLayout;
    region_row->setSpacing(4);
    manual_sido_combo_ =
        make_choice(QStringLiteral("manual_sido_combo"), 11,
                    with_first(QStringLiteral("선택"), search::option_provinces(options_)), this);
    // Holds just the placeholder until on_manual_sido_change adds the districts of a province.
    manual_sigungu_combo_ =
        make_choice(QStringLiteral("manual_sigungu_combo"), 12, {QStringLiteral("선택")}, this);
    region_row->addWidget(manual_sido_combo_);
    region_row->addWidget(manual_sigungu_combo_);
    region_row->addStretch(1);
    v->addLayout(region_row);

    v->addWidget(new QLabel(QStringLiteral("상세주소(동/번지 등, 몰라도 됨):"), this));
    manual_detail_entry_ = new QLineEdit(this);
    manual_detail_entry_->setObjectName(QStringLiteral("manual_detail_entry"));
    manual_detail_entry_->setMinimumWidth(char_width_pixels(manual_detail_entry_, 26));
    v->addWidget(manual_detail_entry_);

    v->addWidget(
        new QLabel(QStringLiteral("아파트/단지명(지역 선택 시 목록에서 고를 수 있음):"), this));
    manual_complex_combo_ = make_choice(QStringLiteral("manual_complex_combo"), 24, {}, this, true);
    // The width set so far becomes the lower limit and the upper one is lifted, so the box can
    // grow with the panel for long names.
    manual_complex_combo_->setMinimumWidth(manual_complex_combo_->width());
    manual_complex_combo_->setMaximumWidth(QWIDGETSIZE_MAX);
    v->addWidget(manual_complex_combo_);

    v->addWidget(bold(QStringLiteral("물건종류:")));
    manual_type_combo_ =
        make_choice(QStringLiteral("manual_type_combo"), 12, manual_property_types(), this);
    v->addWidget(manual_type_combo_);

    v->addWidget(bold(QStringLiteral("면적(누르면 바로 조회):")));
    // Each inner list is one row of buttons: three areas, then two.
    for (const auto& areas : {std::vector<int>{59, 74, 84}, std::vector<int>{99, 114}}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        for (int area : areas) {
            auto* button = make_button(QStringLiteral("%1㎡").arg(area),
                                       QStringLiteral("manual_area_%1").arg(area), this);
            set_char_width(button, 6);
            // The area is captured by value, because the loop variable is gone by the time of the
            // click.
            connect(button, &QPushButton::clicked, this,
                    [this, area] { emit lookup_requested(area); });
            row->addWidget(button);
        }
        row->addStretch(1);
        v->addLayout(row);
    }

    v->addWidget(bold(QStringLiteral("조회기간(최근):")));
    auto* months_row = new QHBoxLayout;
    manual_months_group_ = months_choice(this, months_row, this, QStringLiteral("manual_months_"));
    months_row->addStretch(1);
    v->addLayout(months_row);
    v->addStretch(1);

    // activated comes from a choice by the user, not from a change made in code. Refilling the
    // districts therefore does not emit district_chosen, and code that sets the province itself
    // has to call on_manual_sido_change.
    connect(manual_sido_combo_, &QComboBox::activated, this,
            &ManualLookupPanel::on_manual_sido_change);
    connect(manual_sigungu_combo_, &QComboBox::activated, this,
            &ManualLookupPanel::district_chosen);
}

int ManualLookupPanel::manual_months() const {
    // The button ids are the month counts, so the checked id is the answer.
    return manual_months_group_->checkedId();
}

void ManualLookupPanel::on_manual_sido_change() {
    // The old districts go first, and the placeholder goes in before the new ones so that it heads
    // the list and no district is preselected.
    manual_sigungu_combo_->clear();
    manual_sigungu_combo_->addItem(QStringLiteral("선택"));
    manual_sigungu_combo_->addItems(
        search::option_districts(options_, manual_sido_combo_->value()));
    manual_sigungu_combo_->set_value(QStringLiteral("선택"));
    manual_complex_combo_->clear();
    // A typed name need not be an item of the list, so the text is emptied separately from the
    // items.
    manual_complex_combo_->setEditText(QString());
}

}  // namespace app
