#include "app/selected_item_row.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/panel_parts.h"
#include "app/realprice_texts.h"
#include "app/results_model.h"
#include "app/theme.h"
#include "app/widgets.h"

namespace app {

SelectedItemRow::SelectedItemRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("selected_item_row"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Real-transaction row.
    auto* molit_row = new QHBoxLayout;
    molit_row->setContentsMargins(14, 6, 14, 0);
    molit_row->setSpacing(6);
    auto* molit_button = make_button(QStringLiteral("국토부 실거래가(최저/평균/최고) 확인"),
                                     QStringLiteral("molit_button"), this, "Molit.TButton");
    molit_status_lbl_ = grey_label(QString(), STATUS_GREY, this);
    molit_status_lbl_->setObjectName(QStringLiteral("molit_status_lbl"));
    molit_row->addWidget(molit_button);
    molit_row->addWidget(molit_status_lbl_);
    molit_row->addWidget(new QLabel(QStringLiteral("조회기간(최근):"), this));
    auction_months_group_ = months_choice(this, molit_row, this, QStringLiteral("auction_months_"));
    molit_row->addStretch(1);
    column->addLayout(molit_row);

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
    // Long texts wrap instead of widening the window beyond its 1220 pixels.
    selected_price_lbl_->setWordWrap(true);
    selected_price_lbl_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    selected_row->addWidget(selected_price_lbl_);
    auto* detail_button =
        make_button(QStringLiteral("매매/전세/월세 상세보기"),
                    QStringLiteral("realprice_detail_button"), this, "Detail.TButton");
    auto* rights_button = make_button(QStringLiteral("권리분석"), QStringLiteral("rights_button"),
                                      this, "Detail.TButton");
    auto* watchlist_button =
        make_button(QStringLiteral("관심물건 보기"), QStringLiteral("watchlist_button"), this,
                    "Detail.TButton");
    selected_row->addWidget(detail_button);
    selected_row->addWidget(rights_button);
    selected_row->addWidget(watchlist_button);
    selected_row->addStretch(1);
    column->addLayout(selected_row);

    connect(molit_button, &QPushButton::clicked, this, &SelectedItemRow::molit_check_requested);
    connect(selected_price_lbl_, &ClickableLabel::clicked, this,
            &SelectedItemRow::molit_site_requested);
    connect(detail_button, &QPushButton::clicked, this,
            &SelectedItemRow::realprice_detail_requested);
    connect(rights_button, &QPushButton::clicked, this, &SelectedItemRow::rights_requested);
    connect(watchlist_button, &QPushButton::clicked, this, &SelectedItemRow::watchlist_requested);
}

QLabel* SelectedItemRow::price_label() const {
    return selected_price_lbl_;
}

int SelectedItemRow::auction_months() const {
    return auction_months_group_->checkedId();
}

void SelectedItemRow::show_selection(const ResultsModel& model, std::optional<int> row) {
    if (!row) {
        selected_price_lbl_->setText(qstr(NO_SELECTION_PRICE_TEXT));
        return;
    }
    const std::optional<RowPrices>& prices = model.row(*row).prices;
    if (!prices || prices->stage != RowPrices::Stage::Found || !prices->figures) {
        selected_price_lbl_->setText(qstr(PRICE_NOT_CHECKED_TEXT));
        return;
    }
    const realprice::Summary& f = *prices->figures;
    selected_price_lbl_->setText(QStringLiteral("최저 %1원 / 평균 %2원 / 최고 %3원")
                                     .arg(money(f.min), money(f.avg), money(f.max)));
}

}  // namespace app
