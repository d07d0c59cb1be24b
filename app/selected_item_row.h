// The two rows about the selected item above the results table: a row for a check over
// the rows, then the selected item's price summary followed by actions on the item;
// features fill the check row and add the actions.
#pragma once

#include <QWidget>
#include <optional>

#include "app/panel_parts.h"

class QLabel;

namespace app {

class ClickableLabel;
class ResultsModel;

inline constexpr const char* NO_SELECTION_PRICE_TEXT = "(표에서 물건을 클릭하세요)";

class SelectedItemRow : public QWidget {
    Q_OBJECT
public:
    explicit SelectedItemRow(QWidget* parent);

    // Shows the price summary of a row of the model, or the no-selection text.
    void show_selection(const ResultsModel& model, std::optional<int> row);
    QLabel* price_label() const;
    // The places of the check row and of the actions after the price summary.
    ControlSlot& check_slot() { return check_slot_; }
    ControlSlot& actions_slot() { return actions_slot_; }

signals:
    // The price summary was clicked.
    void summary_clicked();

private:
    ControlSlot check_slot_;
    ControlSlot actions_slot_;
    ClickableLabel* selected_price_lbl_ = nullptr;
};

}  // namespace app
