/*
 * Opens a case detail dialog for an activated result row, and the watchlist dialog on request from
 * the selected-item row. Both receive the same tax calculator callback.
 */
#include "app/watchlist_feature.h"

#include "app/main_window.h"
#include "app/results_model.h"
#include "app/results_view.h"
#include "app/selected_item_row.h"
#include "app/watchlist_dialog.h"

namespace app {

WatchlistFeature::WatchlistFeature(OpenTaxCalc open_tax) : open_tax_(std::move(open_tax)) {}

void WatchlistFeature::attach(MainWindowContext& context) {
    App* window = context.window;
    ResultsModel* results = context.results;
    ResultsView* view = context.results_view;
    // A local copy lets the lambdas capture the callback by value instead of a pointer to this
    // feature.
    const OpenTaxCalc open_tax = open_tax_;
    QObject::connect(view, &ResultsView::row_activated, window, [=](int row) {
        if (row < 0 || row >= results->row_count()) return;
        auto* detail = new CaseDetailDialog(window, results->row(row), {}, open_tax);
        detail->show();
    });
    QObject::connect(context.selected_item, &SelectedItemRow::watchlist_requested, window, [=] {
        auto* list = new WatchlistDialog(window, results, view, open_tax);
        list->show();
    });
}

}  // namespace app
