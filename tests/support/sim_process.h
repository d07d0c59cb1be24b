// The simulator as a child process of a test: started on a free loopback port,
// stopped (killed) with the object. Points a program folder's 서비스_주소.json at it.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "platform/json_file.h"

namespace testsupport {

class ProgramFolder;

class SimProcess {
public:
    // today: the simulator's date (sale dates and trade months count from it); empty: today.
    // extra_args: more options for the simulator (e.g. the update server's --update-*).
    explicit SimProcess(const QString& today = {},
                        const platform::Json& scenario = platform::Json::object(),
                        const QStringList& extra_args = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    int port() const { return port_; }
    QString base_url() const;  // "http://127.0.0.1:PORT"

    // Merges switches into the scenario (null removes a switch); reset() clears all and the request
    // log.
    void set_scenario(const platform::Json& switches);
    void reset();
    platform::Json requests() const;  // the request log

    // Writes 서비스_주소.json in the folder with every service pointing here.
    void point(const ProgramFolder& folder,
               const platform::Json& extra = platform::Json::object()) const;
    // The same object, for writing elsewhere.
    platform::Json service_addresses() const;

private:
    std::unique_ptr<QProcess> process_;
    QTemporaryDir dir_;
    int port_ = 0;
};

}  // namespace testsupport
