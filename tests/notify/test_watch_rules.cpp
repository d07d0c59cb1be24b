// The period watches, the seen record, new items and the message texts: the rules
// and the two files, in a fresh program folder per test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "notify/new_items.h"
#include "platform/json_file.h"
#include "tests/support/temporary_program_folder.h"

namespace {

using namespace notify;
using platform::Json;
using search::AuctionItem;

// The base fixture supplies path() and dir_, so the helpers here work by file name inside the
// folder of the running test. read() and write() go around the code under test, while store() goes
// through save_watches().
class WatchRulesTest : public testsupport::TemporaryProgramFolderTest {
protected:
    // An unopenable file and an empty one both give empty bytes, so a comparison with expected
    // content fails in either case instead of stopping the test.
    QByteArray read(const char* name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Plants raw bytes, which lets a test set up content that the saving functions would not
    // produce. The assertion leaves this helper only: the calling test runs on after a failed
    // open.
    void write(const char* name, const QByteArray& bytes) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Saves count watches that differ in the number of their facility, with valid dates and no
    // region. Saving keeps five at most, so a larger count would not give the number asked for;
    // the callers use 0, 4 and 5.
    void store(int count) const {
        std::vector<PeriodWatch> ws;
        ws.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            ws.push_back({QStringLiteral("2026-08-01"),
                          QStringLiteral("2026-08-31"),
                          QStringLiteral("시설%1").arg(i),
                          {},
                          {}});
        save_watches(ws);
    }
};

// Fills the struct directly, without the checks and trimming of add_watch(). That is why tests can
// hold a date such as "bad" or a blank facility, which add_watch() would refuse.
PeriodWatch watch(const char* start, const char* end, const char* facility, const char* sido = "",
                  QStringList districts = {}) {
    return {QString::fromUtf8(start), QString::fromUtf8(end), QString::fromUtf8(facility),
            QString::fromUtf8(sido), std::move(districts)};
}

// A refused input may break several rules at once, and the message shows which check ran first.
// The order held here is the count, then both date formats, then the order of the dates, then the
// facility.
TEST_F(WatchRulesTest, AddWatchRunsItsChecksInOrder) {
    const QString limit =
        QStringLiteral("최대 5개까지만 만들 수 있습니다. 기존 항목을 삭제하고 다시 추가해주세요.");
    const QString bad_date = QStringLiteral("날짜 형식이 올바르지 않습니다 (예: 2026-08-13).");
    const QString reversed = QStringLiteral("시작일이 종료일보다 늦을 수 없습니다.");
    const QString no_facility = QStringLiteral("시설물 이름을 입력하세요.");
    struct Case {
        // Watches on file before the call. Five is the limit, so 4 is the last value that still
        // allows an addition.
        int stored;
        const char *start, *end, *facility;
        bool ok;
        QString message;
    };
    // "2026-02-30" has the right shape but names no day, so it counts as a bad format. Equal start
    // and end dates pass, and so does a period wholly in the past (January 2020), since nothing is
    // compared with today.
    const Case cases[] = {
        {5, "2026-08-13", "2026-08-13", "주차장", false, limit},
        {5, "yesterday", "2026-02-30", "", false, limit},  // the count comes first
        {4, "2026-08-13", "2026-08-13", "주차장", true, QStringLiteral("추가되었습니다.")},
        {0, "2026-13-01", "2026-12-01", "주차장", false, bad_date},
        {0, "2026-02-30", "2026-03-01", "주차장", false, bad_date},
        {0, "2026/08/13", "2026-08-14", "주차장", false, bad_date},
        {0, "2026-08-13", "", "주차장", false, bad_date},
        {0, "2026-08-14", "2026-08-13", "주차장", false, reversed},
        {0, "2026-08-14", "2026-08-13", "", false, reversed},  // dates before the facility
        {0, "bad", "2026-08-13", "", false, bad_date},
        {0, "2026-08-13", "2026-08-13", "   \t", false, no_facility},
        {0, "2020-01-01", "2020-01-31", "주차장", true, QStringLiteral("추가되었습니다.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.end + " [" + c.facility + "] stored " +
                     std::to_string(c.stored));
        // The row that starts with 4 leaves five watches behind. Removing the file keeps that from
        // reaching the next row.
        QFile::remove(watch_path());
        store(c.stored);
        const AddWatchResult r = add_watch(QString::fromUtf8(c.start), QString::fromUtf8(c.end),
                                           QString::fromUtf8(c.facility));
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.message, c.message);
        // Counts what is on disk, not just the result: a refusal must leave the file as it was (5
        // stays 5), and a success adds exactly one (4 becomes 5).
        EXPECT_EQ(load_watches().size(), static_cast<size_t>(c.stored + (c.ok ? 1 : 0)));
    }
}

// The facility goes in with blanks around it and must come out without them. The second call
// leaves the region arguments at their defaults, which must be written as "" and [] and not
// dropped from the entry.
TEST_F(WatchRulesTest, AddedWatchIsStoredTrimmedInTheFileFormat) {
    ASSERT_TRUE(add_watch(QStringLiteral("2026-08-13"), QStringLiteral("2026-08-20"),
                          QStringLiteral("  주차장 "), QStringLiteral("서울특별시"),
                          {QStringLiteral("강남구"), QStringLiteral("서초구")})
                    .ok);
    ASSERT_TRUE(add_watch(QStringLiteral("2026-09-01"), QStringLiteral("2026-09-01"),
                          QStringLiteral("주유소"))
                    .ok);
    // Compares the whole text, so key order, two-space indentation, unescaped Korean and the
    // missing final line break are all part of the format. A change to any of them fails here.
    EXPECT_EQ(QString::fromUtf8(read(WATCH_PATH)), QStringLiteral(R"({
  "watches": [
    {
      "시작일": "2026-08-13",
      "종료일": "2026-08-20",
      "시설": "주차장",
      "시도": "서울특별시",
      "시군구": [
        "강남구",
        "서초구"
      ]
    },
    {
      "시작일": "2026-09-01",
      "종료일": "2026-09-01",
      "시설": "주유소",
      "시도": "",
      "시군구": []
    }
  ]
})"));
}

// The limit holds in save_watches() itself, apart from the check in add_watch(). Of "a" to "f" the
// last one is dropped without an error, so a caller gets no sign that an entry was lost.
TEST_F(WatchRulesTest, SavingKeepsTheFirstFiveOnly) {
    std::vector<PeriodWatch> six;
    for (const char* f : {"a", "b", "c", "d", "e", "f"})
        six.push_back(watch("2026-01-01", "2026-01-02", f));
    save_watches(six);
    const std::vector<PeriodWatch> back = load_watches();
    // Must stop the test on a wrong size, because front() and back() of an empty vector are
    // undefined.
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back.front().시설, "a");
    EXPECT_EQ(back.back().시설, "e");
}

// Loading has to give an empty list for each unreadable shape instead of throwing. In the last row
// 1 and "x" are no objects and are skipped, while the third entry is an object and counts even
// though its facility is a number, hence 1.
TEST_F(WatchRulesTest, DamagedWatchFilesReadAsNoWatches) {
    struct Case {
        const char* content;
        size_t watches;
    };
    const Case cases[] = {
        {nullptr, 0},
        {"not json", 0},
        {"{\"watches\": [", 0},
        {"[]", 0},
        {"{\"other\": 1}", 0},
        {"{\"watches\": 3}", 0},
        {"{\"watches\": [1, \"x\", {\"시작일\": \"2026-01-01\", \"시설\": 7}]}", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(absent)");
        QFile::remove(watch_path());
        // The null row stands for a file that does not exist: the removal above has been done and
        // nothing is written in its place.
        if (c.content) write(WATCH_PATH, c.content);
        EXPECT_EQ(load_watches().size(), c.watches);
    }
    // The readable entry keeps its date; the facility of another type reads as empty.
    EXPECT_EQ(load_watches().front().시작일, "2026-01-01");
    // Reads the file that the last row of the table left behind, so that row has to stay last and
    // keep its one readable entry.
    EXPECT_EQ(load_watches().front().시설, "");
}

// Positions count from 0, so with three watches both -1 and 3 lie outside. They must return false
// and leave the file alone.
TEST_F(WatchRulesTest, RemoveWatchRemovesOnlyInsideTheList) {
    save_watches({watch("2026-01-01", "2026-01-02", "a"), watch("2026-01-01", "2026-01-02", "b"),
                  watch("2026-01-01", "2026-01-02", "c")});
    EXPECT_FALSE(remove_watch(-1));
    EXPECT_FALSE(remove_watch(3));
    EXPECT_EQ(load_watches().size(), 3u);
    EXPECT_TRUE(remove_watch(1));
    // After "b" is removed "c" moves from position 2 to 1. A position taken before a removal may
    // therefore point to another watch afterwards.
    const std::vector<PeriodWatch> back = load_watches();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].시설, "a");
    EXPECT_EQ(back[1].시설, "c");
}

