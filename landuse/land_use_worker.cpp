/*
 * Runs one batch of facility checks from the input file to the output file. Each address passes
 * through resolving, the browser check and a rewrite of the output; a failure on the way becomes
 * that address's result, so the loop goes on. The growing output is shared with the write lambda,
 * and the browser is held in a slot that outlives the single checks.
 */
#include "landuse/land_use_worker.h"

#include <QElapsedTimer>
#include <exception>
#include <memory>
#include <set>

#include "jobs/dispatch.h"
#include "jobs/exit_status.h"
#include "landuse/land_use.h"
#include "landuse/land_use_job.h"
#include "landuse/land_use_p.h"
#include "platform/browser/browser.h"
#include "platform/debug_log.h"
#include "platform/json_file.h"

namespace landuse::worker {

namespace {

QString message_of(const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    return text.isEmpty() ? QStringLiteral("알 수 없는 오류") : text;
}

// The run's browser: started on first use, dropped when it has gone away or when
// every address is to have one of its own.
class BrowserSlot {
public:
    explicit BrowserSlot(bool per_address) : per_address_(per_address) {}

    browser::Browser& get() {
        // A browser that dies during a check is noticed only here, at the next address; the check
        // it died in keeps its failure. If launch throws, the slot stays empty and the next call
        // tries again.
        if (browser_ && !browser_->is_connected()) browser_.reset();
        if (!browser_) {
            browser_ = browser::Browser::launch();
            platform::append_process_log(
                "landuse worker",
                QStringLiteral("browser started in %1 ms").arg(browser_->launch_ms()));
        }
        return *browser_;
    }
    void after_address() {
        if (per_address_) browser_.reset();
    }

private:
    bool per_address_;
    std::unique_ptr<browser::Browser> browser_;
};

}  // namespace

int main(const QStringList& argv) {
    const auto files = jobs::read_worker_files(argv, "landuse worker");
    if (const auto* status = std::get_if<jobs::ExitStatus>(&files)) return jobs::exit_code(*status);
    const QString& out_path = std::get<jobs::WorkerFiles>(files).out_path;
    const Json& input = std::get<jobs::WorkerFiles>(files).input;
    // Must precede request_from_json, which would silently drop the bad member and leave, for
    // instance, an empty list that ends as a successful run.
    if (const QString bad = request_problem(input); !bad.isEmpty()) {
        platform::append_process_log(
            "landuse worker",
            QStringLiteral("input member %1 of another type; nothing checked").arg(bad));
        return jobs::exit_code(jobs::ExitStatus::InputUnreadable);
    }
    const Request request = request_from_json(input);
    platform::append_process_log("landuse worker",
                                 QStringLiteral("facility check of %1 addresses, facility=%2")
                                     .arg(request.주소_목록.size())
                                     .arg(request.시설));

    Output output;
    // Reports a failed write as false instead of throwing, so main can end with the matching exit
    // status.
    const auto write = [&]() {
        try {
            platform::write_json_file(out_path, to_json(output), platform::JsonStyle::Job);
            return true;
        } catch (const std::exception& e) {
            platform::append_process_log(
                "landuse worker",
                QStringLiteral("cannot write %1: %2").arg(out_path, message_of(e)));
            return false;
        }
    };

    BrowserSlot slot(request.browser_per_address);
    std::set<QString> seen;
    bool facility_checked = false;
    for (const QString& address : request.주소_목록) {
        // Compares the exact text: two spellings that differ by one blank are both checked.
        if (!seen.insert(address).second) continue;
        QElapsedTimer clock;
        clock.start();
        landuse::FacilityResult result;
        try {
            // Resolved before slot.get(), so a list of unreadable addresses starts no browser.
            const landuse::ResolvedAddress resolved = landuse::resolve_address(address);
            if (!resolved.parts) {
                result = landuse::FacilityResult::failure(resolved.error);
            } else {
                if (!resolved.lot_address.isEmpty())
                    platform::append_process_log(
                        "landuse worker",
                        QStringLiteral("%1: lot address %2").arg(address, resolved.lot_address));
                // slot.get() stands inside the try, so a failed launch is also recorded under this
                // address.
                result =
                    landuse::check_facility(slot.get(), resolved, request.시설, request.timeout_ms);
            }
        } catch (const std::exception& e) {
            // The cast gives null for exceptions from elsewhere, which then count as Other.
            const auto* error = dynamic_cast<const browser::Error*>(&e);
            result = landuse::FacilityResult::failure(
                message_of(e), error ? error->kind() : platform::FailureKind::Other);
        } catch (...) {
            result = landuse::FacilityResult::failure(QStringLiteral("알 수 없는 오류"));
        }
        // Placed after the handlers so that a per-address browser is dropped after a failed check
        // too.
        slot.after_address();
        platform::append_process_log(
            "landuse worker",
            QStringLiteral("%1: %2 in %3 ms")
                .arg(address, result.ok ? result.가능여부 : result.error.value_or(QString()))
                .arg(clock.elapsed()));
        // These are copied out first because the move below leaves result unusable.
        const bool unlisted = result.facility_unlisted;
        const bool table_read = result.ok || unlisted;
        const QStringList table_names = result.표_시설;
        output.results.emplace_back(address, std::move(result));
        // Only the first table read can stop the run. If address 1 fails to resolve and address 2
        // finds no row, the run stops with two results; if address 1 had given an answer, address
        // 2 would just keep its own failure and address 3 would follow.
        if (!facility_checked && unlisted) {
            output.error = landuse::unlisted_facility_message(request.시설, table_names);
            platform::append_process_log(
                "landuse worker",
                QStringLiteral("the site's table lists no facility '%1': run stopped")
                    .arg(request.시설));
            // Leaves before the write in the loop; the final write below stores this result and
            // the error.
            break;
        }
        facility_checked = facility_checked || table_read;
        if (!write()) return jobs::exit_code(jobs::ExitStatus::OutputUnwritable);
    }
    // Also set after an early stop, so done alone does not mean that every address was checked;
    // error tells the two apart.
    output.done = true;
    if (!write()) return jobs::exit_code(jobs::ExitStatus::OutputUnwritable);
    platform::append_process_log("landuse worker",
                                 QStringLiteral("facility check finished, wrote %1").arg(out_path));
    return jobs::exit_code(jobs::ExitStatus::Ok);
}

}  // namespace landuse::worker
