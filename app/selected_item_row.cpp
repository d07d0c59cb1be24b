#include "app/selected_item_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/features/price/realprice_texts.h"
#include "app/panel_parts.h"
#include "app/results_model.h"
#include "app/theme.h"
#include "app/widgets.h"

namespace app {

SelectedItemRow::SelectedItemRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("selected_item_row"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The row of a check over the rows, filled by a feature.
    auto* check_row = new QHBoxLayout;
    check_row->setContentsMargins(14, 6, 14, 0);
    check_row->setSpacing(6);
    check_slot_ = ControlSlot(check_row, 0);
    check_row->addStretch(1);
    column->addLayout(check_row);

    // Selected-item row.
    auto* selected_row = new QHBoxLayout;
    selected_row->setContentsMargins(14, 4, 14, 4);
    selected_row->setSpacing(10);
    selected_row->addWidget(make_label(QStringLiteral("선택 물건 실거래가:"), this, 11));
    selected_price_lbl_ = new ClickableLabel(qstr(NO_SELECTION_PRICE_TEXT), this);
    selected_price_lbl_->setObjectName(QStringLiteral("selected_price_lbl"));
    selected_price_lbl_->setFont(ui_font(11, true));
    selected_price_lbl_->setTextFormat(Qt::PlainText);
    set_text_colour(selected_price_lbl_, ACCENT);
    selected_price_lbl_->setCursor(Qt::PointingHandCursor);
    // The summary takes the room the row has and wraps inside two lines of it, whatever
    // it says: its text never widens the window nor moves the actions after it, which
    // stand at the row's end.
    selected_price_lbl_->setWordWrap(true);
    selected_price_lbl_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    selected_price_lbl_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    selected_price_lbl_->setFixedHeight(2 * selected_price_lbl_->fontMetrics().lineSpacing() + 2);
    selected_row->addWidget(selected_price_lbl_, 1);
    // The features' actions on the selected item.
    actions_slot_ = ControlSlot(selected_row, selected_row->count());
    column->addLayout(selected_row);

    connect(selected_price_lbl_, &ClickableLabel::clicked, this, &SelectedItemRow::summary_clicked);
}

QLabel* SelectedItemRow::price_label() const {
    return selected_price_lbl_;
}

void SelectedItemRow::show_selection(const ResultsModel& model, std::optional<int> row) {
    if (!row) {
        selected_price_lbl_->setText(qstr(NO_SELECTION_PRICE_TEXT));
        selected_price_lbl_->setToolTip(QString());
        return;
    }
    const std::optional<upkeep::RowPrices>& prices = model.row(*row).prices;
    selected_price_lbl_->setText(selected_price_text(prices));
    // Why a checked row has no figures, in the lookup's whole message.
    const bool without_figures = prices && (prices->stage == upkeep::RowPrices::Stage::Failed ||
                                            prices->stage == upkeep::RowPrices::Stage::NoDeals);
    selected_price_lbl_->setToolTip(without_figures ? prices->reason : QString());
}

}  // namespace app