// Without a province the text is the nationwide one, even if districts are given. With a province
// the first district is named and the rest are only counted: three districts give the first name
// and "외 2곳".
TEST_F(WatchRulesTest, RegionTexts) {
    struct Case {
        PeriodWatch w;
        const char* text;
    };
    const Case cases[] = {
        {watch("", "", "x"), "전국"},
        {watch("", "", "x", "", {QStringLiteral("강남구")}), "전국"},
        {watch("", "", "x", "서울특별시"), "서울특별시"},
        {watch("", "", "x", "서울특별시", {QStringLiteral("강남구")}), "서울특별시 강남구"},
        {watch("", "", "x", "서울특별시", {QStringLiteral("강남구"), QStringLiteral("서초구")}),
         "서울특별시 강남구 외 1곳"},
        {watch(
             "", "", "x", "경기도",
             {QStringLiteral("수원시 영통구"), QStringLiteral("화성시"), QStringLiteral("오산시")}),
         "경기도 수원시 영통구 외 2곳"},
        // Names are texts, never patterns: a "%2" in a name stays itself.
        {watch("", "", "x", "서울특별시", {QStringLiteral("%2"), QStringLiteral("%1")}),
         "서울특별시 %2 외 1곳"},
        {watch("", "", "x", "%1",
               {QStringLiteral("%3구"), QStringLiteral("b"), QStringLiteral("c")}),
         "%1 %3구 외 2곳"},
    };
    for (const Case& c : cases) EXPECT_EQ(watch_region_summary(c.w), QString::fromUtf8(c.text));
}

