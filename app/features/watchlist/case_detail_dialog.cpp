/*
 * Lays one result row out as a scrollable list of label and value lines with four action buttons
 * beneath, and runs those actions on the window's own copy of the row. The stored texts are
 * derived once, at construction, and serve the title, the lines and the clipboard, while saving
 * builds its record from the row itself. Two callbacks, either of which may be empty, link the
 * window to its opener: one follows a successful save, the other opens the tax calculation. The
 * window deletes itself on close, so an opener must not keep a plain pointer to it beyond that.
 */
#include "app/features/watchlist/case_detail_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/dialogs.h"
#include "app/panel_parts.h"
#include "app/theme.h"
#include "platform/debug_log.h"
#include "search/auction_item.h"
#include "search/sale_stats.h"
#include "upkeep/watchlist.h"

namespace app {

namespace {

constexpr int DETAIL_WIDTH = 460;
constexpr int DETAIL_HEIGHT = 560;
constexpr int BODY_MARGIN = 18;
constexpr int LABEL_CHARS = 12;
constexpr int VALUE_WRAP = 280;

QPushButton* detail_button(const QString& text, const QString& name, QWidget* parent) {
    QPushButton* b = make_button(text, name, parent);
    b->setAutoDefault(false);
    // Never narrower than the text: four buttons share the 460-pixel row.
    b->ensurePolished();
    // The font metrics are right only after the polish above has applied the style. The extra 24
    // pixels leave room around the text: one 80 pixels wide gets a minimum of 104.
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(text) + 24);
    return b;
}

// The expected price with its basis; empty when the row was never looked up or is
// being looked up.
QString expected_line(const upkeep::ResultRow& row) {
    // Both the missing and the checking state give an empty string, which makes the constructor
    // leave the line out altogether.
    if (!row.expected) return {};
    switch (row.expected->status) {
        case upkeep::ExpectedPrice::Status::Estimated:
            return search::stats::detail_line(row.expected->estimate);
        case upkeep::ExpectedPrice::Status::Failed:
            return QStringLiteral("예상 낙찰가 %1 — %2")
                .arg(QString::fromUtf8(search::stats::FAILED_TEXT), row.expected->reason);
        case upkeep::ExpectedPrice::Status::Checking:
            return {};
    }
    // Each case above returns, so this is reached only with a status outside them.
    return {};
}

}  // namespace

