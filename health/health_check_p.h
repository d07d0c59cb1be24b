// 데이터상태점검, inside the module: the checks one by one, the notice and the log's
// parts. The module's sources and its tests include this; the rest uses
// health/health_check.h.
#pragma once

#include <QDateTime>

#include "health/health_check.h"

namespace health {

// The district (in Seoul) whose apartment sales the API check asks for.
inline constexpr const char* TEST_LAWD = "11680";
// The apartment sale operation, under the data_portal_api base of 서비스_주소.json.
inline constexpr const char* APT_TRADE_URL = "/1613000/RTMSDataSvcAptTrade/getRTMSDataSvcAptTrade";
inline constexpr int API_TIMEOUT_MS = 15000;

inline constexpr const char* MOLIT_CHECK_NAME = "국토부 실거래가 API";
inline constexpr const char* OPTIONS_CHECK_NAME = "지역/법원 목록 캐시 파일";
inline constexpr const char* COURT_CHECK_NAME = "법원경매정보 검색";

HealthResult _check_molit_api();
HealthResult _check_court_options_cache();
HealthResult _check_court_search();

// The text without the key, neither as it is nor percent-encoded ("***" in its place).
QString _remove_secret(const QString& text, const QString& key);

// True when the marker file lies in the program folder.
bool _is_admin_copy();
// The notice: "[물건봄] 데이터 소스 점검 실패 {n}건", then "- {name}: {detail}" per failed
// check, joined by line feeds; empty when no check failed (skipped ones do not count).
QString _notice_text(const std::vector<HealthResult>& results);
// Sends the notice when a check failed, the copy is the maintainer's, the Kakao link is
// complete (REST API key and authorisation) and `send` is set; ignores every failure.
void _notify_admin_if_broken(const std::vector<HealthResult>& results, const NoticeSender& send);

// "YYYY-MM-DDTHH:MM:SS.ffffff", the fraction left out when microseconds is 0.
QString _format_ts(const QDateTime& local_time, int microseconds);
// Replaces the log file with the run; throws platform::JsonWriteError.
void _write_log(const std::vector<HealthResult>& results, const QString& ts);

}  // namespace health
