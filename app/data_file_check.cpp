/*
 * Compares the top-level JSON type of two support files with the type expected of them, and tells
 * the user about mismatches in a single error box. The reporting function runs the check, writes
 * the names to the debug log, shows the box and hands the same list back.
 */
#include "app/data_file_check.h"

#include <QFile>

#include "app/dialogs.h"
#include "platform/debug_log.h"
#include "platform/json_file.h"
#include "platform/paths.h"
#include "search/options.h"

namespace app {

QStringList damaged_data_files() {
    struct DataFile {
        const char* name;
        bool (*expected)(const platform::Json&);
    };
    static const DataFile files[] = {
        {search::OPTIONS_PATH, [](const platform::Json& j) { return j.is_object(); }},
        {search::COURT_LIST_PATH, [](const platform::Json& j) { return j.is_array(); }},
    };
    QStringList damaged;
    for (const DataFile& f : files) {
        const QString path = platform::support_file(QString::fromUtf8(f.name));
        // Skipped before reading, so that an absent file does not count as damaged.
        if (!QFile::exists(path)) continue;
        // Only the outermost type is tested: an empty {} passes as an object.
        if (!f.expected(platform::read_json_file(path))) damaged << QString::fromUtf8(f.name);
    }
    return damaged;
}

QStringList report_damaged_data_files(QWidget* parent) {
    QStringList damaged = damaged_data_files();
    if (damaged.isEmpty()) return damaged;
    platform::append_debug_log(QStringLiteral("gui"),
                               QStringLiteral("damaged data file: %1").arg(damaged.join(", ")));
    dialogs().error(parent, QStringLiteral("데이터 파일 손상"),
                    QStringLiteral("%1 파일이 손상되어 읽을 수 없습니다. 프로그램을 다시 "
                                   "설치하면 복구됩니다.")
                        .arg(damaged.join(QStringLiteral(", "))));
    return damaged;
}

}  // namespace app
