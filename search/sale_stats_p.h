// The statistics worker's own parts, for the module's sources and its tests: the day
// cache of the site's answers and the requests of one item.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "platform/json_file.h"
#include "search/sale_stats.h"

namespace search::stats {

// One statistics request: a group (a court, a province or the country) and a period.
// Its key names the group as the site names it and the period by its months, e.g.
// "법원 서울중앙지방법원 202402-202501", so that a cached answer needs no code of the site.
struct StatsRequest {
    Level level = Level::Nation;
    QString name;  // the court or province as the site names it; "전국"
    Period period;
    QString key() const;
    // The site's request body, with the group's code (court or province; none for the
    // country) as the detail search's drop-downs have it.
    Json body(const QString& code) const;
};

// The six requests of an item, in the order the estimate prefers them (sale_stats.h); a
// group whose name is empty is left out.
std::vector<StatsRequest> requests_for(const QString& court, const QString& province, QDate today);

// The answers of the day, kept in a file beside the executable (매각통계_캐시.json):
// {"date": "YYYY-MM-DD", "answers": {key: answer}}. A key names whole months that were
// final when they were asked for (the period ends with the month before the day's), so
// an answer stays right for its key; a new month moves the periods and with them the
// keys. The file is still kept for its day only: the site may correct its figures, and
// the cache is there to spare the site the same requests within a day. A file of
// another day, or one that cannot be read, is an empty cache; only readable answers of
// the site are put in.
class DayCache {
public:
    DayCache(QString path, QDate today);
    const Json* find(const QString& key) const;
    void put(const QString& key, const Json& answer);
    // Writes the file when something was put in; a failure to write is logged only.
    void save() const;

private:
    QString path_;
    QDate today_;
    Json answers_ = Json::object();
    bool changed_ = false;
};

// Where the cache lies: beside the executable.
QString cache_path();

}  // namespace search::stats
