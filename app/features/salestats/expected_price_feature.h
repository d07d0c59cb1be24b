// The expected winning price on the main window: "예상낙찰가(참고) 확인" in the check row's
// tail (the price check's own row has no room left: a long price status would widen the
// window) asks the court site's sale statistics, through 매각통계_워커 (search/
// sale_stats_job.h), for every row of the table and fills the 예상낙찰가(참고) column
// while the worker goes on; while it runs the button reads "중지" and ends the run at
// once.
//
// A run: every row goes to the worker in table order with its court, province (the
// first word of its address), usage and appraisal, and shows "확인 중..."; each answer
// goes into its row as it comes (the price, "매각사례부족" when no group sold enough, or
// "조회실패" with the reason in the cell's tooltip and the detail window, never a figure).
// Rows that have left the table meanwhile (a new search) are skipped but counted. A bar
// beside the status shows the items answered of all. The status says
// "{k}/{n} 확인 중...", then "예상낙찰가 확인 완료: 계산 a · 사례부족 b · 실패 c ({n}건)"
// with the statistics requests sent and the answers taken from the day's cache (and
// "건너뛴 행 N" for rows of the answers that lacked a member), or the job's own end text. "중지"
// kills the worker and its browser, keeps every answer written so far and gives the rows not yet
// answered back what they showed before ("중지됨: {k}/{n}건 확인"). One run at a time: the
// button stops the running one.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

#include "app/feature_context.h"
#include "upkeep/result_row.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace search::stats {
class SaleStatsClient;
namespace worker {
struct Reply;
}
}  // namespace search::stats

namespace app {

class ExpectedPriceFeature : public QObject, public Feature {
    Q_OBJECT
public:
    ExpectedPriceFeature();
    ~ExpectedPriceFeature() override;
    void install(FeatureContext& context) override;

    void run_check();
    void stop_check();
    // The running job's client (tests follow its worker).
    search::stats::SaleStatsClient* client() const;

private:
    struct RowKey {
        int row = 0;
        QString case_no;
        QString address;
    };
    std::optional<int> find_row(const RowKey& key) const;
    // Puts the answers of a reply into their rows; counts them when final.
    void apply(const search::stats::worker::Reply& reply);
    void ended(const search::stats::worker::Reply& reply);
    void failed(const QString& message);
    void finish(const QString& status);
    void show_status(const QString& text);

    FeatureContext* context_ = nullptr;
    // A child of the main window (found there by its name), gone with it.
    QPointer<search::stats::SaleStatsClient> client_;
    QPushButton* button_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    std::vector<RowKey> rows_;
    std::vector<std::optional<upkeep::ExpectedPrice>> before_;
    std::vector<bool> answered_;
};

}  // namespace app
