// The real-price detail window: sale, jeonse and monthly-rent figures of an address (a
// row of the results table or the manual panel) over a period, the monthly chart of the
// sales under the sale figures (in view at the window's first size), and the sale prices
// per unit size of its complex.
//
// The lookups (lookup_by_address, then fetch_complex_area_breakdown) run on a background
// thread and hand both answers back to the window at once (app::Handoff), which draws
// them, showing "조회 중..." until then. A window closed before that drops its results:
// the hand-off delivers nothing to a window that is gone, and the thread ends on its
// own. Several windows may be open at once. The figure lines open the price map
// (through the Dialogs seam) for the window's address and type.
#pragma once

#include <QWidget>
#include <optional>

#include "realprice/molit.h"

class QVBoxLayout;

namespace app {

struct DetailRequest {
    QString address;
    std::optional<QString> type;
    std::optional<double> area;
    int months = 3;
    QString complex_name;  // empty: none
};

class RealpriceDetailDialog : public QWidget {
    Q_OBJECT
public:
    RealpriceDetailDialog(QWidget* parent, DetailRequest request);
    ~RealpriceDetailDialog() override;

    // The results have arrived and are drawn.
    bool drawn() const { return drawn_; }
    // Lookup threads of detail windows still running (also of windows closed early).
    static int lookups_running();

    // Draws a lookup result (with the sales' monthly chart) and a breakdown into the
    // body (the window does this itself when its lookups are done).
    void render_realprice_result(const realprice::AddressPrices& result);
    void render_area_breakdown(const realprice::Lookup<realprice::AreaBreakdown>& breakdown);

signals:
    void results_drawn();

private:
    // The lookups' answers, on the window thread: drawn in place of "조회 중...".
    void lookups_done(const realprice::AddressPrices& result,
                      const realprice::Lookup<realprice::AreaBreakdown>& breakdown);

    DetailRequest request_;
    QVBoxLayout* body_ = nullptr;
    QWidget* waiting_ = nullptr;
    bool drawn_ = false;
};

}  // namespace app
