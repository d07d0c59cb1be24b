// The watchlist file 관심물건.json: reading, whole-list writes, the 사건번호 + 소재지
// identity, deletes, records missing keys, damaged files kept aside, old files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/json_file.h"
#include "tests/support/temporary_program_folder.h"
#include "upkeep/watchlist.h"
#include "upkeep/watchlist_p.h"

namespace {

using platform::Json;
namespace wl = upkeep;

// A watchlist record as the detail window saves it: the fifteen keys with row texts.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a fixture's record, written out in full
Json record(const std::string& case_no, const std::string& address,
            const std::string& minimum = "210,000,000") {
    // The two identity texts go in first, and the save test relies on that: it compares the
    // opening bytes of the file, which show the keys in insertion order.
    Json r = Json::object();
    r["사건번호"] = case_no;
    r["소재지"] = address;
    r["용도"] = "아파트";
    r["감정가"] = "300,000,000";
    r["최저매각가"] = minimum;
    r["최저가율"] = "70%";
    r["매각기일"] = "2025-03-17";
    r["법원"] = "서울중앙지방법원";
    r["담당계"] = "경매1계";
    r["유찰횟수"] = "유찰 1회";
    r["행위가능여부"] = "확인 중...";
    r["최저실거래가"] = "-";
    r["평균실거래가"] = "-";
    r["최고실거래가"] = "-";
    r["면적"] = "85.0㎡";
    return r;
}

// The tests run against a watchlist file in a temporary program folder. The helpers read and write
// that file as raw bytes, so a test can compare exact contents without going through the code it
// is testing.
class WatchlistFile : public testsupport::TemporaryProgramFolderTest {
protected:
    QString file() const { return path("관심물건.json"); }
    // A missing or unreadable file and an empty file both give an empty array, so a test that must
    // tell them apart has to check for existence itself.
    QByteArray bytes() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper,
    // not the test that called it.
    void write_bytes(const QByteArray& b) const {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    }
    // Returns bare file names. Callers join them to the folder before opening or removing a copy.
    QStringList damaged_copies() const {
        return QDir(dir_.path())
            .entryList({QStringLiteral("관심물건.json.damaged-*")}, QDir::Files);
    }
};

}  // namespace

TEST_F(WatchlistFile, LiesInTheProgramFolder) {
    EXPECT_EQ(wl::watchlist_path(), file());
}

