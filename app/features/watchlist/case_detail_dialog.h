// The case detail window: a small window over the main window or a watchlist window
// that shows one result row's values one per line with their labels, copies the case
// number, saves the item to the watchlist and hands the row to the acquisition-tax
// window. It shows only what the row already holds and fetches nothing.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "platform/json_file.h"

namespace app {

// Opens the acquisition-tax window for a row given in its map form (search::row_map).
using OpenTaxCalc = std::function<void(const platform::Json& row_map)>;

class CaseDetailDialog : public QDialog {
    Q_OBJECT
public:
    // `values`: the row's texts in the order of WATCHLIST_COLS (fewer texts give fewer
    // lines). `on_saved`, when given, is called after a successful save. `open_tax`,
    // when given, is what "취득세 계산" does; without it the button does nothing.
    // `notes`: per column the fuller form of a text, shown in its place (the table's
    // tooltips, such as "조회실패: {why}"); the values alone are saved.
    CaseDetailDialog(QWidget* parent, const QStringList& values,
                     std::function<void()> on_saved = {}, OpenTaxCalc open_tax = {},
                     const QStringList& notes = {});

    const QStringList& values() const { return values_; }

    // "사건번호 복사": the case number onto the clipboard, no message.
    void _copy();
    // "관심물건으로 저장": appends the row to the watchlist unless its 사건번호 with its
    // 소재지 is saved already, and tells the user which it was.
    void _save();
    // "취득세 계산".
    void _open_tax_calc();

private:
    QStringList values_;
    std::function<void()> on_saved_;
    OpenTaxCalc open_tax_;
};

}  // namespace app
