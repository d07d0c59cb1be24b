// The watch window "기간 한정 알림 설정": lists the period watches of 감시설정.json
// (notify/new_items.h), adds a watch from its entry rows and removes the selected one.
// Only one exists at a time (WatchFeature keeps it). Every fill of its table and its
// closing refresh the main window's summary line through the given call.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "platform/json_file.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace app {

class ChecklistPopup;
class ChoiceBox;

inline constexpr const char* WATCH_HINT =
    "설정한 기간 동안 자동알림에서 그 지역+시설물이 '가능'인 신건만 카카오톡으로 알려줍니다.";
inline constexpr const char* WATCH_REGION_HINT = "지역을 '전국'으로 두면 전국 대상입니다.";
inline constexpr const char* WHOLE_COUNTRY = "전국";

class WatchSettingsDialog : public QWidget {
    Q_OBJECT
public:
    // options: the options file (provinces and their districts); refresh_summary sets
    // the main window's summary line.
    WatchSettingsDialog(QWidget* parent, const platform::Json& options,
                        std::function<void()> refresh_summary);

    QTreeWidget* table() const { return table_; }
    QLabel* error_label() const { return error_lbl_; }
    const QStringList& districts() const { return districts_; }

    // Fills the table from the file and refreshes the summary line.
    void reload();
    // "추가".
    void add();
    // "선택 삭제".
    void delete_selected();
    // The district button.
    void open_district_picker();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void on_province_changed();
    void set_districts(const QStringList& districts);

    const platform::Json& options_;
    std::function<void()> refresh_summary_;
    QStringList districts_;
    QPointer<ChecklistPopup> picker_;

    QTreeWidget* table_ = nullptr;
    QDateEdit* start_edit_ = nullptr;
    QDateEdit* end_edit_ = nullptr;
    QLineEdit* facility_entry_ = nullptr;
    ChoiceBox* province_choice_ = nullptr;
    QPushButton* district_button_ = nullptr;
    QLabel* error_lbl_ = nullptr;
};

}  // namespace app