// An absent file is a normal first start and must not be reported as damaged. Reading it must not
// leave an empty file behind either.
TEST_F(WatchlistFile, AbsentFileIsAnEmptyListAndCreatesNothing) {
    const wl::LoadedWatchlist list = wl::load_watchlist();
    EXPECT_TRUE(list.items.is_array());
    EXPECT_TRUE(list.items.empty());
    EXPECT_FALSE(list.damaged);
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(WatchlistFile, SaveWritesTheWholeListIndentedWithHangulAsIs) {
    const Json items = Json::array({record("2024타경100", "서울 강남구 대치동 1")});
    // The returned text is the path of a damaged file that was moved aside, so an empty one means
    // there was nothing to move.
    EXPECT_EQ(wl::save_watchlist(items), QString());
    const std::string text = bytes().toStdString();
    EXPECT_EQ(
        text.rfind(
            "[\n  {\n    \"사건번호\": \"2024타경100\",\n    \"소재지\": \"서울 강남구 대치동 1\",",
            0),
        0u)
        << text;
    EXPECT_EQ(wl::load_watchlist().items, items);
}

TEST_F(WatchlistFile, AddAppendsAtTheEndAndRefusesTheSameCaseAndAddress) {
    const Json a = record("2024타경100", "서울 강남구 대치동 1");
    const Json b = record("2024타경200", "서울 서초구 서초동 2");
    EXPECT_EQ(wl::add_to_watchlist(a).outcome, wl::AddOutcome::Added);
    EXPECT_EQ(wl::add_to_watchlist(b).outcome, wl::AddOutcome::Added);
    // The bytes are taken before the refused add, so the later comparison shows that the file's
    // content did not change at all, not merely that the list still reads the same.
    const QByteArray before = bytes();
    // The same case and address again, with another price text: refused, file unchanged.
    EXPECT_EQ(wl::add_to_watchlist(record("2024타경100", "서울 강남구 대치동 1", "1")).outcome,
              wl::AddOutcome::AlreadySaved);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(wl::load_watchlist().items, Json::array({a, b}));
}

TEST_F(WatchlistFile, TwoItemsOfOneCaseLiveSideBySideAndDeletingOneKeepsTheOther) {
    // The first two records share a case number and differ only in the last number of the address,
    // 10 against 11. A key made of the case number alone would refuse the second.
    const Json item1 = record("2024타경300", "경기 수원시 영통구 매탄동 10");
    const Json item2 = record("2024타경300", "경기 수원시 영통구 매탄동 11");
    const Json other = record("2024타경400", "경기 수원시 영통구 원천동 5");
    for (const Json& r : {item1, item2, other})
        ASSERT_EQ(wl::add_to_watchlist(r).outcome, wl::AddOutcome::Added);
    EXPECT_EQ(wl::load_watchlist().items, Json::array({item1, item2, other}));

    // The result is the number of records removed. Only the record whose case and address both
    // match goes, and the rest keep their order.
    EXPECT_EQ(wl::delete_from_watchlist({{"2024타경300", "경기 수원시 영통구 매탄동 10"}}), 1);
    EXPECT_EQ(wl::load_watchlist().items, Json::array({item2, other}));
}

TEST_F(WatchlistFile, DeleteDropsSeveralInOneWriteKeepsTheOrderAndIgnoresUnknownKeys) {
    const Json a = record("2024타경1", "A");
    const Json b = record("2024타경2", "B");
    const Json c = record("2024타경3", "C");
    const Json d = record("2024타경4", "D");
    ASSERT_NO_THROW(wl::save_watchlist(Json::array({a, b, c, d})));
    // Three keys are asked for and two exist, so the count is 2. The keys come in another order
    // than the list, C before A, yet the remaining records stay in list order, B then D.
    EXPECT_EQ(
        wl::delete_from_watchlist({{"2024타경3", "C"}, {"2024타경1", "A"}, {"2024타경9", "Z"}}), 2);
    EXPECT_EQ(wl::load_watchlist().items, Json::array({b, d}));
    // Nothing matches: nothing is written.
    const QByteArray before = bytes();
    // The case number exists but the address does not belong to it, so the pair matches no record.
    EXPECT_EQ(wl::delete_from_watchlist({{"2024타경2", "another address"}}), 0);
    EXPECT_EQ(bytes(), before);
}

TEST_F(WatchlistFile, RecordTextsOfMissingAndOddKeys) {
    // One record covers four situations: a text, a number, a null, and a key that is not there at
    // all (소재지).
    const Json r = Json::parse(R"({"사건번호": "2024타경5", "면적": 84.5, "법원": null})");
    struct Case {
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"사건번호", "2024타경5"}, {"소재지", "-"}, {"면적", "84.5"}, {"법원", "-"}};
    // Missing and null both show as a dash, while a number shows as its digits, 84.5. The key is
    // added to the failure message to tell the rows of the table apart.
    for (const Case& c : cases) {
        EXPECT_EQ(wl::record_text(r, c.key), QString::fromUtf8(c.text)) << c.key;
    }
    // A list element that is not an object has no keys to look up, and it too must read as a dash.
    EXPECT_EQ(wl::record_text(Json(3), "사건번호"), QStringLiteral("-"));
    // The key is built from the shown texts, so a record without an address gets "-" as its
    // address part. Deleting such a record depends on this.
    EXPECT_EQ(wl::key_of(r), (wl::WatchKey{QStringLiteral("2024타경5"), QStringLiteral("-")}));
}

TEST_F(WatchlistFile, ARecordMissingKeysIsKeptAsItIsAndCanBeDeletedByWhatItShows) {
    const Json partial = Json::parse(R"({"사건번호": "2023타경77", "용도": "토지"})");
    const Json full = record("2024타경100", "서울 강남구 대치동 1");
    ASSERT_NO_THROW(wl::save_watchlist(Json::array({partial, full})));
    // Adding another record of that case with a real address is not a duplicate.
    EXPECT_EQ(wl::add_to_watchlist(record("2023타경77", "부산 해운대구 우동 3")).outcome,
              wl::AddOutcome::Added);
    // The add rewrote the file, yet the short record still has just its two keys. Nothing may be
    // filled in for the missing ones.
    EXPECT_EQ(wl::load_watchlist().items.at(0), partial);
    // The address "-" matches the record that has none, and leaves the newly added record of the
    // same case, which has a real address.
    EXPECT_EQ(wl::delete_from_watchlist({{"2023타경77", "-"}}), 1);
    const Json left = wl::load_watchlist().items;
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left.at(0), full);
    EXPECT_EQ(left.at(1)["소재지"], "부산 해운대구 우동 3");
}

