// The check, the download and the manual against the simulated update server (TLS).
#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <thread>

#include "platform/http_client.h"
#include "platform/service_addresses.h"
#include "tests/update/update_fixture.h"
#include "update/update_p.h"

namespace u = update;
using testsupport::UpdateSimTest;

namespace {

// Runs the check, the download and the manual's refresh against a simulated update server. A test
// sets a scenario that changes how the server answers, gets an offer by a real check made as
// version 1.7.3, and passes that offer to the download, which has to match its signed size and
// hash. The scenario must be set before the request it is meant for, and tables reset the
// simulator after each case. Failures are judged by the exact message and by the absence of work
// files, successes by the unpacked files.
class UpdateServer : public UpdateSimTest {
protected:
    u::UpdatePaths paths() const { return u::update_paths(path("nurigom-auction")); }
    // Looks for the two things a download creates, the zip and the unpacked folder. The name only
    // labels the failure message, so a table's case can be recognised.
    void expect_no_work_files(const char* name) const {
        EXPECT_FALSE(QFileInfo::exists(path("_update_new.zip"))) << name;
        EXPECT_FALSE(QFileInfo::exists(path("_update_extracted"))) << name;
    }
    // Makes a new request on each call, so the result reflects the scenario in force at that
    // moment. If nothing is offered the failure is recorded and an empty offer is returned, which
    // avoids reading an empty optional.
    u::Offer offer() const {
        const auto o = u::check_for_update(QStringLiteral("1.7.3"));
        EXPECT_TRUE(o.has_value());
        return o.value_or(u::Offer{});
    }
};

}  // namespace

TEST_F(UpdateServer, CheckOffersOnlyNewerSignedVersions) {
    const struct {
        const char* name;
        platform::Json scenario;
        const char* offered;  // nullptr: nothing offered
    } cases[] = {
        {"newer", platform::Json::object(), "1.8.0"},
        {"four parts against three", {{"update_version", "1.7.3.1"}}, "1.7.3.1"},
        {"same", {{"update_version", "1.7.3"}}, nullptr},
        {"older", {{"update_version", "1.6.9"}}, nullptr},
        {"unsigned", {{"update_unsigned", true}}, nullptr},
        {"signed by another key", {{"update_wrong_signature", true}}, nullptr},
        {"manifest changed after signing", {{"update_tampered_manifest", true}}, nullptr},
    };
    for (const auto& c : cases) {
        set_scenario(c.scenario);
        const auto o = u::check_for_update(QStringLiteral("1.7.3"));
        if (c.offered == nullptr) {
            EXPECT_FALSE(o.has_value()) << c.name;
        } else {
            ASSERT_TRUE(o.has_value()) << c.name;
            EXPECT_EQ(o->version.toStdString(), c.offered) << c.name;
            // The size in the manifest is that of the zip the server really holds; the download
            // later relies on this number.
            EXPECT_EQ(o->package_size,
                      static_cast<std::uint64_t>(QFileInfo(package_path()).size()));
        }
        // Puts the server back to its normal answers, so that one case's fault does not reach the
        // next.
        sim_->reset();
    }
}

TEST_F(UpdateServer, ChangeTextComesFromTheSignedManifest) {
    // Only 1.7.10 is listed: its last part, 10, is compared as a number and is greater than 3,
    // while 1.7.2 is older than the installed version.
    set_scenario({{"update_changes",
                   platform::Json::array({{{"v", "1.7.2"}, {"t", "옛것"}},
                                          {{"v", "1.7.10"}, {"t", "검색이 빨라졌습니다"}}})}});
    EXPECT_EQ(offer().change_text.toStdString(), "[바뀐 내용]\n• v1.7.10: 검색이 빨라졌습니다");
    // With no changes to list, the notice is used as it stands, without the heading.
    set_scenario({{"update_changes", platform::Json::array()}, {"update_notice", "점검 공지"}});
    EXPECT_EQ(offer().change_text.toStdString(), "점검 공지");
}

