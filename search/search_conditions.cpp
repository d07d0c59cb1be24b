#include "search/search_conditions.h"

#include "platform/paths.h"

namespace 경매검색 {
namespace {

QString all() { return QString::fromUtf8(ALL); }

Json text_or_null(const QString& value) {
    if (value == all()) return nullptr;
    return value.toStdString();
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
        if (it != cfg.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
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
    cfg["대분류"] = c.main_category.toStdString();
    cfg["중분류"] = c.middle_category.toStdString();
    cfg["소분류"] = c.sub_category.toStdString();
    cfg["가격최소"] = c.price_min.toStdString();
    cfg["가격최대"] = c.price_max.toStdString();
    return cfg;
}

Json condition_job_input(const SearchConditions& c) {
    Json in = Json::object();
    in["sido"] = text_or_null(c.sido);
    in["sigungu"] = c.sigungu.isEmpty() ? Json(nullptr) : string_list(c.sigungu);
    in["category_main"] = text_or_null(c.main_category);
    in["category_mid"] = text_or_null(c.middle_category);
    in["category_sub"] = text_or_null(c.sub_category);
    in["price_min"] = text_or_null(c.price_min);
    in["price_max"] = text_or_null(c.price_max);
    in["date_start"] = c.date_start.left(10).toStdString();
    in["date_end"] = c.date_end.left(10).toStdString();
    return in;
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

}  // namespace 경매검색
