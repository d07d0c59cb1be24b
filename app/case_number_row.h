// The case-number row of the condition panel: court, year, "타경", the number, "찾기"
// with its status label. "찾기" and Enter in the number field check the fields in
// order (court, year, digits) and ask for the search "{year}타경{number}" at the
// court; while a search runs the button is disabled and further requests are ignored.
#pragma once

#include <QWidget>

#include "search/auction_item.h"
#include "search/search_conditions.h"
#include "search/search_job.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class ChoiceBox;

class CaseNumberRow : public QWidget {
    Q_OBJECT
public:
    explicit CaseNumberRow(QWidget* parent);

    QLabel* status_label() const { return status_lbl_; }

public slots:
    // "찾기" and Enter in the number field.
    void search_by_case_no();
    // While busy the button is disabled and the status reads "찾는 중...".
    void set_busy(bool busy);

signals:
    void search_requested(const search::worker::CaseNoRequest& request);

private:
    bool busy_ = false;
    ChoiceBox* court_combo_ = nullptr;
    ChoiceBox* year_combo_ = nullptr;
    QLineEdit* case_no_entry_ = nullptr;
    QPushButton* case_no_button_ = nullptr;
    QLabel* status_lbl_ = nullptr;
};

}  // namespace app
