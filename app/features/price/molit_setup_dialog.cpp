/*
 * Builds the window that explains how to get a service key, and stores the key pasted into it. The
 * constructor lays out a scrolling body, with numbered steps and a row per entry of
 * PROPERTY_DATASETS, above a fixed strip with the key field. The link buttons turn a dataset's
 * keyword into a portal search address and open it through dialogs(). Storing happens in save(),
 * which checks the text, writes it, reports the result, runs the completion action and closes the
 * window, in that order.
 */
#include "app/features/price/molit_setup_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "app/dialogs.h"
#include "app/panel_parts.h"
#include "app/theme.h"
#include "platform/json_file.h"
#include "platform/service_addresses.h"
#include "realprice/molit.h"

namespace app {

namespace {

// A label that breaks its lines at the given maximum width. A null colour and a bold_size of 0
// leave the default look.
QLabel* wrapped(const QString& text, QWidget* parent, int width, const char* colour = nullptr,
                int bold_size = 0) {
    auto* l = new QLabel(text, parent);
    // Plain text keeps Qt from reading characters such as < in the text as markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setMaximumWidth(width);
    if (bold_size > 0) l->setFont(ui_font(bold_size, true));
    if (colour) set_text_colour(l, colour);
    return l;
}

QWidget* step(int number, const QString& title, const QString& description, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* badge = new QLabel(QString::number(number), w);
    badge->setFont(ui_font(11, true));
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("QLabel { color: white; background: #2f6fd1; }"));
    // The size is fixed after the font is set, because both the character width and the size hint
    // depend on the font.
    set_char_width(badge, 2);
    badge->setFixedHeight(badge->sizeHint().height() + 4);
    // Aligned to the top, so that the number stays beside the title when the description runs over
    // several lines.
    h->addWidget(badge, 0, Qt::AlignTop);
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    v->addWidget(make_label(title, w, 10));
    v->addWidget(wrapped(description, w, 520, "#555555"));
    h->addLayout(v, 1);
    return w;
}

// The portal's dataset search page for a keyword (UTF-8 percent-encoded, a blank as %20),
// on the portal site of 서비스_주소.json (data_portal_site).
QString dataset_search_url(const QString& keyword) {
    // The encoded keyword is pure ASCII, so reading it as Latin-1 loses nothing.
    return platform::service_url("data_portal_site",
                                 QStringLiteral("/tcs/dss/selectDataSetList.do")) +
           QStringLiteral("?keyword=") + QString::fromLatin1(QUrl::toPercentEncoding(keyword));
}

}  // namespace