// Entries are numbered from 1 and joined by a slash with two blanks on either side. The empty list
// has a text of its own, so the line is not blank when nothing is set.
TEST_F(WatchRulesTest, SummaryLine) {
    EXPECT_EQ(watch_summary_line({}), "설정 안 됨 (전체 신건 알림)");
    EXPECT_EQ(watch_summary_line({watch("2026-08-13", "2026-08-20", "주차장", "서울특별시",
                                        {QStringLiteral("강남구"), QStringLiteral("서초구")}),
                                  watch("2026-09-01", "2026-09-01", "주유소")}),
              "1. 주차장 (서울특별시 강남구 외 1곳) 2026-08-13~2026-08-20  /  2. 주유소 (전국) "
              "2026-09-01~2026-09-01");
}

// Guards against filling the line by repeated QString::arg() calls: a facility called "%3" put in
// first would then be taken for a placeholder and replaced by a later value.
TEST_F(WatchRulesTest, SummaryLineKeepsPercentSignsOfNames) {
    EXPECT_EQ(watch_summary_line({watch("2026-08-13", "2026-08-20", "%3", "서울특별시",
                                        {QStringLiteral("%2"), QStringLiteral("서초구")})}),
              "1. %3 (서울특별시 %2 외 1곳) 2026-08-13~2026-08-20");
}

