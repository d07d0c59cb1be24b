/*
 * Builds the two password screens and runs their checks. LoginScreen reads the state of the
 * password file once when built and becomes either a first-time setup form or a log-in form;
 * ChangePasswordScreen asks for the current password before it takes a new one. Both save through
 * save_new_password, which writes its complaints into the screen's error label. In both, done_
 * marks the screen as finished, and later presses of Enter or a button are ignored. The result
 * leaves through the signals unlocked and attempts_exhausted, or through on_done_.
 */
#include "app/login_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>

#include "app/dialogs.h"
#include "app/password.h"
#include "app/theme.h"
#include "platform/debug_log.h"

namespace app {
namespace {

QLabel* title_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("title_lbl"));
    label->setFont(ui_font(14, true));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Starts empty and already in the danger colour, so callers only set its text. It wraps, as the
// messages can be long.
QLabel* error_label(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("error_lbl"));
    label->setFont(ui_font(9));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    set_text_colour(label, DANGER);
    return label;
}

// A masked entry 22 characters wide that shows each typed character as *.
QLineEdit* password_entry(const QString& name, QWidget* parent) {
    auto* entry = new QLineEdit(parent);
    entry->setObjectName(name);
    entry->setEchoMode(QLineEdit::Password);
    set_char_width(entry, 22);
    return entry;
}

// A right-aligned label at least `chars` characters wide, in front of an entry.
QLabel* row_label(const QString& text, int chars, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(char_width_pixels(label, chars));
    return label;
}

void add_row(QGridLayout* grid, int row, QLabel* label, QLineEdit* entry) {
    grid->addWidget(label, row, 0);
    grid->addWidget(entry, row, 1);
}

// The column a screen is laid out in: its margins, the stretch above and the title.
QVBoxLayout* screen_column(QWidget* screen, const QString& title) {
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(10);
    // Pairs with the stretch add_buttons puts at the end: the two share the spare height and keep
    // the content in the middle. A screen must therefore call add_buttons last.
    layout->addStretch(1);
    layout->addWidget(title_label(title, screen));
    return layout;
}

// The grid of labels and entries, centred across the column.
QGridLayout* centred_grid(QVBoxLayout* column) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // The grid has to be added to a layout before widgets go in by add_row, and the equal
    // stretches on both sides keep it at its natural width in the centre.
    auto* grid_row = new QHBoxLayout;
    grid_row->addStretch(1);
    grid_row->addLayout(grid);
    grid_row->addStretch(1);
    column->addLayout(grid_row);
    return grid;
}

// The buttons centred in a row, and the stretch below them that closes the column.
void add_buttons(QVBoxLayout* column, std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* b : buttons) row->addWidget(b);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
}

