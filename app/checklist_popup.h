// The generic multiple-choice popup: a scrolling list of check boxes with
// "전체 선택", "전체 해제" and "확인". Used by the district picker of the main window
// and by the watch window.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QScrollArea;

namespace app {

class ChecklistPopup : public QWidget {
    Q_OBJECT
public:
    using ApplyFn = std::function<void(const QStringList& ticked)>;

    // A top-level, non-modal window of 280 × 540 pixels on the background BG.
    ChecklistPopup(QWidget* parent, const QString& title, const QStringList& options,
                   const QStringList& checked, ApplyFn on_apply);

    // The ticked options in option order.
    QStringList ticked() const;
    const std::vector<QCheckBox*>& boxes() const { return boxes_; }
    QScrollArea* scroll_area() const { return scroll_; }

public slots:
    void select_all();
    void clear_all();
    // "확인": calls on_apply with the ticked options and closes the popup.
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList options_;
    std::vector<QCheckBox*> boxes_;
    QScrollArea* scroll_ = nullptr;
    ApplyFn on_apply_;
};

// Opens the popup and returns it (it deletes itself when closed).
ChecklistPopup* open_checklist_popup(QWidget* parent, const QString& title,
                                     const QStringList& options, const QStringList& checked,
                                     ChecklistPopup::ApplyFn on_apply);

}  // namespace app
