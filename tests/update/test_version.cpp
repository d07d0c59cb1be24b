// Version numbers and the change text of the question, as tables.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "update/update.h"
#include "update/update_p.h"

namespace u = update;

namespace {

// The first capture of `pattern` in the file, or "" when the file or the match is missing.
QString captured(const QString& path, const QString& pattern) {
    QFile file(path);
    // A missing file ends as an empty string, like a missing match, so the caller's comparison
    // fails with a readable difference instead of a crash.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QRegularExpression(pattern).match(QString::fromUtf8(file.readAll())).captured(1);
}

}  // namespace

// One number for the program: project(VERSION) of CMakeLists.txt is the one the update
// compares with a manifest's (APP_VERSION, the configured header) and the .deb's version
// (CPACK_PACKAGE_VERSION in the build folder's CPack set-up).
TEST(Version, TheProjectVersionIsTheOneTheUpdateComparesAndThePackageCarries) {
    const QString app = QString::fromUtf8(u::APP_VERSION);
    // The version must hold at least one number. This also rules out that the comparisons below
    // pass because all three strings are empty.
    EXPECT_FALSE(u::_ver(app).empty()) << app.toStdString();
    // [^)]* may run over several lines but cannot leave the project(...) call. The closing bracket
    // must follow the number directly, so VERSION has to stay the last argument there.
    const QString project =
        captured(QStringLiteral(NURIGOM_SOURCE_DIR "/CMakeLists.txt"),
                 QStringLiteral(R"re(project\(nurigom_auction[^)]*VERSION ([0-9.]+)\))re"));
    // Read from the file CPack itself uses, one folder above the programs, so the build folder
    // must be configured for the current version.
    const QString package = captured(QStringLiteral(NURIGOM_BIN_DIR "/../CPackConfig.cmake"),
                                     QStringLiteral(R"re(CPACK_PACKAGE_VERSION "([^"]*)")re"));
    EXPECT_EQ(project.toStdString(), app.toStdString());
    EXPECT_EQ(package.toStdString(), app.toStdString());
}

TEST(Version, DigitRunsAreTheParts) {
    // Whatever is not a digit only separates: "2024-beta3" gives 2024 and 3, and a text without
    // digits gives no parts. Leading zeros are dropped, so "007.08" is 7 and 8. A number too large
    // for 64 bits stays at UINT64_MAX instead of wrapping round to a small one.
    const struct {
        const char* text;
        std::vector<std::uint64_t> parts;
    } cases[] = {
        {"1.3.10", {1, 3, 10}},    {"", {}},
        {"v1.7", {1, 7}},          {"1.7.0", {1, 7, 0}},
        {"2024-beta3", {2024, 3}}, {"release", {}},
        {"007.08", {7, 8}},        {"99999999999999999999999.1", {UINT64_MAX, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(u::_ver(QString::fromUtf8(c.text)), c.parts) << c.text;
}

TEST(Version, NewerComparesFromTheLeftAndABeginningIsOlder) {
    // Parts are compared as numbers, so 1.7.10 is newer than 1.7.9. When one version runs out
    // first it is the older: 1.7 is older than 1.7.0, although they look equal. An empty text has
    // no parts and is older than 1.0.
    const struct {
        const char* a;
        const char* b;
        bool newer;
    } cases[] = {
        {"1.7.10", "1.7.9", true}, {"1.7.3", "1.7.3", false}, {"1.7.3.1", "1.7.3", true},
        {"1.3.10", "1.3.9", true}, {"1.7", "1.7.0", false},   {"1.7.0", "1.7", true},
        {"1.6.9", "1.7.3", false}, {"2.0", "1.99.99", true},  {"", "1.0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(u::is_newer(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.newer)
            << c.a << " vs " << c.b;
}

TEST(ChangeLines, TableOfManifests) {
    // All eight are newer than the 1.7.3 used below, including 1.7.10, which comparing as text
    // would place before it.
    const u::Json eight = u::Json::parse(R"({"changes":[
        {"v":"1.7.4","t":"a"},{"v":"1.7.5","t":"b"},{"v":"1.7.6","t":"c"},{"v":"1.7.7","t":"d"},
        {"v":"1.7.8","t":"e"},{"v":"1.7.9","t":"f"},{"v":"1.7.10","t":"g"},{"v":"1.8","t":"h"}]})");
    // Six entries are listed by default, so eight give six lines and a count of 2. An entry that
    // is no object, has no "v" or has a number there is skipped without a count. One with "v" but
    // no "t" keeps its line with nothing after the colon. Without any newer entry the notice takes
    // the place of the list, or an empty text if there is none.
    const struct {
        const char* name;
        u::Json info;
        const char* expected;
    } cases[] = {
        {"eight newer: six lines and the rest counted", eight,
         "[바뀐 내용]\n• v1.7.4: a\n• v1.7.5: b\n• v1.7.6: c\n• v1.7.7: d\n• v1.7.8: e\n• v1.7.9: "
         "f\n"
         "  …외 2건"},
        {"only older and equal entries: the notice",
         u::Json::parse(
             R"({"changes":[{"v":"1.7.3","t":"x"},{"v":"1.2","t":"y"}],"notice":"공지"})"),
         "공지"},
        {"nothing newer, no notice", u::Json::parse(R"({"changes":[{"v":"1.0","t":"x"}]})"), ""},
        {"unreadable entries skipped, t missing is empty",
         u::Json::parse(
             R"({"changes":[5,{"t":"no v"},{"v":2},{"v":"1.8.0"},{"v":"1.9","t":"새 기능"}]})"),
         "[바뀐 내용]\n• v1.8.0: \n• v1.9: 새 기능"},
        {"manifest order kept",
         u::Json::parse(R"({"changes":[{"v":"1.9","t":"b"},{"v":"1.8","t":"a"}]})"),
         "[바뀐 내용]\n• v1.9: b\n• v1.8: a"},
        {"not a map", u::Json::array(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(u::_change_lines(c.info, QStringLiteral("1.7.3")).toStdString(), c.expected)
            << c.name;
    // The third argument sets how many lines are shown: two of the eight, with the other six
    // counted.
    EXPECT_EQ(u::_change_lines(eight, QStringLiteral("1.7.3"), 2).toStdString(),
              "[바뀐 내용]\n• v1.7.4: a\n• v1.7.5: b\n  …외 6건");
}

TEST(Question, LinesAndTrimmedWhiteSpace) {
    EXPECT_EQ(u::question_text(QStringLiteral("1.8.0"), QStringLiteral("1.7.3"),
                               QStringLiteral("[바뀐 내용]\n• v1.8.0: 빨라짐"))
                  .toStdString(),
              "새 버전(1.8.0)이 있습니다. (현재 버전: 1.7.3)\n\n[바뀐 내용]\n• v1.8.0: 빨라짐\n\n"
              "지금 자동으로 업데이트하시겠습니까?\n(검색조건 등 기존에 등록해두신 설정은 그대로 "
              "유지됩니다)");
    // An empty change text adds nothing but keeps the line breaks around it, so four stand in a
    // row.
    EXPECT_EQ(
        u::question_text(QStringLiteral("1.8.0"), QStringLiteral("1.7.3"), QString()).toStdString(),
        "새 버전(1.8.0)이 있습니다. (현재 버전: 1.7.3)\n\n\n\n지금 자동으로 "
        "업데이트하시겠습니까?\n(검색조건 등 기존에 등록해두신 설정은 그대로 유지됩니다)");
}

TEST(Question, SystemPackageOnlyTellsAboutTheNewVersion) {
    // The opening and the change text are the same as in the question, but the end asks nothing:
    // it sends the user to the package manager.
    EXPECT_EQ(u::system_package_text(QStringLiteral("1.8.0"), QStringLiteral("1.7.3"),
                                     QStringLiteral("[바뀐 내용]\n• v1.8.0: 빨라짐"))
                  .toStdString(),
              "새 버전(1.8.0)이 있습니다. (현재 버전: 1.7.3)\n\n[바뀐 내용]\n• v1.8.0: 빨라짐\n\n"
              "이 프로그램은 시스템의 패키지 관리자로 설치되었습니다.\n패키지 관리자에서 "
              "업데이트해주세요.");
}
