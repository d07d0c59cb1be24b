// The password file, the login screen in its two modes and the change screen, through
// the real widgets.
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>

#include "app/login_screen.h"
#include "app/password.h"
#include "tests/app/window_fixture.h"

using namespace windowtest;

namespace {

// Adds direct access to the password file beneath the screens, so a test can plant a file, drive
// the widgets and compare the bytes afterwards.
class LoginTest : public WindowTest {
protected:
    // Reads the file afresh on each call. An absent file and an empty one both give empty bytes,
    // so tests that must tell them apart ask password_file_state() instead.
    QByteArray auth_file() const {
        QFile f(platform::auth_path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Returns nothing because ASSERT_TRUE needs a void function; a failure ends this helper, not
    // the calling test. The file is closed when f goes out of scope, so the bytes are there for
    // the next reader.
    void write_auth(const QByteArray& bytes) const {
        QFile f(platform::auth_path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A missing label reads as empty text, so a comparison with an expected message fails rather
    // than crashes.
    QString error_text() const {
        auto* label = find<QLabel>(QStringLiteral("error_lbl"));
        return label ? label->text() : QString();
    }
    QString entry_text(const QString& name) const {
        auto* entry = find<QLineEdit>(name);
        return entry ? entry->text() : QString();
    }
};

}  // namespace

TEST_F(LoginTest, HashIsSha256OfSaltTextFollowedByPassword) {
    // The salt enters as its 32 characters of hex text, not as the 16 bytes they stand for.
    // derive_password takes the bytes, so the two functions can't share a salt argument without
    // conversion.
    EXPECT_EQ(app::hash_password(QStringLiteral("비밀 번호"),
                                 QStringLiteral("00112233445566778899aabbccddeeff")),
              QStringLiteral("d0ac7ec544403e39f96bc2b42351000e6d5363e843bc1037afdc00b053717424"));
}

// PBKDF2-HMAC-SHA256 of "password" with the salt "salt" (ASCII), 32 bytes: the
// published test vectors of the function, for 1 and 4096 iterations.
TEST_F(LoginTest, DerivationIsPbkdf2HmacSha256) {
    EXPECT_EQ(app::derive_password(QStringLiteral("password"), "salt", 1),
              QStringLiteral("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"));
    EXPECT_EQ(app::derive_password(QStringLiteral("password"), "salt", 4096),
              QStringLiteral("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"));
}

TEST_F(LoginTest, EverySaveMakesANewSaltAndBothVerify) {
    // With no file there is nothing to verify against, and the answer is a plain no for whatever
    // password is given.
    EXPECT_EQ(app::password_file_state(), app::PasswordFile::Absent);
    EXPECT_FALSE(app::verify_password(QStringLiteral("abcd")));
    // The parts of a saved line: the function's name, the iteration count, 32 hex digits for a
    // 16-byte salt and 64 for a 32-byte hash, in lower case and joined by dollar signs. The two
    // groups capture salt and hash for the recalculation below.
    const QRegularExpression format(
        QStringLiteral("^pbkdf2-sha256\\$600000\\$([0-9a-f]{32})\\$([0-9a-f]{64})$"));

    app::save_password(QStringLiteral("abcd"));
    const QByteArray first = auth_file();
    const QRegularExpressionMatch parts = format.match(QString::fromUtf8(first));
    // Has to hold before the captured parts are used.
    ASSERT_TRUE(parts.hasMatch()) << first.toStdString();
    // The stored hash is the derivation of the password with the stored salt's bytes.
    EXPECT_EQ(parts.captured(2),
              app::derive_password(QStringLiteral("abcd"),
                                   QByteArray::fromHex(parts.captured(1).toLatin1()), 600000));
    EXPECT_TRUE(app::verify_password(QStringLiteral("abcd")));

    // The derivation gives the same result for the same password, salt and count, so saving the
    // same password twice can only produce different files if the salt is new.
    app::save_password(QStringLiteral("abcd"));
    const QByteArray second = auth_file();
    EXPECT_TRUE(format.match(QString::fromUtf8(second)).hasMatch());
    EXPECT_NE(first, second);
    EXPECT_TRUE(app::verify_password(QStringLiteral("abcd")));
    // Passwords are compared exactly: a trailing space or another case makes a different password.
    EXPECT_FALSE(app::verify_password(QStringLiteral("abcd ")));
    EXPECT_FALSE(app::verify_password(QStringLiteral("ABCD")));

    // White space around the content, a line break after the hash included, is ignored.
    write_auth("  " + second + "\r\n");
    EXPECT_TRUE(app::verify_password(QStringLiteral("abcd")));

    // The count is read from the file: a file written with another count still verifies.
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // The count of 1000 in the line and the one used for the hash must agree. Verifying with the
    // fixed 600000 instead of the stored count would give another hash and refuse the right
    // password.
    write_auth("pbkdf2-sha256$1000$00112233445566778899aabbccddeeff$" +
               app::derive_password(QStringLiteral("abcd"), salt, 1000).toLatin1());
    EXPECT_EQ(app::password_file_state(), app::PasswordFile::Valid);
    EXPECT_TRUE(app::verify_password(QStringLiteral("abcd")));
    // The counterpart to the line above: a lower count still refuses a password that is one letter
    // off.
    EXPECT_FALSE(app::verify_password(QStringLiteral("abce")));
}

#ifndef _WIN32
TEST_F(LoginTest, ThePasswordFileIsReadableByItsOwnerOnly) {
    // A new QFileInfo on each call, since an existing one may hold cached permissions. The mask
    // drops the execute bits and the separate owner flags, which Qt reports next to the user flags
    // and which would upset the comparison for equality.
    const auto mode = [] {
        return QFileInfo(platform::auth_path()).permissions() &
               (QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup |
                QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
    };
    const auto owner_only = QFileDevice::ReadUser | QFileDevice::WriteUser;
    // The first password, through the screen.
    app::App& w = open_window();
    type_into(QStringLiteral("password_entry"), QStringLiteral("first-one"));
    type_into(QStringLiteral("password_confirm_entry"), QStringLiteral("first-one"));
    click(QStringLiteral("login_button"));
    // The password file is written by this first start, so its mode is worth checking only if the
    // start went through.
    ASSERT_TRUE(w.main_window_built());
    EXPECT_EQ(mode(), owner_only);

    // A file others could read (as earlier versions wrote it) is the owner's after a change.
    ASSERT_TRUE(QFile::setPermissions(
        platform::auth_path(), owner_only | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // This goes through the change screen, the second way a password gets written. The existing
    // file was just opened up to group and others, so the save has to narrow the mode and not
    // merely keep it.
    w.show_change_password();
    type_into(QStringLiteral("current_password_entry"), QStringLiteral("first-one"));
    type_into(QStringLiteral("new_password_entry"), QStringLiteral("second-one"));
    type_into(QStringLiteral("new_password_confirm_entry"), QStringLiteral("second-one"));
    click(QStringLiteral("change_button"));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|완료|비밀번호가 변경되었습니다."}));
    EXPECT_TRUE(app::verify_password(QStringLiteral("second-one")));
    EXPECT_EQ(mode(), owner_only);
}
#endif

// A file of the earlier form ("{salt}:{sha256}") still lets its password in, and the
// login rewrites it in the current form; a wrong password leaves it as it was.
TEST_F(LoginTest, TheOldFormIsReadAndRewrittenAfterTheNextLogin) {
    const QString salt = QStringLiteral("00112233445566778899aabbccddeeff");
    // SHA-256 of the salt text followed by "비밀 번호" (see
    // HashIsSha256OfSaltTextFollowedByPassword).
    const QByteArray old_form =
        salt.toLatin1() + ":d0ac7ec544403e39f96bc2b42351000e6d5363e843bc1037afdc00b053717424";
    // The line break at the end serves two purposes: the old form must be read despite it, and the
    // byte comparisons below would notice even a rewrite that only trimmed it.
    write_auth(old_form + "\n");
    EXPECT_EQ(app::password_file_state(), app::PasswordFile::Valid);
    EXPECT_TRUE(app::verify_password(QStringLiteral("비밀 번호")));
    EXPECT_EQ(auth_file(), old_form + "\n") << "verifying alone changes nothing";

    app::App& w = open_window();
    // One character too many. The refusal counts as the first of five attempts and must not
    // trigger the rewrite.
    type_into(QStringLiteral("password_entry"), QStringLiteral("비밀 번호x"));
    click(QStringLiteral("login_button"));
    EXPECT_EQ(error_text(), "비밀번호가 올바르지 않습니다. (1/5)");
    EXPECT_EQ(auth_file(), old_form + "\n");

    // The rewrite can only happen at a successful login, because the new derivation needs the
    // password itself and the old file holds nothing but its hash.
    type_into(QStringLiteral("password_entry"), QStringLiteral("비밀 번호"));
    click(QStringLiteral("login_button"));
    ASSERT_TRUE(w.main_window_built());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^pbkdf2-sha256\\$600000\\$[0-9a-f]{32}\\$[0-9a-f]{64}$"))
            .match(QString::fromUtf8(auth_file()))
            .hasMatch())
        << auth_file().toStdString();
    // Checked again against the rewritten file: the right password still passes and the earlier
    // wrong one still fails.
    EXPECT_TRUE(app::verify_password(QStringLiteral("비밀 번호")));
    EXPECT_FALSE(app::verify_password(QStringLiteral("비밀 번호x")));
    EXPECT_TRUE(fake_.shown.empty());
}

#ifndef _WIN32
// A file of the current form but not as a save writes it now (fewer or more iterations,
// a mode others can read) lets its password in and is rewritten at that login: the
// current count, a new salt, mode 0600.
TEST_F(LoginTest, AFileOfAnotherCountOrModeIsRewrittenAtTheNextLogin) {
    // Kept as hex text, which is how it stands in the file; fromHex turns it into bytes wherever
    // it goes into the derivation.
    const QByteArray salt = "00112233445566778899aabbccddeeff";
    // Builds a complete, valid file for "abcd" with the given count. Salt and password are fixed,
    // so equal counts give equal bytes, and the comparisons at the end of the test rely on that.
    const auto line = [&](int iterations) {
        return "pbkdf2-sha256$" + QByteArray::number(iterations) + "$" + salt + "$" +
               app::derive_password(QStringLiteral("abcd"), QByteArray::fromHex(salt), iterations)
                   .toLatin1();
    };
    const auto owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Each case departs from what a save writes in one respect: too few iterations, too open a
    // mode, or one iteration too many. The last one shows that the count is compared for equality
    // and not just for a minimum.
    const struct {
        const char* what;
        int iterations;
        QFileDevice::Permissions mode;
    } cases[] = {
        {"1000 iterations", 1000, owner_only},
        {"the current count, readable by all", app::PASSWORD_ITERATIONS,
         owner_only | QFileDevice::ReadGroup | QFileDevice::ReadOther},
        {"more than the current count", app::PASSWORD_ITERATIONS + 1, owner_only},
    };
    // Covers the nine mode bits of owner, group and others. The user flags Qt may add for the
    // current user are left out, so a plain comparison with owner_only works.
    const QFileDevice::Permissions mode_bits =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_auth(line(c.iterations));
        // Set on each pass after the write: a newly created file gets the process's default mode,
        // and an existing one keeps the mode the previous pass left it with.
        ASSERT_TRUE(QFile::setPermissions(platform::auth_path(), c.mode));
        EXPECT_EQ(app::password_file_state(), app::PasswordFile::Valid);
        app::App& w = open_window();
        type_into(QStringLiteral("password_entry"), QStringLiteral("abcd"));
        click(QStringLiteral("login_button"));
        ASSERT_TRUE(w.main_window_built());
        EXPECT_TRUE(QRegularExpression(
                        QStringLiteral("^pbkdf2-sha256\\$600000\\$[0-9a-f]{32}\\$[0-9a-f]{64}$"))
                        .match(QString::fromUtf8(auth_file()))
                        .hasMatch())
            << auth_file().toStdString();
        // For the case that differs only in its mode, the count was already the current one, so a
        // changed salt is the sole sign in the content that the file was written again.
        EXPECT_NE(auth_file(), line(app::PASSWORD_ITERATIONS)) << "a new salt";
        EXPECT_EQ(QFile::permissions(platform::auth_path()) & mode_bits, owner_only);
        EXPECT_TRUE(app::verify_password(QStringLiteral("abcd")));
    }
    // A file exactly as a save writes it is left alone.
    write_auth(line(app::PASSWORD_ITERATIONS));
    // Count and mode now both match what a save produces, so the login has no reason to write.
    ASSERT_TRUE(QFile::setPermissions(platform::auth_path(), owner_only));
    app::App& w = open_window();
    type_into(QStringLiteral("password_entry"), QStringLiteral("abcd"));
    click(QStringLiteral("login_button"));
    ASSERT_TRUE(w.main_window_built());
    // Since a rewrite would pick a new salt, identical bytes prove that none took place.
    EXPECT_EQ(auth_file(), line(app::PASSWORD_ITERATIONS));
}
#endif

TEST_F(LoginTest, DamagedFilesLetNobodyInAndSaySo) {
    const QString salt = QStringLiteral("00112233445566778899aabbccddeeff");
    // Both hashes are the right ones for "abcd". A damaged file built from them is therefore
    // refused because of its form and not because the password fails to match.
    const QByteArray good_hash = app::hash_password(QStringLiteral("abcd"), salt).toLatin1();
    const QByteArray new_hash =
        app::derive_password(QStringLiteral("abcd"), QByteArray::fromHex(salt.toLatin1()), 1000)
            .toLatin1();
    const QByteArray new_salt = salt.toLatin1();
    // A description for the trace and the exact bytes of the file.
    struct Case {
        const char* what;
        QByteArray content;
    };
    // The first cases spoil the old form, the later ones the new. Several would pass if reading
    // were lenient: the empty salt comes with the hash that truly belongs to it, the capitals have
    // the same value as the lower-case digits, and 1e3 is 1000, the very count the hash was made
    // with. The bytes that are not text are given with their length, 5, because they contain a
    // zero.
    const Case cases[] = {
        {"empty", ""},
        {"white space only", " \n"},
        {"no colon", salt.toLatin1() + good_hash},
        {"empty salt", ":" + app::hash_password(QStringLiteral("abcd"), QString()).toLatin1()},
        {"hash cut short", salt.toLatin1() + ":" + good_hash.left(40)},
        {"hash in capitals", salt.toLatin1() + ":" + good_hash.toUpper()},
        {"not text", QByteArray("\xff\xfe\x00:\x01", 5)},
        {"new form without a count", "pbkdf2-sha256$$" + new_salt + "$" + new_hash},
        {"new form, count not a number", "pbkdf2-sha256$1e3$" + new_salt + "$" + new_hash},
        {"new form, count zero", "pbkdf2-sha256$0$" + new_salt + "$" + new_hash},
        {"new form, count far too high", "pbkdf2-sha256$999999999$" + new_salt + "$" + new_hash},
        {"new form, count above the ceiling (a login of seconds)",
         "pbkdf2-sha256$10000000$" + new_salt + "$" + new_hash},
        {"new form, count one above the ceiling",
         "pbkdf2-sha256$" + QByteArray::number(app::MAX_PASSWORD_ITERATIONS + 1) + "$" + new_salt +
             "$" + new_hash},
        {"new form, empty salt", "pbkdf2-sha256$1000$$" + new_hash},
        {"new form, short salt", "pbkdf2-sha256$1000$" + new_salt.left(30) + "$" + new_hash},
        {"new form, hash cut short", "pbkdf2-sha256$1000$" + new_salt + "$" + new_hash.left(63)},
        {"new form, a part too many", "pbkdf2-sha256$1000$" + new_salt + "$" + new_hash + "$"},
        {"another function", "pbkdf2-sha1$1000$" + new_salt + "$" + new_hash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_auth(c.content);
        // Damaged must stay distinct from Absent. An absent file opens the set-up screen, where
        // anyone could choose a new password.
        EXPECT_EQ(app::password_file_state(), app::PasswordFile::Damaged);
        EXPECT_FALSE(app::verify_password(QStringLiteral("abcd")));
        // An empty password must not slip through either, for instance by matching an empty or
        // missing part of the file.
        EXPECT_FALSE(app::verify_password(QString()));

        app::App& w = open_window();
        // Checked first because the next line reads through the pointer.
        ASSERT_NE(find<QLabel>(QStringLiteral("title_lbl")), nullptr);
        EXPECT_EQ(find<QLabel>(QStringLiteral("title_lbl"))->text(), "비밀번호 입력");
        EXPECT_EQ(error_text(), QString::fromUtf8(app::PASSWORD_FILE_DAMAGED));
        EXPECT_EQ(app_->findChild<QLineEdit*>(QStringLiteral("password_confirm_entry")), nullptr)
            << "no way to set a new password around the damaged one";
        // Even the password the hash was made from is refused, and the attempt is counted like a
        // wrong one: the damage message stays and gains "(1/5)".
        type_into(QStringLiteral("password_entry"), QStringLiteral("abcd"));
        click(QStringLiteral("login_button"));
        EXPECT_FALSE(w.main_window_built());
        EXPECT_EQ(error_text(), QString::fromUtf8(app::PASSWORD_FILE_DAMAGED) + " (1/5)");
        EXPECT_EQ(auth_file(), c.content) << "the file is never touched";
    }
}

TEST_F(LoginTest, SetUpModeChecksLengthThenMatchThenStarts) {
    // No password file exists yet, and that is what puts the screen into its set-up mode.
    app::App& w = open_window();
    EXPECT_EQ(w.windowTitle(), "누리곰 부동산경매프로그램 - 법원경매정보 조건 검색");
    // The small size belongs to the login screen; the window grows to 1220 by 640 once the main
    // window is built.
    EXPECT_EQ(w.size(), QSize(460, 360));
    EXPECT_EQ(find<QLabel>(QStringLiteral("title_lbl"))->text(), "비밀번호 설정");
    EXPECT_EQ(find<QLabel>(QStringLiteral("intro_lbl"))->text(),
              "처음 실행합니다. 이 프로그램에서 사용할 비밀번호를 설정해주세요.");
    EXPECT_EQ(find<QPushButton>(QStringLiteral("login_button"))->text(), "설정하고 시작");
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("password_entry"))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("password_confirm_entry"))->echoMode(),
              QLineEdit::Password);
    EXPECT_EQ(w.focusWidget(), find<QLineEdit>(QStringLiteral("password_entry")));

    struct Step {
        const char* first;
        const char* confirm;
        const char* error;
    };
    // The second row fails both tests, being too short and not matching, and so pins down which
    // message comes first. The last row differs only by a trailing space, which must count.
    const Step refused[] = {
        {"abc", "abc", "비밀번호는 4자 이상으로 설정하세요."},
        {"abc", "abcd", "비밀번호는 4자 이상으로 설정하세요."},  // length is checked first
        {"abcd", "abce", "두 비밀번호가 일치하지 않습니다."},
        {"abcd", "abcd ", "두 비밀번호가 일치하지 않습니다."},  // nothing is trimmed
    };
    for (const Step& s : refused) {
        type_into(QStringLiteral("password_entry"), QString::fromUtf8(s.first));
        type_into(QStringLiteral("password_confirm_entry"), QString::fromUtf8(s.confirm));
        click(QStringLiteral("login_button"));
        EXPECT_EQ(error_text(), QString::fromUtf8(s.error)) << s.first << "/" << s.confirm;
        EXPECT_FALSE(w.main_window_built());
        // A refused set-up must not leave a file behind, or the next start would ask for a
        // password nobody has confirmed.
        EXPECT_EQ(app::password_file_state(), app::PasswordFile::Absent);
    }

    // Four characters with spaces around them are a valid password, kept as typed; Enter
    // in the second entry does what the button does.
    type_into(QStringLiteral("password_entry"), QStringLiteral(" 한글 "));
    type_into(QStringLiteral("password_confirm_entry"), QStringLiteral(" 한글 "));
    press_enter(QStringLiteral("password_confirm_entry"));
    // Everything after this depends on the main window, so the test ends here if the start was
    // refused.
    ASSERT_TRUE(w.main_window_built());
    EXPECT_EQ(w.size(), QSize(1220, 640));
    // The login screen must be gone from the window's children, not merely hidden behind the main
    // frame.
    EXPECT_EQ(app_->findChild<app::LoginScreen*>(), nullptr);
    EXPECT_TRUE(app::verify_password(QStringLiteral(" 한글 ")));
    // The spaces belong to the password: without them it is only two characters long and a
    // different one.
    EXPECT_FALSE(app::verify_password(QStringLiteral("한글")));
}

TEST_F(LoginTest, FourWrongThenRightLogsIn) {
    // Saved before the window opens, so the screen comes up asking for the password instead of
    // setting one.
    app::save_password(QStringLiteral("correct horse"));
    app::App& w = open_window();
    EXPECT_EQ(find<QLabel>(QStringLiteral("title_lbl"))->text(), "비밀번호 입력");
    EXPECT_EQ(find<QPushButton>(QStringLiteral("login_button"))->text(), "확인");
    EXPECT_EQ(error_text(), "");
    for (int attempt = 1; attempt <= 4; ++attempt) {
        type_into(QStringLiteral("password_entry"), QStringLiteral("wrong"));
        // Odd attempts press the button and even ones Enter. The count runs on from 1 to 4 across
        // both, so the two ways share one counter.
        if (attempt % 2) {
            click(QStringLiteral("login_button"));
        } else {
            press_enter(QStringLiteral("password_entry"));
        }
        EXPECT_EQ(error_text(),
                  QStringLiteral("비밀번호가 올바르지 않습니다. (%1/5)").arg(attempt));
        EXPECT_EQ(entry_text(QStringLiteral("password_entry")), "") << "the entry is emptied";
    }
    // This is the fifth and last attempt allowed. Four failures must not shut out the right
    // password.
    type_into(QStringLiteral("password_entry"), QStringLiteral("correct horse"));
    click(QStringLiteral("login_button"));
    EXPECT_TRUE(w.main_window_built());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(fake_.shown.empty());
}

TEST_F(LoginTest, FiveWrongEndTheProgramAndLeaveTheFile) {
    app::save_password(QStringLiteral("correct horse"));
    const QByteArray before = auth_file();
    app::App& w = open_window();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        // One letter short of the real password, so matching its beginning is not enough.
        type_into(QStringLiteral("password_entry"), QStringLiteral("correct hors"));
        click(QStringLiteral("login_button"));
    }
    // Exactly one box in total: the first four failures show their message on the screen, and only
    // the fifth raises a dialog.
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "error|종료|비밀번호를 5회 잘못 입력하여 프로그램을 종료합니다."}));
    EXPECT_FALSE(w.isVisible()) << "the window was closed";
    EXPECT_FALSE(w.main_window_built());
    // Running out of attempts locks nothing on disk, so the password is unchanged for the next
    // start.
    EXPECT_EQ(auth_file(), before);
}

