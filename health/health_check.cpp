/*
 * Probes the outside data sources one after another and turns each outcome into a HealthResult
 * that passes, fails or is skipped. Every check catches its own exceptions, so a broken source
 * becomes a failed record and the next check still runs. The API check also strips the service key
 * from texts that came from outside before they enter a record. run_and_log takes a timestamp,
 * runs the quick checks, writes the log and then may send a notice; the formatting functions only
 * read the finished records.
 */
#include "health/health_check.h"

#include <QFileInfo>
#include <QXmlStreamReader>
#include <chrono>
#include <exception>

#include "health/health_check_p.h"
#include "kakao/kakao_settings.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/paths.h"
#include "platform/service_addresses.h"
#include "realprice/molit.h"
#include "search/auction_search.h"
#include "search/options.h"

namespace health {
namespace {

using platform::Json;

// The stored service key, as the ministry's client keeps it ("" when none).
QString stored_service_key() {
    const Json cfg = platform::read_json_object(realprice::config_path());
    return QString::fromStdString(platform::json_string(cfg.value("service_key", Json())));
}

// What the body says about the request: the first resultCode anywhere, and the
// gateway's refusal envelope (cmmMsgHeader: returnReasonCode with returnAuthMsg, sent
// with HTTP 200 and without any resultCode). Throws on a body that is not XML.
struct Envelope {
    // Optional, so an absent element differs from an empty one: a reply without resultCode can
    // still pass, while an empty resultCode counts as a code other than "000" and fails.
    std::optional<QString> result_code;
    std::optional<QString> reason_code;
    QString auth_msg;
};
// Walks the start elements at any depth and keeps the first value of each code. readElementText
// moves the reader to the matching end tag and raises a reader error if it meets a child element,
// which ends the loop.
Envelope read_envelope(const std::string& body) {
    QXmlStreamReader xml(QByteArray::fromStdString(body));
    Envelope e;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (!e.result_code && xml.name() == QStringLiteral("resultCode"))
            e.result_code = xml.readElementText().trimmed();
        else if (!e.reason_code && xml.name() == QStringLiteral("returnReasonCode"))
            e.reason_code = xml.readElementText().trimmed();
        else if (e.auth_msg.isEmpty() && xml.name() == QStringLiteral("returnAuthMsg"))
            e.auth_msg = xml.readElementText().trimmed();
    }
    // atEnd is also true after an error, so the loop ends the same way for a complete and for a
    // truncated or empty body; only this test tells them apart. Codes read before the error are
    // dropped with the throw.
    if (xml.hasError())
        throw std::runtime_error(QStringLiteral("응답을 XML로 읽을 수 없습니다: %1")
                                     .arg(xml.errorString())
                                     .toStdString());
    return e;
}

// Runs a check and turns whatever it throws into a failed record under the given name. The texts
// are read as UTF-8, and the message goes into the detail unchanged, so a check that handles a
// secret must strip it itself, as _check_molit_api does.
HealthResult guarded(const char* name, const std::function<HealthResult()>& check) {
    try {
        return check();
    } catch (const std::exception& e) {
        return {QString::fromUtf8(name), false, QString::fromUtf8(e.what())};
    } catch (...) {
        return {QString::fromUtf8(name), false, QStringLiteral("알 수 없는 오류")};
    }
}

}  // namespace

QString log_path() {
    return platform::program_file(QString::fromUtf8(LOG_FILE_NAME));
}

QString _remove_secret(const QString& text, const QString& key) {
    // Replacing an empty string would match between all characters and fill the text with
    // asterisks.
    if (key.isEmpty()) return text;
    QString out = text;
    out.replace(key, QStringLiteral("***"));
    const QString encoded = QString::fromStdString(platform::url_encode(key.toStdString()));
    // Percent escapes may be written in either case, so a "+" in the key can appear as %2B or %2b;
    // both must match.
    if (!encoded.isEmpty()) out.replace(encoded, QStringLiteral("***"), Qt::CaseInsensitive);
    return out;
}

