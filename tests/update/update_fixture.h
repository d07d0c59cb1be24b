// The simulated update server for the update's tests: one simulator per test program
// with its TLS update server, the maker's key pair made here, and a package in the
// layout of scripts/package. Each test gets a fresh program folder whose
// 서비스_주소.json points the update server at the simulator over HTTPS.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/json_file.h"
#include "tests/support/sim_process.h"
#include "tests/support/temporary_program_folder.h"

namespace testsupport {

// A zip at `path`: `files` (name, content, executable) plus, when padding > 0, a stored
// member _internal/padding.bin of that many pseudo-random bytes.
struct PackageFile {
    std::string name;
    std::string content;
    bool executable = false;
};
void make_package(const QString& path, const std::vector<PackageFile>& files,
                  std::size_t padding = 0);
// The members of a complete package: the executable and both marker files.
std::vector<PackageFile> complete_package_files(const std::string& exe_content = "#!/bin/sh\n");

class UpdateSimTest : public TemporaryProgramFolderTest {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    // Writes 서비스_주소.json into `folder` (default: this test's program folder).
    void point_update_server(const QString& folder = {}) const;
    void set_scenario(const platform::Json& switches) const { sim_->set_scenario(switches); }
    static QString package_path();  // the package the simulator serves
    static QString update_base();   // https://127.0.0.1:PORT (Windows: https://localhost:PORT)
    static std::string public_key();
    static std::string private_key_pem();

    static inline std::unique_ptr<QTemporaryDir> server_dir_;
    static inline std::unique_ptr<SimProcess> sim_;
    static inline std::string public_key_;
    static inline std::string private_pem_;
    static inline int update_port_ = 0;
};

}  // namespace testsupport
