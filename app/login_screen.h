// The login screen that fills the start-up window, and the screen that changes the
// password from the menu. Both keep the password only as the salted digest of
// app/password.h.
#pragma once

#include <QFrame>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

// Shown on the screens when app_auth.dat exists but cannot be read as "{salt}:{hash}".
inline constexpr const char* PASSWORD_FILE_DAMAGED =
    "비밀번호 파일(app_auth.dat)이 손상되어 비밀번호를 확인할 수 없습니다. "
    "프로그램 제공자에게 문의하세요.";

class LoginScreen : public QFrame {
    Q_OBJECT
public:
    static constexpr int MAX_ATTEMPTS = 5;

    // Set-up mode when no password file exists now, login mode otherwise.
    explicit LoginScreen(QWidget* parent);

    bool setup_mode() const { return setup_mode_; }
    int attempts() const { return attempts_; }

public slots:
    void submit();  // "설정하고 시작" or "확인", and Enter in any entry

signals:
    // Once, when the first password was set or the password entered correctly.
    void unlocked();
    // Once, after the last allowed wrong password was told: the program ends.
    void attempts_exhausted();

private:
    void set_first_password();
    void log_in();

    bool setup_mode_ = false;
    bool damaged_ = false;
    bool done_ = false;
    int attempts_ = 0;
    QLineEdit* first_ = nullptr;
    QLineEdit* confirm_ = nullptr;  // set-up mode only
    QLabel* error_ = nullptr;
    QPushButton* button_ = nullptr;
};

class ChangePasswordScreen : public QFrame {
    Q_OBJECT
public:
    // on_done(true) after a change, on_done(false) on "취소".
    ChangePasswordScreen(QWidget* parent, std::function<void(bool)> on_done);

public slots:
    void change();  // "변경", and Enter in any entry
    void cancel();  // "취소"

private:
    std::function<void(bool)> on_done_;
    bool done_ = false;
    QLineEdit* current_ = nullptr;
    QLineEdit* new_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace app
