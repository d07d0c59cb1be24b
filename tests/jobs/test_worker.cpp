// nurigom_test_worker --worker <mode> <in.json> <out.json> [<progress.txt>]
//
// Started as the search or the rights worker (`--worker 경매검색_워커 ...`, `--worker
// 권리분석_워커 ...`; the window tests set it as the worker executable), it follows the JSON script
// named by NURIGOM_TEST_SCRIPT:
//   "record_input": path  append the job's input, one JSON line per run
//   "pid_file": path      write this process's id
//   "steps": [{"progress": text, "out": object, "sleep_ms": n, "wait_for": path}, …]
//                         a step's "out" replaces out.json atomically (results so far);
//                         "wait_for" waits until the file exists (the test's go-ahead)
//   "hang": true          then wait to be killed
//   "out": object         the output to write ("out_raw": text written as it is)
//   "exit": n             the exit status (0 unless given)
//
// A copy named nurigom-auction (the update tests' program folder, where the replacement
// script starts it without arguments) stands for one version of the program: it appends
// "<version> <pid>" to started.txt beside itself, the version read from
// _internal/version.txt there, and keeps running (or, when _internal/ends_at_once is
// there, a version that fails at its start, ends at once with status 3). A copy named
// fake-chrome stands for a browser that fails at once: it leaves browser-started beside
// itself and ends with 1.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

[[noreturn]] void hang() {
    for (;;) QThread::sleep(1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 2 && a[1] == "--child") hang();  // the grandchild
    if (QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() ==
        QStringLiteral("nurigom-auction")) {
        const QString dir = QCoreApplication::applicationDirPath();
        QFile version(dir + QStringLiteral("/_internal/version.txt"));
        const QByteArray name =
            version.open(QIODevice::ReadOnly) ? version.readAll().trimmed() : QByteArray("unknown");
        QFile started(dir + QStringLiteral("/started.txt"));
        if (started.open(QIODevice::WriteOnly | QIODevice::Append)) {
            started.write(name + " " + QByteArray::number(QCoreApplication::applicationPid()) +
                          "\n");
            started.close();
        }
        if (QFileInfo::exists(dir + QStringLiteral("/_internal/ends_at_once"))) return 3;
        hang();
    }
    // A copy named fake-chrome stands for a browser that fails at its start: it leaves
    // browser-started beside itself and ends with status 1.
    if (QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() ==
        QStringLiteral("fake-chrome")) {
        write(QCoreApplication::applicationDirPath() + QStringLiteral("/browser-started"), "");
        return 1;
    }
    if (a.size() < 5 || a[1] != "--worker") return 3;
    const QString& mode = a[2];
    const QString &in = a[3], &out = a[4];
    const QString progress = a.size() > 5 ? a[5] : QString();

    QFile in_file(in);
    if (!in_file.open(QIODevice::ReadOnly)) return 4;
    const QByteArray input_text = in_file.readAll();
    const auto input = nlohmann::ordered_json::parse(input_text.toStdString());

    if (mode == QString::fromUtf8("경매검색_워커") || mode == QString::fromUtf8("권리분석_워커")) {
        QFile script_file(qEnvironmentVariable("NURIGOM_TEST_SCRIPT"));
        if (!script_file.open(QIODevice::ReadOnly)) return 6;
        const auto script =
            nlohmann::ordered_json::parse(script_file.readAll().toStdString(), nullptr, false);
        if (!script.is_object()) return 7;
        const auto text = [&](const char* key) {
            return QString::fromStdString(script.value(key, std::string()));
        };
        if (!text("record_input").isEmpty()) {
            QFile record(text("record_input"));
            if (record.open(QIODevice::WriteOnly | QIODevice::Append))
                record.write(input_text.trimmed() + "\n");
        }
        if (!text("pid_file").isEmpty())
            write(text("pid_file"), QByteArray::number(QCoreApplication::applicationPid()));
        for (const auto& step : script.value("steps", nlohmann::ordered_json::array())) {
            if (step.contains("progress") && !progress.isEmpty()) {
                write(progress, QByteArray::fromStdString(step["progress"].get<std::string>()));
            }
            if (step.contains("out")) {
                const QString part = out + QStringLiteral(".part");
                write(part, QByteArray::fromStdString(step["out"].dump()));
                std::rename(QFile::encodeName(part).constData(),
                            QFile::encodeName(out).constData());
            }
            QThread::msleep(step.value("sleep_ms", 0));
            if (step.contains("wait_for")) {
                const QString gate = QString::fromStdString(step["wait_for"].get<std::string>());
                while (!QFile::exists(gate)) QThread::msleep(20);
            }
        }
        if (script.value("hang", false)) hang();
        if (script.contains("out")) write(out, QByteArray::fromStdString(script["out"].dump()));
        if (script.contains("out_raw"))
            write(out, QByteArray::fromStdString(script["out_raw"].get<std::string>()));
        return script.value("exit", 0);
    }

    if (mode == "finish") {
        for (const char* text :
             {"검색 중... (강남구)", "검색 중... (강남구)", "", "검색 중... (2페이지)"}) {
            if (!progress.isEmpty()) write(progress, QByteArray(text) + "\n");
            QThread::msleep(300);
        }
        nlohmann::ordered_json result = {{"ok", true}, {"echo", input}};
        write(out, QByteArray::fromStdString(result.dump()));
        return 0;
    }
    if (mode == "exit1") {
        write(out, "{\"ok\":true}");
        return 1;
    }
    if (mode == "no_output") return 0;
    if (mode == "broken") {
        write(out, "{\"ok\": tr");
        return 0;
    }
    if (mode == "partial") {
        for (int i = 1; i <= 3; ++i) {
            write(out, QByteArray::fromStdString(
                           nlohmann::ordered_json{{"done", false}, {"n", i}}.dump()));
            QThread::msleep(400);
        }
        write(out, "{\"done\":true,\"n\":4}");
        return 0;
    }
#ifndef _WIN32
    if (mode == "orphan") {
        // Leaves a child behind in its own process group and ends without output.
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;) ::pause();
        }
        write(QString::fromStdString(input.value("pid_file", std::string())),
              QByteArray::number(QCoreApplication::applicationPid()) + " " +
                  QByteArray::number(child));
        ::_exit(0);
    }
#endif
    if (mode == "hang" || mode == "grandchild") {
        if (mode == "grandchild") {
            // A child in a process group of its own, as the browser driver starts Chrome.
            auto* child = new QProcess;
            child->setProgram(a[0]);
            child->setArguments({"--child"});
#ifndef _WIN32
            child->setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
            child->start();
            child->waitForStarted();
            write(QString::fromStdString(input.value("pid_file", std::string())),
                  QByteArray::number(QCoreApplication::applicationPid()) + " " +
                      QByteArray::number(child->processId()));
        }
        hang();
    }
    return 5;
}
