// The simulated court auction site seen from a test: a running simulator and plain
// HTTP over loopback, with the request bodies that the site's own form sends.
#pragma once

#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/json_file.h"
#include "tests/support/sim_process.h"

namespace courttest {

using Json = platform::Json;

// A Monday; the default sale period is then 2025.03.10 ~ 2025.03.23.
inline const char* const TODAY = "2025-03-10";

struct Answer {
    int status = 0;  // 0: no answer (time-out or connection error)
    std::string content_type;
    std::string body;
    Json json;  // null when the body is not JSON
};

class CourtSite {
public:
    // The form's list paths answer at once unless the scenario asks for their delay.
    explicit CourtSite(const QString& today = QString::fromLatin1(TODAY),
                       const Json& scenario = Json{{"court_dropdown_delay_ms", 0}});

    testsupport::SimProcess& sim() { return *sim_; }

    Answer get(const std::string& path, int timeout_ms = 20000) const;
    Answer post(const std::string& path, const std::string& body, int timeout_ms = 20000) const;
    Answer post(const std::string& path, const Json& body, int timeout_ms = 20000) const {
        return post(path, body.dump(), timeout_ms);
    }

    // The lists that the entry page carries (its script's configuration object).
    const Json& page_config();
    std::string province_code(const std::string& sido);
    std::string district_code(const std::string& sido, const std::string& sigungu);
    // Usage code by labels through the form's own list path ("" middle/sub: the main).
    std::string usage_code(const std::string& main, const std::string& middle = {},
                           const std::string& sub = {});
    std::string court_code(const std::string& name);

    // The search members as the form sends them, everything empty, the default period.
    Json conditions() const;
    Answer search(const Json& conditions, int page = 1, int timeout_ms = 20000) const;
    // Every row of a search, page by page, as long as pages come full.
    std::vector<Json> all_rows(const Json& conditions, int* total = nullptr) const;

    // The generated rows as the control path lists them (query: "sido=…&sigungu=…").
    std::vector<Json> items(const std::string& query = {}) const;
    Json summary() const;

private:
    std::unique_ptr<testsupport::SimProcess> sim_;
    Json config_;
    std::map<std::string, std::string> codes_;  // looked-up district and usage codes
};

// A member that the site writes as a number or as a string of digits.
long long num(const Json& value);
// URL-encodes a query value.
std::string enc(const std::string& text);
// "YYYYMMDD" of today + days (the simulator's today TODAY).
std::string ymd(int days_from_today, const char* today = TODAY);

}  // namespace courttest