// Has its own try block instead of guarded because failure texts must pass through _remove_secret
// with the key at hand. The number of sales returned plays no part in the result, so a month
// without sales yet is no failure by itself.
HealthResult _check_molit_api() {
    const QString name = QString::fromUtf8(MOLIT_CHECK_NAME);
    const QString key = stored_service_key();
    if (key.isEmpty())
        return {name, std::nullopt, QStringLiteral("서비스키 미등록 — 점검 생략(오류 아님)")};
    try {
        const std::string url =
            platform::service_url("data_portal_api", QString::fromUtf8(APT_TRADE_URL))
                .toStdString();
        platform::HttpOptions options;
        options.timeout = std::chrono::milliseconds(API_TIMEOUT_MS);
        const platform::HttpResponse r = platform::http_get(
            url,
            {{"serviceKey", key.toStdString()},
             {"LAWD_CD", TEST_LAWD},
             {"DEAL_YMD", platform::today().toString(QStringLiteral("yyyyMM")).toStdString()},
             {"numOfRows", "10"}},
            {}, options);
        // Thrown rather than returned, so that the transport error, which may quote the request
        // URL with the key in it, goes through the handler below that strips the key.
        if (!r.ok)
            throw std::runtime_error(
                QStringLiteral("요청 실패: %1").arg(QString::fromStdString(r.error)).toStdString());
        if (r.status != 200) return {name, false, QStringLiteral("HTTP %1").arg(r.status)};
        // Must come before the format test: a body that is not well-formed XML throws here and is
        // reported with the parser's message, while well-formed XML of another kind gets the
        // message below.
        const Envelope e = read_envelope(r.body);
        if (!realprice::is_service_xml(r.body))
            return {name, false, QStringLiteral("응답이 국토부 API의 XML 형식이 아닙니다")};
        QString detail;
        if (e.result_code) {
            if (*e.result_code == QStringLiteral("000"))
                return {name, true, QStringLiteral("정상")};
            detail = QStringLiteral("resultCode=%1").arg(*e.result_code);
        } else if (e.reason_code) {
            // The gateway refused the request (a refused or expired key, a limit).
            detail = QStringLiteral("returnReasonCode=%1").arg(*e.reason_code);
            if (!e.auth_msg.isEmpty()) detail += QStringLiteral(" (%1)").arg(e.auth_msg);
        } else {
            return {name, true, QStringLiteral("정상")};
        }
        // The code and message come from the server, which could echo the key.
        return {name, false, _remove_secret(detail, key)};
    } catch (const std::exception& e) {
        return {name, false, _remove_secret(QString::fromUtf8(e.what()), key)};
    } catch (...) {
        return {name, false, QStringLiteral("알 수 없는 오류")};
    }
}

HealthResult _check_court_options_cache() {
    return guarded(OPTIONS_CHECK_NAME, [] {
        const Json options = search::load_options();
        const qsizetype regions = search::option_provinces(options).size();
        const qsizetype courts = search::load_court_list().size();
        // Both lists must have entries: 17 regions with 0 courts is a failure, and the detail
        // shows both counts.
        return HealthResult{QString::fromUtf8(OPTIONS_CHECK_NAME), regions > 0 && courts > 0,
                            QStringLiteral("지역 %1개, 법원 %2개").arg(regions).arg(courts)};
    });
}

HealthResult _check_court_search() {
    return guarded(COURT_CHECK_NAME, [] {
        const QString name = QString::fromUtf8(COURT_CHECK_NAME);
        const QStringList provinces = search::option_provinces(search::load_options());
        if (provinces.isEmpty())
            return HealthResult{name, std::nullopt, QStringLiteral("지역 캐시가 없어 점검 생략")};
        const QString& sido = provinces.front();
        // Only the site's count is wanted: one search, never split.
        search::SearchHooks one_search;
        one_search.split = false;
        search::SearchQuery whole_province;
        whole_province.sido = sido;
        const search::SearchResult result = search::search_auctions(whole_province, 5, one_search);
        // Reaching this line means the search did not throw, and that alone is the pass; the total
        // is only reported.
        return HealthResult{name, true,
                            QStringLiteral("%1 전체조회 %2건 확인").arg(sido).arg(result.total)};
    });
}

// A braced list is evaluated from left to right, so the API check finishes before the files are
// read, and the records keep this order in the log.
std::vector<HealthResult> run_quick_checks() {
    return {_check_molit_api(), _check_court_options_cache()};
}

