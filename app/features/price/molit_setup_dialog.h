// The service-key window of the ministry's price lookups: how to obtain the free key
// on the public data portal, a link to each dataset's page there (the portal approves
// each property type's dataset separately), and the field where the key is pasted and
// saved (realprice::setup_service_key, which cleans labels, quotes and the
// portal's percent-encoded form).
//
// Not modal; every opening makes a new window. A successful save shows "저장 완료",
// runs the completion action (the price check opens the window with itself as that
// action) and closes the window; closing it otherwise stores nothing. An empty field
// is refused with a warning; a settings file that cannot be written ends the save with
// an error box, the window stays open and the completion action does not run.
#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;

namespace app {

struct PropertyDataset {
    const char* label;
    const char* dataset;
    const char* keyword;
};
inline constexpr PropertyDataset PROPERTY_DATASETS[] = {
    {"아파트", "국토교통부_아파트 매매 실거래가 자료", "국토교통부 아파트매매 실거래"},
    {"연립다세대(빌라)", "국토교통부_연립다세대 매매 실거래가 자료",
     "국토교통부 연립다세대 실거래가"},
    {"단독다가구", "국토교통부_단독/다가구 매매 실거래가 자료", "국토교통부 단독다가구 실거래가"},
    {"토지", "국토교통부_토지 매매 실거래가 자료", "국토교통부 토지 실거래가"},
    {"상가·사무실 등 일반건물", "국토교통부_상업업무용 부동산 매매 실거래가 자료",
     "국토교통부 상업업무용 실거래가"},
    {"공장·창고", "국토교통부_공장 및 창고 등 부동산 매매 실거래가 자료",
     "국토교통부 공장창고 실거래가"},
    {"오피스텔", "국토교통부_오피스텔 매매 실거래가 자료", "국토교통부 오피스텔 매매 실거래가"},
};

class MolitSetupDialog : public QDialog {
    Q_OBJECT
public:
    MolitSetupDialog(QWidget* parent, std::function<void()> on_done = {});

    QLineEdit* key_entry() const { return key_entry_; }

public slots:
    void save();

private:
    std::function<void()> on_done_;
    QLineEdit* key_entry_ = nullptr;
};

}  // namespace app