TEST_F(WatchlistFile, DamagedFilesAreReportedAndMovedAsideBeforeTheNextSave) {
    struct Case {
        const char* what;
        QByteArray content;
    };
    // The sample is produced by the JSON writer itself, so half of it is a plausible cut-off file:
    // the closing brackets are gone and it cannot parse.
    const std::string whole =
        platform::dump_json(Json::array({record("2024타경100", "서울 강남구 대치동 1")}),
                            platform::JsonStyle::Settings);
    // The third content is valid JSON with the wrong outermost type, and the last is a file that
    // exists with no bytes. Both count as damaged, unlike a file that is absent.
    const Case cases[] = {
        {"truncated", QByteArray::fromStdString(whole.substr(0, whole.size() / 2))},
        {"not JSON", QByteArray("관심물건 목록")},
        {"an object, not a list", QByteArray(R"({"사건번호": "2024타경100"})")},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies from the round before are removed so that the count of one below belongs to this
        // round. Their names carry the time only to the second, so two quick rounds could
        // otherwise ask for the same name.
        for (const QString& name : damaged_copies())
            QFile::remove(QDir(dir_.path()).filePath(name));
        write_bytes(c.content);

        // Loading only reports the damage. The file stays in place, unchanged and without a copy,
        // until something is really saved.
        const wl::LoadedWatchlist list = wl::load_watchlist();
        EXPECT_TRUE(list.damaged);
        EXPECT_TRUE(list.items.empty());
        // Deleting from a damaged file writes nothing.
        EXPECT_EQ(wl::delete_from_watchlist({{"2024타경100", "서울 강남구 대치동 1"}}), 0);
        EXPECT_EQ(bytes(), c.content);
        EXPECT_TRUE(damaged_copies().isEmpty());

        const Json fresh = record("2024타경500", "대구 수성구 범어동 7");
        // An add to a damaged file starts from an empty list, so the result holds the new record
        // alone. The damaged bytes are moved aside first and can still be recovered by hand.
        const wl::AddResult added = wl::add_to_watchlist(fresh);
        EXPECT_EQ(added.outcome, wl::AddOutcome::Added);
        const QStringList copies = damaged_copies();
        // This must be an ASSERT, since the lines below take the first element of the list.
        ASSERT_EQ(copies.size(), 1);
        // 관심물건.json.damaged-YYYYMMDD_HHMMSS, holding the damaged bytes unchanged.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^관심물건\\.json\\.damaged-\\d{8}_\\d{6}$"))
                        .match(copies.first())
                        .hasMatch())
            << copies.first().toStdString();
        // The add reports the full path of the copy, which is opened next to show that its content
        // is the damaged content byte for byte.
        EXPECT_EQ(added.damaged_moved_to, QDir(dir_.path()).filePath(copies.first()));
        QFile kept(added.damaged_moved_to);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.content);

        const wl::LoadedWatchlist after = wl::load_watchlist();
        EXPECT_FALSE(after.damaged);
        EXPECT_EQ(after.items, Json::array({fresh}));
        // The next save has nothing to move aside.
        EXPECT_EQ(wl::save_watchlist(after.items), QString());
        // Still one copy: saving over a readable file must not set another one aside.
        EXPECT_EQ(damaged_copies().size(), 1);
    }
}

// The record is spelled out as file text instead of being built by the helper, so the test keeps
// holding the old layout even if the writer changes.
TEST_F(WatchlistFile, AFileOfTheOldOneRecordPerCaseRuleReadsUnchanged) {
    // Written by the earlier program: one record per 사건번호, two-space indent.
    const QByteArray old =
        "[\n"
        "  {\n"
        "    \"사건번호\": \"2022타경1234\",\n"
        "    \"소재지\": \"서울특별시 마포구 합정동 12\",\n"
        "    \"용도\": \"다세대\",\n"
        "    \"감정가\": \"250,000,000\",\n"
        "    \"최저매각가\": \"160,000,000\",\n"
        "    \"최저가율\": \"64%\",\n"
        "    \"매각기일\": \"2022-11-02\",\n"
        "    \"법원\": \"서울서부지방법원\",\n"
        "    \"담당계\": \"경매3계\",\n"
        "    \"유찰횟수\": \"유찰 2회\",\n"
        "    \"행위가능여부\": \"-\",\n"
        "    \"최저실거래가\": \"-\",\n"
        "    \"평균실거래가\": \"-\",\n"
        "    \"최고실거래가\": \"-\",\n"
        "    \"면적\": \"42.3㎡\"\n"
        "  }\n"
        "]";
    write_bytes(old);
    const wl::LoadedWatchlist list = wl::load_watchlist();
    EXPECT_FALSE(list.damaged);
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(wl::key_of(list.items.at(0)),
              (wl::WatchKey{QStringLiteral("2022타경1234"),
                            QStringLiteral("서울특별시 마포구 합정동 12")}));
    EXPECT_EQ(wl::record_text(list.items.at(0), "유찰횟수"), QStringLiteral("유찰 2회"));
    // Its own case and address are still refused; a save of another item writes the old
    // record back byte for byte, ahead of the new one.
    Json same = list.items.at(0);
    // The record comes from the file itself, so its case and address are equal by construction and
    // the add must be refused without a write.
    EXPECT_EQ(wl::add_to_watchlist(same).outcome, wl::AddOutcome::AlreadySaved);
    EXPECT_EQ(bytes(), old);
    ASSERT_EQ(wl::add_to_watchlist(record("2024타경9", "X")).outcome, wl::AddOutcome::Added);
    // The old text ends in a line break and a closing bracket. Dropping those two bytes leaves it
    // ending at the record's brace, where the comma and the next record must follow.
    EXPECT_TRUE(
        bytes().startsWith(old.left(old.size() - 2) + ",\n  {\n    \"사건번호\": \"2024타경9\""))
        << bytes().toStdString();
}

