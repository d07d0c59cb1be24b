// 경매검색_워커: the search worker, started by the main window as
// `--worker 경매검색_워커 <in.json> <out.json> [<progress.txt>]`. It runs the case-number
// search when the input has a non-empty 사건번호, else the condition search,
// writes each progress text of the condition search over the progress file,
// and leaves {"ok":true,"results":[…],"total":N} or {"ok":false,"error":"…"} in the output
// file (one line, UTF-8). Every failure of the search itself ends with exit status 0;
// only a missing or unreadable input file or an unwritable output file ends the process
// with a failure status and without output.
#pragma once

#include <QString>
#include <QStringList>

namespace 경매검색_워커 {

// argv: the executable's path, then the job arguments (input, output, progress).
int main(const QStringList& argv);

// Replaces the progress file's content with the text (UTF-8, no line end); a failure
// to write is ignored; without a progress path the text is dropped.
void _progress_cb(const QString& text);

// A debug-log line with the tag "worker pid={pid}".
void _dlog(const QString& message);

}  // namespace 경매검색_워커
