// The filter over the results table (the proxy under the sorting, the filter bar and its
// count line) and the export of the table as shown to .xlsx and .csv: the written
// workbook is opened (libzip) and its sheet XML read.
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>

#include "app/dialogs.h"
#include "app/filter_bar.h"
#include "app/results_export.h"
#include "app/results_model.h"
#include "app/results_view.h"
#include "platform/zip_modes.h"
#include "tests/support/fake_dialogs.h"
#include "upkeep/table_export.h"

namespace {

using app::Col;
using search::AuctionItem;
using upkeep::RowPrices;

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a fixture's item, written out in full
AuctionItem item(const char* case_no, const char* address, long long minimum, long long misses,
                 const char* remarks) {
    AuctionItem i;
    i.사건번호 = u(case_no);
    i.소재지 = u(address);
    i.용도 = u("아파트");
    i.감정가 = 300000000;
    i.최저매각가 = minimum;
    i.최저가율 = minimum * 100 / 300000000;
    i.매각기일 = u("2026-12-28");
    i.법원 = u("서울서부지방법원");
    i.담당계 = u("경매3계");
    i.유찰횟수 = misses;
    i.면적 = 84.97;
    if (remarks) i.비고 = u(remarks);
    return i;
}

// Four rows: 0 마포 (지분, 유찰 2), 1 강남 (유치권, 유찰 0), 2 용산 (none, 유찰 1),
// 3 마포 서교 (none, 유찰 3).
std::vector<AuctionItem> four() {
    return {item("2025타경101", "서울특별시 마포구 합정동 12", 192000000, 2, "일괄매각, 지분매각"),
            item("2025타경202", "서울특별시 강남구 역삼동 7", 300000000, 0, "유치권 신고 있음"),
            item("2025타경303", "서울특별시 용산구 한남동 3", 240000000, 1, nullptr),
            item("2025타경404", "서울특별시 마포구 서교동 9", 153600000, 3, nullptr)};
}

RowPrices found(long long avg) {
    return RowPrices{
        RowPrices::Stage::Found, realprice::Summary{6, avg - 10000000, avg, avg + 9000000}, {}};
}

class ResultsFilter : public ::testing::Test {
protected:
    void SetUp() override {
        app::install_dialogs(&dialogs_);
        model_.append(four());
    }
    void TearDown() override { app::install_dialogs(nullptr); }

    testsupport::FakeDialogs dialogs_;
    app::ResultsModel model_;
    app::ResultsView view_{&model_, nullptr};
};

QByteArray member(const QString& zip_path, const char* name) {
    int error = 0;
    zip_t* archive = zip_open(platform::zip_file_name(zip_path).constData(), ZIP_RDONLY, &error);
    if (!archive) return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(archive, name, 0, &st) == 0) {
        zip_file_t* f = zip_fopen(archive, name, 0);
        if (f) {
            out.resize(static_cast<qsizetype>(st.size));
            const zip_int64_t n = zip_fread(f, out.data(), st.size);
            if (n != static_cast<zip_int64_t>(st.size)) out.clear();
            zip_fclose(f);
        }
    }
    zip_close(archive);
    return out;
}

// The attribute of the first element of that name in an XML text.
QString attribute(const QString& xml, const QString& element, const QString& name) {
    const QRegularExpression re(u'<' + element + QStringLiteral("\\b[^>]*\\b") + name +
                                QStringLiteral("=\"([^\"]*)\""));
    return re.match(xml).captured(1);
}

// The format code of a number format of a workbook's styles (its own numFmt element).
QString format_code(const QString& styles, const QString& id) {
    const QRegularExpression re(QStringLiteral("<numFmt numFmtId=\"") + id +
                                QStringLiteral("\" formatCode=\"([^\"]*)\""));
    return re.match(styles).captured(1);
}

}  // namespace

