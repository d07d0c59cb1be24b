/*
 * Shows the saved items in a table, checks them for changes through a search client, and deletes
 * them, exports them or copies them to the main results table. Rows come from the file through
 * reload, which then has the watch cells filled in, because those are built row by row. A check
 * runs from check_now through the client's signals to on_checked, which compares the answer with
 * the recorded states and stores the comparisons in checked_. They are held by key and not by row
 * number, so they still find their items after a reload. Deleting changes the file first and
 * reloads the table only if that worked.
 */
#include "app/features/watchlist/watchlist_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "app/dialogs.h"
#include "app/features/watchlist/watchlist_model.h"
#include "app/panel_parts.h"
#include "app/results_export.h"
#include "app/results_model.h"
#include "app/results_view.h"
#include "app/theme.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "search/auction_item.h"
#include "search/search_client.h"
#include "upkeep/watchlist.h"

namespace app {

namespace {

constexpr int WATCHLIST_WIDTH = 1100;
constexpr int WATCHLIST_HEIGHT = 420;
constexpr int WATCHLIST_ROWS = 15;

// What bringing rows back did: how many went in, and how many the table held already.
QString added_text(int added, int present) {
    // The short wording is for a copy in which nothing was skipped; one skipped row is enough for
    // the wording with both counts.
    if (present == 0) return QStringLiteral("%1건을 결과 표에 추가했습니다.").arg(added);
    return QStringLiteral("%1건 추가, %2건은 이미 표에 있습니다").arg(added).arg(present);
}

void log(const QString& message) {
    platform::append_debug_log(QStringLiteral("watchlist"), message);
}

// Reminders alone don't count as news, and neither does a comparison without changes, for which
// any_of gives false. on_checked uses this to decide which items it reports as changed.
bool has_news(const upkeep::Comparison& cmp) {
    return std::any_of(cmp.changes.begin(), cmp.changes.end(), [](const upkeep::Change& c) {
        return c.kind != upkeep::ChangeKind::Reminder;
    });
}

}  // namespace

// Qt::Window makes this a window of its own although it has a parent. The results model belongs to
// the caller and must stay alive for as long as rows can be copied into it.
WatchlistDialog::WatchlistDialog(QWidget* parent, ResultsModel* results, OpenTaxCalc open_tax)
    : QWidget(parent, Qt::Window), results_(results), open_tax_(std::move(open_tax)) {
    setObjectName(QStringLiteral("watchlist_dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("관심물건"));
    resize(WATCHLIST_WIDTH, WATCHLIST_HEIGHT);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    // The saved rows in a table of the results table's own kind, 15 rows high, its
    // columns fitted to their texts whenever the list is read.
    model_ = new WatchlistModel(this);
    table_ = new ResultsView(model_, this, WATCHLIST_ROWS);
    table_->setObjectName(QStringLiteral("watchlist_tree"));
    // The watch's columns stand right after 소재지.
    const int after_address = search::column_index(Col::Address) + 1;
    // moveSection works on visual positions; the model's column numbers don't change. Moving a
    // section to the left shifts only those it passes, so the order of the calls matters: if the
    // two columns stood at 12 and 13 and the target were 4, moving 12 to 4 would leave 13 in place
    // for its own move to 5.
    table_->header()->moveSection(WatchlistModel::D_DAY_COLUMN, after_address);
    table_->header()->moveSection(WatchlistModel::CHANGE_COLUMN, after_address + 1);
    layout->addWidget(table_, 1);

    auto* checks = new QHBoxLayout;
    checks->setSpacing(6);
    check_button_ =
        make_button(QStringLiteral("지금 확인"), QStringLiteral("watchlist_check_button"), this);
    check_button_->setToolTip(QString::fromUtf8(WATCH_CHECK_TIP));
    stop_button_ =
        make_button(QStringLiteral("중지"), QStringLiteral("watchlist_stop_button"), this);
    stop_button_->setEnabled(false);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("watchlist_status_lbl"));
    // The status line repeats messages from the client, which plain format keeps from being read
    // as markup.
    status_->setTextFormat(Qt::PlainText);
    for (QPushButton* b : {check_button_, stop_button_}) b->setAutoDefault(false);
    checks->addWidget(check_button_);
    checks->addWidget(stop_button_);
    checks->addSpacing(10);
    checks->addWidget(status_, 1);
    layout->addLayout(checks);

    check_ = new search::CaseListClient(this);
    connect(check_button_, &QPushButton::clicked, this, &WatchlistDialog::check_now);
    connect(stop_button_, &QPushButton::clicked, this, &WatchlistDialog::stop_check);
    // Keeps the two buttons opposite: during a check only stop can be pressed, otherwise only
    // check. The stop button was disabled by hand above because no signal has come yet when the
    // window opens.
    connect(check_, &search::CaseListClient::running_changed, this, [this](bool running) {
        check_button_->setEnabled(!running);
        stop_button_->setEnabled(running);
    });
    connect(check_, &search::CaseListClient::progress, this, [this](const QString& text) {
        status_->setText(QStringLiteral("관심물건 확인 중… %1").arg(text));
    });
    // Of the three endings, only success changes the watch cells. A stopped or failed check
    // updates the status line and leaves checked_ and the table as they were.
    connect(check_, &search::CaseListClient::succeeded, this, &WatchlistDialog::on_checked);
    connect(check_, &search::CaseListClient::stopped, this,
            [this] { status_->setText(QStringLiteral("확인 중지됨 — 바뀐 것은 없습니다.")); });
    connect(check_, &search::CaseListClient::failed, this,
            [this](const QString& message, const QString& details) {
                log(QStringLiteral("watch check failed: %1").arg(message));
                status_->setText(QStringLiteral("확인 실패: %1").arg(message));
                dialogs().error_with_details(
                    this, QStringLiteral("확인 실패"),
                    QStringLiteral("관심물건 확인 중 오류가 발생했습니다:\n%1").arg(message),
                    details);
            });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    auto* remove =
        make_button(QStringLiteral("선택 삭제"), QStringLiteral("watchlist_delete_button"), this);
    auto* to_main = make_button(QStringLiteral("결과 표로 가져오기"),
                                QStringLiteral("watchlist_to_main_button"), this);
    auto* export_button =
        make_button(QStringLiteral("내보내기"), QStringLiteral("watchlist_export_button"), this);
    auto* hint = new QLabel(QString::fromUtf8(WATCHLIST_HINT), this);
    hint->setObjectName(QStringLiteral("watchlist_hint"));
    set_text_colour(hint, MUTED);
    auto* close =
        make_button(QStringLiteral("닫기"), QStringLiteral("watchlist_close_button"), this);
    for (QPushButton* b : {remove, to_main, export_button, close}) b->setAutoDefault(false);
    buttons->addWidget(remove);
    buttons->addWidget(to_main);
    buttons->addWidget(export_button);
    buttons->addSpacing(10);
    buttons->addWidget(hint);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(remove, &QPushButton::clicked, this, &WatchlistDialog::delete_selected);
    connect(to_main, &QPushButton::clicked, this, &WatchlistDialog::add_to_main);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The saved items go out like the results table; the time is that of the export.
    connect(export_button, &QPushButton::clicked, this, [this] {
        export_results(
            this, *table_,
            {{QStringLiteral("목록"),
              QStringLiteral("관심물건 (%1)").arg(QString::fromUtf8(upkeep::WATCHLIST_PATH))}},
            platform::now());
    });
    // Whatever the signal carries is dropped; open_detail goes by the selection.
    connect(table_, &ResultsView::row_activated, this, [this] { open_detail(); });

    // The zero timer puts the warning off until the event loop runs, so the constructor finishes
    // before a message box opens over the window. With this as the context, the call is dropped if
    // the window is destroyed first. Only the first load warns; the later callers of reload ignore
    // its result.
    if (!reload()) QTimer::singleShot(0, this, [this] { report_damaged_file(); });
}

QStringList WatchlistDialog::row(int r) const {
    // A row number outside the table gives an empty list, so callers needn't check the range
    // first.
    if (r < 0 || r >= model_->row_count()) return {};
    return upkeep::stored_texts(model_->row(r));
}

int WatchlistDialog::row_count() const {
    return model_->row_count();
}

QList<int> WatchlistDialog::selected_rows() const {
    return table_->selected_rows();
}

// Replaces the table's rows with those in the file and returns false when the file is damaged.
// Clearing comes first because append_rows adds to what is there; the watch cells come last
// because they are worked out from the rows now in the model.
bool WatchlistDialog::reload() {
    table_->clear_rows();
    const upkeep::LoadedWatchlist list = upkeep::load_watchlist();
    std::vector<ResultRow> rows;
    rows.reserve(list.items.size());
    for (const platform::Json& record : list.items) rows.push_back(upkeep::row_of(record));
    model_->append_rows(std::move(rows));
    show_watch_cells(upkeep::load_item_states().states);
    return !list.damaged;
}

// Builds one set of cells per row, in row order, and hands them to the model together, so the
// vector's length and order must match the rows.
void WatchlistDialog::show_watch_cells(const upkeep::ItemStates& states) {
    // Read once, so that all rows count from the same date even if midnight passes during the
    // loop.
    const QDate today = platform::today();
    std::vector<upkeep::WatchCells> cells;
    cells.reserve(static_cast<size_t>(model_->row_count()));
    for (int r = 0; r < model_->row_count(); ++r) {
        const upkeep::WatchKey key = upkeep::key_of(model_->row(r));
        // Two independent lookups by the same key: the state recorded in storage and the latest
        // comparison made in this window. Either may be missing and is then passed as nullopt, as
        // for an item that hasn't been checked since the window opened.
        const auto recorded = states.find(key);
        const auto checked = checked_.find(key);
        cells.push_back(upkeep::watch_cells(
            model_->item(r).매각기일.value_or(QString()),
            recorded == states.end() ? std::nullopt : std::optional(recorded->second),
            checked == checked_.end() ? std::nullopt : std::optional(checked->second), today));
    }
    model_->set_watch_cells(std::move(cells));
    // The columns are fitted after the cells are set, so that their widths take the new texts into
    // account.
    table_->autofit_tree_columns();
}

void WatchlistDialog::check_now() {
    // One check at a time: a second start would overwrite checking_, against which the running
    // check's answer is still to be compared.
    if (check_->running()) return;
    std::vector<upkeep::WatchKey> only;
    // The selection narrows the check to the chosen items; with nothing selected, the list handed
    // over is empty.
    for (int r : selected_rows()) only.push_back(upkeep::key_of(model_->row(r)));
    // Kept as a member because the answer arrives later by signal, and on_checked needs to know
    // which items were asked about.
    checking_ = notify::watch_targets(only);
    if (checking_.empty()) {
        status_->setText(
            QStringLiteral("확인할 물건이 없습니다 (사건번호와 법원이 있는 물건만 확인합니다)."));
        return;
    }
    log(QStringLiteral("checking %1 watched items").arg(checking_.keys.size()));
    status_->setText(QStringLiteral("관심물건 확인 중…"));
    check_->start(checking_.request());
}

void WatchlistDialog::stop_check() {
    check_->stop();
}

// Gives the client's job only while a check is running, and null otherwise, so callers must allow
// for null.
jobs::WorkerJob* WatchlistDialog::check_job() const {
    return check_->running() ? check_->job() : nullptr;
}

QString WatchlistDialog::status() const {
    return status_->text();
}

void WatchlistDialog::on_checked(const search::AuctionItems& items) {
    // Read once and used both for the comparison and for the redraw at the end, so the two rest on
    // the same states.
    const upkeep::ItemStates states = upkeep::load_item_states().states;
    int changed = 0;
    for (notify::ItemCheck& check :
         notify::compare_watched(checking_, items, states, platform::today(), platform::now())) {
        // The news is looked for before the comparison is moved away, since it can't be relied on
        // afterwards. An item with two changes adds one to the count, because items are counted
        // and not changes.
        if (has_news(check.comparison)) ++changed;
        // Replaces an earlier result for the same item; items outside this check keep theirs.
        checked_[check.key] = std::move(check.comparison);
    }
    log(QStringLiteral("watch check done: %1 items, %2 changed")
            .arg(checking_.keys.size())
            .arg(changed));
    status_->setText(QStringLiteral("확인 완료: %1건, 변경 %2건")
                         .arg(static_cast<qsizetype>(checking_.keys.size()))
                         .arg(changed));
    show_watch_cells(states);
}

// Only logs and reports; the file is left where it is. The message tells the user that the next
// save will move it aside, and the case detail window names the new path when a save has done so.
void WatchlistDialog::report_damaged_file() {
    const QString path = upkeep::watchlist_path();
    platform::append_debug_log(QStringLiteral("watchlist"),
                               QStringLiteral("damaged file: %1").arg(path));
    dialogs().warning(this, QStringLiteral("관심물건 파일 손상"),
                      QStringLiteral("관심물건 파일이 손상되어 읽을 수 없습니다.\n%1\n\n"
                                     "다음에 물건을 저장하면 이 파일은 지우지 않고 "
                                     "'%2%3(날짜_시각)' 이름으로 옮겨 둡니다.")
                          .arg(path, QString::fromUtf8(upkeep::WATCHLIST_PATH),
                               QString::fromUtf8(upkeep::DAMAGED_SUFFIX)));
}

void WatchlistDialog::open_detail() {
    // With several rows selected, only the first is opened.
    const QList<int> rows = selected_rows();
    if (rows.isEmpty()) return;
    // The detail window calls back at some later time, so the callback holds a QPointer, which
    // turns null once this window is destroyed, and checks it before reloading. The detail window
    // has its own copy of the row, so a reload doesn't disturb what it shows.
    QPointer<WatchlistDialog> self(this);
    auto* detail = new CaseDetailDialog(
        this, model_->row(rows.first()),
        [self] {
            if (self) self->reload();
        },
        open_tax_);
    detail->show();
}

void WatchlistDialog::delete_selected() {
    const QList<int> rows = selected_rows();
    if (rows.isEmpty()) {
        dialogs().info(this, QStringLiteral("안내"),
                       QStringLiteral("먼저 지울 물건을 선택하세요."));
        return;
    }
    // The rows are turned into keys before the file is touched, because the deletion goes by the
    // items' identity and not by their place in the table.
    std::vector<upkeep::WatchKey> keys;
    for (int r : rows) keys.push_back(upkeep::key_of(model_->row(r)));
    try {
        upkeep::delete_from_watchlist(keys);
    } catch (const platform::JsonWriteError& e) {
        // The table stays as it was; the user sees the rows still there.
        platform::append_debug_log(QStringLiteral("watchlist"),
                                   QStringLiteral("delete failed: %1").arg(e.what()));
        return;
    }
    // Reached only after the deletion was written, so the table never loses rows that are still in
    // the file.
    reload();
}

void WatchlistDialog::add_to_main() {
    const QList<int> rows = selected_rows();
    if (rows.isEmpty()) {
        dialogs().info(this, QStringLiteral("안내"),
                       QStringLiteral("먼저 가져올 물건을 선택하세요."));
        return;
    }
    // Rows whose 사건번호 the results table already holds are skipped; each new row goes
    // to the very top, so the copied rows end up in reverse order above the others.
    std::vector<ResultRow> copied;
    copied.reserve(static_cast<size_t>(rows.size()));
    // These are copies: the watchlist's table and file keep their rows.
    for (int r : rows) copied.push_back(model_->row(r));
    // The model returns how many rows it took in, and the rest count as present already: of five
    // chosen with three added, two are reported as being in the table.
    const int added = results_->prepend_new_rows(copied);
    dialogs().info(this, QStringLiteral("완료"),
                   added_text(added, static_cast<int>(copied.size()) - added));
}

}  // namespace app
