// The Kakao settings file 카카오_설정.json: location, legacy copy, whole-map writes.
#include <QFile>
#include <QFileInfo>

#include "kakao/kakao_link_job.h"
#include "kakao/kakao_settings_p.h"
#include "platform/json_file.h"
#include "tests/kakao/kakao_sandbox.h"

namespace {

using platform::Json;

// Checks how the Kakao settings are located, read and written, by planting raw bytes at the shared
// or the legacy path and then calling the settings functions. A read goes to the shared file; only
// when that file is absent is a readable legacy file copied there. Entering a key rewrites the map
// with its other members kept. Whether a key is set and an account linked is answered from the
// file at each call, so tests can alternate between writing and asking. The end of the file checks
// how the link worker's JSON reply becomes a result.
class KakaoSettings : public kakaotest::Sandbox {};

}  // namespace

TEST_F(KakaoSettings, PathsLieInTheSharedFolderAndTheProgramFolder) {
    EXPECT_EQ(kakao::shared_config_dir(), shared_dir());
    EXPECT_EQ(kakao::shared_config_path(), shared_file());
    EXPECT_EQ(kakao::config_path(), legacy_file());
}

TEST_F(KakaoSettings, WithoutLocalAppDataTheSharedFolderIsInsideTheProgramFolder) {
    // The paths are asked for after the variable is gone, so a folder remembered from an earlier
    // call in the same process would fail here.
    qunsetenv("LOCALAPPDATA");
    EXPECT_EQ(kakao::shared_config_dir(), folder_.file(QStringLiteral("누리곰랩")));
    // Nothing in this test makes the fallback folder, so the save has to create it.
    kakao::setup_rest_api_key("k");
    EXPECT_TRUE(QFileInfo::exists(folder_.file(QStringLiteral("누리곰랩/카카오_설정.json"))));
    EXPECT_TRUE(kakao::is_key_configured());
}

TEST_F(KakaoSettings, NoFileReadsAsAnEmptyMapAndCreatesNothing) {
    const Json cfg = kakao::_load_config();
    EXPECT_TRUE(cfg.is_object());
    EXPECT_TRUE(cfg.empty());
    EXPECT_FALSE(kakao::is_key_configured());
    EXPECT_FALSE(kakao::is_authorized());
    // The load and both state questions above found no file; none of them may leave even an empty
    // folder behind.
    EXPECT_FALSE(QFileInfo::exists(shared_dir()));
}

TEST_F(KakaoSettings, LegacyFileIsCopiedOnFirstReadAndTheSharedCopyRulesAfterwards) {
    // The Korean member and the number are not needed for linking; they prove that the copy
    // carries the whole map and not just the key.
    write_bytes(legacy_file(), R"({"rest_api_key": "LEGACY-KEY", "배포처": "누리곰", "n": 3})");
    const Json first = kakao::_load_config();
    EXPECT_EQ(first, Json::parse(R"({"rest_api_key": "LEGACY-KEY", "배포처": "누리곰", "n": 3})"));
    ASSERT_TRUE(QFileInfo::exists(shared_file()));
    EXPECT_EQ(platform::read_json_file(shared_file()), first);
    // Written in the settings style: two-space indent, Korean as is.
    const QByteArray raw = read_bytes(shared_file());
    EXPECT_TRUE(raw.contains("\n  \"rest_api_key\": \"LEGACY-KEY\"")) << raw.toStdString();
    EXPECT_TRUE(raw.contains("\"배포처\": \"누리곰\"")) << raw.toStdString();
    EXPECT_TRUE(QFileInfo::exists(legacy_file()));  // copied, not taken away

    // If the legacy file were consulted again after the copy, the next read would give
    // CHANGED-LATER.
    write_bytes(legacy_file(), R"({"rest_api_key": "CHANGED-LATER"})");
    EXPECT_EQ(kakao::_load_config()["rest_api_key"], "LEGACY-KEY");
    EXPECT_TRUE(kakao::is_key_configured());
}

TEST_F(KakaoSettings, SharedFileWinsOverTheLegacyFile) {
    write_bytes(shared_file(), R"({"rest_api_key": "SHARED"})");
    // Only the legacy map has a refresh token. Merging the two files would give a key plus a
    // token, and is_authorized would turn true.
    write_bytes(legacy_file(), R"({"rest_api_key": "LEGACY", "refresh_token": "r"})");
    EXPECT_EQ(kakao::_load_config(), Json::parse(R"({"rest_api_key": "SHARED"})"));
    EXPECT_FALSE(kakao::is_authorized());
}

