// The acquisition-tax window: proposes the inputs from a result row's auction item
// (the minimum sale price, else the appraisal value; the usage; the area) and shows the
// estimate of analysis::calc_acquisition_tax as fixed-width lines. The buyer's house
// count and the adjusted area are the user's to state; the window says that the
// figures are an estimate and opens the tax authority's site (the "wetax" service
// address) through the Dialogs seam.
#pragma once

#include <QDialog>

#include "search/auction_item.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace app {

class AcquisitionTaxDialog : public QDialog {
    Q_OBJECT
public:
    AcquisitionTaxDialog(QWidget* parent, const search::AuctionItem& item);

    // Enables the housing block with "주택", disables it otherwise; values stay.
    void on_type_change();
    // Reads the inputs and shows the estimate, or warns about a price that is empty, zero
    // or not an amount as platform::read_amount reads them ("3억 5천만", "350,000,000").
    void calc();

private:
    void open_tax_site();

    QLineEdit* price_entry_ = nullptr;
    QRadioButton* housing_radio_ = nullptr;
    QRadioButton* non_housing_radio_ = nullptr;
    QLabel* house_count_label_ = nullptr;
    QComboBox* house_count_box_ = nullptr;
    QCheckBox* adjusted_check_ = nullptr;
    QLineEdit* area_entry_ = nullptr;
    QLabel* result_label_ = nullptr;
};

// Opens a new acquisition-tax window for a result row's item, above parent.
void open_acquisition_tax_window(QWidget* parent, const search::AuctionItem& item);

}  // namespace app