TEST_F(WatchRulesTest, ActiveDaysIncludeBothEnds) {
    // Five entries are as many as a save keeps, so a sixth added here would be lost. The last
    // three have a bad end date, a blank facility and no start date, and must not turn up on any
    // day below.
    save_watches({watch("2026-08-13", "2026-08-13", "one day"),
                  watch("2026-08-10", "2026-08-20", "span"), watch("2026-08-01", "bad", "broken"),
                  watch("2026-08-01", "2026-08-31", "   "), watch("", "2026-08-31", "no start")});
    struct Case {
        QDate day;
        std::vector<const char*> active;
    };
    // The days lie on and just outside the edges: the 9th and 21st are one day off the span of the
    // 10th to the 20th. On the 13th both watches match, in the order they were saved.
    const Case cases[] = {
        {QDate(2026, 8, 9), {}},        {QDate(2026, 8, 10), {"span"}},
        {QDate(2026, 8, 12), {"span"}}, {QDate(2026, 8, 13), {"one day", "span"}},
        {QDate(2026, 8, 14), {"span"}}, {QDate(2026, 8, 20), {"span"}},
        {QDate(2026, 8, 21), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        const std::vector<PeriodWatch> got = active_watches(c.day);
        // The sizes must agree before the loop, which uses the index of one list in the other.
        ASSERT_EQ(got.size(), c.active.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].시설, QString::fromUtf8(c.active[i]));
    }
    // Returned whole.
    EXPECT_EQ(active_watches(QDate(2026, 8, 13)).front(),
              watch("2026-08-13", "2026-08-13", "one day"));
}

// Ids go in unsorted and are written in character order, digits before letters, so equal sets give
// equal files.
TEST_F(WatchRulesTest, SeenRecordIsASortedList) {
    EXPECT_TRUE(load_seen_ids().empty());
    save_seen_ids(
        {QStringLiteral("B000210x"), QStringLiteral("2024타경9"), QStringLiteral("A000100y")});
    EXPECT_EQ(read(SEEN_PATH), QByteArray(R"([
  "2024타경9",
  "A000100y",
  "B000210x"
])"));
    EXPECT_EQ(load_seen_ids(), (SeenIds{QStringLiteral("2024타경9"), QStringLiteral("A000100y"),
                                        QStringLiteral("B000210x")}));
    // None of these is a complete JSON list, so nothing is salvaged: even the "a" in the cut-off
    // list is lost.
    for (const char* damaged : {"{\"a\": 1}", "[\"a\", 3", "nonsense"}) {
        write(SEEN_PATH, damaged);
        EXPECT_TRUE(load_seen_ids().empty()) << damaged;
    }
    // In a list that does parse, entries that are no texts are passed over and the others kept.
    // load_seen_record() is stricter and calls such a list damaged.
    write(SEEN_PATH, "[\"a\", 3, null, \"b\"]");
    EXPECT_EQ(load_seen_ids(), (SeenIds{QStringLiteral("a"), QStringLiteral("b")}));
}

