// Small widgets of the windows.
//
// ChoiceBox: a drop-down choice that, like the toolkit choices the windows are
// modelled on, holds a value that need not be one of its list entries. A saved
// province that the options file no longer offers stays shown (greyed) and is what
// value() returns until the user picks an entry; replacing the list keeps the value.
// ClickableLabel: a label that reports a mouse click. With word wrap on it asks for
// the room of its text on one line and wraps only when the row has less.
// ElidedLabel: a one-line clickable label that never asks for the room of its text: it
// takes what its row gives, shows what does not fit as "…", and then has the whole
// text as its tooltip. A row that holds one keeps its width and its places whatever
// the text says.
#pragma once

#include <QComboBox>
#include <QLabel>

namespace app {

class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget* parent = nullptr, bool editable = false);

    QString value() const;
    void set_value(const QString& value);
    // Replaces the list; the value stays as it was.
    void set_values(const QStringList& values);
    QStringList values() const;

private:
    QString orphan_;  // the value when it is not in the list
};

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class ElidedLabel : public ClickableLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the text as last drawn did not fit.
    bool elided() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString tip_;  // the tooltip this label set for an elided text
};

}  // namespace app
