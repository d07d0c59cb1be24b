// The case detail window: a small window over the main window or a watchlist window
// that shows one result row's values one per line with their labels, copies the case
// number, saves the item to the watchlist and hands the row to the acquisition-tax
// window. It shows only what the row already holds and fetches nothing.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "search/auction_item.h"
#include "upkeep/result_row.h"

namespace app {

// Opens the acquisition-tax window for a row's auction item.
using OpenTaxCalc = std::function<void(const search::AuctionItem& item)>;

class CaseDetailDialog : public QDialog {
    Q_OBJECT
public:
    // `row`: the row shown, one line per column of WATCHLIST_COLS with the text the table
    // shows, or in its place the fuller form the table gives as a tooltip (the facility
    // verdict's "조회실패: {why}"), then the expected price with its basis when the row has
    // one ("예상 낙찰가 … — {group} {usage} 최근 N개월 매각가율 …% (매각 N건)"); the texts
    // alone are saved. `on_saved`, when given, is
    // called after a successful save. `open_tax`, when given, is what "취득세 계산" does;
    // without it the button does nothing.
    CaseDetailDialog(QWidget* parent, upkeep::ResultRow row, std::function<void()> on_saved = {},
                     OpenTaxCalc open_tax = {});

    // The texts shown (the row's stored texts).
    const QStringList& values() const { return values_; }

    // "사건번호 복사": the case number onto the clipboard, no message.
    void copy();
    // "관심물건으로 저장": appends the row to the watchlist unless its 사건번호 with its
    // 소재지 is saved already, and tells the user which it was.
    void save();
    // "취득세 계산".
    void open_tax_calc();

private:
    upkeep::ResultRow row_;
    QStringList values_;
    std::function<void()> on_saved_;
    OpenTaxCalc open_tax_;
};

}  // namespace app