// The morning run's view of the record: a file that is not a list of texts is damaged,
// and moving it aside keeps its bytes under a name that says so.
TEST_F(WatchRulesTest, ADamagedSeenRecordIsToldApartAndMovedAside) {
    EXPECT_FALSE(load_seen_record().damaged);  // absent
    write(SEEN_PATH, "[\"a\", \"b\"]");
    EXPECT_FALSE(load_seen_record().damaged);
    EXPECT_EQ(load_seen_record().ids, (SeenIds{QStringLiteral("a"), QStringLiteral("b")}));
    // An empty file is damaged although an absent one is not, and a single number among the texts
    // is enough too. The count of files expected at the end is the number of entries in this list,
    // so change both together.
    for (const char* damaged : {"{\"a\": 1}", "[\"a\", 3", "nonsense", "", "[\"a\", 3]", "\"a\""}) {
        SCOPED_TRACE(damaged);
        write(SEEN_PATH, damaged);
        const SeenRecord record = load_seen_record();
        EXPECT_TRUE(record.damaged);
        EXPECT_TRUE(record.ids.empty());
        const QString aside = move_seen_record_aside();
        EXPECT_TRUE(
            QFileInfo(aside).fileName().startsWith(QStringLiteral("신규물건_기록.json.damaged-")))
            << aside.toStdString();
        // The move has to free the original name, so that the next load finds no record instead of
        // the damaged one again.
        EXPECT_FALSE(QFileInfo::exists(path(SEEN_PATH)));
        QFile kept(aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray(damaged));
    }
    // Six moves within a second or two: none overwrote another.
    EXPECT_EQ(QDir(dir_.path())
                  .entryList({QStringLiteral("신규물건_기록.json.damaged-*")}, QDir::Files)
                  .size(),
              6);
}

// Takes optionals so that a field that is missing and one that is present but empty can be told
// apart in the cases.
AuctionItem item(std::optional<QString> case_no, std::optional<QString> doc_id) {
    AuctionItem i;
    i.사건번호 = std::move(case_no);
    i.사건고유번호 = std::move(doc_id);
    return i;
}

TEST_F(WatchRulesTest, ItemKeysAndNewItems) {
    struct KeyCase {
        std::optional<QString> case_no, doc_id;
        const char* key;
    };
    // The document id is the key if it has any text, otherwise the case number, otherwise the
    // empty string. An empty id is treated like a missing one.
    const KeyCase keys[] = {
        {QStringLiteral("2024타경1"), QStringLiteral("D1"), "D1"},
        {QStringLiteral("2024타경1"), QStringLiteral(""), "2024타경1"},
        {QStringLiteral("2024타경1"), std::nullopt, "2024타경1"},
        {std::nullopt, QStringLiteral("D2"), "D2"},
        {QStringLiteral(""), QStringLiteral(""), ""},
        {std::nullopt, std::nullopt, ""},
    };
    for (const KeyCase& k : keys) EXPECT_EQ(item_key(item(k.case_no, k.doc_id)), k.key);

    // The second and fifth items share a case number. Only the second is known, because the fifth
    // has a document id and is looked up by that alone.
    const std::vector<AuctionItem> results = {
        item(QStringLiteral("2024타경1"), QStringLiteral("D1")),   // seen by its document id
        item(QStringLiteral("2024타경2"), QStringLiteral("")),     // seen by its case number
        item(QStringLiteral("2024타경3"), QStringLiteral("D3")),   // new
        item(std::nullopt, std::nullopt),                          // no key: never new
        item(QStringLiteral("2024타경2"), QStringLiteral("D2b")),  // new: its key is D2b
        item(QStringLiteral("2024타경4"), std::nullopt),           // new
    };
    const SeenIds seen = {QStringLiteral("D1"), QStringLiteral("2024타경2")};
    // The result keeps the order of the search results, which the positions checked below rely on.
    const std::vector<AuctionItem> fresh = find_new_items(results, seen);
    ASSERT_EQ(fresh.size(), 3u);
    EXPECT_EQ(fresh[0].사건고유번호, QStringLiteral("D3"));
    EXPECT_EQ(fresh[1].사건고유번호, QStringLiteral("D2b"));
    EXPECT_EQ(fresh[2].사건번호, QStringLiteral("2024타경4"));
    // Finding does not record anything: the set still holds its two ids after three new items, so
    // they count as new again until their keys are added and saved.
    EXPECT_EQ(seen.size(), 2u);
    // With all five keys known, the item without a key is the only one left, and it must not be
    // reported either.
    EXPECT_TRUE(find_new_items(results, {QStringLiteral("D1"), QStringLiteral("2024타경2"),
                                         QStringLiteral("D3"), QStringLiteral("D2b"),
                                         QStringLiteral("2024타경4")})
                    .empty());
}

