/*
 * Shows a running wait as a bar, a step text and an optional cancel button, either inside another
 * window or in a small dialog of its own. The owner drives it: start() resets and shows the
 * indicator, set_step() and set_progress() update it, finish() hides it. Cancelling is a request
 * that travels as a signal from the button through the indicator to the dialog's cancel_requested.
 * The dialog closes through end(), which sets the flag that reject() checks.
 */
#include "app/busy_indicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <algorithm>

#include "app/theme.h"

namespace app {

BusyIndicator::BusyIndicator(QWidget* parent, Cancel cancel, int bar_width) : QWidget(parent) {
    setObjectName(QStringLiteral("busy_indicator"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("busy_bar"));
    bar_->setFixedWidth(bar_width);
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    // The format has no effect while the text is invisible; set_progress turns the text on once a
    // total is known.
    bar_->setFormat(QStringLiteral("%v/%m"));
    row->addWidget(bar_);
    step_ = new QLabel(this);
    step_->setObjectName(QStringLiteral("busy_step"));
    step_->setTextFormat(Qt::PlainText);
    step_->setFont(ui_font(9));
    step_->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromUtf8(STATUS_GREY)));
    // The text takes the room it is given and never widens the window.
    step_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    step_->setMinimumWidth(0);
    row->addWidget(step_, 1);
    if (cancel == Cancel::Offered) {
        cancel_ = new QPushButton(QStringLiteral("취소"), this);
        cancel_->setObjectName(QStringLiteral("busy_cancel_button"));
        connect(cancel_, &QPushButton::clicked, this, &BusyIndicator::cancel_requested);
        row->addWidget(cancel_);
    }
    // Without this flag the layout would give the room away on hide() and the neighbouring
    // controls would jump at each start and finish.
    QSizePolicy keep = sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    setSizePolicy(keep);
    hide();
}

void BusyIndicator::start(const QString& step) {
    // Clears the counts of an earlier wait before the indicator is shown again.
    set_progress(0, 0);
    set_step(step);
    show();
}

void BusyIndicator::set_step(const QString& step) {
    step_->setText(step);
    // The label may be narrower than its text, so the tooltip carries the whole step.
    step_->setToolTip(step);
    step_->setVisible(!step.isEmpty());
}

void BusyIndicator::set_progress(qint64 done, qint64 total) {
    if (total <= 0) {
        bar_->setRange(0, 0);
        bar_->setTextVisible(false);
        return;
    }
    // QProgressBar counts in int, so 64-bit counts are held within 0 and 2^30. A done above the
    // total is cut to it: 12 of 10 shows "10/10".
    const auto clamp = [](qint64 v) {
        return static_cast<int>(std::min<qint64>(std::max<qint64>(v, 0), 1 << 30));
    };
    bar_->setRange(0, clamp(total));
    bar_->setValue(std::min(clamp(done), clamp(total)));
    bar_->setTextVisible(true);
}

void BusyIndicator::finish() {
    hide();
}

QString BusyIndicator::step() const {
    return step_->text();
}

BusyWindow::BusyWindow(QWidget* parent, const BusyWindowTexts& texts) : QDialog(parent) {
    // The dialog is destroyed after it closes, so a pointer to it must not be used once end() has
    // been called.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(texts.title);
    // Room for the longest step beside the bar and "취소" (the step never wraps).
    setFixedWidth(540);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    if (!texts.note.isEmpty()) {
        auto* label = new QLabel(texts.note, this);
        label->setObjectName(QStringLiteral("busy_note"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(ui_font(10));
        layout->addWidget(label);
    }
    indicator_ = new BusyIndicator(this, BusyIndicator::Cancel::Offered, 100);
    layout->addWidget(indicator_);
    connect(indicator_, &BusyIndicator::cancel_requested, this, &BusyWindow::cancel_requested);
    // The indicator hides itself when built; starting it here makes it appear together with the
    // dialog.
    indicator_->start(texts.step);
}

void BusyWindow::end() {
    // Must come before close(): QDialog's close handling calls reject(), which would otherwise
    // emit cancel_requested again and leave the window open.
    ended_ = true;
    close();
}

// Esc and the window's close button come here: the feature is asked, and its end()
// closes the window.
void BusyWindow::reject() {
    if (!ended_) {
        emit cancel_requested();
        return;
    }
    QDialog::reject();
}

}  // namespace app
