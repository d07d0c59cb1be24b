#include "notify/morning_run.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <utility>

#include "landuse/facility_client.h"
#include "landuse/land_use.h"
#include "landuse/land_use_job.h"
#include "notify/new_items.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/process_tree.h"
#include "search/search_client.h"
#include "search/search_conditions.h"

namespace notify {
namespace {

using search::AuctionItem;
using search::worker::ConditionRequest;

void log(const QString& message) {
    platform::append_debug_log(QString::fromUtf8(LOG_TAG), message);
}

// One search of the day and the watch that asked for it (none: the saved conditions).
struct Plan {
    std::optional<PeriodWatch> watch;
    ConditionRequest request;
};

// Why the saved conditions cannot be searched ("" when they can): a file that is there
// but is not a JSON object, a member of another type than the window writes, or no
// province at all. Reading such a file by the lenient rules of the window would turn
// every unreadable member into "전체" and widen the search, up to the whole country.
QString conditions_problem() {
    const QString path = platform::program_file(QString::fromUtf8(search::CONFIG_PATH));
    if (!QFileInfo::exists(path)) return {};  // never saved: the window's defaults
    const Json cfg = platform::read_json_file(path);
    if (!cfg.is_object()) return QStringLiteral("not a JSON object");
    for (const char* key : {"sido", "대분류", "중분류", "소분류", "가격최소", "가격최대"}) {
        const auto it = cfg.find(key);
        if (it != cfg.end() && !it->is_string())
            return QStringLiteral("member %1 is not a text").arg(QString::fromUtf8(key));
    }
    if (!cfg.contains("sido")) return QStringLiteral("member sido is missing");
    if (const auto it = cfg.find("sigungu"); it != cfg.end()) {
        const bool texts =
            it->is_string() ||
            (it->is_array() &&
             std::all_of(it->begin(), it->end(), [](const Json& v) { return v.is_string(); }));
        if (!texts) return QStringLiteral("member sigungu is not a text or a list of texts");
    }
    return {};
}

std::vector<Plan> plans_of(const QDate& today) {
    if (!conditions_problem().isEmpty()) return {};
    search::SearchQuery saved = search::query_from_config(search::load_config());
    saved.date_start = today.toString(QStringLiteral("yyyy.MM.dd"));
    saved.date_end = today.addDays(SALE_PERIOD_DAYS).toString(QStringLiteral("yyyy.MM.dd"));
    std::vector<Plan> plans;
    for (const PeriodWatch& w : active_watches(today)) {
        search::SearchQuery q = saved;
        // A watch without a province is the whole country.
        q.sido = w.시도.isEmpty() ? std::nullopt : std::optional<QString>(w.시도);
        q.sigungu = w.시도.isEmpty() || w.시군구.isEmpty() ? std::nullopt
                                                           : std::optional<QStringList>(w.시군구);
        plans.push_back({w, search::worker::condition_request(q)});
    }
    if (plans.empty()) plans.push_back({std::nullopt, search::worker::condition_request(saved)});
    for (Plan& p : plans) p.request.time_limit_s = MORNING_SEARCH_LIMIT_S;
    return plans;
}

QString describe(const Plan& plan) {
    if (!plan.watch) return QStringLiteral("saved conditions");
    return QStringLiteral("watch %1 (%2)").arg(plan.watch->시설, watch_region_summary(*plan.watch));
}

QString held_back_text(int count) {
    return QStringLiteral("외 %1건: 프로그램에서 확인하세요").arg(count);
}

QString damaged_record_text(const QString& moved_to, int listed) {
    return QStringLiteral(
               "[물건봄] 신규물건 기록 파일(%1)이 손상되어 %2(으)로 옮겨 두었습니다. "
               "지금 검색된 물건 %3건을 새 기록에 올렸고, 다음 알림부터 그 뒤에 "
               "나온 새 물건을 알려드립니다.")
        .arg(QString::fromUtf8(SEEN_PATH), QFileInfo(moved_to).fileName(), QString::number(listed));
}

SearchOutcome run_search(const MorningParts& parts, const ConditionRequest& request) {
    try {
        return parts.search(request);
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what()), {}, true, 0};
    }
}

SendOutcome run_send(const MorningParts& parts, const QString& text) {
    try {
        return parts.send(text);
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what())};
    }
}

FacilityCheckOutcome run_check(const MorningParts& parts, const std::vector<AuctionItem>& items,
                               const QString& facility) {
    try {
        return parts.facility_check(items, facility);
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what()), {}};
    }
}