TEST_F(UpdateServer, OnlyHttpsWithAVerifiedCertificate) {
    // The same server, but the setting names http://: refused before any request.
    platform::write_json_file(path(platform::SERVICE_ADDRESSES_FILE),
                              platform::Json{{"update_server", sim_->base_url().toStdString()},
                                             {"update_public_key", public_key()}},
                              platform::JsonStyle::Settings);
    EXPECT_FALSE(u::check_for_update(QStringLiteral("1.7.3")).has_value());
    // https:// without the test certificate trusted: the TLS check refuses the server.
    platform::write_json_file(path(platform::SERVICE_ADDRESSES_FILE),
                              platform::Json{{"update_server", update_base().toStdString()},
                                             {"update_public_key", public_key()}},
                              platform::JsonStyle::Settings);
    // The address is right this time, but ca_bundle is left out, so the server's certificate has
    // nothing to vouch for it.
    EXPECT_FALSE(u::check_for_update(QStringLiteral("1.7.3")).has_value());
    // The built-in maker's key does not verify the simulator's signature.
    platform::write_json_file(
        path(platform::SERVICE_ADDRESSES_FILE),
        platform::Json{
            {"update_server", update_base().toStdString()},
            {"ca_bundle", QFileInfo(package_path()).dir().filePath("cert.pem").toStdString()}},
        platform::JsonStyle::Settings);
    // With no update_public_key in the settings the built-in key is in force. Checking this first
    // ties the refusal below to the signature, as the address and the certificate are now both in
    // order.
    EXPECT_EQ(u::maker_public_key(), u::MAKER_PUBLIC_KEY);
    EXPECT_FALSE(u::check_for_update(QStringLiteral("1.7.3")).has_value());
}

TEST_F(UpdateServer, DownloadUnpacksAndRemovesTheZip) {
    const u::DownloadOutcome outcome = u::do_download(paths(), offer());
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    // Success removes the zip but keeps the unpacked folder, which the replacement script needs.
    EXPECT_FALSE(QFileInfo::exists(path("_update_new.zip")));
    EXPECT_TRUE(u::package_complete(paths()));
    // The execute bit has to survive unpacking, or the new version could not be started after the
    // swap.
    EXPECT_TRUE(QFileInfo(path("_update_extracted/nurigom-auction")).isExecutable());
    // The padding is 32518201 bytes, which lifts the package above the 30 MiB (31457280 bytes)
    // below which a download is refused as too small.
    EXPECT_EQ(QFileInfo(path("_update_extracted/_internal/padding.bin")).size(),
              31 * 1024 * 1024 + 12345);
}

// The progress of a download: every report has the package's size as its total (the
// length the server announced, or the signed size when the answer is compressed), the
// counts only grow, and the last one is the whole package.
TEST_F(UpdateServer, DownloadReportsItsProgressUpToThePackagesSize) {
    const auto size = static_cast<std::uint64_t>(QFileInfo(package_path()).size());
    // Both forms are needed: in the plain answer the announced length is the package's size, in
    // the compressed one it is not, yet the reported total must be the same.
    for (const bool deflate : {false, true}) {
        SCOPED_TRACE(deflate ? "compressed" : "plain");
        set_scenario({{"update_deflate", deflate}});
        std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
        const u::DownloadOutcome outcome =
            u::do_download(paths(), offer(), [&](std::uint64_t received, std::uint64_t total) {
                seen.emplace_back(received, total);
            });
        ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
        // With a single report the comparison of neighbours below would have nothing to compare.
        ASSERT_GT(seen.size(), 1u);
        EXPECT_EQ(seen.back(), std::make_pair(size, size));
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].second, size) << i;
            if (i > 0) {
                // Strictly greater: a report that repeats the previous count is a failure too.
                EXPECT_GT(seen[i].first, seen[i - 1].first) << i;
            }
        }
        // Removes the first round's unpacked folder, so the second download starts from a clean
        // place.
        u::cleanup_download_artifacts(paths());
    }
}

