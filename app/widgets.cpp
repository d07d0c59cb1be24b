#include "app/widgets.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>

namespace app {

ChoiceBox::ChoiceBox(QWidget* parent, bool editable) : QComboBox(parent) {
    setEditable(editable);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
    // The drop-down list may be wider than the box, so long names are never cut there.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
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

}  // namespace app
