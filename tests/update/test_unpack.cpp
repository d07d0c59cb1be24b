// The guarded unpacking: only plain files and folders inside the target folder, within
// the size limit.
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/zip_modes.h"
#include "update/update_p.h"

namespace u = update;

namespace {

// One archive entry. The order of the fields matters: the tests fill them by position and leave
// out the mode for a plain file.
struct Member {
    // Stored as given, so a test can use names no ordinary packer would write. A trailing slash
    // makes the entry a folder.
    std::string name;
    // libzip gets a pointer to these bytes, not a copy, and reads them in zip_close, so the
    // members must outlive that call.
    std::string content;
    // File type and permissions together, as in a Unix st_mode; the type bits are what tell a link
    // or a device from a file.
    std::uint32_t mode = platform::zip_mode::REGULAR | 0644;
};

void make_zip(const QString& path, const std::vector<Member>& members) {
    int err = 0;
    zip_t* z = zip_open(platform::zip_file_name(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const Member& m : members) {
        // The last argument, 0, leaves the buffer with the caller: libzip must not free memory
        // that belongs to the string.
        zip_source_t* src = zip_source_buffer(z, m.content.data(), m.content.size(), 0);
        // The flag marks the name as UTF-8, which the Korean file names need.
        const zip_int64_t i = zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        // A failure gives -1, which the cast below would turn into a huge index.
        ASSERT_GE(i, 0) << m.name;
        // ZIP keeps a Unix mode in the upper 16 bits of the external attributes, so permissions
        // 0755 (0x1ED) become 0x01ED0000. ZIP_OPSYS_UNIX tells the reader to take them that way.
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                         m.mode << 16);
    }
    // The archive is written only here, so this result also covers errors in the steps before.
    ASSERT_EQ(zip_close(z), 0);
}

}  // namespace

TEST(Unpack, PlainFilesAndFoldersWithTheirExecuteBit) {
    QTemporaryDir dir;
    const QString zip = dir.filePath("p.zip");
    make_zip(zip, {{"nurigom-auction", "#!/bin/sh\n", platform::zip_mode::REGULAR | 0755},
                   {"_internal/", "", platform::zip_mode::FOLDER | 0755},
                   {"_internal/lib/libQt6Core.so.6", "core"},
                   {"_internal/지역_용도_목록.json", "{}"}});
    const QString dest = dir.filePath("_update_extracted");
    // The result is an optional error text: no value means success. The contents add up to 16
    // bytes, far below the limit of 1000.
    EXPECT_FALSE(u::unpack_archive(zip, dest, 1000).has_value());
    EXPECT_TRUE(QFileInfo(dest + "/nurigom-auction").isExecutable());
    EXPECT_FALSE(QFileInfo(dest + "/_internal/lib/libQt6Core.so.6").isExecutable());
    QFile f(dest + "/_internal/지역_용도_목록.json");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{}");
}

TEST(Unpack, RefusedMembersWriteNothingOutside) {
    const struct {
        const char* name;
        Member bad;
        const char* message;
    } cases[] = {
        {"parent",
         {"../escaped.txt", "x"},
         "압축 파일에 허용되지 않는 항목이 있습니다 (../escaped.txt)"},
        {"parent inside",
         {"_internal/../../escaped.txt", "x"},
         "압축 파일에 허용되지 않는 항목이 있습니다 (_internal/../../escaped.txt)"},
        {"absolute",
         {"/tmp/escaped.txt", "x"},
         "압축 파일에 허용되지 않는 항목이 있습니다 (/tmp/escaped.txt)"},
        {"back-slash",
         {"..\\escaped.txt", "x"},
         "압축 파일에 허용되지 않는 항목이 있습니다 (..\\escaped.txt)"},
        {"drive",
         {"C:/escaped.txt", "x"},
         "압축 파일에 허용되지 않는 항목이 있습니다 (C:/escaped.txt)"},
        {"symbolic link",
         {"_internal/passwd", "/etc/passwd", platform::zip_mode::LINK | 0777},
         "압축 파일에 허용되지 않는 항목이 있습니다 (_internal/passwd)"},
        {"device",
         {"_internal/dev", "", platform::zip_mode::CHARACTER_DEVICE | 0644},
         "압축 파일에 허용되지 않는 항목이 있습니다 (_internal/dev)"},
    };
    // Each case gets a fresh folder, so a file left by one cannot be blamed on the next.
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        // The good member comes first, so a refusal has to come even when the archive begins with
        // a valid entry.
        make_zip(zip, {{"nurigom-auction", "exe", platform::zip_mode::REGULAR | 0755}, c.bad});
        // One level deeper than the temporary folder, so that a "../" escape lands in "inner",
        // still inside it, where the checks below look.
        const QString dest = dir.filePath("inner/_update_extracted");
        const auto error = u::unpack_archive(zip, dest, 1000);
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(error->toStdString(), c.message) << c.name;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("escaped.txt"))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("inner/escaped.txt"))) << c.name;
        EXPECT_FALSE(QFileInfo(dest + "/_internal/passwd").isSymLink()) << c.name;
    }
}

TEST(Unpack, InflatedBytesCountAgainstTheLimit) {
    QTemporaryDir dir;
    const QString zip = dir.filePath("p.zip");
    // 3000 zero bytes compress to a few bytes; what counts is what they inflate to.
    make_zip(zip, {{"a.bin", std::string(1500, '\0')}, {"b.bin", std::string(1500, '\0')}});
    // The precondition of the test: the archive itself is far smaller than the limit, so a check
    // of its file size alone would let it through.
    ASSERT_LT(QFileInfo(zip).size(), 1000);
    // Neither member exceeds 2999 alone; their sum, 1500 + 1500 = 3000, does. The limit is for the
    // whole archive.
    const auto error = u::unpack_archive(zip, dir.filePath("out"), 2999);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->toStdString(), "압축을 푼 크기가 한도(2999바이트)를 넘습니다");
    // Exactly at the limit is still allowed. A second target folder keeps remains of the refused
    // run out of this one.
    EXPECT_FALSE(u::unpack_archive(zip, dir.filePath("out2"), 3000).has_value());
}

TEST(Unpack, NotAnArchive) {
    QTemporaryDir dir;
    QFile f(dir.filePath("p.zip"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a zip at all");
    // Closed first, so the bytes are on disk when the archive is opened by its name.
    f.close();
    const auto error = u::unpack_archive(dir.filePath("p.zip"), dir.filePath("out"), 1000);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->toStdString(), "압축 파일을 열 수 없습니다");
}