// The run's state: the record as it grows, and the report.
class Run {
public:
    Run(const MorningParts& parts, MorningReport& report) : parts_(parts), report_(report) {
        const SeenRecord record = load_seen_record();
        seen_ = record.ids;
        if (record.damaged) {
            report_.record_damaged = true;
            try {
                report_.record_moved_to = move_seen_record_aside();
            } catch (const platform::JsonWriteError& e) {
                // Never overwritten in place: nothing is recorded or sent.
                report_.record_unwritable = true;
                stopped_ = true;
                log(QStringLiteral("seen record damaged and not moved aside, run stopped: %1")
                        .arg(QString::fromUtf8(e.what())));
            }
        }
        report_.first_run = seen_.empty() && !record.damaged;
    }

    // Records only: the first run, and the run after a damaged record.
    bool recording_only() const { return report_.first_run || report_.record_damaged; }

    void handle(const Plan& plan) {
        ++report_.searches;
        const SearchOutcome out = run_search(parts_, plan.request);
        if (!out.ok) {
            ++report_.failed_searches;
            log(QStringLiteral("search failed (%1): %2").arg(describe(plan), out.error));
        } else if (!out.complete) {
            ++report_.failed_searches;
            report_.not_read += out.not_read;
            log(QStringLiteral("search incomplete (%1): %2").arg(describe(plan), out.error));
        }
        for (const AuctionItem& item : out.items) {
            const QString key = item_key(item);
            if (!key.isEmpty()) found_.insert(key);
        }
        log(QStringLiteral("%1: %2 items").arg(describe(plan), QString::number(out.items.size())));
        if (recording_only() || stopped_) return;

        const std::vector<AuctionItem> fresh = find_new_items(out.items, seen_);
        if (fresh.empty()) return;
        if (!plan.watch) {
            for (const AuctionItem& item : fresh) announce(item, {});
            return;
        }
        if (!parts_.facility_check) {
            log(QStringLiteral("no facility check: %1 new items of %2 announced without a verdict")
                    .arg(QString::number(fresh.size()), describe(plan)));
            for (const AuctionItem& item : fresh) announce(item, {});
            return;
        }
        const FacilityCheckOutcome check = run_check(parts_, fresh, plan.watch->시설);
        if (!check.ok || check.verdicts.size() != static_cast<qsizetype>(fresh.size())) {
            ++report_.failed_checks;
            log(QStringLiteral("facility check failed (%1): %2")
                    .arg(describe(plan),
                         check.ok ? QStringLiteral("wrong number of verdicts") : check.error));
            return;
        }
        for (size_t i = 0; i < fresh.size(); ++i) {
            if (check.verdicts[static_cast<qsizetype>(i)] == QString::fromUtf8(PERMITTED)) {
                announce(fresh[i], plan.watch->시설);
            } else {
                // Another watch of the day may still judge it otherwise.
                declined_.insert(item_key(fresh[i]));
            }
        }
    }

    void finish() {
        report_.found = static_cast<int>(found_.size());
        if (stopped_) return;
        SeenIds add = recording_only() ? found_ : SeenIds{};
        for (const QString& key : declined_) {
            if (seen_.contains(key)) continue;  // another watch of this run announced it
            add.insert(key);
            ++report_.declined;
        }
        SeenIds held;  // beyond the run's messages, announced by one summary line
        for (const QString& key : held_back_)
            if (!seen_.contains(key)) held.insert(key);
        add.insert(held.begin(), held.end());
        if (!add.empty()) {
            SeenIds next = seen_;
            next.insert(add.begin(), add.end());
            if (!save(next)) return;
            report_.recorded += static_cast<int>(next.size() - seen_.size());
            seen_ = std::move(next);
        }
        if (report_.record_damaged) {
            send_notice(
                damaged_record_text(report_.record_moved_to, static_cast<int>(seen_.size())), {});
        }
        if (!held.empty()) {
            report_.held_back = static_cast<int>(held.size());
            send_notice(held_back_text(report_.held_back), held);
        }
    }

private:
    // At most once: the key is in the saved record before its message goes out, and is
    // taken out again when the send fails. A run killed during a send leaves the item
    // recorded, so it is never announced twice (and, that once, not at all).
    void announce(const AuctionItem& item, const QString& facility) {
        const QString key = item_key(item);
        // Sent, failed or held back for an earlier watch of this run.
        if (stopped_ || seen_.contains(key) || failed_.contains(key) || held_back_.contains(key))
            return;
        if (attempted_ >= MAX_ITEM_MESSAGES) {
            held_back_.insert(key);
            return;
        }
        SeenIds next = seen_;
        next.insert(key);
        if (!save(next)) return;  // nothing is sent whose key cannot be recorded first
        const SeenIds before = std::exchange(seen_, std::move(next));
        ++attempted_;
        const QString text = build_kakao_message(item, facility);
        const SendOutcome sent = run_send(parts_, text);
        if (!sent.ok) {
            ++report_.failed_sends;
            failed_.insert(key);
            log(QStringLiteral("send failed for %1: %2").arg(key, sent.message));
            unrecord(before, {key});
            return;
        }
        ++report_.announced;
        report_.sent << text;
        ++report_.recorded;
        log(QStringLiteral("sent %1").arg(key));
    }

