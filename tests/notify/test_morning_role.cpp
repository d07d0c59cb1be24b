// The executable's `--morning` role before its first search: the saved conditions it
// refuses to widen and the lock it takes over when nothing living holds it. A run that
// gets past the lock and finds its conditions damaged ends at once with
// MORNING_FAILED, without a browser; one that is held back by the lock ends with
// MORNING_ALREADY_RUNNING.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include "notify/morning_run.h"
#include "notify/new_items.h"
#include "search/search_conditions.h"
#include "tests/support/program_folder.h"

namespace {

using namespace notify;
using testsupport::ProgramFolder;

class MorningRoleTest : public ::testing::Test {
protected:
    testsupport::RunResult run_morning_role() {
        return testsupport::run_program(folder_.executable(), {QStringLiteral("--morning")},
                                        folder_.environment(), folder_.path(), 60000);
    }
    QByteArray log() const { return folder_.read_text(QStringLiteral("_debug.log")); }

    ProgramFolder folder_;
};

// Each damaged or partly unreadable form stops the run before any search: the lenient
// reading would have searched the whole country, or the whole province.
TEST_F(MorningRoleTest, DamagedConditionsStopTheRunBeforeAnySearch) {
    struct Case {
        const char* why;
        QByteArray content;
    };
    const Case cases[] = {
        {"truncated", R"({"sido": "경상북도", "sigungu": ["청도)"},
        {"not JSON", "garbage"},
        {"empty file", ""},
        {"a list", R"(["경상북도"])"},
        {"a text", R"("경상북도")"},
        {"no province", R"({"sigungu": ["청도군"], "대분류": "전체"})"},
        {"province of another type", R"({"sido": 1, "sigungu": ["청도군"]})"},
        {"province a map", R"({"sido": {"a": 1}, "sigungu": ["청도군"]})"},
        {"districts a number", R"({"sido": "경상북도", "sigungu": 3})"},
        {"a district of another type", R"({"sido": "경상북도", "sigungu": ["청도군", 7]})"},
        {"category of another type", R"({"sido": "경상북도", "대분류": ["토지"]})"},
        {"price of another type", R"({"sido": "경상북도", "가격최소": 100000000})"},
        {"price null", R"({"sido": "경상북도", "가격최대": null})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        folder_.write_text(QString::fromUtf8(search::CONFIG_PATH), c.content);
        QFile::remove(folder_.file(QStringLiteral("_debug.log")));
        const testsupport::RunResult r = run_morning_role();
        EXPECT_EQ(r.exit_code, MORNING_FAILED);
        const QByteArray text = log();
        EXPECT_TRUE(text.contains("search conditions 검색조건.json unreadable"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("run stopped, nothing searched")) << text.toStdString();
        EXPECT_FALSE(text.contains("search(es)")) << text.toStdString();  // no search planned
        EXPECT_FALSE(QFile::exists(folder_.file(QString::fromUtf8(SEEN_PATH))));
    }
}

// A lock that names no living morning run is stale: an empty one (a power cut), one
// that is not a lock, one of a dead process, one whose process id now belongs to
// another program or to this program's window. Each is taken over (the run then stops
// at its damaged conditions, MORNING_FAILED), none blocks the run (MORNING_ALREADY_RUNNING).
TEST_F(MorningRoleTest, AStaleLockIsTakenOver) {
    folder_.write_text(QString::fromUtf8(search::CONFIG_PATH), "damaged");
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(ended.waitForFinished(10000));
    const qint64 dead = ended.processId() > 0 ? ended.processId() : 999999;
    // The program's window role stays up at its login screen: a living process of this
    // very executable whose id a lock might name after a reboot.
    QProcess window;
    window.setProcessEnvironment(folder_.environment());
    window.setWorkingDirectory(folder_.path());
    window.start(folder_.executable(), {});
    ASSERT_TRUE(window.waitForStarted(10000));
    struct End {
        QProcess& p;
        ~End() {
            p.kill();
            p.waitForFinished(10000);
        }
    } end_window{window};
    struct Case {
        const char* why;
        QByteArray content;
    };
    const Case cases[] = {
        {"empty", ""},
        {"garbage", "\x01\x02 not a lock\n"},
        {"no process id", "\nhost\napp\n"},
        {"pid 0", "0\nnurigom-auction\n\n"},
        {"a dead process", QByteArray::number(dead) + "\nnurigom-auction\n\n"},
        {"a living process of another program",
         QByteArray::number(QCoreApplication::applicationPid()) + "\nnurigom-auction\n\n"},
        {"this program's window, no morning run",
         QByteArray::number(window.processId()) + "\nnurigom-auction\n\n"},
    };
    const QString lock = folder_.file(QString::fromUtf8(MORNING_LOCK_PATH));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        folder_.write_text(QString::fromUtf8(MORNING_LOCK_PATH), c.content);
        QFile::remove(folder_.file(QStringLiteral("_debug.log")));
        const testsupport::RunResult r = run_morning_role();
        EXPECT_EQ(r.exit_code, MORNING_FAILED);
        const QByteArray text = log();
        EXPECT_FALSE(text.contains("another morning run is running")) << text.toStdString();
        EXPECT_TRUE(text.contains("search conditions 검색조건.json unreadable"))
            << text.toStdString();
        EXPECT_FALSE(QFile::exists(lock));  // released at the end of the run
    }
}

}  // namespace
