// 데이터상태점검: cheap checks of the outside data the program depends on (the ministry's
// real-transaction API, the region and court files, and by hand also the court site),
// which can break without any error showing.
//
// One record per check: name (fixed per check), ok (true passed, false failed, none
// skipped, which is no failure) and a short detail for the reader.
//   "국토부 실거래가 API"       quick and full: one GET of the apartment sales of district
//                              11680 in the current month (15 s); skipped without a stored
//                              service key; passes on HTTP 200 with resultCode "000" or no
//                              resultCode, fails on another status ("HTTP {status}"), another
//                              resultCode ("resultCode={code}"), the gateway's refusal
//                              envelope ("returnReasonCode={code} ({returnAuthMsg})"), a body
//                              that is not XML and a failed request
//   "지역/법원 목록 캐시 파일"  quick and full: the region options have a province and the
//                              court list a court
//   "법원경매정보 검색"         full only: the court site's search for the first province
//                              of the options, at most 5 items, in this process (a
//                              headless browser, tens of seconds)
// Each check catches its own failures and turns them into a failed record with the
// failure's message; a check never stops the others.
//
// The service key is a secret: it is removed (as it is and percent-encoded) from every
// detail, so neither the log, the console nor the notice ever holds it.
//
// run_and_log, after every login on a background thread of the window: the quick checks,
// then the log file 데이터상태점검_로그.json in the program folder (replaced atomically,
// only the latest run: {"ts": local ISO 8601 time with microseconds, "results": [...]},
// a failure to write is ignored), then, on the maintainer's own copy only (the marker
// file ADMIN_MARKER_FILE beside the executable) with a complete Kakao link, one Kakao
// send-to-me message naming the failed checks. The sender is a seam given by the caller;
// while it is empty no message is sent. Nothing here ever shows anything to the user.
//
// The console program nurigom-health [quick|full] prints the results (format_line) and
// neither logs nor notifies.
//
// All calls block; they share no memory with the window and take no lock.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/json_file.h"

namespace health {

inline constexpr const char* LOG_FILE_NAME = "데이터상태점검_로그.json";
// The maintainer's marker: an ordinary installation has no such file and sends nothing.
inline constexpr const char* ADMIN_MARKER_FILE = "_maintainer_copy.flag";

struct HealthResult {
    QString name;
    std::optional<bool> ok;  // none: skipped
    QString detail;
};

// The log file's path (the program folder).
QString log_path();

// Sends one KakaoTalk message to the user's own account; its outcome is not used.
using NoticeSender = std::function<void(const QString& text)>;

// [the API check, the option files check].
std::vector<HealthResult> run_quick_checks();
// The quick checks, then the court site search.
std::vector<HealthResult> run_full_checks();
// The logging run described above; returns the results, or an empty list after any
// unexpected failure (then without log or notice).
std::vector<HealthResult> run_and_log(bool silent_notify = true, const NoticeSender& send = {});

// "[{SKIP|OK|FAIL}] {name} — {detail}".
QString format_line(const HealthResult& result);
// [{"name", "ok" (true, false or null), "detail"}, ...].
platform::Json to_json(const std::vector<HealthResult>& results);

}  // namespace health