    // A message of the run itself; the keys it covers are recorded already and are taken
    // out again when it cannot be sent, so that the next morning announces them.
    void send_notice(const QString& text, const SeenIds& covered) {
        const SendOutcome sent = run_send(parts_, text);
        if (sent.ok) {
            report_.sent << text;
            return;
        }
        ++report_.failed_sends;
        log(QStringLiteral("send failed for the run's notice: %1").arg(sent.message));
        if (covered.empty()) return;
        SeenIds before = seen_;
        for (const QString& key : covered) before.erase(key);
        if (unrecord(before, covered)) report_.recorded -= static_cast<int>(covered.size());
    }

    // Puts the record back to `before` after a failed send of `keys`.
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a record, keys out of it
    bool unrecord(const SeenIds& before, const SeenIds& keys) {
        if (!save(before)) {
            QStringList list(keys.begin(), keys.end());
            log(QStringLiteral("recorded without a message (never sent): %1")
                    .arg(list.join(QStringLiteral(", "))));
            return false;
        }
        seen_ = before;
        return true;
    }

    // Saves the record; when it cannot be written nothing more is sent or recorded.
    bool save(const SeenIds& ids) {
        try {
            save_seen_ids(ids);
            return true;
        } catch (const platform::JsonWriteError& e) {
            report_.record_unwritable = true;
            stopped_ = true;
            log(QStringLiteral("seen record not written, run stopped: %1")
                    .arg(QString::fromUtf8(e.what())));
            return false;
        }
    }

    const MorningParts& parts_;
    MorningReport& report_;
    SeenIds seen_;  // as saved
    SeenIds found_;
    SeenIds declined_;
    SeenIds failed_;
    SeenIds held_back_;
    int attempted_ = 0;  // item messages tried
    bool stopped_ = false;
};

}  // namespace

std::vector<ConditionRequest> morning_requests(const QDate& today) {
    std::vector<ConditionRequest> out;
    for (const Plan& p : plans_of(today)) out.push_back(p.request);
    return out;
}

namespace {

void check_watchlist(const MorningParts& parts, const QDate& today, MorningReport& report) {
    if (!parts.case_search) return;
    report.watch = check_watched_items(parts.case_search, parts.send, today);
    report.sent << report.watch.sent;
    log(QStringLiteral("watched items: %1 checked, %2 changes sent, %3 send failures%4")
            .arg(report.watch.watched)
            .arg(report.watch.changes)
            .arg(report.watch.failed_sends)
            .arg(report.watch.search_failed
                     ? QStringLiteral(", search failed: %1").arg(report.watch.error)
                     : QString()));
}

MorningReport run_new_items(const MorningParts& parts, const QDate& today);

}  // namespace

MorningReport run_morning(const MorningParts& parts, const QDate& today) {
    MorningReport report = run_new_items(parts, today);
    check_watchlist(parts, today, report);
    return report;
}

namespace {

MorningReport run_new_items(const MorningParts& parts, const QDate& today) {
    MorningReport report;
    report.conditions_problem = conditions_problem();
    if (!report.conditions_problem.isEmpty()) {
        log(QStringLiteral("search conditions %1 unreadable (%2); run stopped, nothing searched")
                .arg(QString::fromUtf8(search::CONFIG_PATH), report.conditions_problem));
        return report;
    }
    const std::vector<Plan> plans = plans_of(today);
    Run run(parts, report);
    const QString mode = report.first_run ? QStringLiteral(", first run: recording only")
                         : report.record_damaged
                             ? QStringLiteral(", damaged record: recording only")
                             : QString();
    log(QStringLiteral("morning run %1: %2 search(es)%3")
            .arg(today.toString(Qt::ISODate), QString::number(plans.size()), mode));
    for (const Plan& plan : plans) run.handle(plan);
    run.finish();
    log(QStringLiteral("morning run done: %1 found, %2 sent, %3 send failures, %4 declined, "
                       "%5 failed searches, %6 failed checks, %7 recorded, %8 held back, "
                       "%9 items not read")
            .arg(report.found)
            .arg(report.announced)
            .arg(report.failed_sends)
            .arg(report.declined)
            .arg(report.failed_searches)
            .arg(report.failed_checks)
            .arg(report.recorded)
            .arg(report.held_back)
            .arg(report.not_read));
    return report;
}

}  // namespace