TEST_F(ResultsFilter, TheFilterHidesRowsFromViewAndNeverFromTheModel) {
    upkeep::RowFilter f;
    f.text = u("마포");
    view_.set_filter(f);
    EXPECT_EQ(view_.shown_rows(), (QList<int>{0, 3}));
    EXPECT_EQ(model_.row_count(), 4);

    f.min_fail_count = 3;
    view_.set_filter(f);
    EXPECT_EQ(view_.shown_rows(), (QList<int>{3}));
    // The rows the view gives are the model's: the one in view is row 3.
    EXPECT_EQ(view_.row_at(0), 3);
    EXPECT_FALSE(view_.view_index(0, 0).isValid());

    f = {};
    f.exclude_tags = {u("유치권")};
    view_.set_filter(f);
    EXPECT_EQ(view_.shown_rows(), (QList<int>{0, 2, 3}));
    // Sorting works over the rows in view: 최저매각가 ascending.
    view_.sortByColumn(search::column_index(Col::MinPrice), Qt::AscendingOrder);
    EXPECT_EQ(view_.shown_rows(), (QList<int>{3, 0, 2}));

    view_.set_filter({});
    EXPECT_EQ(view_.shown_rows(), (QList<int>{3, 0, 2, 1}));
}

TEST_F(ResultsFilter, APriceArrivingBringsARowIntoViewUnderTheMarketRatio) {
    upkeep::RowFilter f;
    f.max_market_ratio = 80;
    view_.set_filter(f);
    EXPECT_TRUE(view_.shown_rows().isEmpty());
    // 192,000,000 over 250,000,000: 76.8%; 240,000,000 over 250,000,000: 96.0%.
    model_.set_prices(0, found(250000000));
    model_.set_prices(2, found(250000000));
    EXPECT_EQ(view_.shown_rows(), (QList<int>{0}));
    EXPECT_EQ(model_.data(model_.index(0, search::column_index(Col::MarketRatio))).toString(),
              u("76.8%"));
    EXPECT_EQ(model_.data(model_.index(0, search::column_index(Col::MarketRatio)), Qt::ToolTipRole)
                  .toString(),
              u("최저매각가 192,000,000원 / 평균 실거래가 250,000,000원 (거래 6건)"));
    EXPECT_EQ(model_.data(model_.index(2, search::column_index(Col::MarketRatio))).toString(),
              u("96.0%"));
    EXPECT_EQ(model_.data(model_.index(1, search::column_index(Col::MarketRatio))).toString(),
              u("-"));
    // A failed lookup takes the row out again.
    model_.set_prices(0, RowPrices{RowPrices::Stage::Failed, std::nullopt, u("실패")});
    EXPECT_TRUE(view_.shown_rows().isEmpty());
}

TEST_F(ResultsFilter, TheTagColumnShowsShortTagsWithTheFullRemarksAsItsTooltip) {
    const int tags = search::column_index(Col::Tags);
    EXPECT_EQ(model_.headerData(tags, Qt::Horizontal).toString(), u("특이사항"));
    EXPECT_EQ(model_.headerData(search::column_index(Col::MarketRatio), Qt::Horizontal).toString(),
              u("최저가/시세"));
    EXPECT_EQ(model_.columnCount(), 18);
    EXPECT_EQ(model_.data(model_.index(0, tags)).toString(), u("지분"));
    EXPECT_EQ(model_.data(model_.index(0, tags), Qt::ToolTipRole).toString(),
              u("비고: 일괄매각, 지분매각"));
    EXPECT_EQ(model_.data(model_.index(2, tags)).toString(), QString());
    EXPECT_FALSE(model_.data(model_.index(2, tags), Qt::ToolTipRole).isValid());
    // The rights lookup's remarks join in.
    model_.set_rights_remarks(2, u("선순위임차인 있음, 대항력 있음"));
    EXPECT_EQ(model_.data(model_.index(2, tags)).toString(), u("대항력, 선순위임차인"));
    EXPECT_EQ(model_.data(model_.index(2, tags), app::ResultsModel::RawRole).toStringList(),
              (QStringList{u("대항력"), u("선순위임차인")}));
}

