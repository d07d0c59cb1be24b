/*
 * Routes message boxes, file dialogs, browser and clipboard through one replaceable object.
 * Callers ask dialogs() at each use and get either the installed object or the Qt implementation,
 * so a swap takes effect from the next call.
 */
#include "app/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace app {
namespace {

class QtDialogs final : public Dialogs {
public:
    void info(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::information(parent, title, text);
    }
    void warning(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::warning(parent, title, text);
    }
    void error(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::critical(parent, title, text);
    }
    void error_with_details(QWidget* parent, const QString& title, const QString& text,
                            const QString& details) override {
        if (details.isEmpty()) {
            error(parent, title, text);
            return;
        }
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
        box.setDetailedText(details);
        box.exec();
    }
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
        // Closing the box without a choice counts as no.
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }
    QString save_file(QWidget* parent, const QString& title, const QString& suggested_name,
                      const QString& filter) override {
        return QFileDialog::getSaveFileName(parent, title, suggested_name, filter);
    }
    QString open_file(QWidget* parent, const QString& title, const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, title, QString(), filter);
    }
    bool open_url(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
    void set_clipboard(const QString& text) override { QApplication::clipboard()->setText(text); }
};

// Not owned: it must outlive its use, or be reset with nullptr first.
Dialogs* g_installed = nullptr;

}  // namespace

Dialogs& dialogs() {
    static QtDialogs real;
    return g_installed ? *g_installed : real;
}

void install_dialogs(Dialogs* d) {
    g_installed = d;
}

// The order matters: the clipboard is emptied, filled, and pending events are handled before the
// browser opens. Other slots can run during processEvents(), so both referenced strings must stay
// alive and unchanged until this returns.
void copy_and_open(const QString& value, const QString& url) {
    dialogs().set_clipboard(QString());
    dialogs().set_clipboard(value);
    // The clipboard holds the value before the browser takes the focus.
    QCoreApplication::processEvents();
    dialogs().open_url(url);
}

}  // namespace app
