/*
 * Relays the signals of the two search clients one to one, so listeners connect to the controller
 * alone. Around a condition search it also keeps the query with its start time and saves the
 * conditions, while a case-number request goes straight to its client. Neither search stops the
 * other here. The notice function stands apart and words a box from two counts.
 */
#include "app/search_controller.h"

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "search/search_conditions.h"

namespace app {

using search::CaseNoClient;
using search::SearchClient;

SearchController::SearchController(QObject* parent)
    : QObject(parent), search_(this), case_no_(this) {
    connect(&search_, &SearchClient::running_changed, this,
            &SearchController::search_running_changed);
    connect(&search_, &SearchClient::progress, this, &SearchController::search_progress);
    connect(&search_, &SearchClient::succeeded, this, &SearchController::search_succeeded);
    connect(&search_, &SearchClient::incomplete, this, &SearchController::search_incomplete);
    connect(&search_, &SearchClient::failed, this, &SearchController::search_failed);
    connect(&search_, &SearchClient::stopped, this, &SearchController::search_stopped);
    connect(&search_, &SearchClient::kept, this, &SearchController::search_kept);
    connect(&case_no_, &CaseNoClient::running_changed, this,
            &SearchController::case_no_running_changed);
    connect(&case_no_, &CaseNoClient::succeeded, this, &SearchController::case_no_succeeded);
    connect(&case_no_, &CaseNoClient::failed, this, &SearchController::case_no_failed);
    connect(&case_no_, &CaseNoClient::timed_out, this, &SearchController::case_no_timed_out);
}

void SearchController::start_search(const search::SearchQuery& query) {
    // Comes before last_query_ changes, so anything reported during the cancel still finds the old
    // query there.
    search_.cancel();
    last_query_ = query;
    last_started_at_ = platform::now();
    // The query and its time are already set, so a listener can read both, and the new job has not
    // yet reported anything.
    emit search_started();
    try {
        search::save_config(search::config_of(query));
    } catch (const std::exception& e) {
        // The search runs all the same; only the next start would miss these conditions.
        platform::append_debug_log(
            QStringLiteral("gui"),
            QStringLiteral("cannot save search conditions: %1").arg(QString::fromUtf8(e.what())));
    }
    search_.start(query);
}

bool SearchController::stop_search() {
    return search_.stop();
}

bool SearchController::start_case_no_search(const search::worker::CaseNoRequest& request) {
    return case_no_.start(request);
}

CaseNoNotice case_no_added_notice(int added, int present) {
    // Tested first, so 0 added with 3 present, or with none, gives this text. 2 added with 1
    // present gives the second, 2 with 0 the last.
    if (added == 0)
        return {QStringLiteral("안내"), QStringLiteral("이미 결과 표에 있는 사건입니다.")};
    if (present > 0)
        return {QStringLiteral("찾기 완료"),
                QStringLiteral("%1건 추가, %2건은 이미 표에 있습니다").arg(added).arg(present)};
    return {QStringLiteral("찾기 완료"),
            QStringLiteral("%1건을 결과 표 맨 위에 추가했습니다.").arg(added)};
}

}  // namespace app
