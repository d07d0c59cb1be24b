/*
 * Shows a scrolling list of check boxes in a window of its own and hands the ticked options to a
 * callback. The boxes are made in the order of the options, and ticked() relies on the two lists
 * matching index by index. The callback runs when the user confirms with "확인"; closing the window
 * any other way drops the changes. Wheel events over the list are caught by an event filter, so
 * that one notch moves the list by one row.
 */
#include "app/checklist_popup.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/theme.h"

namespace app {

ChecklistPopup::ChecklistPopup(QWidget* parent, const QString& title, const QStringList& options,
                               const QStringList& checked, ApplyFn on_apply)
    : QWidget(parent, Qt::Window), options_(options), on_apply_(std::move(on_apply)) {
    setObjectName(QStringLiteral("checklist_popup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setWindowModality(Qt::NonModal);
    resize(280, 540);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The list widget below gets the same palette, so the window and the scrolled area share one
    // background.
    pal.setColor(QPalette::Window, QColor(QString::fromLatin1(BG)));
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(0);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("checklist_scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the width left for the boxes the same for short and long
    // lists.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll_);
    list->setObjectName(QStringLiteral("checklist_list"));
    list->setAutoFillBackground(true);
    list->setPalette(pal);
    auto* list_layout = new QVBoxLayout(list);
    list_layout->setContentsMargins(8, 6, 8, 6);
    list_layout->setSpacing(2);
    for (const QString& option : options_) {
        auto* box = new QCheckBox(option, list);
        // An entry of checked that is not among the options gets no box, so it is missing from the
        // result after "확인".
        box->setChecked(checked.contains(option));
        // A wheel event goes first to the widget under the pointer, so each box needs the filter,
        // as do the list and the viewport for the gaps and the empty space.
        box->installEventFilter(this);
        list_layout->addWidget(box);
        boxes_.push_back(box);
    }
    // Takes up spare height, so that a short list stays at the top instead of spreading over the
    // window.
    list_layout->addStretch(1);
    list->installEventFilter(this);
    scroll_->setWidget(list);
    scroll_->viewport()->installEventFilter(this);
    outer->addWidget(scroll_, 1);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 6, 8, 0);
    row->setSpacing(6);
    row->addStretch(1);
    auto* all = new QPushButton(QStringLiteral("전체 선택"), this);
    all->setObjectName(QStringLiteral("checklist_select_all"));
    auto* none = new QPushButton(QStringLiteral("전체 해제"), this);
    none->setObjectName(QStringLiteral("checklist_clear_all"));
    row->addWidget(all);
    row->addWidget(none);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addSpacing(12);

    auto* ok = new QPushButton(QStringLiteral("확인"), this);
    ok->setObjectName(QStringLiteral("checklist_ok"));
    auto* ok_row = new QHBoxLayout;
    ok_row->addStretch(1);
    ok_row->addWidget(ok);
    ok_row->addStretch(1);
    outer->addLayout(ok_row);

    connect(all, &QPushButton::clicked, this, &ChecklistPopup::select_all);
    connect(none, &QPushButton::clicked, this, &ChecklistPopup::clear_all);
    connect(ok, &QPushButton::clicked, this, &ChecklistPopup::apply);

    // One unit of scrolling is one check box row.
    if (!boxes_.empty()) {
        // With a box height of 20 and the spacing of 2, a step is 22 pixels. The first box stands
        // for the others, hence the check that there is one.
        scroll_->verticalScrollBar()->setSingleStep(boxes_.front()->sizeHint().height() +
                                                    list_layout->spacing());
    }
}

QStringList ChecklistPopup::ticked() const {
    QStringList out;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        // Box i belongs to option i. The text comes from options_, not from the box's label.
        if (boxes_[i]->isChecked()) out << options_.at(static_cast<qsizetype>(i));
    }
    return out;
}

void ChecklistPopup::select_all() {
    for (QCheckBox* box : boxes_) box->setChecked(true);
}

void ChecklistPopup::clear_all() {
    for (QCheckBox* box : boxes_) box->setChecked(false);
}

void ChecklistPopup::apply() {
    // The callback gets its list before the window closes, and an empty function is allowed. With
    // no box ticked it is still called, with an empty list.
    if (on_apply_) on_apply_(ticked());
    close();
}

bool ChecklistPopup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        // Over the list, its background or any box: one unit per wheel notch, wheel up
        // scrolling up.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // Qt reports 120 units for one notch of a usual wheel, so a delta of 240 is two notches.
        const int notches = wheel->angleDelta().y() / 120;
        if (notches != 0) {
            QScrollBar* bar = scroll_->verticalScrollBar();
            // Wheel up has a positive delta and must lower the bar's value, hence the minus.
            // QScrollBar keeps the value within its range at both ends.
            bar->setValue(bar->value() - notches * bar->singleStep());
        }
        // Marks the event as handled; otherwise the scroll area would also scroll by its own
        // amount.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

ChecklistPopup* open_checklist_popup(QWidget* parent, const QString& title,
                                     const QStringList& options, const QStringList& checked,
                                     ChecklistPopup::ApplyFn on_apply) {
    // The popup owns itself from here on. A caller that keeps the returned pointer needs a
    // QPointer, which turns null when the closed popup is deleted.
    auto* popup = new ChecklistPopup(parent, title, options, checked, std::move(on_apply));
    popup->show();
    popup->raise();
    popup->activateWindow();
    return popup;
}

}  // namespace app
