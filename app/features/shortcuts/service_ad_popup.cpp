/*
 * Shows a small window offering custom development work, with one button that opens the contact
 * page and one that closes it. show_service_ad_popup() creates it on the heap and keeps no
 * pointer, because the popup deletes itself on closing. The constructor builds the whole content
 * and centres the window on its parent as its last step.
 */
#include "app/features/shortcuts/service_ad_popup.h"

#include "app/features/shortcuts/service_ad_popup_p.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/dialogs.h"
#include "app/features/shortcuts/outside_pages.h"
#include "app/theme.h"

namespace app {
namespace {

// Rounds down for negative values too, which occur when the popup is larger than its parent: -3
// gives -2, where integer division would give -1.
int floor_half(int difference) {
    return static_cast<int>(std::floor(difference / 2.0));
}

QLabel* centred_label(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text keeps Qt from guessing whether a label's text is rich text, so it appears exactly
    // as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

}  // namespace

// A 460 by 320 popup over a 1000 by 700 parent at (100, 50) lands at (370, 240). Over a parent 300
// wide at x = 0 the sum would be -80, and the limit of 0 keeps the left edge on screen.
QPoint centred_position(const QRect& parent, const QSize& size) {
    const int x = parent.x() + floor_half(parent.width() - size.width());
    const int y = parent.y() + floor_half(parent.height() - size.height());
    return {std::max(0, x), std::max(0, y)};
}

ServiceAdPopup::ServiceAdPopup(QWidget* app) : QDialog(app) {
    setObjectName(QStringLiteral("service_ad_popup"));
    // Closing also deletes the popup, so it must be created with new and not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("제작 대행 문의"));
    setModal(false);
    setFixedSize(460, 320);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 22, 20, 16);
    layout->setSpacing(0);

    auto* badge = centred_label(QStringLiteral("🛠️ 제작 대행"), ui_font(9, true), this);
    badge->setObjectName(QStringLiteral("service_ad_badge"));
    badge->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: %1; padding: 5px 12px; }")
            .arg(QString::fromUtf8(ACCENT)));
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    layout->addSpacing(12);

    auto* headline =
        centred_label(QStringLiteral("홈페이지 제작 · 나만의 프로그램 제작도\n대행해드립니다"),
                      ui_font(14, true), this);
    headline->setObjectName(QStringLiteral("service_ad_headline"));
    layout->addWidget(headline);
    layout->addSpacing(10);

    auto* text = centred_label(
        QStringLiteral(
            "이 프로그램과 홈페이지도 전부 AI를 활용해\n직접 기획·개발한 것입니다.\n\n"
            "비슷한 방식으로 맞춤 홈페이지나 원하시는\n업무용 프로그램 제작을 도와드릴 수 "
            "있습니다."),
        ui_font(10), this);
    text->setObjectName(QStringLiteral("service_ad_text"));
    text->setStyleSheet(QStringLiteral("QLabel { color: #444444; }"));
    layout->addWidget(text);
    layout->addSpacing(20);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    auto* kakao = new QPushButton(QStringLiteral("카카오톡으로 문의하기"), this);
    kakao->setObjectName(QStringLiteral("service_ad_kakao_button"));
    kakao->setFont(ui_font(10, true));
    kakao->setFlat(true);
    kakao->setCursor(Qt::PointingHandCursor);
    kakao->setStyleSheet(QStringLiteral(
        "QPushButton { background: #FEE500; color: #181600; border: none; padding: 8px 16px; }"
        "QPushButton:hover { background: #FBD800; }"));
    auto* close = new QPushButton(QStringLiteral("닫기"), this);
    close->setObjectName(QStringLiteral("service_ad_close_button"));
    close->setFont(ui_font(10));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral(
        "QPushButton { background: #eeeeee; color: #222222; border: none; padding: 8px 16px; }"
        "QPushButton:hover { background: #e0e0e0; }"));
    row->addWidget(kakao);
    row->addWidget(close);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);

    connect(kakao, &QPushButton::clicked, this, &ServiceAdPopup::open_kakao);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Centring needs the final size, so it has to follow setFixedSize().
    center_on_parent(app);
}

void ServiceAdPopup::center_on_parent(QWidget* app) {
    if (!app) return;
    move(centred_position(app->frameGeometry(), frameGeometry().size()));
}

// close() comes last because it also leads to the popup's deletion.
void ServiceAdPopup::open_kakao() {
    dialogs().open_url(contact_url());
    close();
}

// Without a parent window nothing is shown. Each call makes a new popup, and show() returns at
// once without waiting for it to close.
void show_service_ad_popup(QWidget* app) {
    if (!app) return;
    auto* popup = new ServiceAdPopup(app);
    popup->show();
}

}  // namespace app
