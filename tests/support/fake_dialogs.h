// The scripted Dialogs seam of the GUI tests: records every box, answers
// questions and file dialogs from queues.
#pragma once

#include <QString>
#include <deque>
#include <vector>

#include "app/dialogs.h"

namespace testsupport {

class FakeDialogs : public app::Dialogs {
public:
    struct Shown {
        QString kind;  // info, warning, error, question
        QString title;
        QString text;
        QString details;  // error_with_details: what "자세히" shows
    };
    std::vector<Shown> shown;
    std::deque<bool> yes_no_answers;   // empty: answers no
    std::deque<QString> file_answers;  // empty: cancelled
    std::vector<QString> opened_urls;
    QString clipboard;
    // The file dialogs asked so far: kind save or open, the title, the proposed name
    // (save) and the filter.
    struct FileAsked {
        QString kind;
        QString title;
        QString suggested_name;
        QString filter;
    };
    std::vector<FileAsked> file_dialogs;

    void info(QWidget*, const QString& t, const QString& x) override {
        shown.push_back({"info", t, x, {}});
    }
    void warning(QWidget*, const QString& t, const QString& x) override {
        shown.push_back({"warning", t, x, {}});
    }
    void error(QWidget*, const QString& t, const QString& x) override {
        shown.push_back({"error", t, x, {}});
    }
    void error_with_details(QWidget*, const QString& t, const QString& x,
                            const QString& d) override {
        shown.push_back({"error", t, x, d});
    }
    bool ask_yes_no(QWidget*, const QString& t, const QString& x) override {
        shown.push_back({"question", t, x, {}});
        if (yes_no_answers.empty()) return false;
        const bool a = yes_no_answers.front();
        yes_no_answers.pop_front();
        return a;
    }
    QString save_file(QWidget*, const QString& t, const QString& name, const QString& f) override {
        file_dialogs.push_back({"save", t, name, f});
        return next_file();
    }
    QString open_file(QWidget*, const QString& t, const QString& f) override {
        file_dialogs.push_back({"open", t, {}, f});
        return next_file();
    }
    bool open_url(const QString& url) override {
        opened_urls.push_back(url);
        return true;
    }
    void set_clipboard(const QString& text) override { clipboard = text; }

private:
    QString next_file() {
        if (file_answers.empty()) return {};
        QString f = file_answers.front();
        file_answers.pop_front();
        return f;
    }
};

}  // namespace testsupport