TEST_F(KakaoSettings, DamagedSharedFileReadsEmptyEvenWithAnIntactLegacyFile) {
    // The text breaks off inside a string, so it cannot be parsed. The file still exists, and
    // existence alone decides that the legacy file is not used; otherwise an old key would quietly
    // come back.
    write_bytes(shared_file(), "{\"rest_api_key\": \"SHA");
    write_bytes(legacy_file(), R"({"rest_api_key": "LEGACY"})");
    EXPECT_TRUE(kakao::_load_config().empty());
    EXPECT_FALSE(kakao::is_key_configured());
    EXPECT_EQ(read_bytes(shared_file()),
              "{\"rest_api_key\": \"SHA");  // not repaired behind the user's back
}

TEST_F(KakaoSettings, SharedFileThatIsNotAMapReadsEmpty) {
    // This is valid JSON, so parsing succeeds and only a check of the top-level type can turn the
    // array into an empty map.
    write_bytes(shared_file(), R"(["rest_api_key"])");
    EXPECT_TRUE(kakao::_load_config().empty());
}

TEST_F(KakaoSettings, DamagedLegacyFileReadsEmptyAndIsNotCopied) {
    write_bytes(legacy_file(), "not json");
    EXPECT_TRUE(kakao::_load_config().empty());
    // The legacy text must be parsed before anything is copied. A damaged copy would from then on
    // hide the legacy file, even after that one had been put right.
    EXPECT_FALSE(QFileInfo::exists(shared_file()));
}

TEST_F(KakaoSettings, LegacyFileThatCannotBeCopiedReadsEmpty) {
    // A plain file where the shared folder should be: the folder cannot be made.
    write_bytes(shared_dir(), "in the way");
    write_bytes(legacy_file(), R"({"rest_api_key": "LEGACY"})");
    // The legacy map itself is readable here, but a failed copy makes the read empty and does not
    // throw.
    EXPECT_TRUE(kakao::_load_config().empty());
    EXPECT_FALSE(kakao::is_key_configured());
}

TEST_F(KakaoSettings, SaveCreatesTheFolderAndFailuresReachTheCaller) {
    kakao::_save_config(Json{{"rest_api_key", "K"}});
    EXPECT_EQ(platform::read_json_file(shared_file()), Json({{"rest_api_key", "K"}}));

    // The folder has to go first, because a plain file can take its name only when the name is
    // free.
    QDir(shared_dir()).removeRecursively();
    write_bytes(shared_dir(), "in the way");
    // Unlike a read, a save that fails must not pass silently: the exception comes through
    // directly and also through setup_rest_api_key.
    EXPECT_THROW(kakao::_save_config(Json{{"rest_api_key", "K"}}), platform::JsonWriteError);
    EXPECT_THROW(kakao::setup_rest_api_key("K2"), platform::JsonWriteError);
}

#ifndef _WIN32
// The file holds the tokens: every save leaves it readable by its owner only, also
// over a file that others could read, and keeps its form (two-space indent).
TEST_F(KakaoSettings, EverySaveLeavesTheFileToItsOwnerOnly) {
    write_bytes(shared_file(), "{\"rest_api_key\": \"k\"}");
    // Starting from a file that group and others can read shows that the save narrows the rights
    // and does not take over the old ones.
    ASSERT_TRUE(
        QFile::setPermissions(shared_file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadGroup | QFileDevice::ReadOther));
    kakao::setup_rest_api_key("k2");
    const QFileDevice::Permissions p = QFile::permissions(shared_file());
    // No permission bit of the group or of others (Qt's 0x00X0 and 0x000X bits).
    EXPECT_EQ(p & 0x0077, QFileDevice::Permissions());
    EXPECT_TRUE((p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner));
    EXPECT_EQ(read_bytes(shared_file()), QByteArray("{\n  \"rest_api_key\": \"k2\"\n}"));
}
#endif

TEST_F(KakaoSettings, SetupKeepsUnknownKeysTheirOrderAndTheTokens) {
    write_bytes(shared_file(), R"({
  "다른_프로그램": {"창": [1, 2], "켜짐": true},
  "rest_api_key": "OLD",
  "access_token": "AT",
  "refresh_token": "RT",
  "access_token_expires_at": 1767225600.25,
  "zzz_last": null
})");
    // Whitespace around both values is cut off, tabs and line breaks included: "  NEW-KEY \n" is
    // stored as NEW-KEY.
    kakao::setup_rest_api_key("  NEW-KEY \n", "\tSECRET ");
    const Json after = platform::read_json_file(shared_file());
    // The replaced key keeps its second place, and the new client_secret is appended after the
    // last member.
    const Json expected = Json::parse(R"({
  "다른_프로그램": {"창": [1, 2], "켜짐": true},
  "rest_api_key": "NEW-KEY",
  "access_token": "AT",
  "refresh_token": "RT",
  "access_token_expires_at": 1767225600.25,
  "zzz_last": null,
  "client_secret": "SECRET"
})");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(after.dump(), expected.dump());  // member order too
    EXPECT_TRUE(kakao::is_key_configured());
    EXPECT_TRUE(kakao::is_authorized());
}

