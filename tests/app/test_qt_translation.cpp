// Qt's own texts in Korean, through the window role's loading function: the standard
// buttons of a message box, the labels of Qt's own file dialog, and the error box with
// details of the Dialogs seam.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/dialogs.h"
#include "app/qt_translation.h"
#include "platform/paths.h"
#include "tests/support/program_folder.h"

namespace {

QString label_text(const QWidget& parent, const char* name) {
    const auto* label = parent.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

QStringList button_texts(const QWidget& parent) {
    QStringList texts;
    for (const QAbstractButton* b : parent.findChildren<QAbstractButton*>()) texts << b->text();
    return texts;
}

}  // namespace

TEST(QtTranslation, MessageBoxesAndFileDialogsSpeakKorean) {
    const QString loaded = app::install_korean_qt_texts();
    EXPECT_TRUE(loaded.endsWith(QStringLiteral("qtbase_ko.qm"))) << loaded.toStdString();

    QMessageBox box(QMessageBox::Question, QStringLiteral("제목"), QStringLiteral("본문"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("예(&Y)"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("아니요(&N)"));
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("확인"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("취소"));

    QFileDialog dialog(nullptr, QStringLiteral("열기"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(label_text(dialog, "lookInLabel"), QStringLiteral("다음에서 찾기:"));
    EXPECT_EQ(label_text(dialog, "fileNameLabel"), QStringLiteral("파일 이름(&N):"));
    EXPECT_EQ(label_text(dialog, "fileTypeLabel"), QStringLiteral("파일 형식:"));

    // Loading again changes nothing.
    EXPECT_EQ(app::install_korean_qt_texts(), loaded);
}

// The real error box with details: the sentence as its text, the technical text only
// behind its "자세히" button.
TEST(QtTranslation, ErrorBoxKeepsTheDetailsBehindItsButton) {
    app::install_korean_qt_texts();
    QString text;
    QString details;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        details = box->detailedText();
        buttons = button_texts(*box);
        box->accept();
    });
    app::dialogs().error_with_details(nullptr, QStringLiteral("검색 실패"),
                                      QStringLiteral("사이트가 점검 중입니다."),
                                      QStringLiteral("Response body is not JSON: …"));
    EXPECT_EQ(text, QStringLiteral("사이트가 점검 중입니다."));
    EXPECT_EQ(details, QStringLiteral("Response body is not JSON: …"));
    EXPECT_TRUE(buttons.contains(QStringLiteral("자세히"))) << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("확인"))) << buttons.join('|').toStdString();
}
