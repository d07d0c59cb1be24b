// The shared debug log _debug.log in the program folder. One line per event,
// "[HH:MM:SS][tag] message", appended with a single write so that lines of several
// processes interleave but never tear. A log that cannot be written is skipped.
#pragma once

#include <QString>

namespace platform {

QString debug_log_path();
void append_debug_log(const QString& tag, const QString& message);
// "core pid=1234" style tags.
QString pid_tag(const char* writer);
// append_debug_log(pid_tag(writer), message): the lines of processes of which several
// run at once (the workers, the search core), each saying which process wrote it.
void append_process_log(const char* writer, const QString& message);

}  // namespace platform