// The remarks of an item (its risk tags come from them) are kept beside the fifteen
// texts; a file saved before they were kept reads as items without remarks.
TEST_F(WatchlistFile, TheRemarksAreKeptBesideTheTextsAndAnOldFileReadsWithout) {
    const QByteArray old =
        "[\n"
        "  {\n"
        "    \"사건번호\": \"2023타경501\",\n"
        "    \"소재지\": \"경기도 양평군 양서면 목왕리 10\",\n"
        "    \"용도\": \"답\",\n"
        "    \"감정가\": \"90,000,000\",\n"
        "    \"최저매각가\": \"63,000,000\",\n"
        "    \"최저가율\": \"70%\",\n"
        "    \"매각기일\": \"2023-06-12\",\n"
        "    \"법원\": \"수원지방법원 여주지원\",\n"
        "    \"담당계\": \"경매2계\",\n"
        "    \"유찰횟수\": \"유찰 1회\",\n"
        "    \"행위가능여부\": \"-\",\n"
        "    \"최저실거래가\": \"-\",\n"
        "    \"평균실거래가\": \"-\",\n"
        "    \"최고실거래가\": \"-\",\n"
        "    \"면적\": \"661.0㎡\"\n"
        "  }\n"
        "]";
    write_bytes(old);
    const wl::LoadedWatchlist list = wl::load_watchlist();
    ASSERT_FALSE(list.damaged);
    ASSERT_EQ(list.items.size(), 1u);
    const upkeep::ResultRow read = wl::row_of(list.items.at(0));
    // An absent member reads as no value rather than as an empty text, so that writing the row
    // back can leave the member out again.
    EXPECT_EQ(read.item.비고, std::nullopt);
    // The row holds the price as a number: the text "63,000,000" loses its commas and becomes
    // 63000000.
    EXPECT_EQ(read.item.최저매각가, 63000000);
    // This row has no remarks, yet one tag appears, so that tag does not depend on them.
    EXPECT_EQ(upkeep::risk_tags(read), (QStringList{QStringLiteral("농취증")}));
    // Turning the record into a row and back must give the same record, otherwise every save would
    // alter old entries.
    EXPECT_EQ(wl::record_of(read), list.items.at(0));

    upkeep::ResultRow with = read;
    // The address stays the same, so a new case number is needed for the add below not to be
    // refused as a duplicate.
    with.item.사건번호 = QStringLiteral("2023타경502");
    with.item.비고 = QStringLiteral("일괄매각, 지분매각");
    const Json saved = wl::record_of(with);
    // Fifteen texts plus the remarks make sixteen members, with the remarks placed last.
    EXPECT_EQ(saved.size(), 16u);
    EXPECT_EQ(saved.back(), "일괄매각, 지분매각");
    wl::add_to_watchlist(saved);
    const Json items = wl::load_watchlist().items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.at(1)["비고"], "일괄매각, 지분매각");
    const upkeep::ResultRow back = wl::row_of(items.at(1));
    EXPECT_EQ(back.item.비고, QStringLiteral("일괄매각, 지분매각"));
    // The remark on 지분매각 adds the first tag, ahead of the one the row already had. The other
    // remark, 일괄매각, adds none.
    EXPECT_EQ(upkeep::risk_tags(back),
              (QStringList{QStringLiteral("지분"), QStringLiteral("농취증")}));
    // The old record is written back as it was, without the member.
    EXPECT_FALSE(items.at(0).contains("비고"));
}