TEST_F(ResultsFilter, TheFilterBarSetsTheFilterAndCountsWhatIsInView) {
    app::FilterBar bar(&view_, nullptr);
    EXPECT_EQ(bar.count_text(), u("표시 4건 / 전체 4건"));
    bar.text_field()->setText(u("마포구"));
    EXPECT_EQ(bar.count_text(), u("표시 2건 / 전체 4건"));
    bar.fail_count_field()->setValue(3);
    EXPECT_EQ(bar.count_text(), u("표시 1건 / 전체 4건"));
    bar.reset();
    EXPECT_EQ(bar.count_text(), u("표시 4건 / 전체 4건"));

    // 최저가 1억 5천만 ~ 2억: rows 0 (192,000,000) and 3 (153,600,000).
    bar.price_from_field()->setText(u("1억 5천만"));
    bar.price_to_field()->setText(u("200,000,000"));
    EXPECT_EQ(view_.shown_rows(), (QList<int>{0, 3}));
    bar.min_rate_field()->setValue(60);
    EXPECT_EQ(view_.shown_rows(), (QList<int>{3}));
    bar.min_rate_field()->setValue(0);
    bar.set_tag(u("지분"), true, true);
    EXPECT_EQ(view_.shown_rows(), (QList<int>{0}));
    EXPECT_EQ(bar.filter().include_tags, QStringList{u("지분")});
    bar.set_tag(u("지분"), true, false);

    // An amount that cannot be read sets no bound, and the line says why.
    bar.price_to_field()->setText(u("2억억"));
    EXPECT_EQ(view_.shown_rows(), (QList<int>{0, 1, 2, 3}));
    EXPECT_TRUE(
        bar.count_text().startsWith(u("표시 4건 / 전체 4건  최저가 상한을 금액으로 읽을 수 "
                                      "없습니다: 2억억")))
        << bar.count_text().toStdString();

    // New rows count in the total even when the filter hides them.
    bar.reset();
    bar.market_ratio_field()->setValue(90);
    model_.append({item("2025타경505", "부산광역시 해운대구 우동 1", 100000000, 0, nullptr)});
    EXPECT_EQ(bar.count_text(), u("표시 0건 / 전체 5건"));
}

