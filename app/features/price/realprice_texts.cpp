#include "app/features/price/realprice_texts.h"

#include "platform/service_addresses.h"

namespace app {

namespace {

long long integer(const Json& j, const char* key) {
    if (!j.is_object()) return 0;
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return 0;
    return it->is_number_integer() ? it->get<long long>()
                                   : static_cast<long long>(it->get<double>());
}

QString text(const Json& j, const char* key) {
    if (!j.is_object()) return {};
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                            : QString();
}

bool flag(const Json& j, const char* key) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

bool ok(const Json& r) {
    return flag(r, "ok");
}

QString min_avg_max(const Json& s, const char* lo, const char* avg, const char* hi) {
    return QStringLiteral("최저 %1 / 평균 %2 / 최고 %3")
        .arg(money_won(integer(s, lo)), money_won(integer(s, avg)), money_won(integer(s, hi)));
}

}  // namespace

QString money(long long won) {
    const bool negative = won < 0;
    QString digits = QString::number(negative ? -won : won);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, u',');
    return negative ? QStringLiteral("-") + digits : digits;
}

QString money_won(long long won) {
    return money(won) + QStringLiteral("원");
}

std::optional<double> area_from_cell(const QString& cell) {
    QString t = cell;
    t.remove(QStringLiteral("㎡"));
    t = t.trimmed();
    if (t.isEmpty() || t == u"-") return std::nullopt;
    bool good = false;
    const double v = t.toDouble(&good);
    if (!good || !(v > 0)) return std::nullopt;
    return v;
}

QString remark(const Json& stats, const Json& complex_name) {
    if (flag(stats, "단지기준")) {
        QString period;
        auto it = stats.find("조회기간_개월");
        if (it != stats.end() && it->is_number())
            period = QStringLiteral(" / 최근 %1개월로 확장조회").arg(it->get<long long>());
        const QString name = complex_name.is_string()
                                 ? QString::fromStdString(complex_name.get<std::string>())
                                 : QString();
        return QStringLiteral(" (%1 단지 기준%2)").arg(name, period);
    }
    if (stats.is_object() && stats.contains("면적기준") && !flag(stats, "면적기준"))
        return QStringLiteral(" (면적 무관, 동 전체 평균)");
    return QStringLiteral(" (동 전체 유사면적 평균 — 이 단지 거래만 따로 걸러내지 못함)");
}

std::vector<DetailLine> realprice_lines(const Json& result, int months) {
    std::vector<DetailLine> out;
    const Json sale = result.is_object() ? result.value("매매", Json()) : Json();
    const Json rent = result.is_object() ? result.value("전세월세", Json()) : Json();
    const Json sale_name = sale.is_object() ? sale.value("단지명", Json()) : Json();
    const Json rent_name = rent.is_object() ? rent.value("단지명", Json()) : Json();

    out.push_back({DetailLine::Heading, QStringLiteral("매매 (클릭하면 국토부 사이트로 이동)")});
    if (ok(sale)) {
        out.push_back(
            {DetailLine::Figure, min_avg_max(sale, "min", "avg", "max") +
                                     QStringLiteral(" (%1건)").arg(integer(sale, "count")) +
                                     remark(sale, sale_name)});
    } else {
        const QString e = text(sale, "error");
        out.push_back({DetailLine::Message, e.isEmpty() ? QStringLiteral("데이터 없음") : e});
    }

    const Json jeonse = rent.is_object() ? rent.value("전세", Json()) : Json();
    out.push_back({DetailLine::Heading, QStringLiteral("전세")});
    if (ok(rent) && jeonse.is_object()) {
        out.push_back(
            {DetailLine::Figure, min_avg_max(jeonse, "min", "avg", "max") +
                                     QStringLiteral(" (%1건)").arg(integer(jeonse, "count")) +
                                     remark(jeonse, rent_name)});
    } else if (flag(rent, "전세_단지확인_평형없음")) {
        out.push_back(
            {DetailLine::Message,
             QStringLiteral("'%1' 단지로 확인됐으나, 물건과 동일한 평형 전세 거래 내역이 없습니다.")
                 .arg(text(rent, "단지명"))});
    } else {
        const QString e = text(rent, "error");
        out.push_back({DetailLine::Message, e.isEmpty() ? QStringLiteral("전세 거래 없음") : e});
    }

    const Json monthly = rent.is_object() ? rent.value("월세", Json()) : Json();
    out.push_back({DetailLine::Heading, QStringLiteral("월세")});
    if (ok(rent) && monthly.is_object()) {
        out.push_back({DetailLine::Figure, QStringLiteral("보증금 %1~%2 (평균 %3)")
                                               .arg(money_won(integer(monthly, "min_deposit")),
                                                    money_won(integer(monthly, "max_deposit")),
                                                    money_won(integer(monthly, "avg_deposit")))});
        out.push_back({DetailLine::Figure, QStringLiteral("월세 %1~%2 (평균 %3) (%4건)")
                                                   .arg(money_won(integer(monthly, "min_rent")),
                                                        money_won(integer(monthly, "max_rent")),
                                                        money_won(integer(monthly, "avg_rent")))
                                                   .arg(integer(monthly, "count")) +
                                               remark(monthly, rent_name)});
    } else if (flag(rent, "월세_단지확인_평형없음")) {
        out.push_back(
            {DetailLine::Message,
             QStringLiteral("'%1' 단지로 확인됐으나, 물건과 동일한 평형 월세 거래 내역이 없습니다.")
                 .arg(text(rent, "단지명"))});
    } else {
        out.push_back({DetailLine::Message, QStringLiteral("월세 거래 없음")});
    }

    const long long missing = std::max(integer(sale, "누락_개월"), integer(rent, "누락_개월"));
    if (missing > 0 && (ok(sale) || ok(rent))) {
        out.push_back(
            {DetailLine::Message,
             QStringLiteral("※ %1개월은 국토부 서비스가 응답하지 않아 빠졌습니다.").arg(missing)});
    }
    out.push_back({DetailLine::Footer,
                   QStringLiteral("※ 국토교통부 실거래가 공개시스템 공식 데이터, 최근 %1개월 기준")
                       .arg(months)});
    return out;
}

QString display_address(const QString& address, const QString& complex_name) {
    QStringList parts;
    if (!address.isEmpty()) parts << address;
    if (!complex_name.isEmpty()) parts << QStringLiteral("(%1)").arg(complex_name);
    return parts.join(u' ');
}

QString manual_address(const QString& sido, const QString& sigungu, const QString& detail) {
    QStringList parts;
    for (const QString& p : {sido, sigungu, detail.trimmed()}) {
        if (!p.isEmpty() && p != u"선택") parts << p;
    }
    return parts.join(u' ');
}

QString price_map_code(const std::optional<std::string>& type) {
    if (!type) return QStringLiteral("A");
    static const std::vector<std::pair<std::string, const char*>> codes = {
        {"아파트", "A"},   {"연립다세대", "B"}, {"단독다가구", "C"}, {"오피스텔", "D"},
        {"일반건물", "F"}, {"토지", "G"},       {"공장창고", "H"}};
    for (const auto& [t, c] : codes) {
        if (t == *type) return QString::fromLatin1(c);
    }
    return QStringLiteral("A");
}

QString price_map_url(const std::optional<std::string>& type) {
    return platform::service_url("molit_price_map", QStringLiteral("/pt/gis/gis.do")) +
           QStringLiteral("?srhThingSecd=") + price_map_code(type) + QStringLiteral("&mobileAt=");
}

}  // namespace app
