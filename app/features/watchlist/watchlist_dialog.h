// The watchlist window: an ordinary top-level window over the main window that lists
// the saved items of 관심물건.json (upkeep/watchlist.h), opens an item's detail again,
// deletes items and copies items back to the top of the main results table. Every
// press of "관심물건 보기" opens another one; each reads the file afresh for every
// operation, so windows never write back a stale list, though their tables may lag.
//
// Beside each item's saved texts the table shows what is known of it on the court site
// (WatchlistModel, upkeep::watch_cells): "D-day" and "변경", from the watched items'
// states (upkeep/item_state.h), read when the window opens, at every reload and after
// every check. "지금 확인" checks the selected items (all of them when none is selected)
// through the search worker's case list (search::CaseListClient, never waited for), the
// status line following it ("관심물건 확인 중…" and the worker's progress); "중지" ends
// the job, and then nothing is compared. The search's items are compared with the
// recorded states exactly as the morning run compares them (notify::compare_watched).
//
// A check in the window records no state and sends no message: the morning run keeps
// a state only once its line went out by KakaoTalk, so a change the window recorded
// would never reach the bidder's phone. The window shows each change it found in 변경
// as "(미발송)" until the morning run sends it (and records it); its comparisons live
// with the window only. The state file is therefore never written here.
#pragma once

#include <QStringList>
#include <QWidget>
#include <map>

#include "app/features/watchlist/case_detail_dialog.h"
#include "notify/watch_check.h"
#include "upkeep/item_state.h"

class QLabel;
class QPushButton;

namespace jobs {
class WorkerJob;
}
namespace search {
class CaseListClient;
}

namespace app {

class ResultsModel;
class ResultsView;
class WatchlistModel;

inline constexpr const char* WATCHLIST_HINT = "※ 행을 더블클릭하면 상세 팝업이 뜹니다.";
inline constexpr const char* WATCH_CHECK_TIP =
    "선택한 물건의 진행 상황(매각기일, 최저가, 유찰, 취하 등)을 법원경매정보 사이트에서 지금 "
    "확인합니다.\n선택한 물건이 없으면 목록의 모든 물건을 확인합니다.\n찾은 변경은 '변경' "
    "칸에 (미발송)으로 표시되고, 카카오톡 알림은 매일 아침 자동알림이 보냅니다.";

class WatchlistDialog : public QWidget {
    Q_OBJECT
public:
    // `parent` is the main window; copied rows go into `results` (its table fits its
    // columns itself). A damaged file is named in a box right after opening.
    WatchlistDialog(QWidget* parent, ResultsModel* results, OpenTaxCalc open_tax = {});

    ResultsView* table() const { return table_; }
    // The stored texts of a row of the table, as it shows them (empty outside it).
    QStringList row(int row) const;
    int row_count() const;
    // The selected rows in table order.
    QList<int> selected_rows() const;

    // Refills the table from the file; returns false when the file is damaged.
    bool reload();
    // Opens the detail window of the topmost selected row, with reload as its
    // after-save call; nothing without a selection.
    void open_detail();
    // "선택 삭제".
    void delete_selected();
    // "결과 표로 가져오기".
    void add_to_main();
    // "지금 확인": starts the check of the selected items (all without a selection);
    // nothing while one runs.
    void check_now();
    // "중지".
    void stop_check();
    // The running check's job (null when none).
    jobs::WorkerJob* check_job() const;
    QString status() const;

private:
    void report_damaged_file();
    void show_watch_cells(const upkeep::ItemStates& states);
    void on_checked(const search::AuctionItems& items);

    ResultsModel* results_;
    OpenTaxCalc open_tax_;
    WatchlistModel* model_ = nullptr;
    ResultsView* table_ = nullptr;
    search::CaseListClient* check_ = nullptr;
    QPushButton* check_button_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    QLabel* status_ = nullptr;
    notify::WatchTargets checking_;                           // the running check's
    std::map<upkeep::WatchKey, upkeep::Comparison> checked_;  // the window's checks
};

}  // namespace app
