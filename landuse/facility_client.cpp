/*
 * Runs the facility check in a worker job, either with signals while an event loop runs or waited
 * for in one call. Both ways build the job from facility_kind, whose time limit grows with the
 * number of addresses, and read the output with the same contract reader.
 */
#include "landuse/facility_client.h"

namespace landuse {
namespace {

using jobs::JobEnd;

jobs::WorkerJobKind facility_kind(qsizetype addresses, std::optional<double> limit) {
    jobs::WorkerJobKind kind = jobs::job_kind(worker::WORKER_NAME, jobs::limits::FACILITY);
    kind.time_limit_s =
        limit.value_or(jobs::limits::facility_time_limit_s(static_cast<int>(addresses)));
    return kind;
}

}  // namespace

FacilityClient::FacilityClient(QObject* parent)
    : QObject(parent), client_(facility_kind(0, std::nullopt), this) {
    // The limit for zero addresses given above is provisional: start replaces it for each request.
    client_.kind().reads_partial = true;
    connect(
        &client_, &jobs::WorkerClient::partial_output, this,
        [this](const platform::Json& output) { emit partial(worker::output_from_json(output)); });
    connect(&client_, &jobs::WorkerClient::ended, this, [this](const JobEnd& end) {
        const auto outcome = jobs::outcome_of<worker::Output>(end, jobs::texts::FACILITY_WINDOW,
                                                              &worker::output_from_json);
        // A readable reply comes before a time-out or failure, and an end with none of the three
        // emits nothing.
        if (outcome.reply)
            emit succeeded(*outcome.reply, end.elapsed_s, end.exit_code);
        else if (outcome.timed_out)
            emit timed_out(outcome.failure->text);
        else if (outcome.failure)
            emit failed(outcome.failure->text, end.elapsed_s, end.exit_code);
    });
}

void FacilityClient::start(const worker::Request& request) {
    // Only the limit is copied, so reads_partial from the constructor stays set.
    client_.kind().time_limit_s =
        facility_kind(request.주소_목록.size(), limit_override_).time_limit_s;
    client_.start(worker::to_json(request));
}

std::optional<worker::Output> FacilityClient::stop() {
    // What the worker wrote last, read before its folder goes with the job.
    const std::optional<JobEnd> end = client_.cancel();
    if (!end) return std::nullopt;
    // None means that nothing ran; a cancelled job's output goes through the reader whatever it
    // holds.
    return worker::output_from_json(end->output);
}

platform::Result<worker::Output> check_blocking(const worker::Request& request) {
    const JobEnd end = jobs::run_blocking(facility_kind(request.주소_목록.size(), std::nullopt),
                                          worker::to_json(request));
    return jobs::outcome_of<worker::Output>(end, jobs::texts::FACILITY_MORNING,
                                            &worker::output_from_json)
        .result();
}

}  // namespace landuse