namespace {

// Whether the lock names a living morning run of this program: a lock that cannot be
// read, names no process, a dead one or one that is not a morning run (its id reused
// after a power cut) is stale. Where the process table cannot be read, a living process
// of that id counts as the run.
bool lock_holder_alive(bool info_read, qint64 pid) {
    if (!info_read || pid <= 0 || pid == QCoreApplication::applicationPid()) return false;
    if (!platform::process_alive(pid)) return false;
    const std::vector<platform::ProcessInfo> table = platform::process_table();
    if (table.empty()) return true;
    const auto it = std::find_if(table.begin(), table.end(),
                                 [pid](const platform::ProcessInfo& p) { return p.pid == pid; });
    return it != table.end() && it->command_line.split(' ').contains("--morning");
}

}  // namespace

int morning_main(const MorningParts& parts, const QDate& today) {
    QLockFile lock(platform::program_file(QString::fromUtf8(MORNING_LOCK_PATH)));
    lock.setStaleLockTime(0);  // stale only by the rule of lock_holder_alive
    if (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError) {
            log(QStringLiteral("lock file %1 cannot be made; not started")
                    .arg(QString::fromUtf8(MORNING_LOCK_PATH)));
            return MORNING_FAILED;
        }
        qint64 pid = 0;
        QString host, app;
        const bool info_read = lock.getLockInfo(&pid, &host, &app);
        if (lock_holder_alive(info_read, pid)) {
            log(QStringLiteral("another morning run is running (pid %1); not started").arg(pid));
            return MORNING_ALREADY_RUNNING;
        }
        log(QStringLiteral("stale lock taken over (%1)")
                .arg(info_read ? QStringLiteral("pid %1").arg(pid) : QStringLiteral("unreadable")));
        if (!lock.removeStaleLockFile() || !lock.tryLock(0)) {
            log(QStringLiteral("stale lock file %1 cannot be replaced; not started")
                    .arg(QString::fromUtf8(MORNING_LOCK_PATH)));
            return MORNING_FAILED;
        }
    }
    platform::end_children_on_termination();
    const MorningReport report = run_morning(parts, today);
    return report.failed() ? MORNING_FAILED : MORNING_OK;
}

SearchOutcome search_through_worker(const ConditionRequest& request, double time_limit_s) {
    const platform::Result<search::worker::Reply> reply =
        search::search_blocking(request, time_limit_s);
    if (!reply) return {false, reply.message(), {}, true, 0};
    SearchOutcome out;
    out.ok = true;
    out.items = reply->results;
    out.complete = reply->complete;
    // An incomplete search says what it could not read; one killed at its limit says so.
    if (!reply->complete)
        out.error = !reply->error.isEmpty()
                        ? reply->error
                        : search::worker::result_text(
                              *reply, static_cast<long long>(reply->results.size()));
    out.not_read = search::worker::not_read(*reply);
    return out;
}

FacilityCheckOutcome check_facility_through_worker(const std::vector<search::AuctionItem>& items,
                                                   const QString& facility) {
    landuse::worker::Request request;
    request.시설 = facility;
    // Lot addresses, and road-name addresses, which the worker turns into lot addresses
    // through Kakao's address search (the link this run sends through has its key).
    const auto checkable = [](const QString& address) {
        return landuse::parse_address(address) || landuse::road_address_part(address);
    };
    for (const search::AuctionItem& item : items) {
        if (checkable(item.소재지) && !request.주소_목록.contains(item.소재지))
            request.주소_목록 << item.소재지;
    }
    FacilityCheckOutcome out;
    std::map<QString, landuse::FacilityResult> answers;
    if (!request.주소_목록.isEmpty()) {
        const platform::Result<landuse::worker::Output> checked = landuse::check_blocking(request);
        if (!checked) return {false, checked.message(), {}};
        for (const auto& [address, result] : checked->results) answers[address] = result;
    }
    for (const search::AuctionItem& item : items) {
        if (!checkable(item.소재지)) {
            out.verdicts << QStringLiteral("조회실패");
            continue;
        }
        const auto it = answers.find(item.소재지);
        if (it == answers.end() || !it->second.ok)
            return {
                false,
                QStringLiteral("행위가능여부를 확인하지 못했습니다 (%1): %2")
                    .arg(item.소재지, it == answers.end() ? QStringLiteral("응답 없음")
                                                          : it->second.error.value_or(QString())),
                {}};
        out.verdicts << it->second.가능여부;
    }
    out.ok = true;
    return out;
}

}  // namespace notify