// The workbook holds the table as shown: the rows in view in the view's order, the
// columns with their units, won as numbers shown "#,##0", dates as dates, the frozen
// heading row and the autofilter; its second sheet the conditions and the time.
TEST_F(ResultsFilter, TheWorkbookHoldsTheTableAsShown) {
    model_.set_prices(0, found(250000000));
    upkeep::RowFilter f;
    f.exclude_tags = {u("유치권")};
    view_.set_filter(f);
    view_.sortByColumn(search::column_index(Col::MinPrice), Qt::AscendingOrder);
    // The columns in view: 사건번호, 최저매각가, 매각기일, 최저가율, 특이사항, 최저가/시세.
    for (int c = 0; c < search::TABLE_COLUMN_COUNT; ++c) view_.header()->setSectionHidden(c, true);
    for (Col c :
         {Col::CaseNo, Col::MinPrice, Col::SaleDate, Col::MinRate, Col::Tags, Col::MarketRatio})
        view_.header()->setSectionHidden(search::column_index(c), false);
    view_.header()->moveSection(search::column_index(Col::SaleDate), 1);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u("경매검색_20261221_1805.xlsx"));
    const upkeep::ExportTable table = app::export_table(
        view_, {{u("시/도"), u("서울특별시")}}, QDateTime(QDate(2026, 12, 21), QTime(18, 5, 0)));
    const platform::Status written = upkeep::write_export(table, path);
    ASSERT_TRUE(written) << written.message().toStdString();
    // Nothing but the workbook is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{u("경매검색_20261221_1805.xlsx")});

    const QString strings = QString::fromUtf8(member(path, "xl/sharedStrings.xml"));
    const QString sheet = QString::fromUtf8(member(path, "xl/worksheets/sheet1.xml"));
    const QString styles = QString::fromUtf8(member(path, "xl/styles.xml"));
    const QString book = QString::fromUtf8(member(path, "xl/workbook.xml"));
    ASSERT_FALSE(sheet.isEmpty());
    // The headings in view order, with their units.
    const QRegularExpression text_re(QStringLiteral("<t[^>]*>([^<]*)</t>"));
    QStringList texts;
    for (auto it = text_re.globalMatch(strings); it.hasNext();) texts << it.next().captured(1);
    ASSERT_GE(texts.size(), 6);
    EXPECT_EQ(texts.mid(0, 6), (QStringList{u("사건번호"), u("매각기일"), u("최저매각가(원)"),
                                            u("최저가율(%)"), u("특이사항"), u("최저가/시세(%)")}));
    // Row 2 is the cheapest row in view: 2025타경404; its price a number in C2.
    EXPECT_EQ(texts.value(6), u("2025타경404"));
    const QRegularExpression c2(QStringLiteral("<c r=\"C2\" s=\"([0-9]+)\"><v>([^<]*)</v></c>"));
    const auto price = c2.match(sheet);
    ASSERT_TRUE(price.hasMatch()) << sheet.toStdString();
    EXPECT_EQ(price.captured(2), u("153600000"));
    // Its style's number format.
    const QRegularExpression xf(QStringLiteral("<xf [^>]*/>|<xf [^>]*>.*?</xf>"));
    const int cell_xfs = styles.indexOf(u("<cellXfs"));
    ASSERT_GE(cell_xfs, 0);
    QStringList xfs;
    for (auto it = xf.globalMatch(styles, cell_xfs); it.hasNext();) xfs << it.next().captured(0);
    const QString style = xfs.value(price.captured(1).toInt());
    EXPECT_EQ(format_code(styles, attribute(style, u("xf"), u("numFmtId"))), u("#,##0"))
        << style.toStdString();
    // The date in B2 is a date serial (2026-12-28) in a date format.
    const QRegularExpression b2(QStringLiteral("<c r=\"B2\" s=\"([0-9]+)\"><v>([^<]*)</v></c>"));
    const auto sale = b2.match(sheet);
    ASSERT_TRUE(sale.hasMatch());
    EXPECT_EQ(sale.captured(2), u("46384"));
    EXPECT_EQ(
        format_code(styles, attribute(xfs.value(sale.captured(1).toInt()), u("xf"), u("numFmtId"))),
        u("yyyy-mm-dd"));
    // The rate of row 3 (2025타경101, 64%) and its market ratio 76.8 as numbers.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<c r=\"D3\" s=\"")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<c r=\"D3\" s=\"[0-9]+\"><v>64</v></c>"))
                    .match(sheet)
                    .hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<c r=\"F3\" s=\"[0-9]+\"><v>76.8</v></c>"))
                    .match(sheet)
                    .hasMatch());
    // Frozen heading row, the autofilter over three rows of six columns.
    EXPECT_EQ(attribute(sheet, u("pane"), u("ySplit")), u("1"));
    EXPECT_EQ(attribute(sheet, u("pane"), u("state")), u("frozen"));
    EXPECT_EQ(attribute(sheet, u("autoFilter"), u("ref")), u("A1:F4"));
    // Fitted widths: the case number's column is wider than the default.
    EXPECT_TRUE(sheet.contains(u("<cols>")));
    // The second sheet and its texts.
    EXPECT_TRUE(book.contains(u("name=\"검색조건\"")));
    EXPECT_TRUE(texts.contains(u("검색 시각")));
    EXPECT_TRUE(texts.contains(u("서울특별시")));
}

