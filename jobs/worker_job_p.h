// The worker job's own helpers, for its source and its tests.
#pragma once

#include <QString>
#include <QStringList>

namespace jobs {

// The argument list that starts a worker: the executable, "--worker", the name, the job
// arguments.
QStringList worker_argv(const QString& executable, const QString& worker_name,
                        const QStringList& args);

}  // namespace jobs