TEST_F(LoginTest, LegacyFileInProgramFolderIsCopiedAndUsed) {
    // A password file beside the executable only: the first start copies it to the
    // per-user folder and logs in with it; a change writes only the per-user copy.
    const QString salt = QStringLiteral("ffeeddccbbaa99887766554433221100");
    // The old form, built with its own salt, so the login below covers both the copying and the
    // rewrite.
    const QByteArray legacy =
        (salt + ":" + app::hash_password(QStringLiteral("legacy1"), salt)).toUtf8();
    folder_->write_text(QStringLiteral("app_auth.dat"), legacy);
    platform::override_program_dir(folder_->path());  // forget the per-user path fixed so far
    open_window();
    type_into(QStringLiteral("password_entry"), QStringLiteral("legacy1"));
    click(QStringLiteral("login_button"));
    ASSERT_TRUE(app_->main_window_built());
    // The path in use now lies in the per-user folder, although the only file the test wrote is
    // beside the executable.
    EXPECT_TRUE(platform::auth_path().startsWith(folder_->local_app_data()));
    // The per-user copy was rewritten in the current form by the login; the legacy file
    // beside the executable stays as it was.
    EXPECT_TRUE(auth_file().startsWith("pbkdf2-sha256$600000$")) << auth_file().toStdString();
    EXPECT_TRUE(app::verify_password(QStringLiteral("legacy1")));
    EXPECT_EQ(folder_->read_text(QStringLiteral("app_auth.dat")), legacy);

    // The file beside the executable still holds the old password. After the change the per-user
    // copy has to win, or the new password would not verify.
    app_->show_change_password();
    type_into(QStringLiteral("current_password_entry"), QStringLiteral("legacy1"));
    type_into(QStringLiteral("new_password_entry"), QStringLiteral("new-one"));
    type_into(QStringLiteral("new_password_confirm_entry"), QStringLiteral("new-one"));
    click(QStringLiteral("change_button"));
    EXPECT_TRUE(app::verify_password(QStringLiteral("new-one")));
    EXPECT_EQ(folder_->read_text(QStringLiteral("app_auth.dat")), legacy);
}

