// The watchlist window: an ordinary top-level window over the main window that lists
// the saved items of 관심물건.json (upkeep/watchlist.h), opens an item's detail again,
// deletes items and copies items back to the top of the main results table. Every
// press of "관심물건 보기" opens another one; each reads the file afresh for every
// operation, so windows never write back a stale list, though their tables may lag.
#pragma once

#include <QStringList>
#include <QWidget>

#include "app/features/watchlist/case_detail_dialog.h"

namespace app {

class ResultsModel;
class ResultsView;

inline constexpr const char* WATCHLIST_HINT = "※ 행을 더블클릭하면 상세 팝업이 뜹니다.";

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

private:
    void report_damaged_file();

    ResultsModel* results_;
    OpenTaxCalc open_tax_;
    ResultsModel* model_ = nullptr;
    ResultsView* table_ = nullptr;
};

}  // namespace app
