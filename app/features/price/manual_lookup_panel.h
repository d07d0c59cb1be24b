// The panel on the right of the main window: a real-transaction lookup by address,
// independent of the auction list. Province and district choices (the district list
// follows the province), detail address, complex name, property type, five area
// buttons that each ask for the lookup, and the months choice.
#pragma once

#include <QFrame>

#include "platform/json_file.h"

class QButtonGroup;
class QLineEdit;

namespace app {

class ChoiceBox;

class ManualLookupPanel : public QFrame {
    Q_OBJECT
public:
    ManualLookupPanel(const platform::Json& options, QWidget* parent);

    // The months chosen: 3, 6 or 12.
    int manual_months() const;
    ChoiceBox* sido_combo() const { return manual_sido_combo_; }
    ChoiceBox* sigungu_combo() const { return manual_sigungu_combo_; }
    QLineEdit* detail_entry() const { return manual_detail_entry_; }
    ChoiceBox* complex_combo() const { return manual_complex_combo_; }
    ChoiceBox* type_combo() const { return manual_type_combo_; }

public slots:
    void on_manual_sido_change();

signals:
    // The user chose a district.
    void district_chosen();
    // An area button was pressed (square metres).
    void lookup_requested(int area);

private:
    const platform::Json& options_;
    ChoiceBox* manual_sido_combo_ = nullptr;
    ChoiceBox* manual_sigungu_combo_ = nullptr;
    QLineEdit* manual_detail_entry_ = nullptr;
    ChoiceBox* manual_complex_combo_ = nullptr;
    ChoiceBox* manual_type_combo_ = nullptr;
    QButtonGroup* manual_months_group_ = nullptr;
};

}  // namespace app
