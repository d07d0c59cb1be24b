// nurigom-sim: the simulated outside services on one loopback port.
//
// Every service answers on its own real paths (court site "/pgj/...", ministry
// "/1613000/...", Kakao "/v2/local/...", "/oauth/...", …), so one 서비스_주소.json
// that points every key at http://127.0.0.1:PORT sends the whole program here.
//
// Control paths for tests and the demo:
//   POST /__sim/scenario   body: a JSON object of switches, merged into the current ones
//   POST /__sim/reset      back to no switches, request log cleared
//   GET  /__sim/scenario   the current switches
//   GET  /__sim/requests   the request log: [{"method","path","query","headers"}…] (newest last)
//   GET  /__sim/health     "ok"
// Each service documents its own switches in its header.
#pragma once

#include <httplib.h>

#include <QDate>
#include <QString>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "sim/world.h"

namespace sim {

using Json = nlohmann::ordered_json;

class Scenario {
public:
    // The switch's value, or def when it is not set.
    Json get(const std::string& key, const Json& def = nullptr) const;
    bool flag(const std::string& key) const { return get(key, false) == true; }
    void merge(const Json& switches);
    void reset();
    Json all() const;

private:
    mutable std::mutex mutex_;
    Json values_ = Json::object();
};

class RequestLog {
public:
    void add(const httplib::Request& req);
    Json all() const;
    void clear();

private:
    mutable std::mutex mutex_;
    Json entries_ = Json::array();
};

struct Context {
    const World& world;
    Scenario& scenario;
    RequestLog& requests;
    QDate today;           // the simulator's "today" (sale dates and trade months count from it)
    std::string base_url;  // "http://127.0.0.1:PORT"
};

// The text with the five characters that mark up HTML and XML written as entities
// ("&amp;", "&lt;", "&gt;", "&quot;", "&apos;"), for the pages and the envelopes.
std::string markup_escape(const std::string& text);

// One registrar per service; each lives in its own file.
void register_court_site(httplib::Server& server, Context& context);
void register_molit_api(httplib::Server& server, Context& context);
void register_kakao(httplib::Server& server, Context& context);
void register_land_use(httplib::Server& server, Context& context);
// The update server on a TLS port of its own, from the --update-* options
// (sim/update_server.cpp); true when none was asked for or it listens.
bool start_update_server(Context& context, const std::map<QString, QString>& options);

}  // namespace sim