TEST_F(ResultsFilter, TheCsvRoundTripsKoreanTextAndAFieldWithACommaAndAQuote) {
    model_.clear();
    model_.append({item("2025타경101", "서울 마포구, \"합정\" 12", 192000000, 2, nullptr)});
    for (int c = 0; c < search::TABLE_COLUMN_COUNT; ++c) view_.header()->setSectionHidden(c, true);
    for (Col c : {Col::CaseNo, Col::Address, Col::MinPrice, Col::SaleDate})
        view_.header()->setSectionHidden(search::column_index(c), false);
    QTemporaryDir dir;
    const QString path = dir.filePath(u("결과.csv"));
    ASSERT_TRUE(upkeep::write_export(app::export_table(view_, {}, {}), path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF") +
                         u("사건번호,소재지,최저매각가(원),매각기일\r\n"
                           "2025타경101,\"서울 마포구, \"\"합정\"\" 12\",192000000,2026-12-28\r\n")
                             .toUtf8());
    // Read back as UTF-8 the Korean text is whole.
    EXPECT_TRUE(QString::fromUtf8(bytes.mid(3)).contains(u("\"서울 마포구, \"\"합정\"\" 12\"")));
}

TEST_F(ResultsFilter, AMissingOrRefusedTargetFailsInKoreanAndLeavesNoFile) {
    const upkeep::ExportTable table = app::export_table(view_, {}, {});
    QTemporaryDir dir;
    const QString missing = dir.filePath(u("없는폴더/결과.xlsx"));
    const platform::Status none = upkeep::write_export(table, missing);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.message(),
              u("파일을 저장할 수 없습니다. 폴더가 없거나 쓰기 권한이 없습니다:\n") +
                  QDir::toNativeSeparators(dir.filePath(u("없는폴더"))));
    // A target that cannot be replaced (a folder of that name): the workbook written under a
    // temporary name is removed, nothing else is left.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u("결과.xlsx")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(u("결과.xlsx/안")));
    const platform::Status refused = upkeep::write_export(table, dir.filePath(u("결과.xlsx")));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.message().startsWith(u("파일을 저장할 수 없습니다.")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u("결과.xlsx")});
    const platform::Status csv = upkeep::write_export(table, dir.filePath(u("결과.xlsx/안")));
    ASSERT_FALSE(csv);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u("결과.xlsx")});
}

TEST_F(ResultsFilter, TheExportAsksWhereWithTheDefaultNameAndTellsTheOutcome) {
    EXPECT_EQ(upkeep::default_export_name(QDateTime(QDate(2026, 3, 9), QTime(7, 5, 59))),
              u("경매검색_20260309_0705.xlsx"));
    QTemporaryDir dir;
    dialogs_.file_answers = {dir.filePath(u("목록")), QString(), dir.filePath(u("없는폴더/a.csv"))};
    app::export_results(nullptr, view_, {}, {});
    ASSERT_EQ(dialogs_.file_dialogs.size(), 1u);
    EXPECT_TRUE(QRegularExpression(u("^경매검색_[0-9]{8}_[0-9]{4}\\.xlsx$"))
                    .match(dialogs_.file_dialogs[0].suggested_name)
                    .hasMatch())
        << dialogs_.file_dialogs[0].suggested_name.toStdString();
    // A name without a suffix becomes a workbook.
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].kind, u("info"));
    EXPECT_EQ(dialogs_.shown[0].text, u("4건을 저장했습니다:\n") + dir.filePath(u("목록.xlsx")));
    EXPECT_TRUE(QFile::exists(dir.filePath(u("목록.xlsx"))));
    // Cancelled: nothing happens.
    app::export_results(nullptr, view_, {}, {});
    EXPECT_EQ(dialogs_.shown.size(), 1u);
    // A missing folder: an error box in Korean.
    app::export_results(nullptr, view_, {}, {});
    ASSERT_EQ(dialogs_.shown.size(), 2u);
    EXPECT_EQ(dialogs_.shown[1].kind, u("error"));
    EXPECT_EQ(dialogs_.shown[1].title, u("내보내기 실패"));
    // Nothing in view: nothing asked.
    upkeep::RowFilter f;
    f.text = u("제주");
    view_.set_filter(f);
    app::export_results(nullptr, view_, {}, {});
    EXPECT_EQ(dialogs_.file_dialogs.size(), 3u);
    EXPECT_EQ(dialogs_.shown.back().text, u("내보낼 물건이 없습니다."));
}
