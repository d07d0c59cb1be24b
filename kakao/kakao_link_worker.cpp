/*
 * Runs one Kakao link in a process of its own and turns the outcome into out.json. The browser
 * opener is replaced before first_time_setup runs, so the authorize address goes to a file beside
 * out.json. A link that ends with ok false still writes its reply, while one that throws leaves
 * only a log line.
 */
#include "kakao/kakao_link_worker.h"

#include <exception>

#include "jobs/exit_status.h"
#include "kakao/kakao_link.h"
#include "kakao/kakao_link_job.h"
#include "kakao/kakao_link_p.h"
#include "platform/debug_log.h"

namespace kakao::link_worker {

int main(const QStringList& argv) {
    // argv[0] is the executable's path, so a size of 1 means no output path was given.
    if (argv.size() < 2) return jobs::exit_code(jobs::ExitStatus::MissingArguments);
    const QString& out_path = argv.at(1);
    const QString url_path = authorize_url_path(out_path);
    // Captures url_path by value, so the stored opener does not depend on this function's locals.
    kakao::_set_browser_opener([url_path](const std::string& url) {
        try {
            platform::write_file_atomic(url_path, QByteArray::fromStdString(url),
                                        platform::FileAccess::OwnerOnly);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    });

    Reply reply;
    try {
        const auto [ok, msg] = kakao::first_time_setup(LINK_TIMEOUT_S);
        reply.ok = ok;
        reply.msg = msg;
    } catch (const std::exception& e) {
        platform::append_debug_log(
            QStringLiteral("kakao"),
            QStringLiteral("link failed: %1").arg(QString::fromUtf8(e.what())));
        return jobs::exit_code(jobs::ExitStatus::Ok);
    }
    platform::append_debug_log(QStringLiteral("kakao"), reply.ok ? QStringLiteral("link done")
                                                                 : QStringLiteral("link not done"));
    try {
        platform::write_json_file(out_path, to_json(reply), platform::JsonStyle::Job);
    } catch (const std::exception&) {
        return jobs::exit_code(jobs::ExitStatus::OutputUnwritable);
    }
    return jobs::exit_code(jobs::ExitStatus::Ok);
}

}  // namespace kakao::link_worker
