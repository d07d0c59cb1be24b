// nurigom_browser_owner <url>: a process that owns a headless browser and never lets it
// go. It launches Chrome through the driver, opens the URL, prints
// "READY <chrome pid> <profile dir>" on one line and then blocks for ever, so that a test
// can SIGKILL it and check that no Chrome process outlives it.
#include <QCoreApplication>
#include <QThread>

#include <cstdio>

#include "platform/browser/browser.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        auto browser = browser::Browser::launch();
        browser::Page& page = browser->new_page();
        if (args.size() > 1) page.navigate(args.at(1));
        std::printf("READY %lld %s\n", static_cast<long long>(browser->process_id()),
                    browser->profile_dir().toUtf8().constData());
        std::fflush(stdout);
        for (;;) {
            page.wait_for_timeout(1000);  // keeps reading events, as a worker would
        }
    } catch (const std::exception& e) {
        std::printf("FAILED %s\n", e.what());
        std::fflush(stdout);
        return 1;
    }
}
