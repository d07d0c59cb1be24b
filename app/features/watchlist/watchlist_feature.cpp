/*
 * Hooks two ways of opening windows onto the main window: an activated results row opens its
 * detail window, and a button opens the watchlist. install settles the acquisition-tax opener once
 * and hands the same one to both, so either route leads to it.
 */
#include "app/features/watchlist/watchlist_feature.h"

#include <QPushButton>
#include <QWidget>

#include "app/features/watchlist/acquisition_tax_dialog.h"
#include "app/features/watchlist/watchlist_dialog.h"
#include "app/results_model.h"

namespace app {

WatchlistFeature::WatchlistFeature(OpenTaxCalc open_tax) : open_tax_(std::move(open_tax)) {}

void WatchlistFeature::install(FeatureContext& context) {
    QWidget* window = context.parent_window();
    ResultsModel* results = context.results();
    // Settled here and captured by value, since the lambdas below outlive install; an empty
    // open_tax_ falls back to opening over the main window.
    const OpenTaxCalc open_tax = open_tax_ ? open_tax_ : [window](const search::AuctionItem& item) {
        open_acquisition_tax_window(window, item);
    };
    context.on_row_activated([=](int row) {
        if (row < 0 || row >= results->row_count()) return;
        auto* detail = new CaseDetailDialog(window, results->row(row), {}, open_tax);
        detail->show();
    });
    QObject::connect(context.add_button(Place::SelectedItemActions, QStringLiteral("관심물건 보기"),
                                        QStringLiteral("watchlist_button"), "Detail.TButton"),
                     &QPushButton::clicked, window, [=] {
                         auto* list = new WatchlistDialog(window, results, open_tax);
                         list->show();
                     });
}

}  // namespace app
