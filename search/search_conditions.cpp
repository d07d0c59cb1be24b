#include "search/search_conditions.h"

#include "platform/paths.h"

namespace search {
namespace {

QString all() {
    return QString::fromUtf8(ALL);
}

std::optional<QString> unless_all(const QString& value) {
    if (value == all()) return std::nullopt;
    return value;
}

std::optional<QString> date_of_choice(const QString& choice) {
    if (choice.isEmpty()) return std::nullopt;
    return choice.left(10);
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
        for (const auto& v : *it) {
            if (v.is_string()) out << QString::fromStdString(v.get<std::string>());
        }
    }
    return out;
}

Json config_of(const SearchConditions& c) {
    Json cfg = Json::object();
    cfg["sido"] = c.sido.toStdString();
    cfg["sigungu"] = string_list(c.sigungu);
    cfg["대분류"] = c.category_main.toStdString();
    cfg["중분류"] = c.category_mid.toStdString();
    cfg["소분류"] = c.category_sub.toStdString();
    cfg["가격최소"] = c.price_min.toStdString();
    cfg["가격최대"] = c.price_max.toStdString();
    return cfg;
}

SearchConditions conditions_from_config(const Json& cfg) {
    SearchConditions c;
    c.sido = config_text(cfg, "sido");
    c.sigungu = config_districts(cfg);
    c.category_main = config_text(cfg, "대분류");
    c.category_mid = config_text(cfg, "중분류");
    c.category_sub = config_text(cfg, "소분류");
    c.price_min = config_text(cfg, "가격최소");
    c.price_max = config_text(cfg, "가격최대");
    return c;
}

search::worker::ConditionRequest condition_request(const SearchConditions& c) {
    search::worker::ConditionRequest r;
    r.sido = unless_all(c.sido);
    if (!c.sigungu.isEmpty()) r.sigungu = c.sigungu;
    r.category_main = unless_all(c.category_main);
    r.category_mid = unless_all(c.category_mid);
    r.category_sub = unless_all(c.category_sub);
    r.price_min = unless_all(c.price_min);
    r.price_max = unless_all(c.price_max);
    r.date_start = date_of_choice(c.date_start);
    r.date_end = date_of_choice(c.date_end);
    return r;
}

QStringList sale_date_choices(const QDate& today) {
    static const char* const WEEKDAYS[] = {"월", "화", "수", "목", "금", "토", "일"};
    QStringList out;
    for (int i = 0; i < 15; ++i) {
        const QDate d = today.addDays(i);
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
    return QStringLiteral("%1 외 %2곳").arg(districts.first()).arg(districts.size() - 1);
}

}  // namespace search
