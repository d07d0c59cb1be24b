// Appends lines to the debug log of a program folder through the program's own writer, for
// the test of several processes writing one log at once (test_paths_and_log.cpp).
//   nurigom_log_writer <program folder> <tag> <count> <text>
#include <QCoreApplication>
#include <QStringList>

#include "platform/debug_log.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
    const QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5) return 2;
    bool number = false;
    const int count = args[3].toInt(&number);
    if (!number) return 2;
    platform::override_program_dir(args[1]);
    for (int i = 0; i < count; ++i) platform::append_debug_log(args[2], args[4]);
    return 0;
}
