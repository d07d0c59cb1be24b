#include "app/shortcut_row.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "app/panel_parts.h"

namespace app {

ShortcutRow::ShortcutRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shortcut_row"));
    struct Shortcut {
        OutsideSite site;
        const char* text;
        const char* name;
    };
    const Shortcut shortcuts[OUTSIDE_SITE_COUNT] = {
        {OutsideSite::NaverLand, "선택 물건 네이버부동산 실거래가 확인", "naver_land_button"},
        {OutsideSite::Auction1, "옥션원에서 사건번호로 확인", "auction1_button"},
        {OutsideSite::Asil, "아실에서 확인", "asil_button"},
        {OutsideSite::Valuemap, "밸류맵에서 확인", "valuemap_button"},
        {OutsideSite::Ddangya, "땅야에서 확인", "ddangya_button"},
        {OutsideSite::Eum, "토지이음에서 확인", "eum_button"},
    };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(6);
    for (const Shortcut& s : shortcuts) {
        QPushButton* b = make_button(qstr(s.text), qstr(s.name), this);
        buttons_[static_cast<size_t>(s.site)] = b;
        const OutsideSite site = s.site;
        connect(b, &QPushButton::clicked, this, [this, site] { emit site_requested(site); });
        row->addWidget(b);
    }
    row->addStretch(1);
}

}  // namespace app
