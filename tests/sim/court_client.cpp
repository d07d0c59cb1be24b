/*
 * Drives a simulator process over HTTP on the loopback address and turns each reply into an
 * Answer. The form's codes start from the configuration object cut out of the entry page; the
 * codes found go into the search conditions, which search() wraps into a request and all_rows()
 * repeats page by page. The configuration and the district and usage codes are kept after first
 * use, so a scenario set later on the same CourtSite does not change them. A label that is not
 * found throws, while a request without a reply comes back as an Answer with status 0.
 */
#include "tests/sim/court_client.h"

#include <httplib.h>

#include <QDate>
#include <stdexcept>

namespace courttest {

namespace {

Answer answer_of(const httplib::Result& res) {
    Answer a;
    if (!res) return a;
    a.status = res->status;
    a.content_type = res->get_header_value("Content-Type");
    a.body = res->body;
    a.json = Json::parse(a.body, nullptr, false);
    // The parser runs without exceptions and marks bad input as discarded; turning that into null
    // lets an HTML page pass through as an ordinary Answer.
    if (a.json.is_discarded()) a.json = nullptr;
    return a;
}

void set_timeout(httplib::Client& c, int timeout_ms) {
    c.set_connection_timeout(5);
    // httplib takes whole seconds and the rest in microseconds: 2500 ms becomes 2 s and 500000 µs.
    c.set_read_timeout(timeout_ms / 1000, static_cast<time_t>(timeout_ms % 1000) * 1000);
    c.set_write_timeout(5);
}

}  // namespace

CourtSite::CourtSite(const QString& today, const Json& scenario)
    : sim_(std::make_unique<testsupport::SimProcess>(today, scenario)) {}

Answer CourtSite::get(const std::string& path, int timeout_ms) const {
    httplib::Client c("127.0.0.1", sim_->port());
    set_timeout(c, timeout_ms);
    return answer_of(c.Get(path));
}

Answer CourtSite::post(const std::string& path, const std::string& body, int timeout_ms) const {
    httplib::Client c("127.0.0.1", sim_->port());
    set_timeout(c, timeout_ms);
    return answer_of(c.Post(path, body, "application/json; charset=UTF-8"));
}

const Json& CourtSite::page_config() {
    if (!config_.is_null()) return config_;
    const Answer page = get("/pgj/index.on");
    const std::string open = "var CFG = ";
    const size_t start = page.body.find(open);
    if (start == std::string::npos)
        throw std::runtime_error("the entry page carries no configuration");
    // Searching for the next script variable, not just a semicolon, keeps a semicolon inside a
    // JSON string from cutting the object short. The opening text is 10 characters long, so with
    // start 100 and end 150 the JSON is the 40 characters from 110.
    const size_t end = page.body.find(";\nvar P = ", start);
    if (end == std::string::npos)
        throw std::runtime_error("the entry page's configuration has no end");
    config_ = Json::parse(page.body.substr(start + open.size(), end - start - open.size()), nullptr,
                          false);
    if (config_.is_discarded())
        throw std::runtime_error("the entry page's configuration is not JSON");
    return config_;
}

std::string CourtSite::province_code(const std::string& sido) {
    for (const auto& p : page_config()["provinces"])
        if (p["name"] == sido) return p["code"].get<std::string>();
    throw std::runtime_error("no province " + sido);
}

std::string CourtSite::district_code(const std::string& sido, const std::string& sigungu) {
    // District and usage codes share one map; the prefix keeps their keys apart. Only codes that
    // were found are stored, so a failed look-up asks the site again next time.
    const std::string key = "district|" + sido + "|" + sigungu;
    if (auto it = codes_.find(key); it != codes_.end()) return it->second;
    const Answer a = post("/pgj/pgjComm/selectRletAdongSggLst.on",
                          Json{{"dma_srchInfo", {{"adongSdCd", province_code(sido)}}}});
    for (const auto& d : a.json["data"]["dlt_adongSggLst"])
        if (d["adongSggNm"] == sigungu) return codes_[key] = d["adongSggCd"].get<std::string>();
    throw std::runtime_error("no district " + sido + " " + sigungu);
}

// Walks down the usage tree: the main's code comes from the page configuration, then each label is
// sought among the children of the code found so far. A main with middle and sub therefore costs
// two requests.
std::string CourtSite::usage_code(const std::string& main, const std::string& middle,
                                  const std::string& sub) {
    const std::string key = "usage|" + main + "|" + middle + "|" + sub;
    if (auto it = codes_.find(key); it != codes_.end()) return it->second;
    std::string code;
    for (const auto& m : page_config()["mains"])
        if (m["name"] == main) code = m["code"].get<std::string>();
    if (code.empty()) throw std::runtime_error("no main usage " + main);
    for (const std::string& label : {middle, sub}) {
        // An empty label ends the walk at the level reached, so a sub given without a middle is
        // ignored.
        if (label.empty()) break;
        const Answer a = post("/pgj/pgjComm/selectDspslUsgLst.on",
                              Json{{"dma_srchInfo", {{"upperUsgCd", code}}}});
        std::string next;
        for (const auto& u : a.json["data"]["dlt_usgLst"])
            if (u["usgNm"] == label) next = u["usgCd"].get<std::string>();
        if (next.empty()) throw std::runtime_error("no usage " + label);
        code = next;
    }
    return codes_[key] = code;
}

std::string CourtSite::court_code(const std::string& name) {
    for (const auto& c : page_config()["courts"])
        if (c["name"] == name) return c["code"].get<std::string>();
    throw std::runtime_error("no court " + name);
}

Json CourtSite::conditions() const {
    Json c = Json::object();
    for (const char* key :
         {"rletDspslSpcCondCd", "rprsAdongSdCd", "rprsAdongSggCd", "rprsAdongEmdCd", "cortOfcCd",
          "jdbnCd", "lclDspslGdsLstUsgCd", "mclDspslGdsLstUsgCd", "sclDspslGdsLstUsgCd",
          "aeeEvlAmtMin", "aeeEvlAmtMax", "csNo", "lwsDspslPrcMin", "lwsDspslPrcMax",
          "dspslDxdyYmd"})
        c[key] = "";
    c["bidDvsCd"] = "000331";
    c["mvprpRletDvsCd"] = "00031R";
    c["cortAuctnSrchCondCd"] = "0004601";
    c["pgmId"] = "PGJ151F01";
    c["cortStDvs"] = "1";
    c["statNum"] = 1;
    // The period counts from TODAY, even when the site was built with another date. Days 0 to 13
    // give 20250310 to 20250323, which is 14 days with both ends counted.
    c["bidBgngYmd"] = ymd(0);
    c["bidEndYmd"] = ymd(13);
    return c;
}

Answer CourtSite::search(const Json& conditions, int page, int timeout_ms) const {
    const Json body = {{"dma_pageInfo",
                        {{"pageNo", page},
                         {"pageSize", 10},
                         {"bfPageNo", ""},
                         {"startRowNo", (page - 1) * 10 + 1},
                         {"totalCnt", ""},
                         {"totalYn", "Y"},
                         {"groupTotalCount", ""}}},
                       {"dma_srchGdsDtlSrchInfo", conditions}};
    return post("/pgj/pgjsearch/searchControllerMain.on", body, timeout_ms);
}

std::vector<Json> CourtSite::all_rows(const Json& conditions, int* total) const {
    std::vector<Json> rows;
    for (int page = 1;; ++page) {
        const Answer a = search(conditions, page);
        if (a.status != 200 || !a.json.is_object())
            throw std::runtime_error("search page failed: " + a.body.substr(0, 200));
        // The total is taken from the first page only, and callers that don't need it pass null.
        if (page == 1 && total)
            *total = static_cast<int>(num(a.json["data"]["dma_pageInfo"]["totalCnt"]));
        const Json& list = a.json["data"]["dlt_srchResult"];
        for (const auto& r : list) rows.push_back(r);
        // The 10 must equal the pageSize that search() sends. With exactly 20 rows a third request
        // is made, and its empty list ends the loop.
        if (list.size() < 10) break;
    }
    return rows;
}

std::vector<Json> CourtSite::items(const std::string& query) const {
    // The query is appended as given, so the caller has to encode its values, for example with
    // enc().
    const Answer a = get("/__sim/court/items" + (query.empty() ? std::string() : "?" + query));
    std::vector<Json> out;
    if (a.json.is_object())
        for (const auto& r : a.json["items"]) out.push_back(r);
    return out;
}

Json CourtSite::summary() const {
    return get("/__sim/court/summary").json;
}

long long num(const Json& v) {
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        size_t used = 0;
        const long long n = std::stoll(s, &used);
        // stoll stops at the first character that is not a digit: "12a" uses 2 of 3 characters and
        // is refused here. An empty string already throws inside stoll.
        if (used != s.size()) throw std::runtime_error("not a whole number: " + s);
        return n;
    }
    throw std::runtime_error("neither a number nor a string: " + v.dump());
}

std::string enc(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Each UTF-8 byte is encoded by itself, so 가 becomes %EA%B0%80. The bytes must be unsigned: a
    // negative char would be invalid for isalnum and would index outside the hex digits.
    for (unsigned char ch : text) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.')
            out += static_cast<char>(ch);
        else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    return out;
}

// QDate carries over month ends: 22 days after 2025-03-10 is 20250401. A date that cannot be
// parsed gives an empty string.
std::string ymd(int days, const char* today) {
    return QDate::fromString(QString::fromLatin1(today), Qt::ISODate)
        .addDays(days)
        .toString(QStringLiteral("yyyyMMdd"))
        .toStdString();
}

}  // namespace courttest
