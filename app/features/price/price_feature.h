// The ministry's prices on the main window:
//   - the price check ("국토부 실거래가(최저/평균/최고) 확인"): the three price cells of
//     every row, filled while the check goes on (rows looked up four at a time off the
//     window thread, each row's answer handed back and shown as it comes); a row that a
//     new search removed is skipped but counted; "-" for a row the ministry answered
//     without figures, "조회실패" for a row whose lookup failed (the cells' tooltip
//     says why); a progress bar of the rows done beside the status while it runs; the
//     button is disabled until the last row is done, then the columns are fitted and the
//     status counts the failures (check_done_text); a status too long for its place
//     ends in "…" and is whole in its tooltip, so that the window never widens;
//   - the price-map link of the selected item's price summary;
//   - the detail window for the selected row and for the manual panel's address (the
//     panel on the right of the table is this feature's);
//   - the manual panel's complex-name list, loaded in the background and kept per
//     (province, district) for the life of the window;
//   - the service-key window from the settings menu, from the check when no key is
//     stored (saving then starts the check) and from the prompt after login.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/feature_context.h"
#include "realprice/molit.h"

class QButtonGroup;
class QLabel;
class QObject;
class QProgressBar;
class QPushButton;

namespace app {

class ManualLookupPanel;

class PriceFeature : public Feature {
public:
    PriceFeature();
    ~PriceFeature() override;
    void install(FeatureContext& context) override;

    void run_molit_check();
    void open_molit_site();
    void open_molit_url(const QString& address, const std::optional<QString>& type);
    void show_realprice_detail_for_selected();
    void show_realprice_detail_manual(int area);
    void open_molit_setup(bool check_after);
    void maybe_prompt_molit_setup();
    void on_manual_sigungu_change();
    void apt_names_done(const QString& sido, const QString& sigungu, const QStringList& names);
    void apt_names_failed();

private:
    // The first selected row when it has an address; otherwise tells the user why not.
    std::optional<int> selected_row_with_address() const;
    // A row of the check: found again by its case number and address.
    struct RowKey {
        int row = 0;
        QString case_no;
        QString address;
    };
    std::optional<int> find_row(const RowKey& key) const;
    // The answer for the check's query `index`, on the window thread: shown in its row
    // at once; the last one ends the check. An answer of an earlier check is dropped.
    void check_row_done(unsigned check, std::size_t index,
                        const realprice::Lookup<realprice::SaleStats>& answer);

    // The months chosen for the check and the detail window: 3, 6 or 12.
    int auction_months() const;

    FeatureContext* context_ = nullptr;
    QPushButton* check_button_ = nullptr;
    QLabel* check_status_ = nullptr;
    QProgressBar* check_progress_ = nullptr;
    QButtonGroup* months_ = nullptr;
    ManualLookupPanel* manual_ = nullptr;
    // The running check, if any, and the number of the last one started: answers carry
    // the number of their check, so none of a check that was given up reaches the table.
    bool checking_ = false;
    unsigned check_number_ = 0;
    std::vector<RowKey> rows_;
    int done_ = 0;
    std::vector<realprice::FailureKind> failures_;  // of the running check's failed lookups
    std::map<std::pair<QString, QString>, QStringList> apt_name_cache_;
    // Where the background lookups hand their answers back (the check's rows, the
    // complex names): lives on the window thread exactly as long as the feature, so an
    // answer never reaches a feature that is gone.
    std::unique_ptr<QObject> receiver_;
};

}  // namespace app
