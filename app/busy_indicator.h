// A sign of life for a wait of more than a second: a bar, the text of the step the wait
// is at, and, when the wait can be given up, "취소".
//
// The bar runs without end (Qt's busy bar) until counts are known; set_progress shows
// "done/total" on it. The indicator starts hidden; the feature that waits shows it with
// start() and hides it with finish(). Hidden, it keeps its room in the layout, so the
// controls around it stay where they are whether a wait runs or not. An empty step text
// leaves only the bar. "취소" emits cancel_requested and does nothing else: the feature
// stops its own work.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace app {

class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    enum class Cancel { Without, Offered };

    // bar_width: the bar's fixed width in pixels.
    explicit BusyIndicator(QWidget* parent, Cancel cancel = Cancel::Without, int bar_width = 120);

    // Shows the indicator at the step, the bar running without end.
    void start(const QString& step);
    // The text of the step the wait has reached.
    void set_step(const QString& step);
    // Counts known: the bar shows done of total ("3/10"); a total of 0 or less sets the
    // bar running without end again.
    void set_progress(qint64 done, qint64 total);
    // Hides the indicator (its room stays).
    void finish();

    bool busy() const { return !isHidden(); }
    QString step() const;
    QProgressBar* bar() const { return bar_; }
    // nullptr without "취소".
    QPushButton* cancel_button() const { return cancel_; }

signals:
    void cancel_requested();

private:
    QProgressBar* bar_ = nullptr;
    QLabel* step_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The texts of a BusyWindow.
struct BusyWindowTexts {
    QString title;
    QString note;  // above the indicator; may be empty
    QString step;  // the indicator's first step
};

// A small window for a wait that has nothing else to show: an optional note above a busy
// indicator with "취소". "취소", Esc and closing the window ask to give up the wait
// (cancel_requested); the window stays until end() closes it, so the feature decides.
// It deletes itself when closed.
class BusyWindow : public QDialog {
    Q_OBJECT
public:
    BusyWindow(QWidget* parent, const BusyWindowTexts& texts);
    BusyIndicator* indicator() const { return indicator_; }
    // Closes the window: the wait has ended or was given up.
    void end();

signals:
    void cancel_requested();

protected:
    void reject() override;

private:
    BusyIndicator* indicator_ = nullptr;
    bool ended_ = false;
};

}  // namespace app
