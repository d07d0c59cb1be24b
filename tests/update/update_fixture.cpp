/*
 * Builds zip packages with libzip and runs one simulator process that the tests of a suite share.
 * Suite setup puts the private key and the package into the server folder, then starts the
 * simulator with paths into that folder and reads back the port from a file. Each test then resets
 * the simulator and writes an addresses file with the server's URL, its certificate and the public
 * key, so the update code under test reaches it through its normal settings.
 */
#include "tests/update/update_fixture.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "platform/service_addresses.h"
#include "platform/zip_modes.h"
#include "tests/support/program_folder.h"
#include "update/update_p.h"

namespace testsupport {

void make_package(const QString& path, const std::vector<PackageFile>& files, std::size_t padding) {
    int err = 0;
    zip_t* z = zip_open(platform::zip_file_name(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    // libzip does not copy these buffers (the last argument of zip_source_buffer is 0) and reads
    // them in zip_close, so they must live until then. Each string sits behind a pointer because a
    // short string's bytes lie inside the object and would move when the vector grows.
    std::vector<std::unique_ptr<std::string>> keep;
    for (const PackageFile& f : files) {
        keep.push_back(std::make_unique<std::string>(f.content));
        zip_source_t* src = zip_source_buffer(z, keep.back()->data(), keep.back()->size(), 0);
        // Without an overwrite flag, a name given twice makes this return -1 and the assertion
        // below fails.
        const zip_int64_t i = zip_file_add(z, f.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0);
        // The Unix mode belongs in the upper 16 bits of the attributes, hence the shift.
        zip_file_set_external_attributes(
            z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
            static_cast<zip_uint32_t>(platform::zip_mode::REGULAR | (f.executable ? 0755 : 0644))
                << 16);
    }
    if (padding > 0) {
        auto bytes = std::make_unique<std::string>(padding, '\0');
        // A fixed non-zero seed gives the same bytes on each run; from zero, these shifts and xors
        // would yield zeros forever.
        std::uint64_t x = 0x9e3779b97f4a7c15ull;
        for (char& c : *bytes) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            c = static_cast<char>(x);
        }
        keep.push_back(std::move(bytes));
        zip_source_t* src = zip_source_buffer(z, keep.back()->data(), keep.back()->size(), 0);
        const zip_int64_t i = zip_file_add(z, "_internal/padding.bin", src, 0);
        ASSERT_GE(i, 0);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

std::vector<PackageFile> complete_package_files(const std::string& exe_content) {
    return {{"nurigom-auction", exe_content, true},
            {"_internal/lib/libQt6Core.so.6", "the runtime library"},
            {"_internal/base_support.zip", "the base archive"},
            {"_internal/지역_용도_목록.json", "{}"}};
}

void UpdateSimTest::SetUpTestSuite() {
    server_dir_ = std::make_unique<QTemporaryDir>();
    const update::KeyPair key = update::make_key_pair();
    public_key_ = key.public_b64;
    private_pem_ = key.private_pem;
    const QString key_file = server_dir_->filePath("maker.pem");
    {
        // The block closes the file, so the key is fully written before the simulator starts.
        QFile f(key_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(key.private_pem.data(), static_cast<qint64>(key.private_pem.size()));
    }
    // 31 MiB plus 12,345 bytes is 32,518,201 bytes of padding, not a whole number of MiB.
    make_package(package_path(), complete_package_files(), 31 * 1024 * 1024 + 12345);
    const QString port_file = server_dir_->filePath("update_port");
    sim_ = std::make_unique<SimProcess>(
        QString(), platform::Json::object(),
        QStringList{"--update-port-file", port_file, "--update-cert-file",
                    server_dir_->filePath("cert.pem"), "--update-dir", server_dir_->path(),
                    "--update-signing-key", key_file, "--update-version", "1.8.0"});
    // Read once, right after the constructor returns, so the simulator must have written its port
    // by then.
    QFile f(port_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    update_port_ = f.readAll().trimmed().toInt();
    ASSERT_GT(update_port_, 0);
}

void UpdateSimTest::TearDownTestSuite() {
    // The process goes first, because destroying the folder deletes the files it serves.
    sim_.reset();
    server_dir_.reset();
}

void UpdateSimTest::SetUp() {
    TemporaryProgramFolderTest::SetUp();
    sim_->reset();
    point_update_server();
}

void UpdateSimTest::TearDown() {
    sim_->reset();
    TemporaryProgramFolderTest::TearDown();
}

void UpdateSimTest::point_update_server(const QString& folder) const {
    const QString dir = folder.isEmpty() ? dir_.path() : folder;
    const platform::Json addresses{{"update_server", update_base().toStdString()},
                                   {"ca_bundle", server_dir_->filePath("cert.pem").toStdString()},
                                   {"update_public_key", public_key_}};
    platform::write_json_file(
        QDir(dir).filePath(QString::fromUtf8(platform::SERVICE_ADDRESSES_FILE)), addresses,
        platform::JsonStyle::Settings);
}

QString UpdateSimTest::package_path() {
    return server_dir_->filePath("package.zip");
}
QString UpdateSimTest::update_base() {
#ifdef _WIN32
    // By its name: Schannel matches the host against the certificate's DNS names only.
    return QStringLiteral("https://localhost:%1").arg(update_port_);
#else
    return QStringLiteral("https://127.0.0.1:%1").arg(update_port_);
#endif
}
std::string UpdateSimTest::public_key() {
    return public_key_;
}
std::string UpdateSimTest::private_key_pem() {
    return private_pem_;
}

}  // namespace testsupport
