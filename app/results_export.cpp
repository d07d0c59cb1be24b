/*
 * Turns the results table as shown into an export table and has it written to a file the user
 * picks. export_results drives the whole: it refuses an empty view, asks for the path, builds the
 * table with export_table and reports the outcome. export_table takes its columns and rows from
 * the view and its values from the model, with export_column deciding the heading and kind that
 * cell then follows. condition_lines and filter_lines produce label and value pairs that a caller
 * can pass in as the conditions.
 */
#include "app/results_export.h"

#include <QFileInfo>
#include <QLocale>

#include "app/dialogs.h"
#include "app/results_view.h"
#include "platform/clock.h"
#include "platform/debug_log.h"

namespace app {

using upkeep::CellKind;

namespace {

// The value of one cell: a typed one where the column's kind asks for it and the model has it,
// else the displayed text. A cell whose text is empty becomes an invalid QVariant.
QVariant cell(const ResultsModel& model, int row, search::Col column, CellKind kind) {
    const QModelIndex at = model.index(row, search::column_index(column));
    const QString text = model.data(at, Qt::DisplayRole).toString();
    if (column == search::Col::MinRate) {
        const upkeep::ResultRow& r = model.row(row);
        // A column listed in stored_only has no live value behind it, so its displayed text is
        // used. The same happens when min_rate_of finds no rate.
        if (r.stored_only.count(column) == 0)
            if (const std::optional<double> rate = upkeep::min_rate_of(r)) return *rate;
    } else if (kind != CellKind::Text) {
        QVariant raw = model.data(at, ResultsModel::RawRole);
        const int type = raw.typeId();
        // The model may answer a date column with a string when the date cannot be parsed, and a
        // missing number with an invalid value. Neither fits the kind, so such cells fall through
        // to the text.
        const bool fits = kind == CellKind::Date
                              ? type == QMetaType::QDate
                              : type == QMetaType::LongLong || type == QMetaType::Double;
        if (fits) return raw;
    }
    if (text.isEmpty()) return {};
    return text;
}

QString or_all(const std::optional<QString>& value) {
    // Only blank values are replaced: "  " becomes "전체", while a value with spaces around it is
    // returned untrimmed.
    if (!value || value->trimmed().isEmpty()) return QStringLiteral("전체");
    return *value;
}

QString number_text(double v) {
    // At most 12 significant digits with no trailing zeros, so 70.0 reads "70" and 65.5 reads
    // "65.5". The C locale keeps the decimal point whatever the system's language.
    return QLocale::c().toString(v, 'g', 12);
}

}  // namespace

upkeep::ExportColumn export_column(search::Col column) {
    using search::Col;
    const auto with = [](const char* heading, CellKind kind) {
        return upkeep::ExportColumn{QString::fromUtf8(heading), kind};
    };
    switch (column) {
        case Col::Appraisal:
            return with("감정가(원)", CellKind::Won);
        case Col::MinPrice:
            return with("최저매각가(원)", CellKind::Won);
        case Col::MinRate:
            return with("최저가율(%)", CellKind::Number);
        case Col::SaleDate:
            return with("매각기일", CellKind::Date);
        case Col::FailCount:
            return with("유찰횟수(회)", CellKind::Number);
        case Col::TradeMin:
            return with("최저실거래가(원)", CellKind::Won);
        case Col::TradeAvg:
            return with("평균실거래가(원)", CellKind::Won);
        case Col::TradeMax:
            return with("최고실거래가(원)", CellKind::Won);
        case Col::Area:
            return with("면적(㎡)", CellKind::Number);
        case Col::MarketRatio:
            return with("최저가/시세(%)", CellKind::Number);
        case Col::ExpectedPrice:
            return with("예상낙찰가(원)", CellKind::Won);
        default:
            return {search::table_heading(column), CellKind::Text};
    }
}

upkeep::ExportTable export_table(const ResultsView& view, ConditionLines conditions,
                                 const QDateTime& searched_at) {
    const ResultsModel& model = *view.results();
    upkeep::ExportTable table;
    const QList<int> columns = view.shown_columns();
    // A window's own columns after the results table's go out as the texts they show.
    for (int c : columns)
        table.columns.push_back(
            c < search::TABLE_COLUMN_COUNT
                ? export_column(static_cast<search::Col>(c))
                : upkeep::ExportColumn{model.headerData(c, Qt::Horizontal).toString(),
                                       CellKind::Text});
    // These are row numbers of the model, as cell passes them straight to model.index and
    // model.row; the order of the list becomes the order of the export.
    for (int row : view.shown_rows()) {
        std::vector<QVariant> cells;
        cells.reserve(static_cast<size_t>(columns.size()));
        // table.columns was filled from columns in the same order, so one index serves both.
        for (size_t i = 0; i < static_cast<size_t>(columns.size()); ++i)
            cells.push_back(cell(model, row, static_cast<search::Col>(columns[static_cast<int>(i)]),
                                 table.columns[i].kind));
        table.rows.push_back(std::move(cells));
    }
    table.conditions = std::move(conditions);
    table.searched_at = searched_at;
    return table;
}

ConditionLines condition_lines(const search::SearchQuery& q) {
    ConditionLines out;
    out.emplace_back(QStringLiteral("시/도"), or_all(q.sido));
    // An empty list counts as no restriction, just like an absent one.
    out.emplace_back(QStringLiteral("시/군/구"), q.sigungu && !q.sigungu->isEmpty()
                                                     ? q.sigungu->join(QStringLiteral(", "))
                                                     : QStringLiteral("전체"));
    out.emplace_back(QStringLiteral("대분류"), or_all(q.category_main));
    out.emplace_back(QStringLiteral("중분류"), or_all(q.category_mid));
    out.emplace_back(QStringLiteral("소분류"), or_all(q.category_sub));
    out.emplace_back(QStringLiteral("최저가 하한"), or_all(q.price_min));
    out.emplace_back(QStringLiteral("최저가 상한"), or_all(q.price_max));
    out.emplace_back(QStringLiteral("매각기일 시작"), or_all(q.date_start));
    out.emplace_back(QStringLiteral("매각기일 끝"), or_all(q.date_end));
    return out;
}

ConditionLines filter_lines(const upkeep::RowFilter& f) {
    ConditionLines out;
    const auto add = [&](const char* label, const QString& value) {
        out.emplace_back(QStringLiteral("표시 조건: ") + QString::fromUtf8(label), value);
    };
    if (!f.text.trimmed().isEmpty()) add("주소·사건번호", f.text.trimmed());
    // Presence decides, not the value: a minimum of 0 that is set still gives the line "0회 이상".
    if (f.min_fail_count) add("유찰", QStringLiteral("%1회 이상").arg(*f.min_fail_count));
    if (f.max_min_rate) add("최저가율", number_text(*f.max_min_rate) + QStringLiteral("% 이하"));
    if (f.min_price_from)
        add("최저가 하한", search::format_won(*f.min_price_from) + QStringLiteral("원"));
    if (f.min_price_to)
        add("최저가 상한", search::format_won(*f.min_price_to) + QStringLiteral("원"));
    if (!f.include_tags.isEmpty()) add("특이사항 포함", f.include_tags.join(QStringLiteral(", ")));
    if (!f.exclude_tags.isEmpty()) add("특이사항 제외", f.exclude_tags.join(QStringLiteral(", ")));
    if (f.max_market_ratio)
        add("시세 대비", number_text(*f.max_market_ratio) + QStringLiteral("% 이하"));
    return out;
}

void export_results(QWidget* parent, const ResultsView& view, ConditionLines conditions,
                    const QDateTime& searched_at) {
    const QString title = QStringLiteral("내보내기");
    if (view.shown_row_count() == 0) {
        dialogs().info(parent, title, QStringLiteral("내보낼 물건이 없습니다."));
        return;
    }
    const QString filters = upkeep::xlsx_export_available()
                                ? QStringLiteral("Excel 통합 문서 (*.xlsx);;CSV UTF-8 (*.csv)")
                                : QStringLiteral("CSV UTF-8 (*.csv)");
    QString name = upkeep::default_export_name(platform::now());
    // The default name ends in .xlsx, which has to follow the one format on offer when workbooks
    // cannot be written.
    if (!upkeep::xlsx_export_available())
        name.replace(QStringLiteral(".xlsx"), QStringLiteral(".csv"));
    QString path = dialogs().save_file(parent, title, name, filters);
    // An empty path is how the dialog reports a cancel.
    if (path.isEmpty()) return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The ending is appended, not replaced: "목록.v2" has the suffix "v2" and becomes "목록.v2.xlsx",
    // so nothing the user typed is lost.
    if (suffix != QStringLiteral("xlsx") && suffix != QStringLiteral("csv"))
        path += upkeep::xlsx_export_available() ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
    // Built only after a path was chosen, so a cancelled dialog costs no copying of rows.
    const upkeep::ExportTable table = export_table(view, std::move(conditions), searched_at);
    const platform::Status written = upkeep::write_export(table, path);
    if (!written) {
        platform::append_debug_log(QStringLiteral("gui"),
                                   QStringLiteral("export failed: %1").arg(written.message()));
        dialogs().error(parent, QStringLiteral("내보내기 실패"), written.message());
        return;
    }
    dialogs().info(
        parent, title,
        QStringLiteral("%1건을 저장했습니다:\n%2")
            .arg(QString::number(table.rows.size()), QFileInfo(path).absoluteFilePath()));
}

}  // namespace app
