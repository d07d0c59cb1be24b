// The statistics requests of an item and the day cache of the answers (sale_stats_p.h).
#include <exception>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "search/sale_stats_p.h"

namespace search::stats {

// The kind stands first so that a court and a province of the same name cannot share an answer.
// The four texts are filled in one arg call, so a percent sign inside a name is not taken for a
// placeholder.
QString StatsRequest::key() const {
    const char* kind = level == Level::Court ? "법원" : level == Level::Province ? "시도" : "전국";
    return QStringLiteral("%1 %2 %3-%4")
        .arg(QString::fromUtf8(kind), name, period.start, period.end);
}

// At most one of the two code members is filled, chosen by the level; for the country the passed
// code is ignored and both stay empty.
Json StatsRequest::body(const QString& code) const {
    const std::string c = code.toStdString();
    return {{"dma_search",
             {{"searchType", "01"},
              {"cortOfcCd", level == Level::Court ? c : std::string()},
              {"adongSdCd", level == Level::Province ? c : std::string()},
              {"adongSggCd", ""},
              {"startDate", period.start.toStdString()},
              {"endDate", period.end.toStdString()}}}};
}

// On 2025-02-10 the periods are 202402-202501 and 202202-202501. Both empty names leave just the
// two requests for the country. Callers must keep the order, since expected_price weighs its
// candidates by it.
std::vector<StatsRequest> requests_for(const QString& court, const QString& province, QDate today) {
    std::vector<StatsRequest> out;
    const Period recent = period_of(today, RECENT_MONTHS);
    const Period longer = period_of(today, FALLBACK_MONTHS);
    for (const Period& p : {recent, longer})
        if (!court.isEmpty()) out.push_back({Level::Court, court, p});
    for (const Period& p : {recent, longer})
        if (!province.isEmpty()) out.push_back({Level::Province, province, p});
    for (const Period& p : {recent, longer})
        out.push_back({Level::Nation, QStringLiteral("전국"), p});
    return out;
}

DayCache::DayCache(QString path, QDate today) : path_(std::move(path)), today_(today) {
    const Json file = platform::read_json_object(path_);
    // On any mismatch answers_ keeps its initial empty object, so lookups simply miss.
    if (file.value("date", std::string()) == today_.toString(Qt::ISODate).toStdString() &&
        file.contains("answers") && file["answers"].is_object())
        answers_ = file["answers"];
}

// The pointer leads into answers_: copy what it points to before the next put, which may move or
// replace it.
const Json* DayCache::find(const QString& key) const {
    const auto it = answers_.find(key.toStdString());
    return it == answers_.end() ? nullptr : &*it;
}

// An answer already held under the key is replaced.
void DayCache::put(const QString& key, const Json& answer) {
    answers_[key.toStdString()] = answer;
    changed_ = true;
}

// Without a put the file stays untouched, even one of another day. Otherwise it is rewritten
// whole, with the answers loaded at construction as well as the new ones.
void DayCache::save() const {
    if (!changed_) return;
    try {
        platform::write_json_file(
            path_, {{"date", today_.toString(Qt::ISODate).toStdString()}, {"answers", answers_}},
            platform::JsonStyle::Job);
    } catch (const std::exception& e) {
        platform::append_process_log(
            "worker", QStringLiteral("cannot write the statistics cache: %1").arg(e.what()));
    }
}

QString cache_path() {
    return platform::program_file(QStringLiteral("매각통계_캐시.json"));
}

}  // namespace search::stats
