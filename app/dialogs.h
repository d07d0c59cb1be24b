// The one seam through which windows talk to the user outside their own widgets:
// message boxes, yes/no questions, file dialogs, opening an address in the default
// browser, the clipboard. Windows never call QMessageBox and friends themselves;
// tests install a scripted implementation.
#pragma once

#include <QString>

class QWidget;

namespace app {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // An error box whose technical details (an English trace, a site's answer) show only
    // behind its "자세히" button; without details it is error().
    virtual void error_with_details(QWidget* parent, const QString& title, const QString& text,
                                    const QString& details) = 0;
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // Empty when the user cancels.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& suggested_name,
                              const QString& filter) = 0;
    virtual QString open_file(QWidget* parent, const QString& title, const QString& filter) = 0;
    virtual bool open_url(const QString& url) = 0;
    virtual void set_clipboard(const QString& text) = 0;
};

// The installed implementation (the real Qt one unless a test installed another).
Dialogs& dialogs();
// Installs d (not owned); nullptr restores the real one.
void install_dialogs(Dialogs* d);

// Puts the value on the clipboard, then opens the address in the default browser.
void copy_and_open(const QString& value, const QString& url);

}  // namespace app