TEST_F(UpdateServer, CompressedAnswerIsNotTakenForABreak) {
    // The package is mostly random bytes: compressed, it is still a little larger or
    // smaller than itself, never the same length, so Content-Length differs from the
    // count of inflated bytes.
    set_scenario({{"update_deflate", true}});
    const u::DownloadOutcome outcome = u::do_download(paths(), offer());
    EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_TRUE(u::package_complete(paths()));
    // The answer itself: compressed, with the compressed length announced.
    std::uint64_t inflated = 0;
    // Asks for the same zip directly, past do_download, because the headers of the answer are
    // needed. The bytes are counted after inflating and then dropped.
    const platform::HttpResponse r =
        platform::http_stream((update_base() + QString::fromUtf8(u::UPDATE_ZIP_PATH)).toStdString(),
                              [&](const char*, std::size_t n) {
                                  inflated += n;
                                  return true;
                              },
                              {}, {std::chrono::seconds(10), std::chrono::seconds(10)});
    ASSERT_TRUE(r.ok) << r.error;
    std::string encoding, length;
    for (const auto& [k, v] : r.headers) {
        // HTTP header names may come in any mix of upper and lower case, so they are compared
        // without regard to it.
        if (QString::fromStdString(k).compare("Content-Encoding", Qt::CaseInsensitive) == 0)
            encoding = v;
        if (QString::fromStdString(k).compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = v;
    }
    // Without this the test would also pass on a server that had quietly sent the package
    // uncompressed.
    EXPECT_EQ(encoding, "deflate");
    EXPECT_EQ(inflated, static_cast<std::uint64_t>(QFileInfo(package_path()).size()));
    // This difference is the point of the test: a download that compared the announced length with
    // the inflated count would call a whole package broken.
    EXPECT_NE(length, std::to_string(inflated));
}

TEST_F(UpdateServer, RefusedDownloadsLeaveNoWorkFiles) {
    const qint64 size = QFileInfo(package_path()).size();
    // The faults are caught at different stages: a wrong hash after all bytes have come, a missing
    // half by the byte count, and a forbidden member by its name in the zip, which the message
    // repeats.
    const struct {
        const char* name;
        platform::Json scenario;
        QString error;
    } cases[] = {
        {"one byte changed",
         {{"update_tampered_package", true}},
         "받은 파일이 검증을 통과하지 못했습니다 (크기 또는 SHA-256이 서명된 값과 다릅니다)"},
        {"connection closed half-way",
         {{"update_truncated", true}},
         QStringLiteral("다운로드가 중간에 끊겼습니다 (%1/%2바이트)").arg(size / 2).arg(size)},
        {"member outside the folder",
         {{"update_traversal_member", true}},
         "압축 파일에 허용되지 않는 항목이 있습니다 (../escaped.txt)"},
        {"symbolic link member",
         {{"update_link_member", true}},
         "압축 파일에 허용되지 않는 항목이 있습니다 (_internal/link_to_passwd)"},
    };
    for (const auto& c : cases) {
        set_scenario(c.scenario);
        // These scenarios spoil the package and not the manifest, so offer() still succeeds and
        // the refusal comes from the download alone.
        const u::DownloadOutcome outcome = u::do_download(paths(), offer());
        EXPECT_FALSE(outcome.ok) << c.name;
        EXPECT_EQ(outcome.error.toStdString(), c.error.toStdString()) << c.name;
        expect_no_work_files(c.name);
        EXPECT_FALSE(QFileInfo::exists(QDir(dir_.path()).filePath("../escaped.txt"))) << c.name;
        sim_->reset();
    }
}

TEST_F(UpdateServer, AnOfferForAnotherPackageFailsItsCheck) {
    // A manifest signed for another package (same size, other hash) does not pass.
    u::Offer o = offer();
    // 64 characters is the length of a SHA-256 written in hex, so the value has the right form and
    // only its content is wrong.
    o.package_sha256 = std::string(64, 'a');
    const u::DownloadOutcome outcome = u::do_download(paths(), o);
    EXPECT_EQ(outcome.error.toStdString(),
              "받은 파일이 검증을 통과하지 못했습니다 (크기 또는 SHA-256이 서명된 값과 다릅니다)");
    expect_no_work_files("other hash");
    // A fresh offer brings the right hash back, leaving the size as the only thing changed.
    o = offer();
    o.package_size -= 1000;  // the server sends more than was signed: stopped at once
    // The message names the signed size, already reduced by 1000, and not the number of bytes
    // received.
    EXPECT_EQ(u::do_download(paths(), o).error.toStdString(),
              QStringLiteral(
                  "받은 파일이 검증을 통과하지 못했습니다 (크기가 서명된 크기 %1바이트를 넘습니다)")
                  .arg(o.package_size)
                  .toStdString());
    expect_no_work_files("larger");
}

TEST_F(UpdateServer, SmallPackageFailsWithItsSize) {
    // The normal package is moved aside, not deleted, so that it can be put back unchanged at the
    // end.
    const QString saved = package_path() + ".saved";
    ASSERT_TRUE(QFile::rename(package_path(), saved));
    // Built under the usual name, so the server offers it with its true size and hash. Those
    // checks pass and only the lower limit on the size is left to refuse it.
    testsupport::make_package(package_path(), testsupport::complete_package_files(),
                              std::size_t{1024} * 1024);
    // Taken now because the small file is already gone when the expected message is put together.
    const qint64 size = QFileInfo(package_path()).size();
    const u::DownloadOutcome outcome = u::do_download(paths(), offer());
    // The normal package is restored before the results are judged, so a wrong message does not
    // leave the small one in its place.
    QFile::remove(package_path());
    ASSERT_TRUE(QFile::rename(saved, package_path()));
    EXPECT_EQ(outcome.error.toStdString(),
              QStringLiteral("다운로드된 파일 크기가 비정상적으로 작습니다 (%1바이트)")
                  .arg(size)
                  .toStdString());
    expect_no_work_files("small");
}

TEST_F(UpdateServer, ManualReplacedOnlyByALargeEnoughAnswer) {
    const QString manual = path("사용설명서.pdf");
    // A size of 3 afterwards means that "old" is still there. The limit itself is not enough:
    // exactly 10240 bytes keep the old manual, 20000 replace it. An error status keeps it as well.
    const struct {
        const char* name;
        platform::Json scenario;
        qint64 size_after;
    } cases[] = {
        {"5000 bytes: old kept", {{"update_manual_bytes", 5000}}, 3},
        {"10240 bytes: old kept", {{"update_manual_bytes", 10240}}, 3},
        {"error status: old kept", {{"update_manual_status", 404}}, 3},
        {"20000 bytes: replaced", {{"update_manual_bytes", 20000}}, 20000},
    };
    for (const auto& c : cases) {
        QFile f(manual);
        // Written anew for each case, so every case starts from the same 3 bytes whatever the one
        // before it left.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("old");
        f.close();
        set_scenario(c.scenario);
        // The function gives the test no result to look at; the size of the file on disk is the
        // only evidence.
        u::update_manual_quietly(manual);
        EXPECT_EQ(QFileInfo(manual).size(), c.size_after) << c.name;
        sim_->reset();
    }
}

// A redirect off the update server (here down to a plain-http server on another port)
// is followed by none of the three requests: no offer, no package, the old manual kept,
// and the plain server never asked.
TEST_F(UpdateServer, NoRequestFollowsARedirectOffTheUpdateServer) {
    httplib::Server plain;
    // Atomic because the server's handler counts on another thread than the one that reads the
    // number.
    std::atomic<int> hits{0};
    // Any path gets 20000 bytes, enough to replace the manual, so a redirect that was followed
    // would show in the file's size as well as in the count.
    plain.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content(std::string(20000, 'p'), "application/octet-stream");
    });
    // Binding comes before the thread starts, because the free port chosen here is needed for the
    // redirect's address.
    const int port = plain.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // Listening blocks until stop() is called, so it needs a thread of its own.
    std::thread serving([&] { plain.listen_after_bind(); });
    const u::Offer genuine = offer();  // the real offer, before the redirect is switched on
    set_scenario({{"update_redirect", "http://127.0.0.1:" + std::to_string(port)}});

    EXPECT_FALSE(u::check_for_update(QStringLiteral("1.7.3")).has_value());
    // The earlier offer is used because the redirected check gives none; this way the download's
    // own handling of the redirect is tested.
    const u::DownloadOutcome outcome = u::do_download(paths(), genuine);
    EXPECT_FALSE(outcome.ok);
    expect_no_work_files("redirected package");
    const QString manual = path("사용설명서.pdf");
    {
        QFile f(manual);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("old");
    }
    u::update_manual_quietly(manual);
    EXPECT_EQ(QFileInfo(manual).size(), 3);
    EXPECT_EQ(hits.load(), 0);
    // stop() must come before join(): it makes the listening call return, without which join()
    // would wait for ever.
    plain.stop();
    serving.join();
}

