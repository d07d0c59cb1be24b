// The row of outside-site shortcuts under the sale-date range: six buttons, each
// asking for its site with the selected item.
#pragma once

#include <QWidget>
#include <array>

class QPushButton;

namespace app {

enum class OutsideSite { NaverLand, Auction1, Asil, Valuemap, Ddangya, Eum };
inline constexpr int OUTSIDE_SITE_COUNT = 6;

class ShortcutRow : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutRow(QWidget* parent);

    QPushButton* button(OutsideSite site) const { return buttons_[static_cast<size_t>(site)]; }

signals:
    void site_requested(OutsideSite site);

private:
    std::array<QPushButton*, OUTSIDE_SITE_COUNT> buttons_{};
};

}  // namespace app