TEST_F(KakaoSettings, AnExistingClientSecretIsNeverRemoved) {
    kakao::setup_rest_api_key("K1", "S1");
    kakao::setup_rest_api_key("K2");
    EXPECT_EQ(kakao::_load_config()["client_secret"], "S1");
    // A secret of blanks counts as not given, so S1 stays, while the key of the same call is still
    // stored.
    kakao::setup_rest_api_key("K3", "   ");
    const Json cfg = kakao::_load_config();
    EXPECT_EQ(cfg["client_secret"], "S1");
    EXPECT_EQ(cfg["rest_api_key"], "K3");
}

TEST_F(KakaoSettings, SetupWithoutSecretAddsNoSecret) {
    kakao::setup_rest_api_key("K");
    EXPECT_FALSE(kakao::_load_config().contains("client_secret"));
}

TEST_F(KakaoSettings, KeyAndLinkStates) {
    struct Case {
        const char* file;
        bool key;
        bool linked;
    };
    // A link needs a usable key and a non-empty refresh token together. The number 12345 is no
    // key, because only a string counts, and so its token does not count either.
    const Case cases[] = {
        {R"({})", false, false},
        {R"({"rest_api_key": ""})", false, false},
        {R"({"rest_api_key": "K"})", true, false},
        {R"({"rest_api_key": "K", "refresh_token": ""})", true, false},
        {R"({"rest_api_key": "K", "refresh_token": "R"})", true, true},
        {R"({"refresh_token": "R"})", false, false},
        {R"({"rest_api_key": 12345, "refresh_token": "R"})", false, false},
        // Expiry times are not consulted.
        {R"({"rest_api_key": "K", "refresh_token": "R", "refresh_token_expires_at": 1})", true,
         true},
    };
    for (const Case& c : cases) {
        write_bytes(shared_file(), c.file);
        EXPECT_EQ(kakao::is_key_configured(), c.key) << c.file;
        EXPECT_EQ(kakao::is_authorized(), c.linked) << c.file;
    }
}

TEST_F(KakaoSettings, EveryReadSeesTheFileAsItIsNow) {
    EXPECT_FALSE(kakao::is_key_configured());
    write_bytes(shared_file(), R"({"rest_api_key": "K"})");  // another program writes it
    EXPECT_TRUE(kakao::is_key_configured());
    write_bytes(shared_file(), R"({"rest_api_key": ""})");
    EXPECT_FALSE(kakao::is_key_configured());
}

TEST_F(KakaoSettings, AKeyWithALineBreakCountsAsNoKey) {
    struct Case {
        const char* file;
        bool configured;
        bool authorized;
    };
    // The raw literals leave \r and \n to the JSON parser, which turns them into real line breaks.
    // A break at the end also disqualifies the key: reading does not trim, as setup does.
    const Case cases[] = {
        {R"({"rest_api_key": "abc", "refresh_token": "r"})", true, true},
        {R"({"rest_api_key": "abc\r\n", "refresh_token": "r"})", false, false},
        {R"({"rest_api_key": "ab\nc", "refresh_token": "r"})", false, false},
        {R"({"rest_api_key": "ab\rc"})", false, false},
        {R"({"rest_api_key": "abc"})", true, false},
    };
    for (const Case& c : cases) {
        write_bytes(shared_file(), c.file);
        EXPECT_EQ(kakao::is_key_configured(), c.configured) << c.file;
        EXPECT_EQ(kakao::is_authorized(), c.authorized) << c.file;
    }
}

namespace {

// The link worker's out.json: a member of another type is a failure naming it.
TEST(KakaoLinkJobReply, AReplyOfAnotherFormIsAFailureNamingTheMember) {
    namespace job = kakao::link_worker;
    // A well-formed reply must survive the round trip through JSON unchanged.
    EXPECT_EQ(job::reply_from_json(job::to_json({true, QStringLiteral("완료"), true})),
              (job::Reply{true, QStringLiteral("완료"), true}));
    // Each map has one member of a wrong type: a number for ok, a text for ok, a number for msg.
    // In the last one ok is valid, so the check must go on to msg.
    const std::pair<platform::Json, const char*> cases[] = {
        {platform::Json{{"ok", 1}, {"msg", "완료"}}, "ok"},
        {platform::Json{{"ok", "true"}}, "ok"},
        {platform::Json{{"ok", true}, {"msg", 12345}}, "msg"},
    };
    for (const auto& [out, member] : cases) {
        SCOPED_TRACE(out.dump());
        const job::Reply r = job::reply_from_json(out);
        EXPECT_FALSE(r.ok);
        // The second case has no msg at all, so this message comes from the reply parser and not
        // from the input.
        EXPECT_TRUE(r.has_msg);
        EXPECT_EQ(r.msg, QStringLiteral("카카오 연동 작업의 결과 형식이 올바르지 않습니다 (%1)")
                             .arg(QString::fromUtf8(member)));
    }
}

}  // namespace
