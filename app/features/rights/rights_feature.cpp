/*
 * Looks up the court case behind the selected result row and opens a window with the findings. The
 * feature's install() adds the button and creates the controller. A click runs
 * open_rights_analysis(), which checks the row, copies what it knows into item_ and figures_ and
 * starts the client. The client's signals then lead to show_rights() or to an error box, while
 * cancel_fetch() ends the job with neither. These ends all pass through end_job(), which takes
 * down the wait's window and gives the button back. The copies matter because the table may change
 * before the answer arrives.
 */
#include "app/features/rights/rights_feature.h"

#include <QPushButton>
#include <QWidget>

#include "app/busy_indicator.h"
#include "app/dialogs.h"
#include "app/features/rights/rights_dialog.h"
#include "app/results_model.h"
#include "platform/debug_log.h"
#include "rights/rights_client.h"
#include "rights/rights_job.h"
#include "search/auction_item.h"
#include "search/sale_stats.h"

namespace app {

using search::Col;

namespace {

// An absent text, an empty one and one made only of blanks all become nullopt; other texts lose
// their outer blanks. Addresses pass through here both when the job starts and when show_rights()
// looks for the rows, so the two sides compare equal.
std::optional<QString> trimmed_or_absent(const std::optional<QString>& text) {
    const QString t = text.value_or(QString()).trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace

RightsController::RightsController(FeatureContext& context, QPushButton* button,
                                   jobs::WorkerJobKind kind, QObject* parent)
    : QObject(parent),
      context_(&context),
      window_(context.parent_window()),
      results_(context.results()),
      button_(button),
      client_(new rights::RightsClient(this)) {
    setObjectName(QStringLiteral("rights_controller"));
    client_->job_kind() = std::move(kind);
    connect(client_, &rights::RightsClient::succeeded, this, &RightsController::show_rights);
    connect(client_, &rights::RightsClient::failed, this,
            [this](const QString& message, const QString& details) {
                // The job is ended before the box opens, so the wait's window is not left up
                // behind the message.
                end_job();
                dialogs().error_with_details(window_, QStringLiteral("조회 실패"), message,
                                             details);
            });
    connect(client_, &rights::RightsClient::timed_out, this, [this](const QString& message) {
        end_job();
        dialogs().error(window_, QStringLiteral("시간 초과"), message);
    });
}

BusyWindow* RightsController::fetch_window() const {
    return fetch_window_;
}

jobs::WorkerJob* RightsController::job() const {
    return client_->job();
}

void RightsController::set_job_kind(const jobs::WorkerJobKind& kind) {
    client_->job_kind() = kind;
}

void RightsController::open_rights_analysis() {
    // A start during a running job would overwrite item_ and figures_, which show_rights() still
    // needs for that job's answer.
    if (client_->running()) return;
    const std::optional<int> row = context_->selected_row();
    if (!row || *row < 0 || *row >= results_->row_count()) {
        dialogs().info(window_, QStringLiteral("안내"),
                       QStringLiteral("먼저 표에서 물건을 선택하세요."));
        return;
    }
    const search::AuctionItem& item = results_->item(*row);
    const QString case_no = item.사건번호.value_or(QString()).trimmed();
    // A lone "-" counts as no case number, just like an absent or blank one.
    if (case_no.isEmpty() || case_no == QLatin1String("-")) {
        dialogs().info(window_, QStringLiteral("안내"),
                       QStringLiteral("이 물건은 사건번호 정보가 없습니다."));
        return;
    }
    item_ = {case_no, trimmed_or_absent(item.소재지), trimmed_or_absent(item.법원)};
    // Starting from empty figures drops those of the previous item: the market and expected prices
    // below are set only when the row has them.
    figures_ = CaseFigures{};
    figures_.minimum_price = item.최저매각가;
    figures_.address = item.소재지.trimmed();
    figures_.usage = item.용도;
    figures_.area_sqm = item.면적;
    if (const auto& prices = results_->row(*row).prices;
        prices && prices->stage == upkeep::RowPrices::Stage::Found && prices->figures)
        figures_.market = prices->figures;
    // The sale statistics' expected price, when the check found one, is the distribution's
    // starting sale price.
    if (const auto& expected = results_->row(*row).expected) {
        if (const search::stats::Estimate* e = expected->figure())
            figures_.expected_price = CaseFigures::Expected{
                *e->price, QStringLiteral("기본값: ") + search::stats::detail_line(*e)};
    }

    if (button_) button_->setEnabled(false);
    fetch_window_ = new BusyWindow(
        window_, {.title = QStringLiteral("권리분석 - %1").arg(case_no),
                  .note = QString(),
                  .step = QStringLiteral("법원 사이트에서 사건 정보를 불러오는 중...")});
    fetch_window_->setObjectName(QStringLiteral("rights_fetch_window"));
    connect(fetch_window_, &BusyWindow::cancel_requested, this, &RightsController::cancel_fetch);
    fetch_window_->show();
    platform::append_debug_log(
        QStringLiteral("gui"),
        QStringLiteral("launching rights-analysis worker, case_no=%1").arg(case_no));
    client_->start(item_);
}

void RightsController::show_rights(const rights::RightsInfo& info) {
    // The job ends first, so the button is enabled again before the results window opens.
    end_job();
    // The site's facts go into a copy, and figures_ stays as the row gave it.
    CaseFigures figures = figures_;
    // The row's own minimum price wins; the site's value only fills a gap. It is a JSON value that
    // may hold something other than an integer, so its type is tested before get(), which throws
    // on a type it cannot convert.
    if (!figures.minimum_price &&
        (info.최저매각가.is_number_integer() || info.최저매각가.is_number_unsigned()))
        figures.minimum_price = info.최저매각가.get<long long>();
    figures.senior_right_date = info.선순위담보권_추정일;
    if (info.매각기일) {
        // "20250314" gives 14 March 2025, while "20250230" is no real date and leaves sale_date
        // unset.
        const QDate sale = QDate::fromString(*info.매각기일, QStringLiteral("yyyyMMdd"));
        if (sale.isValid()) figures.sale_date = sale;
    }
    // The remarks' risk words join the tags of the item's rows (found again by case
    // number and address: rows may have moved while the lookup ran).
    for (int row = 0; row < results_->row_count(); ++row) {
        // The loop does not stop at a match, so an item listed twice gets the remarks on both
        // rows. If the item has left the table, no row changes and the dialog still opens.
        const search::AuctionItem& shown = results_->item(row);
        if (shown.사건번호.value_or(QString()).trimmed() == item_.사건번호 &&
            trimmed_or_absent(shown.소재지) == item_.소재지)
            results_->set_rights_remarks(row, info.물건특이사항);
    }
    auto* dialog = new RightsAnalysisDialog(window_, item_, info, figures);
    dialog->show();
}

void RightsController::cancel_fetch() {
    // A cancel that arrives after the job has ended does nothing.
    if (!client_->running()) return;
    client_->cancel();
    platform::append_debug_log(
        QStringLiteral("gui"),
        QStringLiteral("rights lookup cancelled by the user, case_no=%1").arg(item_.사건번호));
    end_job();
}

// May be called with no window open or no button given. fetch_window_ is a QPointer, so it is null
// if the window was destroyed elsewhere, and clearing it here makes fetch_window() return nullptr
// from now on.
void RightsController::end_job() {
    if (fetch_window_) fetch_window_->end();
    fetch_window_ = nullptr;
    if (button_) button_->setEnabled(true);
}

RightsFeature::RightsFeature()
    : RightsFeature(jobs::job_kind(rights::worker::WORKER_NAME, jobs::limits::RIGHTS)) {}

RightsFeature::RightsFeature(jobs::WorkerJobKind kind) : kind_(std::move(kind)) {}

void RightsFeature::install(FeatureContext& context) {
    QPushButton* button = context.add_button(Place::SelectedItemActions, QStringLiteral("권리분석"),
                                             QStringLiteral("rights_button"), "Detail.TButton");
    // The main window is the controller's parent and deletes it; controller_ is only a pointer to
    // it. kind_ is passed as a copy, so the feature keeps its own.
    controller_ = new RightsController(context, button, kind_, context.parent_window());
    RightsController* c = controller_;
    // With c as the context object, Qt drops the connection when the controller is destroyed.
    QObject::connect(button, &QPushButton::clicked, c, [c] { c->open_rights_analysis(); });
}

}  // namespace app