// The whole download has a deadline: a package that keeps trickling in fails when it
// passes, saying so, and leaves no work file. The rule itself gives a
// 30 MiB package ten minutes.
TEST_F(UpdateServer, ATricklingPackageFailsAtItsDeadline) {
    EXPECT_EQ(u::download_deadline(u::MIN_PACKAGE_BYTES), std::chrono::seconds(600));
    // Even a size of zero gets two minutes, so small sizes are not left with a deadline near
    // nothing.
    EXPECT_EQ(u::download_deadline(0), std::chrono::seconds(120));
    // Fetched before the trickle is switched on, so the check itself is not part of what is slowed
    // down.
    const u::Offer o = offer();
    set_scenario({{"update_trickle", true}});
    // The unpacking limit is passed at its normal value only to reach the parameter after it, a
    // deadline of 2 seconds in place of the minutes a real package gets.
    const u::DownloadOutcome outcome =
        u::do_download(paths(), o, u::MAX_UNPACKED_BYTES, std::chrono::seconds(2));
    EXPECT_FALSE(outcome.ok);
    // Only the beginning is compared, since what follows the bracket depends on how far the
    // download got. The 2 in the text is the deadline passed above.
    EXPECT_TRUE(outcome.error.startsWith(
        QStringLiteral("내려받기가 제한 시간(2초) 안에 끝나지 않았습니다 (")))
        << outcome.error.toStdString();
    expect_no_work_files("trickle");
}
