// nurigom-sim [--port N] [--port-file PATH] [--data-dir DIR] [--today YYYY-MM-DD] [--scenario JSON]
// Serves the simulated outside services on 127.0.0.1 until killed.
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

#include "platform/clock.h"
#include "sim/sim.h"

namespace sim {

// Returns a copy made while the lock is held, so a request thread can go on using the value after
// another thread changes or resets the switches.
Json Scenario::get(const std::string& key, const Json& def) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? def : *it;
}

// Merges at the top level only: a null value removes its switch, and any other value replaces the
// old one whole, nested objects included. For example, molit_delay_ms 200 with molit_empty null
// sets the first and drops the second. Anything but an object changes nothing.
void Scenario::merge(const Json& switches) {
    std::lock_guard lock(mutex_);
    if (!switches.is_object()) return;
    for (auto it = switches.begin(); it != switches.end(); ++it) {
        if (it.value().is_null())
            values_.erase(it.key());
        else
            values_[it.key()] = it.value();
    }
}

void Scenario::reset() {
    std::lock_guard lock(mutex_);
    // An empty object, not null, so that a dump after a reset reads as {}.
    values_ = Json::object();
}

Json Scenario::all() const {
    std::lock_guard lock(mutex_);
    return values_;
}

// Builds its JSON before taking the lock, which then covers only the append and the trim. When a
// query parameter is repeated, the last value wins.
void RequestLog::add(const httplib::Request& req) {
    Json query = Json::object();
    for (const auto& [k, v] : req.params) query[k] = v;
    Json headers = Json::object();
    for (const auto& [k, v] : req.headers) {
        if (k == "Authorization" || k == "Content-Type") headers[k] = v;
    }
    std::lock_guard lock(mutex_);
    entries_.push_back(
        {{"method", req.method}, {"path", req.path}, {"query", query}, {"headers", headers}});
    // Keeps the newest 5000 requests: adding number 5001 drops the oldest.
    if (entries_.size() > 5000) entries_.erase(entries_.begin());
}

Json RequestLog::all() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    entries_ = Json::array();
}

// Works in a single pass over the input, so an ampersand it writes itself is not escaped again.
// UTF-8 text passes through unchanged, since the bytes of multi-byte characters never equal these
// five ASCII ones.
std::string markup_escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

}  // namespace sim

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int port = 0;
    QString port_file, data_dir, scenario_text;
    std::map<QString, QString> update_options;
    QDate today = platform::today();
    const QStringList a = app.arguments();
    // Arguments are read as name and value pairs; the bound on i + 1 keeps the value's index in
    // range.
    for (int i = 1; i + 1 < a.size(); i += 2) {
        if (a[i] == "--port")
            port = a[i + 1].toInt();
        else if (a[i] == "--port-file")
            port_file = a[i + 1];
        else if (a[i] == "--data-dir")
            data_dir = a[i + 1];
        else if (a[i] == "--today")
            today = QDate::fromString(a[i + 1], Qt::ISODate);
        else if (a[i] == "--scenario")
            scenario_text = a[i + 1];
        else if (a[i].startsWith("--update-"))
            update_options[a[i]] = a[i + 1];
        else {
            std::fprintf(stderr, "unknown option %s\n", a[i].toUtf8().constData());
            return 2;
        }
    }
    // QDate::fromString gives an invalid date for text it cannot read and for impossible days such
    // as 2024-02-30, so both end here.
    if (!today.isValid()) {
        std::fprintf(stderr, "--today needs YYYY-MM-DD\n");
        return 2;
    }

    const sim::World& world = sim::World::get(data_dir.toStdString());
    if (world.districts().empty()) {
        std::fprintf(
            stderr,
            "no districts: 지역_용도_목록.json not found beside the simulator or in --data-dir\n");
        return 2;
    }
    sim::Scenario scenario;
    // With exceptions off, malformed text parses to a discarded value, which merge ignores because
    // it is not an object.
    if (!scenario_text.isEmpty())
        scenario.merge(sim::Json::parse(scenario_text.toStdString(), nullptr, false));
    sim::RequestLog requests;

    httplib::Server server;
    // The server takes ownership of the pool. A handler sleeping for molit_delay_ms holds its
    // worker, so several workers let other requests be answered meanwhile.
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Binding comes before listening because the base URL and the port file need the real port.
    // Port 0 lets the system choose one; a failed bind becomes -1.
    const int bound = port > 0 ? (server.bind_to_port("127.0.0.1", port) ? port : -1)
                               : server.bind_to_any_port("127.0.0.1");
    if (bound <= 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    // The route handlers keep a reference to this object, so it must live until the server stops
    // listening.
    sim::Context context{world, scenario, requests, today,
                         "http://127.0.0.1:" + std::to_string(bound)};

    server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response&) {
        // Control calls under /__sim/ stay out of the log, so reading it does not add to it.
        // Unhandled passes the request on to normal routing.
        if (req.path.rfind("/__sim/", 0) != 0) requests.add(req);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get("/__sim/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    server.Get("/__sim/scenario", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(scenario.all().dump(), "application/json");
    });
    server.Post("/__sim/scenario", [&](const httplib::Request& req, httplib::Response& res) {
        const auto body = sim::Json::parse(req.body, nullptr, false);
        // Malformed JSON also lands here, as a discarded value is no object; merge alone would
        // ignore it and the caller would get a 200.
        if (!body.is_object()) {
            res.status = 400;
            res.set_content("{\"error\":\"body must be a JSON object\"}", "application/json");
            return;
        }
        scenario.merge(body);
        res.set_content(scenario.all().dump(), "application/json");
    });
    // Also drops the switches given with --scenario at startup. The molit call counter is separate
    // and has its own clear route.
    server.Post("/__sim/reset", [&](const httplib::Request&, httplib::Response& res) {
        scenario.reset();
        requests.clear();
        res.set_content("{}", "application/json");
    });
    server.Get("/__sim/requests", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(requests.all().dump(), "application/json");
    });

    sim::register_court_site(server, context);
    sim::register_molit_api(server, context);
    sim::register_kakao(server, context);
    sim::register_land_use(server, context);
    if (!sim::start_update_server(context, update_options)) {
        std::fprintf(stderr, "cannot start the update server\n");
        return 1;
    }

    if (!port_file.isEmpty()) {
        // QSaveFile puts the file in place only on commit, so a process waiting for it never reads
        // a half-written port.
        QSaveFile f(port_file);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QByteArray::number(bound));
            f.commit();
        }
    }
    std::printf("nurigom-sim listening on %s (today %s)\n", context.base_url.c_str(),
                today.toString(Qt::ISODate).toUtf8().constData());
    // The next call blocks while the server runs, so without a flush this line could sit in the
    // buffer when stdout is a pipe.
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
