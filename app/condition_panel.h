// The search conditions of the main window: region (province and the district
// picker), the three category cascades, the price range, "지금 검색" and "중지" with
// the status label, the check row (its title; a feature fills it), the case-number
// row, the morning-notice row (its title; a feature fills it) and the sale-date range
// below them. It starts from the saved conditions, keeps the cascades consistent with
// the options file and produces a search::SearchQuery.
#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>

#include "app/panel_parts.h"
#include "platform/json_file.h"
#include "search/auction_item.h"
#include "search/search_conditions.h"
#include "search/search_job.h"

class QLabel;
class QPushButton;

namespace app {

class CaseNumberRow;
class ChecklistPopup;
class ChoiceBox;

class ConditionPanel : public QWidget {
    Q_OBJECT
public:
    // options: the options file; saved: the saved conditions (검색조건.json).
    ConditionPanel(const platform::Json& options, const platform::Json& saved, QWidget* parent);

    // The query of the conditions as the controls hold them now ("전체" is absent).
    search::SearchQuery query() const;
    const QStringList& sigungu_list() const { return sigungu_list_; }
    const QStringList& sale_date_list() const { return sale_dates_; }
    // The district summary of the district button.
    QString sigungu_summary() const;

    void set_status(const QString& text);
    QLabel* status_label() const { return status_lbl_; }
    CaseNumberRow* case_number_row() const { return case_number_row_; }
    // The places of the rows that features fill: the check row's field, button and tail
    // (0, 1, 2), and the morning-notice row.
    ControlSlot& check_row_slot(int part) { return check_row_.at(static_cast<size_t>(part)); }
    ControlSlot& notice_row_slot() { return notice_row_; }

public slots:
    // "지금 검색": warns when the end date lies before the start date, else asks for the search.
    void run_search();
    void on_sido_change(bool keep_saved = false);
    void open_sigungu_picker();
    void on_main_cat_change(bool keep_saved = false);
    void on_mid_cat_change(bool keep_saved = false);

signals:
    void search_requested(const search::SearchQuery& query);
    void stop_requested();

private:
    QWidget* build_condition_area();
    QLayout* build_sale_date_row();
    void apply_saved_dependent_options();
    void refresh_sigungu_button();

    const platform::Json& options_;
    search::SearchQuery saved_;
    QStringList sigungu_list_;
    QStringList sale_dates_;
    QList<QPointer<ChecklistPopup>> sigungu_pickers_;

    ChoiceBox* sido_combo_ = nullptr;
    QPushButton* sigungu_button_ = nullptr;
    ChoiceBox* main_cat_combo_ = nullptr;
    ChoiceBox* mid_cat_combo_ = nullptr;
    ChoiceBox* sub_cat_combo_ = nullptr;
    ChoiceBox* price_min_combo_ = nullptr;
    ChoiceBox* price_max_combo_ = nullptr;
    QPushButton* search_button_ = nullptr;
    QLabel* status_lbl_ = nullptr;
    std::array<ControlSlot, 3> check_row_;
    CaseNumberRow* case_number_row_ = nullptr;
    ControlSlot notice_row_;
    ChoiceBox* date_start_combo_ = nullptr;
    ChoiceBox* date_end_combo_ = nullptr;
};

}  // namespace app
