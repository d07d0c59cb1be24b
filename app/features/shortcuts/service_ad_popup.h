// The service popup "제작 대행 문의": a small notice about custom development work,
// opened only by "🛠️ 제작 대행 문의" on the main window's top strip. It stays above the
// main window without blocking it; "카카오톡으로 문의하기" opens the contact link
// (outside_pages.h) in the default browser and closes the popup, "닫기" closes it.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace app {

class ServiceAdPopup : public QDialog {
    Q_OBJECT
public:
    explicit ServiceAdPopup(QWidget* app);

    // Centres the popup over the window (see centred_position).
    void center_on_parent(QWidget* app);
    void open_kakao();
};

// The handler of "🛠️ 제작 대행 문의": a new popup over the window (nothing without one).
void show_service_ad_popup(QWidget* app);

}  // namespace app
