// 카카오_연동_워커: the link worker, started by the main window as
// `--worker 카카오_연동_워커 <out.json>` (kakao_link_job.h holds the contract). Ends
// with ExitStatus::MissingArguments without its argument, OutputUnwritable when
// out.json cannot be written, Ok otherwise (also when the link failed without a
// message and no output was written: the window reads only out.json).
#pragma once

#include <QStringList>

namespace kakao::link_worker {

// argv: the executable's path, then the output path.
int main(const QStringList& argv);

}  // namespace kakao::link_worker
