// The window App: first the login screen in a 460 × 360 window, then, once the
// password was set or entered, the main window of 1220 × 640 with its menu, the
// search conditions, the button rows, the results table and the manual lookup panel.
//
// The window starts the two court searches as worker jobs (jobs/worker_job.h) and
// follows them with timer callbacks only, so it never waits for a worker or a browser.
// Controls whose work belongs to later subsystems (price checks, land-use check,
// rights analysis, watchlist, Kakao, backup, update, health check, outside sites,
// the case detail window) are present with their texts and call the slot named after
// their action; those slots do nothing yet.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <optional>

#include "search/search_conditions.h"
#include "jobs/worker_job.h"
#include "platform/json_file.h"

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace app {

using jobs::WorkerJob;
using jobs::WorkerJobKind;
using jobs::worker_executable;
using 경매검색::SearchConditions;
using 경매검색::ALL;

class ChangePasswordScreen;
class ChecklistPopup;
class ChoiceBox;
class ClickableLabel;
class LoginScreen;

inline constexpr const char* WINDOW_TITLE = "누리곰 부동산경매프로그램 - 법원경매정보 조건 검색";
// Added to the title when the court site is served from this machine (the simulator
// of the demo and the tests), so simulated data are never taken for real ones.
inline constexpr const char* SIMULATED_SUFFIX = " (시뮬레이터)";

inline constexpr const char* NO_SELECTION_PRICE_TEXT = "(표에서 물건을 클릭하세요)";
inline constexpr const char* DEFAULT_EMPTY_MSG = "이 물건은 정보가 없습니다.";

// Column fitting of the results table.
inline constexpr int HEADING_PAD = 24;
inline constexpr int CELL_PAD = 20;
inline constexpr int MIN_COLUMN_WIDTH = 50;
inline constexpr int MAX_COLUMN_WIDTH = 320;

// True when the court auction site's address is on the loopback network.
bool court_site_is_simulated();

class App : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window in its login state.
    App();
    ~App() override;

    // Called once by the login screen when the password was set or entered correctly.
    void on_login_success();

    // The two job kinds of the window (workers' constants); tools and tests may
    // shorten their limits before starting a job.
    WorkerJobKind& search_job_kind() { return search_kind_; }
    WorkerJobKind& case_no_job_kind() { return case_no_kind_; }

    const platform::Json& options() const { return options_; }
    const platform::Json& saved_config() const { return config_; }
    const QStringList& sigungu_list() const { return sigungu_list_; }
    QStringList sale_date_list() const { return sale_dates_; }
    int auction_months() const;
    int manual_months() const;
    bool main_window_built() const { return main_frame_ != nullptr; }
    QWidget* _main_frame() const { return main_frame_; }
    QLabel* status_label() const { return status_lbl_; }
    QTreeWidget* result_tree() const { return tree_; }
    WorkerJob* search_job() const { return search_job_; }
    WorkerJob* case_no_job() const { return case_no_job_; }
    // The conditions as the controls hold them now.
    SearchConditions current_conditions() const;

    // The district summary of the district button.
    QString _sigungu_summary() const;

    // The text of column col_index (order of WATCHLIST_COLS) of the first selected row,
    // or absent after telling the user why.
    std::optional<QString> _selected_value(int col_index,
                                           const QString& empty_msg = QString::fromUtf8(DEFAULT_EMPTY_MSG));
    // Puts the value on the clipboard, then opens the address in the default browser.
    void _copy_and_open(const QString& value, const QString& url);
    // Fits every column of the results table to its heading and cells.
    void _autofit_tree_columns();

public slots:
    // Menu "설정".
    void show_change_password();
    void _on_change_password_done(bool success);
    void run_kakao_setup();
    void show_watch_settings();
    void open_molit_setup();
    void backup_settings();
    void restore_settings();
    // Top strip.
    void _show_service_ad_popup();

    // Condition cascades.
    void _on_sido_change(bool keep_saved = false);
    void _open_sigungu_picker();
    void _on_main_cat_change(bool keep_saved = false);
    void _on_mid_cat_change(bool keep_saved = false);
    void _on_manual_sido_change();

    // Condition search.
    void run_search();
    void _stop_search();
    // Case-number search.
    void search_by_case_no();

    // Results table.
    void _on_tree_select();
    void _open_case_detail();

    // Actions of later subsystems: present, not wired yet.
    void run_facility_check();
    void open_naver_land();
    void open_auction1();
    void open_asil();
    void open_valuemap();
    void open_ddangya();
    void open_eum();
    void run_molit_check();
    void open_molit_site();
    void show_realprice_detail_for_selected();
    void open_rights_analysis();
    void open_watchlist();
    void _on_manual_sigungu_change();
    void show_realprice_detail_manual(int area);
    // Opens the case detail window with a row's fifteen texts.
    void open_case_detail_window(const QStringList& row);

private slots:
    // Start-up steps after the login.
    void _maybe_prompt_molit_setup();
    void _maybe_show_backup_tip();

private:
    void _build_ui();
    void _build_menu();
    QWidget* _build_top_strip();
    QWidget* _build_conditions();
    void _build_rows(QVBoxLayout* left);
    QWidget* _build_manual_panel();
    void _apply_saved_dependent_options();
    void _refresh_watch_summary();
    void _refresh_sigungu_button();
    void _start_update_check();
    void _start_health_check();

    void _cancel_running_search();
    void _search_done(const platform::Json& results, const platform::Json& total);
    void _search_failed(const QString& msg);
    bool _take_ended_search(WorkerJob* job);
    void _on_search_finished(WorkerJob* job, const platform::Json& out);
    void _on_search_failed(WorkerJob* job);
    void _on_search_timed_out(WorkerJob* job);
    void _end_case_no_job();
    void _on_case_no_finished(WorkerJob* job, const platform::Json& out);
    QTreeWidgetItem* _first_selected_row() const;
    QTreeWidgetItem* _make_row(const platform::Json& item) const;

    platform::Json options_;
    platform::Json config_;
    QStringList sigungu_list_;
    QStringList sale_dates_;

    QPointer<LoginScreen> login_screen_;
    QPointer<ChangePasswordScreen> change_screen_;
    QWidget* content_ = nullptr;  // central widget of the main state
    QVBoxLayout* content_layout_ = nullptr;
    QWidget* main_frame_ = nullptr;

    ChoiceBox* sido_cb_ = nullptr;
    QPushButton* sigungu_btn_ = nullptr;
    ChoiceBox* main_cat_cb_ = nullptr;
    ChoiceBox* mid_cat_cb_ = nullptr;
    ChoiceBox* sub_cat_cb_ = nullptr;
    ChoiceBox* price_min_cb_ = nullptr;
    ChoiceBox* price_max_cb_ = nullptr;
    QPushButton* search_btn_ = nullptr;
    QLabel* status_lbl_ = nullptr;
    QLineEdit* facility_entry_ = nullptr;
    QLabel* facility_status_lbl_ = nullptr;
    ChoiceBox* court_cb_ = nullptr;
    ChoiceBox* year_cb_ = nullptr;
    QLineEdit* case_no_entry_ = nullptr;
    QPushButton* case_no_btn_ = nullptr;
    QLabel* case_no_status_lbl_ = nullptr;
    QLabel* watch_summary_lbl_ = nullptr;
    ChoiceBox* date_start_cb_ = nullptr;
    ChoiceBox* date_end_cb_ = nullptr;
    QLabel* molit_status_lbl_ = nullptr;
    QButtonGroup* auction_months_var_ = nullptr;
    ClickableLabel* selected_price_lbl_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLabel* source_note_ = nullptr;
    ChoiceBox* manual_sido_cb_ = nullptr;
    ChoiceBox* manual_sigungu_cb_ = nullptr;
    QLineEdit* manual_detail_entry_ = nullptr;
    ChoiceBox* manual_complex_cb_ = nullptr;
    ChoiceBox* manual_type_cb_ = nullptr;
    QButtonGroup* manual_months_var_ = nullptr;
    QList<QPointer<ChecklistPopup>> sigungu_pickers_;

    WorkerJobKind search_kind_;
    WorkerJobKind case_no_kind_;
    QPointer<WorkerJob> search_job_;
    QElapsedTimer search_clock_;
    QPointer<WorkerJob> case_no_job_;
};

}  // namespace app
