#include "notify/morning_run.h"

#include <QEventLoop>
#include <QLockFile>
#include <algorithm>
#include <exception>
#include <map>
#include <optional>

#include "jobs/worker_job.h"
#include "landuse/land_use.h"
#include "landuse/land_use_job.h"
#include "notify/new_items.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "search/search_conditions.h"

namespace 신규물건_알림 {
namespace {

using 경매검색::AuctionItem;
using 경매검색_워커::ConditionRequest;

void log(const QString& message) {
    platform::append_debug_log(QString::fromUtf8(LOG_TAG), message);
}

// One search of the day and the watch that asked for it (none: the saved conditions).
struct Plan {
    std::optional<PeriodWatch> watch;
    ConditionRequest request;
};

std::vector<Plan> plans_of(const QDate& today) {
    경매검색::SearchConditions saved = 경매검색::conditions_from_config(경매검색::load_config());
    saved.date_start = today.toString(QStringLiteral("yyyy.MM.dd"));
    saved.date_end = today.addDays(SALE_PERIOD_DAYS).toString(QStringLiteral("yyyy.MM.dd"));
    std::vector<Plan> plans;
    for (const PeriodWatch& w : active_watches(today)) {
        경매검색::SearchConditions c = saved;
        c.sido = w.시도.isEmpty() ? QString::fromUtf8(경매검색::ALL) : w.시도;
        c.sigungu = w.시도.isEmpty() ? QStringList() : w.시군구;
        plans.push_back({w, 경매검색::condition_request(c)});
    }
    if (plans.empty()) plans.push_back({std::nullopt, 경매검색::condition_request(saved)});
    for (Plan& p : plans) p.request.time_limit_s = MORNING_SEARCH_LIMIT_S;
    return plans;
}

QString describe(const Plan& plan) {
    if (!plan.watch) return QStringLiteral("saved conditions");
    return QStringLiteral("watch %1 (%2)").arg(plan.watch->시설, watch_region_summary(*plan.watch));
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
    Run(const MorningParts& parts, MorningReport& report)
        : parts_(parts), report_(report), seen_(load_seen_ids()) {
        report_.first_run = seen_.empty();
    }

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
        log(QStringLiteral("%1: %2 items").arg(describe(plan)).arg(out.items.size()));
        if (report_.first_run || stopped_) return;

        const std::vector<AuctionItem> fresh = find_new_items(out.items, seen_);
        if (fresh.empty()) return;
        if (!plan.watch) {
            for (const AuctionItem& item : fresh) announce(item, {});
            return;
        }
        if (!parts_.facility_check) {
            log(QStringLiteral("no facility check: %1 new items of %2 announced without a verdict")
                    .arg(fresh.size())
                    .arg(describe(plan)));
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
        SeenIds add = report_.first_run ? found_ : SeenIds{};
        for (const QString& key : declined_) {
            if (seen_.contains(key)) continue;  // another watch of this run announced it
            add.insert(key);
            ++report_.declined;
        }
        report_.found = static_cast<int>(found_.size());
        if (add.empty() || stopped_) return;
        SeenIds next = seen_;
        next.insert(add.begin(), add.end());
        if (save(next)) report_.recorded += static_cast<int>(next.size() - seen_.size());
    }

private:
    void announce(const AuctionItem& item, const QString& facility) {
        const QString key = item_key(item);
        // Sent, or failed, for an earlier watch of this run.
        if (stopped_ || seen_.contains(key) || failed_.contains(key)) return;
        const QString text = build_kakao_message(item, facility);
        const SendOutcome sent = run_send(parts_, text);
        if (!sent.ok) {
            ++report_.failed_sends;
            failed_.insert(key);
            log(QStringLiteral("send failed for %1: %2").arg(key, sent.message));
            return;
        }
        ++report_.announced;
        report_.sent << text;
        SeenIds next = seen_;
        next.insert(key);
        if (!save(next)) return;
        seen_ = std::move(next);
        ++report_.recorded;
        log(QStringLiteral("sent %1").arg(key));
    }

    // Saves the record; when it cannot be written nothing more is sent, since every
    // further message would be sent again the next morning.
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
    SeenIds seen_;
    SeenIds found_;
    SeenIds declined_;
    SeenIds failed_;
    bool stopped_ = false;
};

}  // namespace

std::vector<ConditionRequest> morning_requests(const QDate& today) {
    std::vector<ConditionRequest> out;
    for (const Plan& p : plans_of(today)) out.push_back(p.request);
    return out;
}

MorningReport run_morning(const MorningParts& parts, const QDate& today) {
    MorningReport report;
    const std::vector<Plan> plans = plans_of(today);
    Run run(parts, report);
    log(QStringLiteral("morning run %1: %2 search(es)%3")
            .arg(today.toString(Qt::ISODate))
            .arg(plans.size())
            .arg(report.first_run ? QStringLiteral(", first run: recording only") : QString()));
    for (const Plan& plan : plans) run.handle(plan);
    run.finish();
    log(QStringLiteral("morning run done: %1 found, %2 sent, %3 send failures, %4 declined, "
                       "%5 failed searches, %6 failed checks, %7 recorded, %8 items not read")
            .arg(report.found)
            .arg(report.announced)
            .arg(report.failed_sends)
            .arg(report.declined)
            .arg(report.failed_searches)
            .arg(report.failed_checks)
            .arg(report.recorded)
            .arg(report.not_read));
    return report;
}

int morning_main(const MorningParts& parts, const QDate& today) {
    QLockFile lock(platform::program_file(QString::fromUtf8(MORNING_LOCK_PATH)));
    lock.setStaleLockTime(0);  // stale only when the process that holds it is gone
    if (!lock.tryLock(0)) {
        if (lock.error() == QLockFile::LockFailedError) {
            qint64 pid = 0;
            QString host, app;
            lock.getLockInfo(&pid, &host, &app);
            log(QStringLiteral("another morning run is running (pid %1); not started").arg(pid));
            return MORNING_ALREADY_RUNNING;
        }
        log(QStringLiteral("lock file %1 cannot be made; not started")
                .arg(QString::fromUtf8(MORNING_LOCK_PATH)));
        return MORNING_FAILED;
    }
    const MorningReport report = run_morning(parts, today);
    return report.failed() ? MORNING_FAILED : MORNING_OK;
}

SearchOutcome search_through_worker(const ConditionRequest& request, double time_limit_s) {
    jobs::WorkerJobKind kind;
    kind.worker_name = QString::fromUtf8(경매검색_워커::WORKER_NAME);
    kind.first_poll_ms = 500;
    kind.poll_interval_ms = 500;
    // The worker stops by itself shortly before the request's limit; the job's limit
    // is the last resort for a worker that hangs.
    kind.time_limit_s = time_limit_s + 60;
    ConditionRequest r = request;
    r.time_limit_s = time_limit_s;

    SearchOutcome out;
    jobs::WorkerJob job(kind);
    QEventLoop loop;
    const auto take_reply = [&out](const platform::Json& output) {
        const 경매검색_워커::Reply reply = 경매검색_워커::reply_from_json(output);
        out.ok = reply.ok;
        out.items = reply.results;
        out.complete = reply.complete;
        if (!reply.ok)
            out.error = reply.error.isEmpty() ? QStringLiteral("알 수 없는 오류") : reply.error;
        else if (!reply.complete)
            out.error =
                경매검색_워커::result_text(reply, static_cast<long long>(reply.results.size()));
        out.not_read = 경매검색_워커::not_read(reply);
    };
    QObject::connect(&job, &jobs::WorkerJob::finished, &loop, [&](const platform::Json& output) {
        take_reply(output);
        loop.quit();
    });
    QObject::connect(&job, &jobs::WorkerJob::failed, &loop, [&](const QString& reason) {
        out = {false,
               QStringLiteral("검색 작업이 비정상 종료되었습니다: %1").arg(reason),
               {},
               true,
               0};
        loop.quit();
    });
    QObject::connect(&job, &jobs::WorkerJob::timed_out, &loop, [&] {
        take_reply(job.output_at_time_out());
        out.ok = false;
        out.error = QStringLiteral("검색 작업이 제한 시간 안에 끝나지 않았습니다.");
        loop.quit();
    });
    QString error;
    if (!job.start(경매검색_워커::to_json(경매검색_워커::Request{r}), &error))
        return {
            false, QStringLiteral("검색 작업을 시작하지 못했습니다: %1").arg(error), {}, true, 0};
    loop.exec();
    return out;
}

FacilityCheckOutcome check_facility_through_worker(const std::vector<경매검색::AuctionItem>& items,
                                                   const QString& facility) {
    토지이용계획_워커::Request request;
    request.시설 = facility;
    for (const 경매검색::AuctionItem& item : items) {
        if (토지이용계획::parse_address(item.소재지) && !request.주소_목록.contains(item.소재지))
            request.주소_목록 << item.소재지;
    }
    FacilityCheckOutcome out;
    std::map<QString, 토지이용계획::FacilityResult> answers;
    if (!request.주소_목록.isEmpty()) {
        jobs::WorkerJobKind kind;
        kind.worker_name = QString::fromUtf8(토지이용계획_워커::WORKER_NAME);
        kind.first_poll_ms = 500;
        kind.poll_interval_ms = 500;
        kind.time_limit_s = std::max(60.0, 60.0 * request.주소_목록.size()) + 30.0;
        jobs::WorkerJob job(kind);
        QEventLoop loop;
        QString failure;
        QObject::connect(
            &job, &jobs::WorkerJob::finished, &loop, [&](const platform::Json& output) {
                for (auto& [address, result] : 토지이용계획_워커::output_from_json(output).results)
                    answers[address] = result;
                loop.quit();
            });
        QObject::connect(&job, &jobs::WorkerJob::failed, &loop, [&](const QString& reason) {
            failure =
                QStringLiteral("행위가능여부 확인 작업이 비정상 종료되었습니다: %1").arg(reason);
            loop.quit();
        });
        QObject::connect(&job, &jobs::WorkerJob::timed_out, &loop, [&] {
            failure = QStringLiteral("행위가능여부 확인 작업이 제한 시간 안에 끝나지 않았습니다.");
            loop.quit();
        });
        QString error;
        if (!job.start(토지이용계획_워커::to_json(request), &error))
            return {false,
                    QStringLiteral("행위가능여부 확인 작업을 시작하지 못했습니다: %1").arg(error),
                    {}};
        loop.exec();
        if (!failure.isEmpty()) return {false, failure, {}};
    }
    for (const 경매검색::AuctionItem& item : items) {
        if (!토지이용계획::parse_address(item.소재지)) {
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

}  // namespace 신규물건_알림
