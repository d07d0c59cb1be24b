/*
 * Runs the JSON reader, parser and writer against real files in temporary folders and against
 * texts built in memory. The file tests put raw bytes on disk with one small helper and read them
 * back with another, so reading and writing are checked separately and not just against each
 * other. Refused input is expected as null from the general reader and as an empty container from
 * the typed ones, while a failed write is expected as an exception. Limits are probed on both
 * sides of their boundary.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/json_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using platform::Json;

namespace {

// Returns void because ASSERT_TRUE needs it. A failed open leaves only this helper: the test is
// marked as failed, but the caller carries on. The destructor of f closes and flushes the file, so
// the bytes are on disk before the caller reads them.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened and an empty file both give an empty array, so the tests compare
// the result with known text.
QByteArray read_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(JsonFile, UnreadableContentReadsAsEmpty) {
    QTemporaryDir dir;
    const QString path = dir.filePath("x.json");
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes;  // nullopt: no file at all
    };
    const Case cases[] = {
        {"absent", std::nullopt},
        {"empty", QByteArray("")},
        {"blank", QByteArray("  \n")},
        {"broken", QByteArray("{\"a\": 1")},
        {"invalid utf-8", QByteArray("{\"a\": \"\xff\xfe\"}")},
        {"trailing garbage", QByteArray("{} x")},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left, so the outcome does not depend on the order of the
        // cases. For the first case there is nothing to remove and the false result is ignored.
        QFile::remove(path);
        if (c.bytes) write_bytes(path, *c.bytes);
        // The general reader signals unreadable content with null. The typed readers turn the same
        // content into an empty container, so their callers can iterate without a null check.
        EXPECT_TRUE(platform::read_json_file(path).is_null()) << c.name;
        EXPECT_EQ(platform::read_json_object(path), Json::object()) << c.name;
        EXPECT_EQ(platform::read_json_array(path), Json::array()) << c.name;
    }
    // Wrong type: an array where an object is expected and the other way round.
    write_bytes(path, "[1, 2]");
    EXPECT_EQ(platform::read_json_object(path), Json::object());
    // The same bytes come back in full here, which shows that the empty object above was due to
    // the type and not to a failed read.
    EXPECT_EQ(platform::read_json_array(path), Json::parse("[1,2]"));
    write_bytes(path, "{\"a\": 1}");
    EXPECT_EQ(platform::read_json_array(path), Json::array());
}

TEST(JsonFile, KeepsOrderAndKoreanAndIndentsByStyle) {
    QTemporaryDir dir;
    const QString path = dir.filePath("설정.json");
    Json value = Json::object();
    // The keys go in against their sorted order: by code point "a" comes first, then 부산광역시, then
    // 서울특별시. A container that sorts its keys would therefore turn the order round completely and
    // fail the comparisons below.
    value["서울특별시"] = Json::array({"종로구", "중구"});
    value["부산광역시"] = Json::array({"중구"});
    value["a"] = 1;

    platform::write_json_file(path, value, platform::JsonStyle::Settings);
    const QByteArray settings = read_bytes(path);
    EXPECT_EQ(settings.toStdString(),
              "{\n  \"서울특별시\": [\n    \"종로구\",\n    \"중구\"\n  ],\n"
              "  \"부산광역시\": [\n    \"중구\"\n  ],\n  \"a\": 1\n}");
    // The text comparison covers the writer's order; walking the parsed keys shows that the reader
    // keeps it too.
    const Json back = platform::read_json_file(path);
    ASSERT_TRUE(back.is_object());
    std::vector<std::string> keys;
    for (auto it = back.begin(); it != back.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"서울특별시", "부산광역시", "a"}));

    // Job style puts the same value on one line without any spaces. It goes to the same path, so
    // this also checks that longer old content is replaced completely.
    platform::write_json_file(path, value, platform::JsonStyle::Job);
    EXPECT_EQ(read_bytes(path).toStdString(),
              "{\"서울특별시\":[\"종로구\",\"중구\"],\"부산광역시\":[\"중구\"],\"a\":1}");
    // A byte-order mark in front, as Windows editors write it, still reads.
    write_bytes(path, "\xEF\xBB\xBF{\"k\":\"값\"}");
    EXPECT_EQ(platform::read_json_object(path)["k"], "값");
}

TEST(JsonFile, FailedWriteKeepsOldFileAndReachesCaller) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.json");
    platform::write_json_file(path, Json{{"old", true}}, platform::JsonStyle::Settings);
    // Taken before the failing writes and compared at the end, to show that failures elsewhere in
    // the folder leave this file as it was.
    const QByteArray before = read_bytes(path);

    // A folder that cannot be written to: the temporary file cannot be made.
    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString locked_file = QDir(locked).filePath("keep.json");
    // Written while the folder is still writable, so that the refused write below has old content
    // to preserve.
    platform::write_json_file(locked_file, Json{{"old", true}}, platform::JsonStyle::Settings);
    // Without the write bit no entry can be created or renamed in the folder. The read and execute
    // bits stay, so the file inside can still be opened for the check after the throw.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Root passes permission checks whatever the bits say. The folder then still counts as
    // writable, the write would succeed, and the expectation of a throw has to be skipped.
    const bool root_ignores_permissions = QFileInfo(locked).isWritable();
    if (!root_ignores_permissions) {
        EXPECT_THROW(
            platform::write_json_file(locked_file, Json{{"new", 1}}, platform::JsonStyle::Settings),
            platform::JsonWriteError);
        EXPECT_EQ(platform::read_json_object(locked_file), (Json{{"old", true}}));
    }
    // The write bit must come back before dir goes out of scope, or QTemporaryDir could not delete
    // the file inside the locked folder.
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A target whose path is a directory cannot be replaced, even by root.
    const QString dir_target = dir.filePath("is_a_dir.json");
    ASSERT_TRUE(QDir().mkpath(dir_target));
    EXPECT_THROW(
        platform::write_json_file(dir_target, Json{{"x", 1}}, platform::JsonStyle::Settings),
        platform::JsonWriteError);

    // A missing parent folder fails the same way and leaves nothing behind.
    EXPECT_THROW(platform::write_json_file(dir.filePath("no/such/dir.json"), Json::object(),
                                           platform::JsonStyle::Settings),
                 platform::JsonWriteError);
    // The listing that follows takes in plain files directly in the folder. The two subfolders
    // made above do not show up in it, but a leftover temporary file would.
    EXPECT_EQ(read_bytes(path), before);
    // No stray temporary files beside the good one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.json"});
}

// Texts a hostile or damaged source may hand the program: each reads as unreadable
// (null) without a crash, and the ones just inside the limits still read.
TEST(JsonReader, HostileTextsAreUnreadableAndNeverCrash) {
    // Wraps the number 1 in the given number of levels: nested(2, "[", "]") gives [[1]]. The
    // result is well-formed at any depth, so a refusal can only come from the depth.
    const auto nested = [](int levels, const std::string& open, const std::string& close) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += open;
        s += "1";
        for (int i = 0; i < levels; ++i) s += close;
        return s;
    };
    struct Case {
        const char* name;
        std::string text;
        bool readable;
    };
    // The limit itself is accepted and one level more is refused. In the string case the escaped
    // quote does not end the string, so the ten braces after it are still text and add no depth.
    // The size case is valid JSON of MAX_JSON_BYTES + 4 bytes, the four being the brackets and
    // quotes.
    const Case cases[] = {
        {"objects 100,000 deep", nested(100000, "{\"a\":", "}"), false},
        {"arrays 100,000 deep", nested(100000, "[", "]"), false},
        {"unclosed arrays 100,000 deep", std::string(100000, '['), false},
        {"one level past the limit", nested(platform::MAX_JSON_DEPTH + 1, "[", "]"), false},
        {"at the limit", nested(platform::MAX_JSON_DEPTH, "[", "]"), true},
        {"brackets inside strings do not count",
         "{\"a\": \"" + std::string(100000, '[') + "\\\"" + std::string(10, '{') + "\"}", true},
        {"over the size limit",
         "[\"" + std::string(static_cast<size_t>(platform::MAX_JSON_BYTES), 'x') + "\"]", false},
        {"invalid UTF-8", "{\"a\": \"\xff\"}", false},
        {"byte-order mark", "\xEF\xBB\xBF{\"a\": 1}", true},
        {"a bare number", "5", true},
    };
    for (const Case& c : cases) {
        const Json value = platform::parse_json(c.text);
        // Null can stand for refusal here because none of the readable cases is the JSON text
        // null.
        EXPECT_EQ(!value.is_null(), c.readable) << c.name;
    }
}

TEST(JsonReader, DeeplyNestedFilesReadAsEmptyOfTheirType) {
    QTemporaryDir dir;
    const QString path = dir.filePath("검색조건.json");
    QByteArray deep;
    for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
    // Each level opens with 5 bytes and closes with 1, so the file holds 500,000 + 1 + 100,000
    // bytes of balanced JSON.
    write_bytes(path, deep + "1" + QByteArray(100000, '}'));
    EXPECT_TRUE(platform::read_json_file(path).is_null());
    // The outermost value is an object, yet nothing of it is returned: a refused text is dropped
    // whole, not cut off at the limit.
    EXPECT_EQ(platform::read_json_object(path), Json::object());
    EXPECT_EQ(platform::read_json_array(path), Json::array());
}

// The browser driver reads its protocol messages with a larger size limit, since one
// message may carry a whole response body; the depth limit stays, and the reason says
// why a text was refused.
TEST(JsonReader, ALargerSizeLimitKeepsTheDepthLimitAndNamesTheReason) {
    const std::string large =
        "[\"" + std::string(static_cast<size_t>(platform::MAX_JSON_BYTES), 'x') + "\"]";
    EXPECT_TRUE(platform::parse_json(large).is_null());
    // Starts non-empty to prove that a successful parse clears the reason and does not leave an
    // old one standing.
    std::string reason = "stale";
    const Json read = platform::parse_json(large, 2 * platform::MAX_JSON_BYTES, &reason);
    ASSERT_TRUE(read.is_array());
    EXPECT_EQ(read[0].get<std::string>().size(), static_cast<size_t>(platform::MAX_JSON_BYTES));
    EXPECT_EQ(reason, "");

    struct Case {
        const char* name;
        std::string text;
        qsizetype max_bytes;
        std::string reason;
    };
    // [1,2,3] is 7 bytes, one more than the 6 allowed. The last case returns null just as a
    // refusal does, so the empty reason is what tells the two apart.
    const Case cases[] = {
        {"deep under a large limit", std::string(100000, '[') + std::string(100000, ']'),
         2 * platform::MAX_JSON_BYTES, "nested deeper than 256 levels"},
        {"over a small limit", "[1,2,3]", 6, "larger than 6 bytes"},
        {"blank", " \n", 100, "empty text"},
        {"JSON null is read, not refused", "null", 100, ""},
    };
    for (const Case& c : cases) {
        // The same string serves every case, so each call has to overwrite it; the last case must
        // clear "empty text" left by the one before.
        platform::parse_json(c.text, c.max_bytes, &reason);
        EXPECT_EQ(reason, c.reason) << c.name;
    }
    // Cut off after the colon. Only a fragment of the message is compared, so its remaining
    // wording is free to change.
    platform::parse_json("{\"a\":", 100, &reason);
    EXPECT_NE(reason.find("parse error"), std::string::npos) << reason;
}

#ifndef _WIN32
TEST(JsonFile, OwnerOnlyWritesLeaveTheFileReadableByItsOwnerOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath("secret.dat");
    const auto owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                        QFileDevice::WriteOther;

    // A new file, and one that replaces a file everybody could read.
    platform::write_file_atomic(path, "one", platform::FileAccess::OwnerOnly);
    // Qt also reports the current user's rights as separate flags. Masking with these two sets
    // drops those and the execute bits, leaving exactly the owner, group and other bits to
    // compare.
    EXPECT_EQ(QFileInfo(path).permissions() & (owner_only | others), owner_only);
    // Opened up on purpose: the second write must set the narrow mode itself and not take over
    // that of the file it replaces.
    ASSERT_TRUE(
        QFile::setPermissions(path, owner_only | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    platform::write_file_atomic(path, "two", platform::FileAccess::OwnerOnly);
    EXPECT_EQ(QFileInfo(path).permissions() & (owner_only | others), owner_only);
    EXPECT_EQ(read_bytes(path), "two");

    // The default keeps what the system gives (here: group and others may read).
    const QString plain = dir.filePath("plain.dat");
    // Fixes the mask so the result does not depend on who runs the test: 0666 less 022 is 0644.
    // The mask belongs to the whole process, so it is put back right after the write.
    const mode_t old_mask = ::umask(022);
    platform::write_file_atomic(plain, "x");
    ::umask(old_mask);
    EXPECT_TRUE(QFileInfo(plain).permissions() & QFileDevice::ReadOther);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"plain.dat", "secret.dat"}));
}
#endif