// Saves a new password once it is long enough and confirmed; otherwise `error` tells why.
// A file that cannot be written leaves the screen as it is (the screen does not go on)
// and is only logged. True when the password was saved.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the two entries, then the two messages
bool save_new_password(QLabel* error, const QString& password, const QString& confirmation,
                       const QString& too_short, const QString& mismatch) {
    // Counts code points, not UTF-16 units: an emoji outside the basic plane takes two units in a
    // QString but counts as one character here. Length is checked before the confirmation, so a
    // short password that also mismatches is reported as short.
    if (password.toUcs4().size() < MIN_PASSWORD_LENGTH) {
        error->setText(too_short);
        return false;
    }
    if (password != confirmation) {
        error->setText(mismatch);
        return false;
    }
    try {
        save_password(password);
        return true;
    } catch (const std::exception& e) {
        // The error label is left as it was; the caller only sees false and keeps the screen open,
        // so the user can press the button again.
        platform::append_debug_log(
            QStringLiteral("gui"),
            QStringLiteral("cannot save password file: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

}  // namespace

LoginScreen::LoginScreen(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("login_screen"));
    const PasswordFile state = password_file_state();
    // Only a missing file leads to setup. A damaged one still gives the log-in form, with the
    // damage named in the error label, so damage does not let a new password be set here.
    setup_mode_ = state == PasswordFile::Absent;
    damaged_ = state == PasswordFile::Damaged;

    QVBoxLayout* layout = screen_column(
        this, setup_mode_ ? QStringLiteral("비밀번호 설정") : QStringLiteral("비밀번호 입력"));
    auto* intro = new QLabel(
        setup_mode_
            ? QStringLiteral("처음 실행합니다. 이 프로그램에서 사용할 비밀번호를 설정해주세요.")
            : QString(),
        this);
    intro->setObjectName(QStringLiteral("intro_lbl"));
    intro->setAlignment(Qt::AlignCenter);
    intro->setWordWrap(true);
    // The intro is empty on the log-in form; the minimum keeps one line of height for it there
    // too.
    intro->setMinimumHeight(intro->fontMetrics().height());
    layout->addWidget(intro);

    QGridLayout* grid = centred_grid(layout);
    first_ = password_entry(QStringLiteral("password_entry"), this);
    if (setup_mode_) {
        // confirm_ is created on the setup form only, so the log-in path must not touch it; the
        // connection below checks for it.
        confirm_ = password_entry(QStringLiteral("password_confirm_entry"), this);
        add_row(grid, 0, row_label(QStringLiteral("새 비밀번호:"), 14, this), first_);
        add_row(grid, 1, row_label(QStringLiteral("비밀번호 확인:"), 14, this), confirm_);
    } else {
        add_row(grid, 0, row_label(QStringLiteral("비밀번호:"), 14, this), first_);
    }

    error_ = error_label(this);
    if (damaged_) error_->setText(QString::fromUtf8(PASSWORD_FILE_DAMAGED));
    layout->addWidget(error_);

    button_ = new QPushButton(
        setup_mode_ ? QStringLiteral("설정하고 시작") : QStringLiteral("확인"), this);
    button_->setObjectName(QStringLiteral("login_button"));
    add_buttons(layout, {button_});

    connect(button_, &QPushButton::clicked, this, &LoginScreen::submit);
    // Enter in an entry does the same as the button.
    connect(first_, &QLineEdit::returnPressed, this, &LoginScreen::submit);
    if (confirm_) connect(confirm_, &QLineEdit::returnPressed, this, &LoginScreen::submit);
    first_->setFocus();
}

void LoginScreen::submit() {
    // Set once the screen has given its result, so that a further Enter does not emit a second
    // signal or count another attempt.
    if (done_) return;
    if (setup_mode_) {
        set_first_password();
    } else {
        log_in();
    }
}

void LoginScreen::set_first_password() {
    // On failure done_ stays false and the entries keep their text, ready to be corrected.
    if (!save_new_password(error_, first_->text(), confirm_->text(),
                           QStringLiteral("비밀번호는 4자 이상으로 설정하세요."),
                           QStringLiteral("두 비밀번호가 일치하지 않습니다.")))
        return;
    done_ = true;
    emit unlocked();
}

void LoginScreen::log_in() {
    // Counted before the check, so the first wrong entry shows 1 in the count line. The password
    // is still checked before the limit, so a right one on the last allowed attempt unlocks.
    ++attempts_;
    if (verify_password(first_->text())) {
        // A file of the earlier, fast digest, of another count or mode is rewritten now
        // that the password is known.
        upgrade_password(first_->text());
        done_ = true;
        emit unlocked();
        return;
    }
    if (attempts_ >= MAX_ATTEMPTS) {
        // Set before the box opens, so that a submit arriving while it is shown is ignored. The
        // signal follows only after the box returns.
        done_ = true;
        dialogs().error(window(), QStringLiteral("종료"),
                        QStringLiteral("비밀번호를 5회 잘못 입력하여 프로그램을 종료합니다."));
        emit attempts_exhausted();
        return;
    }
    const QString count = QStringLiteral("(%1/%2)").arg(attempts_).arg(MAX_ATTEMPTS);
    // The state is read again rather than taken from damaged_, since the file may have changed
    // since the screen was built. A damaged file still uses up attempts.
    if (password_file_state() == PasswordFile::Damaged) {
        error_->setText(QString::fromUtf8(PASSWORD_FILE_DAMAGED) + QLatin1Char(' ') + count);
    } else {
        error_->setText(QStringLiteral("비밀번호가 올바르지 않습니다. ") + count);
    }
    // Only a wrong entry with attempts left gets here; the error text stays while the entry is
    // emptied for the next try.
    first_->clear();
}

// on_done receives true after a saved change and false on cancel; an empty function is allowed and
// simply not called.
ChangePasswordScreen::ChangePasswordScreen(QWidget* parent, std::function<void(bool)> on_done)
    : QFrame(parent), on_done_(std::move(on_done)) {
    setObjectName(QStringLiteral("change_password_screen"));
    QVBoxLayout* layout = screen_column(this, QStringLiteral("비밀번호 변경"));

    current_ = password_entry(QStringLiteral("current_password_entry"), this);
    new_ = password_entry(QStringLiteral("new_password_entry"), this);
    confirm_ = password_entry(QStringLiteral("new_password_confirm_entry"), this);
    QGridLayout* grid = centred_grid(layout);
    add_row(grid, 0, row_label(QStringLiteral("현재 비밀번호:"), 16, this), current_);
    add_row(grid, 1, row_label(QStringLiteral("새 비밀번호:"), 16, this), new_);
    add_row(grid, 2, row_label(QStringLiteral("새 비밀번호 확인:"), 16, this), confirm_);

    error_ = error_label(this);
    layout->addWidget(error_);

    auto* change = new QPushButton(QStringLiteral("변경"), this);
    change->setObjectName(QStringLiteral("change_button"));
    auto* cancel = new QPushButton(QStringLiteral("취소"), this);
    cancel->setObjectName(QStringLiteral("cancel_button"));
    add_buttons(layout, {change, cancel});

    connect(change, &QPushButton::clicked, this, &ChangePasswordScreen::change);
    connect(cancel, &QPushButton::clicked, this, &ChangePasswordScreen::cancel);
    // Enter in any of the three entries submits the whole form, even while the others are blank;
    // the checks in change then say what is wrong.
    for (QLineEdit* entry : {current_, new_, confirm_}) {
        connect(entry, &QLineEdit::returnPressed, this, &ChangePasswordScreen::change);
    }
    current_->setFocus();
}

void ChangePasswordScreen::change() {
    if (done_) return;
    // The current password comes first: until it is right, nothing is said about the new one and
    // nothing is written. A damaged file fails this check as well, so its own message replaces the
    // one for a wrong password.
    if (!verify_password(current_->text())) {
        error_->setText(password_file_state() == PasswordFile::Damaged
                            ? QString::fromUtf8(PASSWORD_FILE_DAMAGED)
                            : QStringLiteral("현재 비밀번호가 올바르지 않습니다."));
        return;
    }
    if (!save_new_password(error_, new_->text(), confirm_->text(),
                           QStringLiteral("새 비밀번호는 4자 이상으로 설정하세요."),
                           QStringLiteral("새 비밀번호가 일치하지 않습니다.")))
        return;
    // Set before the box, so that a second Enter or a cancel while it is open has no effect and
    // on_done_ is called once, after the box returns.
    done_ = true;
    dialogs().info(window(), QStringLiteral("완료"), QStringLiteral("비밀번호가 변경되었습니다."));
    if (on_done_) on_done_(true);
}

void ChangePasswordScreen::cancel() {
    // After a successful change this does nothing, so a late cancel cannot report false after
    // true.
    if (done_) return;
    done_ = true;
    if (on_done_) on_done_(false);
}

}  // namespace app
