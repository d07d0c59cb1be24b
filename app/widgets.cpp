/*
 * Implements a drop-down that can hold a value outside its list, a label that reports clicks, and
 * a one-line label that shortens its text to fit. The drop-down keeps an unlisted value aside and
 * shows it as placeholder text at index -1, until a listed value is set or the user picks an
 * entry.
 */
#include "app/widgets.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace app {

ChoiceBox::ChoiceBox(QWidget* parent, bool editable) : QComboBox(parent) {
    setEditable(editable);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
    // The drop-down list may be wider than the box, so long names are never cut there.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // This signal comes from the user's choice and not from setCurrentIndex(), so only a pick by
    // hand drops the unlisted value here.
    connect(this, &QComboBox::activated, this, [this](int) {
        orphan_.clear();
        setPlaceholderText(QString());
    });
}

QString ChoiceBox::value() const {
    if (isEditable()) return currentText();
    return currentIndex() >= 0 ? currentText() : orphan_;
}

void ChoiceBox::set_value(const QString& value) {
    if (isEditable()) {
        const int i = findText(value);
        if (i >= 0) setCurrentIndex(i);
        // Selecting an index rewrites the edit text, so the requested text is set after it, listed
        // or not.
        lineEdit()->setText(value);
        return;
    }
    const int i = value.isEmpty() ? -1 : findText(value);
    if (i >= 0) {
        orphan_.clear();
        setPlaceholderText(QString());
        setCurrentIndex(i);
    } else {
        orphan_ = value;
        setPlaceholderText(value);
        setCurrentIndex(-1);
    }
}

// With "A" chosen, replacing the list by B and C leaves index -1 and value() still "A"; a later
// list that has "A" selects it again. Signals are blocked so that listeners do not see the passing
// empty state.
void ChoiceBox::set_values(const QStringList& values) {
    const QString keep = value();
    const QSignalBlocker block(this);
    clear();
    addItems(values);
    set_value(keep);
}

QStringList ChoiceBox::values() const {
    QStringList out;
    for (int i = 0; i < count(); ++i) out << itemText(i);
    return out;
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A press that is released outside the label does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

QSize ClickableLabel::sizeHint() const {
    if (!wordWrap()) return QLabel::sizeHint();
    const QMargins m = contentsMargins();
    const int width =
        fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 2;
    return {width, heightForWidth(width)};
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : ClickableLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// The hint leaves out the text's width, so a long text cannot widen the row.
QSize ElidedLabel::sizeHint() const {
    return minimumSizeHint();
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {m.left() + m.right() + 2 * margin(),
            fontMetrics().height() + m.top() + m.bottom() + 2 * margin()};
}

bool ElidedLabel::elided() const {
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width() - 2 * margin();
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString full = text();
    const QString shown = fontMetrics().elidedText(full, Qt::ElideRight, area.width());
    // The tooltip follows the text: the whole text while it is cut, and what it was
    // otherwise (a tooltip set by the label's owner stays).
    if (shown != full) {
        // A tooltip that is neither empty nor the one remembered in tip_ belongs to the owner and
        // is left alone.
        if (toolTip() != full && (toolTip().isEmpty() || toolTip() == tip_)) {
            tip_ = full;
            setToolTip(full);
        }
    } else if (!tip_.isEmpty() && toolTip() == tip_) {
        tip_.clear();
        setToolTip(QString());
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine, shown);
}

}  // namespace app