TEST_F(WatchRulesTest, MessageTexts) {
    AuctionItem full;
    full.사건번호 = QStringLiteral("2024타경12345");
    full.소재지 = QStringLiteral("서울특별시 강남구 역삼동 123");
    full.용도 = QStringLiteral("아파트");
    full.최저매각가 = 812000000;
    full.매각기일 = QStringLiteral("2025-03-17");
    // A copy of the full item, so just the price, use and sale date differ. A price of 0 is shown
    // as "-", like a missing value.
    AuctionItem bare = full;
    bare.최저매각가 = 0;
    bare.용도.reset();
    bare.매각기일.reset();
    AuctionItem nothing;

    EXPECT_EQ(build_kakao_message(full),
              "[물건봄] 2024타경12345\n서울특별시 강남구 역삼동 123 (아파트)\n최저매각가 "
              "812,000,000원 / 매각기일 2025-03-17\n옥션원 검색: "
              "https://www.auction1.co.kr/auction/ca_title.php");
    // Only the first line is compared. Naming a facility adds a second pair of brackets in front
    // of the case number.
    EXPECT_EQ(build_kakao_message(full, QStringLiteral("주차장")).section('\n', 0, 0),
              "[물건봄] [주차장 가능] 2024타경12345");
    EXPECT_EQ(build_kakao_message(bare),
              "[물건봄] 2024타경12345\n서울특별시 강남구 역삼동 123 (-)\n최저매각가 - / 매각기일 "
              "-\n옥션원 검색: https://www.auction1.co.kr/auction/ca_title.php");
    EXPECT_EQ(build_kakao_message(nothing),
              "[물건봄] -\n- (-)\n최저매각가 - / 매각기일 -\n옥션원 검색: "
              "https://www.auction1.co.kr/auction/ca_title.php");

    // The host is a setting.
    platform::write_json_file(path("서비스_주소.json"), Json{{"auction1", "http://127.0.0.1:9/"}},
                              platform::JsonStyle::Settings);
    // Takes the text from the fourth line on. The setting ends in a slash and the path must still
    // follow with a single one; the file was written after the calls above, so the address is
    // looked up again for this message.
    EXPECT_EQ(build_kakao_message(nothing).section('\n', 3),
              "옥션원 검색: http://127.0.0.1:9/auction/ca_title.php");
}

// Blanks become %20 and Korean letters their UTF-8 bytes, while the slash in "123/4" stays as it
// is. Both expected addresses end in the same suffix, which the function adds to the query.
TEST_F(WatchRulesTest, NaverSearchAddressIsPercentEncoded) {
    EXPECT_EQ(naver_land_search_url(QStringLiteral("서울특별시 강남구 역삼동 123/4")),
              "https://search.naver.com/search.naver?query="
              "%EC%84%9C%EC%9A%B8%ED%8A%B9%EB%B3%84%EC%8B%9C%20%EA%B0%95%EB%82%A8%EA%B5%AC%20"
              "%EC%97%AD%EC%82%BC%EB%8F%99%20123/4%20%EC%8B%A4%EA%B1%B0%EB%9E%98%EA%B0%80");
    // Characters of a query are encoded, so an address cannot add keys of its own.
    platform::write_json_file(path("서비스_주소.json"),
                              Json{{"naver_search", "http://127.0.0.1:8"}},
                              platform::JsonStyle::Settings);
    // Here the setting has no slash at its end and one must be added. In the query "&", "=" and
    // "#" become %26, %3D and %23, so the text stays one value.
    EXPECT_EQ(naver_land_search_url(QStringLiteral("a&b=c#d")),
              "http://127.0.0.1:8/"
              "search.naver?query=a%26b%3Dc%23d%20%EC%8B%A4%EA%B1%B0%EB%9E%98%EA%B0%80");
}

}  // namespace
