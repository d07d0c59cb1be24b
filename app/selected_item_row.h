// The two rows about the selected item above the results table: the ministry's
// price check with its status and months choice, then the selected item's price
// summary with the detail, rights and watchlist buttons.
#pragma once

#include <QWidget>
#include <optional>

class QButtonGroup;
class QLabel;
class QPushButton;

namespace app {

class ClickableLabel;
class ResultsModel;

inline constexpr const char* NO_SELECTION_PRICE_TEXT = "(표에서 물건을 클릭하세요)";
inline constexpr const char* PRICE_NOT_CHECKED_TEXT =
    "아직 확인 안 됨 — [국토부 실거래가 확인] 버튼을 눌러주세요";

class SelectedItemRow : public QWidget {
    Q_OBJECT
public:
    explicit SelectedItemRow(QWidget* parent);

    // Shows the price summary of a row of the model, or the no-selection text.
    void show_selection(const ResultsModel& model, std::optional<int> row);
    // The months chosen for the price check: 3, 6 or 12.
    int auction_months() const;

    QLabel* molit_status_label() const { return molit_status_lbl_; }
    QLabel* price_label() const;

signals:
    void molit_check_requested();
    // The price label was clicked.
    void molit_site_requested();
    void realprice_detail_requested();
    void rights_requested();
    void watchlist_requested();

private:
    QLabel* molit_status_lbl_ = nullptr;
    QButtonGroup* auction_months_group_ = nullptr;
    ClickableLabel* selected_price_lbl_ = nullptr;
};

}  // namespace app
