/*
 * Builds the row that searches for one auction case by court, year and number, and checks the
 * input before asking for the search. The button and Enter both lead to search_by_case_no, which
 * stops at the first field that fails with a message, or else emits search_requested. The row does
 * not run the search or mark itself busy: the receiver calls set_busy(true) when work starts and
 * set_busy(false) when it ends, and requests in between are dropped.
 */
#include "app/case_number_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "app/dialogs.h"
#include "app/panel_parts.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "platform/clock.h"
#include "search/options.h"
#include "search/search_conditions.h"

namespace app {

namespace {
// Used twice, to measure the status label's fixed width and as the text shown in it, so both
// follow a change made here.
const char* const BUSY_TEXT = "찾는 중...";
}  // namespace

CaseNumberRow::CaseNumberRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("case_number_row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    court_combo_ = make_choice(QStringLiteral("court_combo"), 14, search::load_court_list(), this);
    // No court is preselected, and likewise no year below, so the user has to choose both;
    // search_by_case_no reports whichever is still empty.
    court_combo_->setCurrentIndex(-1);
    year_combo_ =
        make_choice(QStringLiteral("year_combo"), 6, search::year_choices(platform::today()), this);
    year_combo_->setCurrentIndex(-1);
    case_no_entry_ = new QLineEdit(this);
    case_no_entry_->setObjectName(QStringLiteral("case_no_entry"));
    set_char_width(case_no_entry_, 10);
    case_no_button_ = make_button(QStringLiteral("찾기"), QStringLiteral("case_no_button"), this);
    // The status has its room whether it shows or not, so the row never moves; the note
    // after it takes what is left and is cut ("…", the whole note as its tooltip) in a
    // narrow window rather than widening it.
    status_lbl_ = grey_label(QString(), STATUS_GREY, this);
    status_lbl_->setObjectName(QStringLiteral("case_no_status_lbl"));
    // The busy text's width in the label's own font plus 4 pixels to spare. A longer status text
    // would not fit in this label.
    status_lbl_->setFixedWidth(status_lbl_->fontMetrics().horizontalAdvance(qstr(BUSY_TEXT)) + 4);
    auto* note = new ElidedLabel(
        QStringLiteral("(법원 지정 필수 — 지금 검색조건과 무관하게 결과 표 맨 위에 추가)"), this);
    note->setObjectName(QStringLiteral("case_no_note"));
    set_text_colour(note, MUTED);
    row->addWidget(make_label(QStringLiteral("사건번호로 찾기 — 법원:"), this, 10));
    row->addWidget(court_combo_);
    row->addWidget(year_combo_);
    row->addWidget(new QLabel(QStringLiteral("타경"), this));
    row->addWidget(case_no_entry_);
    row->addWidget(case_no_button_);
    row->addWidget(status_lbl_);
    row->addWidget(note, 1);
    connect(case_no_button_, &QPushButton::clicked, this, &CaseNumberRow::search_by_case_no);
    // Enter still arrives while the button is disabled, which is why the slot tests busy_ itself.
    connect(case_no_entry_, &QLineEdit::returnPressed, this, &CaseNumberRow::search_by_case_no);
}

void CaseNumberRow::search_by_case_no() {
    if (busy_) return;  // one at a time; "찾기" is disabled meanwhile
    const QString court = court_combo_->value().trimmed();
    const QString number = case_no_entry_->text().trimmed();
    const QString year = year_combo_->value();
    if (court.isEmpty()) {
        dialogs().info(
            window(), QStringLiteral("안내"),
            QStringLiteral(
                "법원을 선택해주세요.\n법원경매정보 사이트가 사건번호 검색 시 법원 지정을 "
                "요구합니다."));
        return;
    }
    if (year.isEmpty()) {
        dialogs().info(window(), QStringLiteral("안내"), QStringLiteral("연도를 선택해주세요."));
        return;
    }
    // Built once and kept for later calls. The class [0-9] takes ASCII digits alone, and the +
    // turns down an empty field, so "12291" passes while "12291-1" and "타경12291" do not.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(number).hasMatch()) {
        dialogs().info(window(), QStringLiteral("안내"),
                       QStringLiteral("사건번호(숫자)를 입력해주세요 (예: 12291)."));
        return;
    }
    search::worker::CaseNoRequest request;
    // The year 2024 and the number 12291 give "2024타경12291". The number goes in as typed, with
    // leading zeros kept.
    request.사건번호 = year + QStringLiteral("타경") + number;
    request.법원 = court;
    emit search_requested(request);
}

// Safe to repeat with the same value: the flag, the button and the status text are set afresh from
// the argument each time.
void CaseNumberRow::set_busy(bool busy) {
    busy_ = busy;
    case_no_button_->setEnabled(!busy);
    if (busy) {
        status_lbl_->setText(qstr(BUSY_TEXT));
    } else {
        status_lbl_->clear();
    }
}

}  // namespace app
