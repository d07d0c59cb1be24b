#include "landuse/facility_client.h"

#include <QDir>

namespace landuse {
namespace {

using jobs::JobEnd;
using jobs::JobEndKind;

jobs::WorkerJobKind facility_kind(qsizetype addresses, std::optional<double> limit) {
    jobs::WorkerJobKind kind = jobs::job_kind(worker::WORKER_NAME, jobs::limits::FACILITY);
    kind.time_limit_s =
        limit.value_or(jobs::limits::facility_time_limit_s(static_cast<int>(addresses)));
    return kind;
}

}  // namespace

FacilityClient::FacilityClient(QObject* parent)
    : QObject(parent), client_(facility_kind(0, std::nullopt), this) {
    client_.kind().reads_partial = true;
    connect(
        &client_, &jobs::WorkerClient::partial_output, this,
        [this](const platform::Json& output) { emit partial(worker::output_from_json(output)); });
    connect(&client_, &jobs::WorkerClient::ended, this, [this](const JobEnd& end) {
        switch (end.kind) {
            case JobEndKind::Finished:
                emit succeeded(worker::output_from_json(end.output), end.elapsed_s, end.exit_code);
                return;
            case JobEndKind::TimedOut:
                emit timed_out(jobs::end_text(jobs::texts::FACILITY_WINDOW, end));
                return;
            case JobEndKind::Cancelled:
                return;
            case JobEndKind::FailedToStart:
            case JobEndKind::Failed:
            case JobEndKind::OutputUnreadable:
                emit failed(jobs::end_text(jobs::texts::FACILITY_WINDOW, end), end.elapsed_s,
                            end.exit_code);
                return;
        }
    });
}

void FacilityClient::start(const worker::Request& request) {
    client_.kind().time_limit_s =
        facility_kind(request.주소_목록.size(), limit_override_).time_limit_s;
    client_.start(worker::to_json(request));
}

std::optional<worker::Output> FacilityClient::stop() {
    if (!client_.running()) return std::nullopt;
    // What the worker wrote last is read before its folder goes with the job.
    const platform::Json output = platform::read_json_file(
        QDir(client_.job()->directory()).filePath(QStringLiteral("out.json")));
    client_.cancel();
    return worker::output_from_json(output);
}

platform::Result<worker::Output> check_blocking(const worker::Request& request) {
    const JobEnd end = jobs::run_blocking(facility_kind(request.주소_목록.size(), std::nullopt),
                                          worker::to_json(request));
    if (end.kind != JobEndKind::Finished)
        return platform::Failure{jobs::end_text(jobs::texts::FACILITY_MORNING, end)};
    return worker::output_from_json(end.output);
}

}  // namespace landuse
