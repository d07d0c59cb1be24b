// The rights window: the facts that the court site holds for an item (framed, with
// the senior rights' raw text, the estimated baseline date, the dividend-demand
// deadline, the remarks and the risk words found in them), the notice that the
// land register and the sale-item statement must be read by the user, the statement
// shortcut (its own 권리분석_워커 job through rights::DocumentClient, with the table's
// limit of jobs/job_limits.h, that finds the viewer address, the busy indicator beside
// the buttons running meanwhile; only an http(s) address on the court site's host is
// opened), the registry office's site, the
// baseline date prefilled with the estimate, the tenant rows the user types, and
// the judgement of rights::analyze_tenants with the confirmed total, and below them the
// sections "배당 시뮬레이션" and "입찰가 검토" (distribution_section.h). Once the
// distribution was computed, a tenant whose 인수금액 depends on it shows that figure and
// the total is whole.
//
// Dates are typed year-month-day in any of the forms of platform::read_date ("2020-03-09",
// "2020.03.09", "20200309"), deposits in any of the forms of platform::read_amount
// ("5천만", "50,000,000"); a refused text is named in a warning with the reason. The
// site's dates are shown as YYYY-MM-DD. Each date field has a calendar
// button that writes the chosen day into it, and starts empty (the move-in date
// too), so a row that was left untouched is no tenant. Running the analysis again,
// or removing a row, never touches what was typed in the other rows. A failed input
// check shows a warning and leaves the previous results in place. Nothing of the
// window is saved.
#pragma once

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <optional>
#include <vector>

#include "app/features/rights/distribution_section.h"
#include "distribution/distribution.h"
#include "jobs/worker_job.h"
#include "rights/case_rights.h"
#include "rights/rights_job.h"
#include "rights/tenants.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace rights {
class DocumentClient;
}

namespace app {

class BusyIndicator;

// A date typed as text, with a calendar button beside it.
class DateField : public QWidget {
    Q_OBJECT
public:
    DateField(QWidget* parent, int chars);
    QString text() const;
    void set_text(const QString& text);
    QLineEdit* entry() const { return entry_; }

private:
    void pick();
    QLineEdit* entry_ = nullptr;
};

class RightsAnalysisDialog : public QDialog {
    Q_OBJECT
public:
    // item: the case number, address and court the facts are of (the document job asks
    // for the same item).
    // figures: what the results row adds (its usage, area and price check's figures, an
    // expected price) for the distribution and the bid review.
    RightsAnalysisDialog(QWidget* parent, const rights::worker::RightsRequest& item,
                         const rights::RightsInfo& info, const CaseFigures& figures = {});
    ~RightsAnalysisDialog() override;

    struct TenantRow {
        QWidget* row = nullptr;
        QLineEdit* name = nullptr;
        DateField* move_in = nullptr;
        DateField* confirmed = nullptr;
        QCheckBox* dividend = nullptr;
        QLineEdit* deposit = nullptr;
        QLineEdit* rent = nullptr;  // monthly rent (상가: counts into 환산보증금)
        QPushButton* remove = nullptr;
    };

    // The tenant rows in window order.
    const std::vector<TenantRow>& tenant_rows() const { return rows_; }
    DateField* baseline_field() const { return baseline_; }
    QPushButton* document_button() const { return document_button_; }
    // Busy while the statement shortcut's job runs, with its step.
    BusyIndicator* document_busy() const { return document_busy_; }
    QWidget* results_area() const { return results_; }
    DistributionSection* distribution_section() const { return distribution_; }
    BidReviewSection* bid_review_section() const { return bid_review_; }
    // The texts shown in the results area, in order (the tests read them).
    QStringList result_texts() const;

    DateField* date_widget(QWidget* parent, int chars);
    TenantRow& add_tenant_row();
    void remove_tenant_row(QWidget* row);
    // A date field's text read: empty, a date, or refused with the reason.
    struct DateInput {
        enum class Kind { Empty, Date, Invalid };
        Kind kind = Kind::Empty;
        QDate date;
        QString problem;
    };
    static DateInput parse_date(const DateField* field);
    void run_analysis();
    void open_document_viewer();
    void open_registry_office();

    // Tests: the kind of the document job (the worker and its time limit).
    void set_document_job_kind(const jobs::WorkerJobKind& kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The tenant rows read (rows without a name and a move-in date left out), or none after
    // a warning about a refused text.
    struct TenantInput {
        rights::Tenant tenant;
        long long rent = 0;
    };
    std::optional<std::vector<TenantInput>> read_tenant_rows();
    std::optional<std::vector<distribution::Tenant>> distribution_tenants();
    void build_facts(QVBoxLayout* body);
    void show_results(const std::vector<rights::JudgedTenant>& judged);
    void clear_results();
    // The end of the document job with the viewer address: opened when it is the court
    // site's.
    void open_document(const rights::DocumentUrl& document);
    void end_document_job();
    void document_failed(const QString& error, const QString& details = QString());

    rights::worker::RightsRequest item_;
    rights::RightsInfo info_;

    QScrollArea* scroll_ = nullptr;
    DateField* baseline_ = nullptr;
    QVBoxLayout* rows_layout_ = nullptr;
    std::vector<TenantRow> rows_;
    QWidget* results_ = nullptr;
    QVBoxLayout* results_layout_ = nullptr;
    QPushButton* document_button_ = nullptr;
    BusyIndicator* document_busy_ = nullptr;
    rights::DocumentClient* document_client_ = nullptr;  // a child of the window
    DistributionSection* distribution_ = nullptr;
    BidReviewSection* bid_review_ = nullptr;
    // The last distribution: the 인수금액 of tenants whose judgement depends on it.
    std::optional<distribution::Distribution> distribution_result_;
};

}  // namespace app
