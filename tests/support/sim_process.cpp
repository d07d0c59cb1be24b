/*
 * Runs nurigom-sim as a child process and talks to it over HTTP on the loopback address. The
 * constructor returns only after the simulator has written its port to a file in dir_, and the
 * port read there serves all later requests. The control calls change or read the simulator's
 * state under /__sim/, while point() writes the address file that sends a program folder's
 * services to it. The destructor kills the process tree.
 */
#include "tests/support/sim_process.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <stdexcept>

#include "platform/process_tree.h"
#include "platform/service_addresses.h"
#include "tests/support/program_folder.h"

namespace testsupport {

SimProcess::SimProcess(const QString& today, const platform::Json& scenario,
                       const QStringList& extra_args) {
    const QString port_file = dir_.filePath(QStringLiteral("port"));
    QStringList args{QStringLiteral("--port-file"), port_file, QStringLiteral("--data-dir"),
                     bin_dir()};
    if (!today.isEmpty()) args << QStringLiteral("--today") << today;
    if (!scenario.empty())
        args << QStringLiteral("--scenario") << QString::fromStdString(scenario.dump());
    args << extra_args;
    process_ = std::make_unique<QProcess>();
    process_->setProgram(built_executable(QStringLiteral("nurigom-sim")));
    process_->setArguments(args);
    // Discarded output needs no reader, so the simulator cannot block on a full pipe; its errors
    // go to the test's own error stream.
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The simulator dies with the test even where the test ends without its destructors
    // (on Windows a child outlives its parent otherwise, and holds the test's error output
    // open, so ctest would wait for it up to the test's time limit).
    platform::start_in_own_group(*process_);
    process_->start();
    if (!process_->waitForStarted(10000)) throw std::runtime_error("nurigom-sim did not start");
    // A missing file has size 0, so this waits for content. An early exit also ends the wait,
    // sparing the full 20 seconds, and opening the unwritten file then fails below.
    const bool up = wait_until(
        [&] { return QFile(port_file).size() > 0 || process_->state() == QProcess::NotRunning; },
        20000);
    QFile f(port_file);
    if (!up || !f.open(QIODevice::ReadOnly))
        throw std::runtime_error("nurigom-sim did not report its port");
    port_ = f.readAll().trimmed().toInt();
}

SimProcess::~SimProcess() {
    // The body runs before the members are destroyed, so the simulator is stopped before dir_
    // removes its directory.
    if (process_ && process_->state() != QProcess::NotRunning) {
        platform::kill_process_tree(process_->processId());
        process_->waitForFinished(5000);
    }
}

QString SimProcess::base_url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void SimProcess::set_scenario(const platform::Json& switches) {
    httplib::Client client("127.0.0.1", port_);
    auto res = client.Post("/__sim/scenario", switches.dump(), "application/json");
    if (!res || res->status != 200) throw std::runtime_error("cannot set the simulator's scenario");
}

void SimProcess::reset() {
    httplib::Client client("127.0.0.1", port_);
    auto res = client.Post("/__sim/reset", "", "application/json");
    if (!res || res->status != 200) throw std::runtime_error("cannot reset the simulator");
}

platform::Json SimProcess::requests() const {
    httplib::Client client("127.0.0.1", port_);
    auto res = client.Get("/__sim/requests");
    // Unlike the calls that change state, a failed read gives an empty array and no exception.
    if (!res || res->status != 200) return platform::Json::array();
    return platform::parse_json(res->body);
}

platform::Json SimProcess::service_addresses() const {
    platform::Json s = platform::Json::object();
    // Only the keys of the default table are used: every service gets the same base URL.
    for (const auto& [key, base] : platform::default_service_bases())
        s[key] = base_url().toStdString();
    return s;
}

void SimProcess::point(const ProgramFolder& folder, const platform::Json& extra) const {
    platform::Json s = service_addresses();
    // Applied last, so an entry in extra replaces the simulator's address under the same key or
    // adds a new one.
    for (auto it = extra.begin(); it != extra.end(); ++it) s[it.key()] = it.value();
    folder.write_json(QString::fromUtf8(platform::SERVICE_ADDRESSES_FILE), s);
}

}  // namespace testsupport