MolitSetupDialog::MolitSetupDialog(QWidget* parent, std::function<void()> on_done)
    : QDialog(parent), on_done_(std::move(on_done)) {
    setObjectName(QStringLiteral("molit_setup_dialog"));
    // Closing deletes the window, so it must be created with new, and a plain pointer to it must
    // not be used after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("국토부 실거래가 API 키 설정"));
    resize(620, 640);
    setMinimumSize(560, 420);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The body scrolls; the strip with the key field below it always shows.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("molit_setup_scroll"));
    // The body follows the width of the scroll area, which lets the wrapped labels adapt to it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the width left for the body and so reflow the wrapped
    // text.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* body = new QWidget(scroll);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(18, 18, 18, 18);
    v->setSpacing(14);
    v->addWidget(
        wrapped(QStringLiteral("국토부 실거래가 조회는 공공데이터포털의 무료 API 키가 필요합니다."),
                body, 560, nullptr, 11));

    // Read from the same address entry as the links, so the site named in step 1 is the one the
    // buttons open.
    const QString portal = platform::service_host("data_portal_site");
    // The first table entry has to stay the apartment dataset: step 2 and the button under the box
    // take their dataset from it, while the texts of step 1 and of that button name apartments
    // outright.
    const QString first_dataset = QString::fromUtf8(PROPERTY_DATASETS[0].dataset);
    v->addWidget(
        step(1, QStringLiteral("신청 페이지 열기"),
             QStringLiteral("맨 아래 [아파트 실거래가 신청 페이지 바로가기] 버튼 클릭 → %1 "
                            "회원가입/로그인\n(검색창에 따로 입력할 필요 없이 바로 해당 "
                            "데이터가 뜹니다)")
                 .arg(portal),
             body));
    v->addWidget(
        step(2, QStringLiteral("[활용신청] 클릭"),
             QStringLiteral("\"%1\" 옆의 [활용신청] 버튼을 클릭하세요.").arg(first_dataset), body));
    v->addWidget(step(3, QStringLiteral("간단히 입력 후 신청"),
                      QStringLiteral("활용목적 등을 간단히 적고 신청하면, 개인은 대부분 즉시 "
                                     "자동승인됩니다."),
                      body));
    v->addWidget(step(4, QStringLiteral("인증키 복사"),
                      QStringLiteral("마이페이지 > 데이터활용 > Open API > 개발계정 상세보기에서\n"
                                     "\"일반 인증키(Encoding)\"를 복사하세요."),
                      body));
    v->addWidget(
        step(5, QStringLiteral("이 창에 붙여넣고 저장"),
             QStringLiteral("복사한 인증키를 이 창 맨 아래 입력칸에 붙여넣고 [저장] 버튼을 "
                            "누르세요."),
             body));

    auto* box = new QFrame(body);
    box->setObjectName(QStringLiteral("molit_dataset_box"));
    box->setFrameStyle(QFrame::Box | QFrame::Raised);
    box->setLineWidth(2);
    auto* bv = new QVBoxLayout(box);
    bv->setContentsMargins(12, 12, 12, 12);
    bv->setSpacing(4);
    bv->addWidget(
        wrapped(QStringLiteral("※ 물건종류별로 신청이 따로 필요합니다"), box, 536, "#a83232", 10));
    bv->addWidget(wrapped(
        QStringLiteral("이 프로그램은 경매 물건의 종류(아파트/토지/건물 등)에 따라 국토부의\n"
                       "서로 다른 API를 씁니다. 위 2~3단계에서 \"아파트\"만 신청하면 아파트\n"
                       "경매 물건만 실거래가가 조회되고, 다른 물건종류는 조회 시 오류가 납니다.\n"
                       "인증키는 새로 만들 필요 없이, 같은 방법으로 아래 이름을 검색해서\n"
                       "[활용신청]만 추가로 누르면 됩니다. 지금 자주 찾으시는 물건종류만\n"
                       "신청하시고, 나중에 필요할 때 추가로 신청하셔도 됩니다."),
        box, 536));
    // Numbers the object names of the link buttons by table position, from molit_dataset_link_0 to
    // molit_dataset_link_6 for the seven entries; reordering the table moves the names to other
    // datasets.
    int index = 0;
    for (const PropertyDataset& d : PROPERTY_DATASETS) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* label = make_label(QStringLiteral("· ") + QString::fromUtf8(d.label), box, 9);
        // One width for all labels, so that the dataset names beside them start in one column.
        set_char_width(label, 18);
        row->addWidget(label);
        auto* name = new QLabel(QString::fromUtf8(d.dataset), box);
        name->setTextFormat(Qt::PlainText);
        set_text_colour(name, "#3060a0");
        row->addWidget(name, 1);
        auto* go = make_button(QStringLiteral("바로가기"),
                               QStringLiteral("molit_dataset_link_%1").arg(index++), box);
        // Each button's lambda keeps its own copy of the keyword, as this local ends with the loop
        // pass.
        const QString keyword = QString::fromUtf8(d.keyword);
        connect(go, &QPushButton::clicked, this,
                [keyword] { dialogs().open_url(dataset_search_url(keyword)); });
        row->addWidget(go);
        bv->addLayout(row);
    }
    v->addWidget(box);
    v->addWidget(
        wrapped(QStringLiteral("※ 승인까지 최대 1~2시간 걸릴 수 있습니다. 승인 전에는 조회 시 "
                               "오류가\n    날 수 있으니, 승인 완료 메일을 받은 뒤 다시 "
                               "시도해주세요."),
                body, 560, MUTED));
    auto* apply = make_button(QStringLiteral("아파트 실거래가 신청 페이지 바로가기"),
                              QStringLiteral("molit_apply_button"), body);
    const QString first_keyword = QString::fromUtf8(PROPERTY_DATASETS[0].keyword);
    connect(apply, &QPushButton::clicked, this,
            [first_keyword] { dialogs().open_url(dataset_search_url(first_keyword)); });
    v->addWidget(apply, 0, Qt::AlignLeft);
    v->addStretch(1);
    // Set once the body has its layout and contents; the scroll area then owns the body.
    scroll->setWidget(body);
    // The stretch gives extra height to the scroll area, and the strip below keeps its own height.
    outer->addWidget(scroll, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("molit_key_strip"));
    auto* sv = new QVBoxLayout(strip);
    sv->setContentsMargins(18, 10, 18, 10);
    sv->setSpacing(4);
    sv->addWidget(make_label(QStringLiteral("발급받은 일반 인증키(Encoding):"), strip, 10));
    key_entry_ = new QLineEdit(strip);
    key_entry_->setObjectName(QStringLiteral("molit_key_entry"));
    // Room for 64 characters, but at most 520 pixels: at the window's minimum width of 560, the
    // strip's margins of 18 on each side leave 524.
    key_entry_->setMinimumWidth(std::min(char_width_pixels(key_entry_, 64), 520));
    sv->addWidget(key_entry_);
    // Checked once, while the window is built. The stored key itself is not put into the field.
    if (realprice::is_configured()) {
        auto* note =
            grey_label(QStringLiteral("(이미 키가 설정되어 있습니다 — 새로 붙여넣으면 교체됩니다)"),
                       MUTED, strip);
        note->setObjectName(QStringLiteral("molit_key_replace_note"));
        sv->addWidget(note);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = make_button(QStringLiteral("저장"), QStringLiteral("molit_save_button"), strip);
    connect(save, &QPushButton::clicked, this, &MolitSetupDialog::save);
    buttons->addWidget(save);
    sv->addLayout(buttons);
    outer->addWidget(strip);
}

void MolitSetupDialog::save() {
    // Blanks around a pasted key are dropped, so a field with nothing but blanks counts as empty.
    const QString key = key_entry_->text().trimmed();
    if (key.isEmpty()) {
        dialogs().warning(this, QStringLiteral("입력 필요"),
                          QStringLiteral("발급받은 인증키를 붙여넣어주세요."));
        return;
    }
    // A failed write throws. Returning from the handler skips the success box, the completion
    // action and the closing, and the pasted text stays in the field for another attempt.
    try {
        realprice::setup_service_key(key.toStdString());
    } catch (const std::exception&) {
        dialogs().error(this, QStringLiteral("저장 실패"),
                        QStringLiteral("국토부 API 키를 저장하지 못했습니다. 프로그램 폴더에 쓸 수 "
                                       "있는지 확인해주세요."));
        return;
    }
    dialogs().info(this, QStringLiteral("저장 완료"),
                   QStringLiteral("국토부 API 키가 저장되었습니다."));
    // Called from a local copy, so the running function does not live inside the window it may act
    // on. It runs before close(), while the window still exists. An empty function is skipped,
    // because calling one would throw.
    const std::function<void()> done = on_done_;
    if (done) done();
    close();
}

}  // namespace app