TEST_F(LoginTest, ChangeScreenChecksInOrderAndKeepsTheEntries) {
    app::App& w = open_main(QStringLiteral("old-pass"));
    w.show_change_password();
    settle();
    // The change screen takes the place of the main frame, while the menu bar stays in view.
    EXPECT_FALSE(w.main_frame()->isVisible());
    EXPECT_TRUE(w.menuBar()->isVisible());
    ASSERT_NE(app_->findChild<app::ChangePasswordScreen*>(), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("title_lbl"))->text(), "비밀번호 변경");
    for (const char* name :
         {"current_password_entry", "new_password_entry", "new_password_confirm_entry"}) {
        EXPECT_EQ(find<QLineEdit>(QString::fromUtf8(name))->echoMode(), QLineEdit::Password)
            << name;
    }

    // One attempt at a change: the three entries as typed and the message expected for them.
    struct Step {
        const char* current;
        const char* fresh;
        const char* confirm;
        const char* error;
    };
    // Each line is refused by the first test that it fails, in the order of the checks.
    const Step refused[] = {
        {"old-pas", "ab", "cd", "현재 비밀번호가 올바르지 않습니다."},
        {"old-pass", "abc", "xyz", "새 비밀번호는 4자 이상으로 설정하세요."},
        {"old-pass", "abcd", "abce", "새 비밀번호가 일치하지 않습니다."},
    };
    // The first row fails all three tests, the second the last two and the third only the last, so
    // each message proves its place in the order. The old password is verified after every refusal
    // to show that nothing was saved.
    for (const Step& s : refused) {
        type_into(QStringLiteral("current_password_entry"), QString::fromUtf8(s.current));
        type_into(QStringLiteral("new_password_entry"), QString::fromUtf8(s.fresh));
        type_into(QStringLiteral("new_password_confirm_entry"), QString::fromUtf8(s.confirm));
        // Enter in the middle entry submits the form just as the button does.
        press_enter(QStringLiteral("new_password_entry"));
        EXPECT_EQ(error_text(), QString::fromUtf8(s.error));
        // Unlike the login screen, which empties its entry after a wrong password, this screen
        // keeps what was typed so that a single entry can be corrected.
        EXPECT_EQ(entry_text(QStringLiteral("current_password_entry")),
                  QString::fromUtf8(s.current));
        EXPECT_EQ(entry_text(QStringLiteral("new_password_confirm_entry")),
                  QString::fromUtf8(s.confirm));
        EXPECT_TRUE(app::verify_password(QStringLiteral("old-pass")));
    }
    EXPECT_TRUE(fake_.shown.empty());

    // The current password is not typed again. It still stands in its entry from the last refusal,
    // so this change succeeds only because the entries are kept.
    type_into(QStringLiteral("new_password_entry"), QStringLiteral("new-pass"));
    type_into(QStringLiteral("new_password_confirm_entry"), QStringLiteral("new-pass"));
    click(QStringLiteral("change_button"));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|완료|비밀번호가 변경되었습니다."}));
    EXPECT_TRUE(app::verify_password(QStringLiteral("new-pass")));
    // The old password must stop working at once, not just be joined by the new one.
    EXPECT_FALSE(app::verify_password(QStringLiteral("old-pass")));
    settle();
    EXPECT_EQ(app_->findChild<app::ChangePasswordScreen*>(), nullptr);
    EXPECT_TRUE(w.main_frame()->isVisible());
}

