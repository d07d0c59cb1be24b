/*
 * Converts a search's conditions between three forms: the saved JSON object, the optional members
 * of a query, and the texts that the window's controls show. An absent member and the text "전체"
 * stand for each other, with unless_all and choice_of as the two directions of that mapping.
 * Saving goes through config_of and save_config, loading through load_config and
 * query_from_config, where a value of the wrong type ends as no condition and not as an error. The
 * date functions rely on the sale date filling the first ten characters of a choice.
 */
#include "search/search_conditions.h"

#include "platform/paths.h"

namespace search {
namespace {

QString all() {
    return QString::fromUtf8(ALL);
}

// A saved text as a query member: "전체" and a blank text are no condition.
std::optional<QString> saved_condition(const Json& cfg, const char* key) {
    const QString text = config_text(cfg, key);
    // The blank test is needed because unless_all drops only an exact "전체"; without it a saved ""
    // would become a condition with no content. A text that passes is kept untrimmed.
    if (text.trimmed().isEmpty()) return std::nullopt;
    return unless_all(text);
}

Json string_list(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

}  // namespace

Json load_config() {
    return platform::read_json_object(platform::program_file(QString::fromUtf8(CONFIG_PATH)));
}

void save_config(const Json& cfg) {
    platform::write_json_file(platform::program_file(QString::fromUtf8(CONFIG_PATH)), cfg,
                              platform::JsonStyle::Settings);
}

QString config_text(const Json& cfg, const char* key) {
    if (cfg.is_object()) {
        auto it = cfg.find(key);
        if (it != cfg.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return all();
}

QStringList config_districts(const Json& cfg) {
    QStringList out;
    if (!cfg.is_object()) return out;
    auto it = cfg.find("sigungu");
    if (it == cfg.end()) return out;
    if (it->is_string()) {
        const QString one = QString::fromStdString(it->get<std::string>());
        if (one != all() && !one.isEmpty()) out << one;
    } else if (it->is_array()) {
        // Entries that are not texts are skipped one by one, so one bad entry does not lose the
        // other districts.
        for (const auto& v : *it) {
            if (v.is_string()) out << QString::fromStdString(v.get<std::string>());
        }
    }
    return out;
}

std::optional<QString> unless_all(const QString& choice) {
    if (choice == all()) return std::nullopt;
    return choice;
}

QString choice_of(const std::optional<QString>& value) {
    return value.value_or(all());
}

std::optional<QString> query_date(const QString& choice) {
    if (choice.isEmpty()) return std::nullopt;
    // "YYYY.MM.DD(수)" loses its weekday here. A shorter text passes whole, and nothing checks that
    // it is a date.
    return choice.left(10);
}

Json config_of(const SearchQuery& q) {
    Json cfg = Json::object();
    cfg["sido"] = choice_of(q.sido).toStdString();
    // An absent list is written as [], which query_from_config turns back into absent, so the
    // round trip keeps the meaning.
    cfg["sigungu"] = string_list(q.sigungu.value_or(QStringList()));
    cfg["대분류"] = choice_of(q.category_main).toStdString();
    cfg["중분류"] = choice_of(q.category_mid).toStdString();
    cfg["소분류"] = choice_of(q.category_sub).toStdString();
    cfg["가격최소"] = choice_of(q.price_min).toStdString();
    cfg["가격최대"] = choice_of(q.price_max).toStdString();
    return cfg;
}

SearchQuery query_from_config(const Json& cfg) {
    SearchQuery q;
    q.sido = saved_condition(cfg, "sido");
    const QStringList districts = config_districts(cfg);
    if (!districts.isEmpty()) q.sigungu = districts;
    q.category_main = saved_condition(cfg, "대분류");
    q.category_mid = saved_condition(cfg, "중분류");
    q.category_sub = saved_condition(cfg, "소분류");
    q.price_min = saved_condition(cfg, "가격최소");
    q.price_max = saved_condition(cfg, "가격최대");
    return q;
}

QStringList sale_date_choices(const QDate& today) {
    static const char* const WEEKDAYS[] = {"월", "화", "수", "목", "금", "토", "일"};
    QStringList out;
    for (int i = 0; i < 15; ++i) {
        const QDate d = today.addDays(i);
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday (3) takes WEEKDAYS[2],
        // "수". The given day must be a valid date, as an invalid one has day 0.
        out << d.toString(QStringLiteral("yyyy.MM.dd")) + QLatin1Char('(') +
                   QString::fromUtf8(WEEKDAYS[d.dayOfWeek() - 1]) + QLatin1Char(')');
    }
    return out;
}

QDate sale_date_of(const QString& choice) {
    return QDate::fromString(choice.left(10), QStringLiteral("yyyy.MM.dd"));
}

QStringList year_choices(const QDate& today) {
    QStringList out;
    for (int y = today.year(); y >= 1995; --y) out << QString::number(y);
    return out;
}

QString sigungu_summary(const QStringList& districts) {
    if (districts.isEmpty()) return all();
    if (districts.size() == 1) return districts.first();
    // The number counts the districts besides the named one: A, B and C give "A 외 2곳".
    return QStringLiteral("%1 외 %2곳").arg(districts.first()).arg(districts.size() - 1);
}

}  // namespace search
