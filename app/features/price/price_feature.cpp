/*
 * Looks up real trade prices for the rows of the results table and for places entered by hand, and
 * adds the controls for it to the window. install builds the controls and connects them to the
 * methods here, so it has to run before those methods. A check remembers its rows in rows_ and
 * asks for them in the background; the answers are posted back to check_row_done, which writes
 * them into the model and ends the check with the last one. The names for the manual panel take a
 * similar path, with a cache per district in front.
 */
#include "app/features/price/price_feature.h"

#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "app/background_work.h"
#include "app/dialogs.h"
#include "app/features/price/manual_lookup_panel.h"
#include "app/features/price/molit_setup_dialog.h"
#include "app/features/price/realprice_detail_dialog.h"
#include "app/features/price/realprice_texts.h"
#include "app/panel_parts.h"
#include "app/results_model.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "realprice/molit.h"
#include "realprice/molit_rules.h"

namespace app {

// Rows looked up at the same time by the check.
inline constexpr int CHECK_ROWS_AT_ONCE = 4;
// The widest the check's status may be: the check's row is the widest of the window, and
// a longer status would widen it. A longer text ends in "…" and is whole in the tooltip.
inline constexpr int CHECK_STATUS_WIDTH = 330;

namespace {

const char* const INFO = "안내";
const char* const MSG_UNSUPPORTED_TYPE =
    "이 물건 종류는 아직 지원하지 "
    "않습니다(아파트/연립다세대/단독다가구/토지/일반건물/공장창고/오피스텔만 가능).";

QString s(const char* t) {
    return QString::fromUtf8(t);
}

// The price lookup of a row's item: its address, use and area.
realprice::PriceQuery price_query(const search::AuctionItem& i) {
    realprice::PriceQuery q;
    q.address = i.소재지;
    q.use = i.용도.value_or(QString());
    // A missing, zero or negative area leaves q.area as it was constructed, so the lookup is not
    // given 0 as if it were a real size.
    if (i.면적 && *i.면적 > 0) q.area = i.면적;
    return q;
}

// An item without a use is looked up as an empty text. The result can be empty: the detail window
// then refuses the item, while the price map still opens.
std::optional<QString> type_of(const search::AuctionItem& i) {
    return realprice::pick_property_type(i.용도.value_or(QString()));
}

// Measures with the label's own font, so the cut follows the font in use.
void show_check_status(QLabel* status, const QString& text) {
    const QString shown =
        status->fontMetrics().elidedText(text, Qt::ElideRight, CHECK_STATUS_WIDTH);
    status->setText(shown);
    // An uncut text clears the tooltip; otherwise the full text of an earlier, longer status would
    // still show on hover.
    status->setToolTip(shown == text ? QString() : text);
}

}  // namespace

PriceFeature::PriceFeature() = default;
PriceFeature::~PriceFeature() = default;

void PriceFeature::install(FeatureContext& context) {
    // Only the address is kept, so the context has to outlive the connections and callbacks set up
    // below.
    context_ = &context;
    receiver_ = std::make_unique<QObject>();
    QWidget* w = context.parent_window();
    // The check's row: the button, its status, the months of the check.
    check_button_ = context.add_button(Place::SelectedItemCheck,
                                       QStringLiteral("국토부 실거래가(최저/평균/최고) 확인"),
                                       QStringLiteral("molit_button"), "Molit.TButton");
    check_status_ = grey_label(QString(), STATUS_GREY, w);
    check_status_->setObjectName(QStringLiteral("molit_status_lbl"));
    check_status_->setMaximumWidth(CHECK_STATUS_WIDTH);
    context.add_widget(Place::SelectedItemCheck, check_status_);
    // The rows done of the running check; hidden between checks.
    check_progress_ = new QProgressBar(w);
    check_progress_->setObjectName(QStringLiteral("molit_progress"));
    check_progress_->setTextVisible(false);
    check_progress_->setFixedSize(140, 14);
    check_progress_->hide();
    context.add_widget(Place::SelectedItemCheck, check_progress_);
    context.add_widget(Place::SelectedItemCheck, new QLabel(QStringLiteral("조회기간(최근):"), w));
    // The buttons are added to the row one by one, but the group is what is kept: auction_months
    // reads the choice from it.
    months_ = months_choice(w, w, QStringLiteral("auction_months_"));
    for (QAbstractButton* months : months_->buttons())
        context.add_widget(Place::SelectedItemCheck, months);
    // With w as the connection's context object, Qt drops the connection when the window is
    // destroyed.
    QObject::connect(check_button_, &QPushButton::clicked, w, [this] { run_molit_check(); });
    context.on_selection_summary_clicked([this] { open_molit_site(); });
    QObject::connect(
        context.add_button(Place::SelectedItemActions, QStringLiteral("매매/전세/월세 상세보기"),
                           QStringLiteral("realprice_detail_button"), "Detail.TButton"),
        &QPushButton::clicked, w, [this] { show_realprice_detail_for_selected(); });
    // The manual lookup on the right.
    manual_ = new ManualLookupPanel(context.options(), w);
    context.add_widget(Place::Side, manual_);
    QObject::connect(manual_, &ManualLookupPanel::lookup_requested, w,
                     [this](int area) { show_realprice_detail_manual(area); });
    QObject::connect(manual_, &ManualLookupPanel::district_chosen, w,
                     [this] { on_manual_sigungu_change(); });
    QObject::connect(context.add_menu_action(QStringLiteral("국토부 실거래가 API 키 설정")),
                     &QAction::triggered, w, [this] { open_molit_setup(false); });
    // Once the window stands, before the backup tip.
    context.add_startup_work(std::chrono::milliseconds(600),
                             [this] { maybe_prompt_molit_setup(); });
}

int PriceFeature::auction_months() const {
    // The id of the checked button is itself the number of months. QButtonGroup gives -1 when no
    // button is checked.
    return months_->checkedId();
}

// ---- the check --------------------------------------------------------------------------------

void PriceFeature::run_molit_check() {
    ResultsModel& model = *context_->results();
    QWidget* w = context_->parent_window();
    if (model.row_count() == 0) {
        dialogs().info(w, s(INFO), QStringLiteral("먼저 검색을 실행해서 결과를 확인하세요."));
        return;
    }
    if (checking_) return;  // one check at a time (the button is disabled meanwhile)
    if (!realprice::is_configured()) {
        // On yes, the setup window is handed this method as its callback, so the check can start
        // over from the top. This call ends either way.
        if (dialogs().ask_yes_no(w, QStringLiteral("설정 필요"),
                                 QStringLiteral("국토부 실거래가 API 키가 설정되지 않았습니다.\n"
                                                "지금 바로 설정하시겠습니까?")))
            open_molit_setup(true);
        return;
    }
    check_button_->setEnabled(false);
    show_check_status(check_status_, QStringLiteral("0/%1 확인 중...").arg(model.row_count()));
    // One step per answer: with 12 rows the bar runs from 0 to 12.
    check_progress_->setRange(0, model.row_count());
    check_progress_->setValue(0);
    check_progress_->show();

    std::vector<realprice::PriceQuery> queries;
    // rows_ and queries are filled in the same loop and order, so the index that comes back with
    // an answer fits both.
    rows_.clear();
    for (int r = 0; r < model.row_count(); ++r) {
        const search::AuctionItem& item = model.item(r);
        queries.push_back(price_query(item));
        rows_.push_back({r, item.사건번호.value_or(QString()), item.소재지});
        // While the row is looked up, the figures of an earlier check stay in view.
        RowPrices checking;
        // Only the figures are carried over. Stage, reason and failure start at their defaults, so
        // an earlier failure does not stay on the row.
        if (const auto& before = model.row(r).prices) checking.figures = before->figures;
        model.set_prices(r, checking);
    }
    // Read once for the whole check: choosing another period while it runs does not mix periods
    // between rows.
    const int months = auction_months();
    done_ = 0;
    failures_.clear();
    checking_ = true;
    // Each check gets its own number, which travels with its answers so that check_row_done can
    // tell them from those of another check.
    const unsigned check = ++check_number_;
    const Handoff back(receiver_.get());
    // The job owns its queries and its copy of months. It passes this along but touches no member
    // itself; that is left to the posted function.
    run_in_background([back, this, check, queries = std::move(queries), months] {
        realprice::fetch_stats_each(
            queries, months, CHECK_ROWS_AT_ONCE,
            [&](std::size_t i, realprice::Lookup<realprice::SaleStats> r) {
                // The answer is moved into the posted function, which may run after this callback
                // has returned.
                back.post([this, check, i, r = std::move(r)] { check_row_done(check, i, r); });
            });
    });
}

// Finds the row a key was made for, even if the table has been reordered since. A key made at row
// 5 whose item now stands at row 2 fails the first test and is found by the loop; an item no
// longer in the table gives nullopt.
std::optional<int> PriceFeature::find_row(const RowKey& key) const {
    const ResultsModel& m = *context_->results();
    auto same = [&](int r) {
        const search::AuctionItem& item = m.item(r);
        return item.사건번호.value_or(QString()) == key.case_no && item.소재지 == key.address;
    };
    // The bound comes first because the table may have become shorter. Trying the remembered
    // position before searching also keeps rows with the same case number and address apart while
    // the order is unchanged.
    if (key.row < m.row_count() && same(key.row)) return key.row;
    for (int r = 0; r < m.row_count(); ++r) {
        if (same(r)) return r;
    }
    return std::nullopt;
}

void PriceFeature::check_row_done(unsigned check, std::size_t index,
                                  const realprice::Lookup<realprice::SaleStats>& answer) {
    if (!checking_ || check != check_number_) return;
    // Counted before the row is sought, so the check reaches its end even when its rows have left
    // the table.
    ++done_;
    using Stage = RowPrices::Stage;
    // There are three outcomes: figures, a proper answer that has none, and a failure. Only
    // failures are collected for the closing status text.
    const bool failed = !answer.ok() && !realprice::is_answer_without_figures(answer.kind);
    if (failed) failures_.push_back(answer.kind);
    ResultsModel& model = *context_->results();
    // A row gone with a new search is counted, not shown.
    if (index < rows_.size()) {
        if (const std::optional<int> row = find_row(rows_[index])) {
            RowPrices prices;
            if (answer.ok()) {
                prices.stage = Stage::Found;
                prices.figures = answer.result->figures;
            } else {
                // prices starts out fresh, so the earlier figures kept in view during the lookup
                // disappear here when the new answer brings none.
                prices.stage = failed ? Stage::Failed : Stage::NoDeals;
                prices.reason = answer.message();
                if (failed) prices.failure = answer.kind;
            }
            model.set_prices(*row, prices);
        }
    }
    // The total is the number of rows asked for, not the table's present size: a check of 20 rows
    // waits for 20 answers even if a new search now shows 5.
    const int total = static_cast<int>(rows_.size());
    check_progress_->setValue(done_);
    if (done_ < total) {
        show_check_status(check_status_, QStringLiteral("%1/%2 확인 중...").arg(done_).arg(total));
        return;
    }
    checking_ = false;
    check_button_->setEnabled(true);
    check_progress_->hide();
    show_check_status(check_status_, check_done_text(total, failures_));
    context_->refresh_selection();
}

// ---- the price map ----------------------------------------------------------------------------

std::optional<int> PriceFeature::selected_row_with_address() const {
    QWidget* w = context_->parent_window();
    // The user is told here why nothing happens, so callers simply return on nullopt.
    const std::optional<int> row = context_->selected_row();
    if (!row) {
        dialogs().info(w, s(INFO), QStringLiteral("먼저 표에서 물건을 선택하세요."));
        return std::nullopt;
    }
    const QString& address = context_->results()->item(*row).소재지;
    // A lone dash counts as no address, just like an empty text.
    if (address.isEmpty() || address == u"-") {
        dialogs().info(w, s(INFO), QStringLiteral("이 물건은 소재지 정보가 없습니다."));
        return std::nullopt;
    }
    return row;
}

void PriceFeature::open_molit_site() {
    const std::optional<int> row = selected_row_with_address();
    if (!row) return;
    const search::AuctionItem& item = context_->results()->item(*row);
    open_molit_url(item.소재지, type_of(item));
}

void PriceFeature::open_molit_url(const QString& address, const std::optional<QString>& type) {
    // The address is handed over separately from the page's URL, which depends on the type alone;
    // the message then asks the user to search for it there.
    copy_and_open(address, price_map_url(type));
    context_->show_message(
        QStringLiteral("'%1' 복사됨 — 국토부 실거래가 사이트에서 검색해보세요").arg(address));
}

// ---- the detail window ------------------------------------------------------------------------

void PriceFeature::show_realprice_detail_for_selected() {
    QWidget* w = context_->parent_window();
    const std::optional<int> row = selected_row_with_address();
    if (!row) return;
    const search::AuctionItem& item = context_->results()->item(*row);
    const std::optional<QString> type = type_of(item);
    if (!type) {
        dialogs().info(w, s(INFO), s(MSG_UNSUPPORTED_TYPE));
        return;
    }
    // The area comes from price_query, so the rule for missing or zero areas holds here too. The
    // last field, the complex name, stays empty; only the manual lookup fills it.
    DetailRequest request{item.소재지, type, price_query(item).area, auction_months(), QString()};
    (new RealpriceDetailDialog(w, std::move(request)))->show();
}

void PriceFeature::show_realprice_detail_manual(int area) {
    ManualLookupPanel& p = *manual_;
    const QString address = manual_address(p.sido_combo()->value(), p.sigungu_combo()->value(),
                                           p.detail_entry()->text());
    QString complex = p.complex_combo()->currentText().trimmed();
    // While names are loading, the list holds this text as an entry, and it must not be looked up
    // as a complex. It has to match the text set in on_manual_sigungu_change exactly.
    if (complex == u"(아파트 목록 불러오는 중...)") complex.clear();
    // Either one is enough: a complex name without an address passes, and so does an address
    // alone.
    if (address.isEmpty() && complex.isEmpty()) {
        dialogs().info(
            context_->parent_window(), s(INFO),
            QStringLiteral("지역(시/도, 시/군/구)을 선택하거나 상세주소/아파트 단지명 중 "
                           "하나는 입력하세요."));
        return;
    }
    // The period is the panel's own choice, not that of the check's row.
    DetailRequest request{address, p.type_combo()->value(), double(area), p.manual_months(),
                          complex};
    (new RealpriceDetailDialog(context_->parent_window(), std::move(request)))->show();
}

// ---- the service key --------------------------------------------------------------------------

void PriceFeature::open_molit_setup(bool check_after) {
    // Without check_after the callback stays empty, so setting the key from the menu or at startup
    // does not begin a check.
    std::function<void()> done;
    if (check_after) done = [this] { run_molit_check(); };
    (new MolitSetupDialog(context_->parent_window(), std::move(done)))->show();
}

void PriceFeature::maybe_prompt_molit_setup() {
    if (realprice::is_configured()) return;
    if (dialogs().ask_yes_no(
            context_->parent_window(), QStringLiteral("국토부 실거래가 API 키 설정"),
            QStringLiteral("경매 물건의 국토부 실거래가(최저/평균/최고)를 조회하려면\n"
                           "공공데이터포털의 무료 API 키가 필요합니다.\n"
                           "지금 바로 설정하시겠습니까?\n"
                           "\n"
                           "(나중에 하시려면 상단 메뉴 설정 > \"국토부 실거래가 "
                           "API 키 설정\"에서도 가능합니다)")))
        open_molit_setup(false);
}

// ---- complex names of the manual panel --------------------------------------------------------

void PriceFeature::on_manual_sigungu_change() {
    ManualLookupPanel& p = *manual_;
    const QString sido = p.sido_combo()->value();
    const QString sigungu = p.sigungu_combo()->value();
    // "선택" is the entry for no choice yet. Until both boxes hold a real value, the list is left as
    // it is.
    if (sido.isEmpty() || sigungu.isEmpty() || sido == u"선택" || sigungu == u"선택") return;
    ChoiceBox* complex = p.complex_combo();
    complex->setEditText(QString());
    // A district already in the cache is filled in at once, without a background lookup or the
    // loading entry.
    if (auto it = apt_name_cache_.find({sido, sigungu}); it != apt_name_cache_.end()) {
        complex->set_values(it->second);
        // Emptied again after the list is set, so the field ends up blank whatever set_values left
        // in it.
        complex->setEditText(QString());
        return;
    }
    complex->set_values({QStringLiteral("(아파트 목록 불러오는 중...)")});
    complex->setEditText(QString());
    const Handoff back(receiver_.get());
    run_in_background([back, this, sido, sigungu] {
        // Stays empty if the lookup throws. The exception ends in the job, and the post below
        // still happens, so the loading entry is removed in that case too.
        std::optional<realprice::Lookup<QStringList>> result;
        try {
            result = realprice::get_apartment_names_in_region(sido, sigungu, 12);
        } catch (...) {
        }
        back.post([this, sido, sigungu, result] {
            if (!result) {
                apt_names_failed();
                return;
            }
            apt_names_done(sido, sigungu, result->ok() ? *result->result : QStringList());
        });
    });
}

void PriceFeature::apt_names_done(const QString& sido, const QString& sigungu,
                                  const QStringList& names) {
    // Stored under the district that was asked for, before the test below, so the answer is kept
    // even if the user has moved on.
    apt_name_cache_[{sido, sigungu}] = names;
    ManualLookupPanel& p = *manual_;
    // If another district was chosen while the names were loading, its list must not be
    // overwritten with these.
    if (p.sido_combo()->value() != sido || p.sigungu_combo()->value() != sigungu) return;
    p.complex_combo()->set_values(names);
    p.complex_combo()->setEditText(QString());
}

void PriceFeature::apt_names_failed() {
    // Removes the loading entry. Nothing is cached, so choosing the district again starts a new
    // lookup.
    manual_->complex_combo()->set_values({});
}

}  // namespace app