TEST_F(LoginTest, CancelKeepsTheOldPassword) {
    app::App& w = open_main(QStringLiteral("old-pass"));
    w.show_change_password();
    // All three entries are filled so that a change would succeed. Cancelling is then the only
    // thing that can keep the old password in force.
    type_into(QStringLiteral("current_password_entry"), QStringLiteral("old-pass"));
    type_into(QStringLiteral("new_password_entry"), QStringLiteral("new-pass"));
    type_into(QStringLiteral("new_password_confirm_entry"), QStringLiteral("new-pass"));
    click(QStringLiteral("cancel_button"));
    settle();
    EXPECT_EQ(app_->findChild<app::ChangePasswordScreen*>(), nullptr);
    EXPECT_TRUE(w.main_frame()->isVisible());
    EXPECT_TRUE(app::verify_password(QStringLiteral("old-pass")));
    EXPECT_TRUE(fake_.shown.empty());
}

TEST_F(LoginTest, ChangeScreenSaysSoWhenTheFileWasDamagedMeanwhile) {
    app::App& w = open_main(QStringLiteral("old-pass"));
    // The damage comes after the login, which needed a valid file. The change screen therefore has
    // to look at the file again and can't rely on the earlier check.
    write_auth("garbage without a colon");
    w.show_change_password();
    settle();
    type_into(QStringLiteral("current_password_entry"), QStringLiteral("old-pass"));
    type_into(QStringLiteral("new_password_entry"), QStringLiteral("new-pass"));
    type_into(QStringLiteral("new_password_confirm_entry"), QStringLiteral("new-pass"));
    click(QStringLiteral("change_button"));
    // The message is about the file and not about a wrong current password, although "old-pass"
    // can no longer be verified against it.
    EXPECT_EQ(error_text(), QString::fromUtf8(app::PASSWORD_FILE_DAMAGED));
    // The content must stay as it is: a change may not replace a damaged file, just as the login
    // screen offers no new password in that state.
    EXPECT_EQ(auth_file(), "garbage without a colon");
    EXPECT_TRUE(fake_.shown.empty());
}