std::vector<HealthResult> run_full_checks() {
    std::vector<HealthResult> out = run_quick_checks();
    out.push_back(_check_court_search());
    return out;
}

bool _is_admin_copy() {
    return QFileInfo::exists(platform::program_file(QString::fromUtf8(ADMIN_MARKER_FILE)));
}

QString _notice_text(const std::vector<HealthResult>& results) {
    QStringList lines;
    for (const HealthResult& r : results) {
        // Comparing the optional with false leaves out skipped checks, since an empty optional is
        // not equal to false; !r.ok would select the skipped ones instead.
        if (r.ok == false) lines << QStringLiteral("- %1: %2").arg(r.name, r.detail);
    }
    if (lines.isEmpty()) return {};
    // The size is taken before the heading goes in, so two failures give "2건" although the notice
    // then has three lines.
    lines.prepend(QStringLiteral("[물건봄] 데이터 소스 점검 실패 %1건").arg(lines.size()));
    return lines.join(QLatin1Char('\n'));
}

void _notify_admin_if_broken(const std::vector<HealthResult>& results, const NoticeSender& send) {
    try {
        const QString text = _notice_text(results);
        // The marker is tested before the Kakao settings, so an ordinary copy never consults them.
        if (text.isEmpty() || !_is_admin_copy()) return;
        if (!kakao::is_key_configured() || !kakao::is_authorized()) return;
        if (!send) return;
        send(text);
    } catch (...) {
        // The notice is best effort; nobody is told about its failure.
    }
}

QString _format_ts(const QDateTime& local_time, int microseconds) {
    QString ts = local_time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Padded to six digits because the fraction is read by position: 4200 microseconds become
    // ".004200", whereas ".4200" would mean 420000.
    if (microseconds != 0) ts += QStringLiteral(".%1").arg(microseconds, 6, 10, QLatin1Char('0'));
    return ts;
}

void _write_log(const std::vector<HealthResult>& results, const QString& ts) {
    Json log = Json::object();
    log["ts"] = ts.toStdString();
    log["results"] = to_json(results);
    platform::write_json_file(log_path(), log, platform::JsonStyle::Settings);
}

// The timestamp is taken before the checks, so it marks the start of the run. A log that cannot be
// written is caught separately, which keeps the results and still lets the notice go out.
std::vector<HealthResult> run_and_log(bool silent_notify, const NoticeSender& send) {
    try {
        const auto now = std::chrono::system_clock::now();
        // One reading of the clock supplies both parts, so seconds and fraction belong to the same
        // instant: 1700000000004200 splits into 1700000000 seconds and 4200 microseconds.
        const long long us =
            std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
        const QDateTime local = QDateTime::fromSecsSinceEpoch(us / 1000000);
        const QString ts = _format_ts(local, static_cast<int>(us % 1000000));
        std::vector<HealthResult> results = run_quick_checks();
        try {
            _write_log(results, ts);
        } catch (const std::exception&) {
            // The log is best effort.
        }
        if (silent_notify) _notify_admin_if_broken(results, send);
        return results;
    } catch (...) {
        return {};
    }
}

QString format_line(const HealthResult& result) {
    // !result.ok asks whether there is a verdict at all, *result.ok what it is; the first test
    // must come first because an empty optional may not be dereferenced.
    const char* status = !result.ok ? "SKIP" : (*result.ok ? "OK" : "FAIL");
    // One arg call with all three texts fills the places in a single pass, so a "%1" inside a name
    // or detail stays as it is.
    return QStringLiteral("[%1] %2 — %3")
        .arg(QString::fromUtf8(status), result.name, result.detail);
}

Json to_json(const std::vector<HealthResult>& results) {
    Json out = Json::array();
    for (const HealthResult& r : results) {
        Json j = Json::object();
        j["name"] = r.name.toStdString();
        // A default Json is null, which keeps a skipped check distinct from a failed one in the
        // log.
        j["ok"] = r.ok ? Json(*r.ok) : Json();
        j["detail"] = r.detail.toStdString();
        out.push_back(std::move(j));
    }
    return out;
}

}  // namespace health
