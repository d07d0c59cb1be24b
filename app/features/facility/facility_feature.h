// The land-use check on the main window: "검색결과에서 행위가능여부 확인" beside the
// facility entry asks the land-use site, through 토지이용계획_워커 (landuse/), whether
// the named facility may be built on the parcel of every row, and fills the
// 행위가능여부 column while the worker goes on; "중지" beside it ends the run at once;
// "토지이음에서 확인" copies the selected row's address and opens the site's home page
// for a look by hand.
//
// A run: the rows' addresses (소재지, neither empty nor "-") are collected in table
// order, each distinct one once, and every row that carries one shows "확인 중...";
// the worker job (landuse/facility_client.h; jobs/job_limits.h: first poll after 500 ms,
// then every 700 ms, time limit max(60, 60 × n) + 30 s for n addresses) reads out.json
// at every poll, and each address's answer goes into all its rows (facility_verdict of
// facility_feature_p.h): the
// answer when ok, else "확인 중..." while the output is not final and "조회실패" once
// it is, the failure's reason in the cell's tooltip ("조회실패: {why}"), which the
// detail window shows too. Rows that have left the table meanwhile (a new search) are
// skipped. While the run goes on, a bar (app/busy_indicator.h) between "중지" and the
// status shows the addresses answered of all ({k}/{n}; running without end when there are
// none), and is hidden at every end. The status label next to the button counts
// "{k}/{n} 확인 중...", then says
// "확인 완료: 가능 {a} · 불가 {b} · 실패 {f} ({n}건)" (and the columns are fitted
// again), "확인 실패" (non-zero exit or no output) or "시간 초과" (the worker killed).
// "중지" kills the worker and its browser, keeps every answer written so far and gives
// the rows not yet answered back their earlier text ("중지됨: … ({k}/{n}건 확인)").
// A facility the site's table does not list stops the run on the first address whose
// table was read: the message names it (box "입력 오류") and the other rows keep their
// earlier text. The button stays disabled while a run goes on, so one runs at a time.
#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "app/feature_context.h"
#include "platform/json_file.h"
#include "upkeep/result_row.h"

class QLabel;
class QLineEdit;

namespace landuse {
class FacilityClient;
namespace worker {
struct Output;
}
}  // namespace landuse

namespace app {

class BusyIndicator;

class FacilityFeature : public QObject, public Feature {
    Q_OBJECT
public:
    FacilityFeature();
    ~FacilityFeature() override;
    void install(FeatureContext& context) override;

    // The button's command.
    void run_facility_check();
    // The command of the facility row's "중지".
    void stop_facility_check();
    // The command of "토지이음에서 확인".
    void open_eum();

private:
    // An out.json read while the worker runs.
    void poll_facility_check(const landuse::worker::Output& output);
    // The end of a run with the worker's final output.
    void facility_check_ended(const landuse::worker::Output& output, double elapsed_s,
                              int exit_code);
    // The end of a run without output (non-zero exit, no output, not started).
    void facility_check_failed(const QString& status, double elapsed_s, int exit_code);
    void facility_check_timed_out(const QString& status);
    void apply_facility_results(const platform::Json& results, bool final);
    // Rows whose address has no entry in the results get their text from before the run.
    void restore_unanswered(const platform::Json& results);
    void finish_run();

    struct Before {
        QPersistentModelIndex at;
        std::optional<upkeep::FacilityVerdict> verdict;
    };

    FeatureContext* context_ = nullptr;
    QPushButton* button_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    QLabel* status_ = nullptr;
    BusyIndicator* busy_ = nullptr;
    QLineEdit* entry_ = nullptr;

    std::map<QString, std::vector<QPersistentModelIndex>> facility_row_by_addr;
    QStringList addresses_;
    std::vector<Before> before_;
    QString facility_;
    int facility_total = 0;
    landuse::FacilityClient* client_ = nullptr;  // a child of the feature
};

}  // namespace app