// Members are initialised in the order of their declaration. row_ is declared before values_, so
// the texts are derived from the row after it has been moved into place; swapping the two
// declarations would read an unset row.
CaseDetailDialog::CaseDetailDialog(QWidget* parent, upkeep::ResultRow row,
                                   std::function<void()> on_saved, OpenTaxCalc open_tax)
    : QDialog(parent),
      row_(std::move(row)),
      values_(upkeep::stored_texts(row_)),
      on_saved_(std::move(on_saved)),
      open_tax_(std::move(open_tax)) {
    setObjectName(QStringLiteral("case_detail_dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    // value(0) gives an empty string when there are no texts, where indexing would be out of
    // range.
    setWindowTitle(QStringLiteral("물건 상세 - %1").arg(values_.value(0)));
    setFixedSize(DETAIL_WIDTH, DETAIL_HEIGHT);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detail_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the body resized to the viewport and no horizontal bar, long values have to wrap, which
    // the value labels below are set to do.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("detail_body"));
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(BODY_MARGIN, BODY_MARGIN, BODY_MARGIN, BODY_MARGIN);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    // Takes the shorter of the two lists, so neither is indexed past its end: 12 columns with 10
    // texts give 10 lines.
    const int lines =
        std::min(static_cast<int>(search::WATCHLIST_COLS.size()), static_cast<int>(values_.size()));
    for (int i = 0; i < lines; ++i) {
        const char* key = search::WATCHLIST_COLS[static_cast<size_t>(i)];
        auto* label = new QLabel(search::column_heading(key) + ':', body);
        label->setObjectName(QStringLiteral("detail_label_%1").arg(i));
        label->setFont(ui_font(10, true));
        // The bold font is set first because the width is worked out from the label.
        label->setFixedWidth(char_width_pixels(label, LABEL_CHARS));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The fuller facility text applies to that one column, and only when the row holds a
        // facility verdict that isn't marked as stored only. In the other cases the note stays
        // empty and the stored text is used.
        const QString note = i == search::column_index(search::Col::Facility) && row_.facility &&
                                     !row_.stored_only.count(search::Col::Facility)
                                 ? row_.facility->tip
                                 : QString();
        // The note comes first, then the stored text, then "-", so an empty value still has a
        // visible line. The note goes to the label alone; values_ is unchanged.
        const QString text = !note.isEmpty()        ? note
                             : values_[i].isEmpty() ? QStringLiteral("-")
                                                    : values_[i];
        auto* value = new QLabel(text, body);
        value->setObjectName(QStringLiteral("detail_value_%1").arg(i));
        value->setWordWrap(true);
        value->setMaximumWidth(VALUE_WRAP);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(label, i, 0, Qt::AlignTop);
        grid->addWidget(value, i, 1, Qt::AlignTop);
    }
    grid->setColumnStretch(1, 1);
    // Counts the grid rows after the values. With 12 lines in rows 0 to 11, the expected price
    // takes row 12 and the buttons row 13; without an expected price the buttons take row 12.
    int next_line = lines;
    if (const QString line = expected_line(row_); !line.isEmpty()) {
        auto* expected = new QLabel(line, body);
        expected->setObjectName(QStringLiteral("detail_expected_line"));
        expected->setWordWrap(true);
        expected->setTextInteractionFlags(Qt::TextSelectableByMouse);
        expected->setContentsMargins(0, 8, 0, 0);
        grid->addWidget(expected, next_line++, 0, 1, 2);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 10, 0, 0);
    buttons->setSpacing(4);
    auto* save = detail_button(QStringLiteral("관심물건으로 저장"),
                               QStringLiteral("detail_save_button"), body);
    auto* copy =
        detail_button(QStringLiteral("사건번호 복사"), QStringLiteral("detail_copy_button"), body);
    auto* tax =
        detail_button(QStringLiteral("취득세 계산"), QStringLiteral("detail_tax_button"), body);
    auto* close =
        detail_button(QStringLiteral("닫기"), QStringLiteral("detail_close_button"), body);
    buttons->addWidget(save);
    buttons->addWidget(copy);
    buttons->addWidget(tax);
    buttons->addWidget(close);
    buttons->addStretch(1);
    grid->addLayout(buttons, next_line, 0, 1, 2);
    // The empty row beneath the buttons takes the spare height, which keeps the lines packed at
    // the top.
    grid->setRowStretch(next_line + 1, 1);

    scroll->setWidget(body);
    outer->addWidget(scroll);

    connect(save, &QPushButton::clicked, this, &CaseDetailDialog::save);
    connect(copy, &QPushButton::clicked, this, &CaseDetailDialog::copy);
    connect(tax, &QPushButton::clicked, this, &CaseDetailDialog::open_tax_calc);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

void CaseDetailDialog::copy() {
    dialogs().set_clipboard(values_.value(0));
}

// Ends in one of three ways, each with its own message: the write failed, the item was there
// already, or it was added. Only the last reaches on_saved_, since the other two give an opener
// nothing new to show.
void CaseDetailDialog::save() {
    const platform::Json record = upkeep::record_of(row_);
    upkeep::AddResult result;
    try {
        result = upkeep::add_to_watchlist(record);
    } catch (const platform::JsonWriteError& e) {
        platform::append_debug_log(QStringLiteral("watchlist"),
                                   QStringLiteral("save failed: %1").arg(e.what()));
        dialogs().error(this, QStringLiteral("저장 실패"),
                        QStringLiteral("관심물건 파일을 저장하지 못했습니다.\n%1")
                            .arg(upkeep::watchlist_path()));
        return;
    }
    if (result.outcome == upkeep::AddOutcome::AlreadySaved) {
        dialogs().info(this, QStringLiteral("안내"),
                       QStringLiteral("이미 관심물건에 저장되어 있습니다."));
        return;
    }
    QString text = QStringLiteral("관심물건에 저장했습니다.");
    // A name here means that the old file couldn't be read and was moved aside during this save,
    // so the user is told where it went.
    if (!result.damaged_moved_to.isEmpty()) {
        text += QStringLiteral(
                    "\n\n손상되어 읽을 수 없던 이전 파일은 다음 이름으로 옮겨 두었습니다.\n%1")
                    .arg(result.damaged_moved_to);
    }
    dialogs().info(this, QStringLiteral("저장 완료"), text);
    if (on_saved_) on_saved_();
}

void CaseDetailDialog::open_tax_calc() {
    // The callback gets a reference into this window's row, so one that needs the item after the
    // window closes must copy it.
    if (open_tax_) open_tax_(row_.item);
}

}  // namespace app
