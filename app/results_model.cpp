/*
 * Holds the result rows and serves them to Qt views as a table, one role each for display,
 * tooltip, raw value and sort key. Each row is stored together with its displayed texts, built
 * once by shown_texts when the row enters and again by changed after a setter alters it. Raw and
 * sort values are worked out from the row on request, and so is everything in the expected-price
 * column. Every change to the rows has to be announced with the matching Qt signal, or attached
 * views go out of step.
 */
#include "app/results_model.h"

#include <QDate>
#include <set>

namespace app {

namespace {

bool valid_column(int c) {
    return c >= 0 && c < search::TABLE_COLUMN_COUNT;
}

QString ratio_text(const std::optional<double>& ratio) {
    if (!ratio) return QStringLiteral("-");
    return QString::number(*ratio, 'f', 1) + u'%';
}

// The texts a row shows: its fifteen stored texts, then its tags and its market ratio.
QStringList shown_texts(const ResultRow& row) {
    // The order must be that of the columns, because data() picks a text by its column number. The
    // expected price has no entry here; expected_value makes its text on request.
    QStringList texts = upkeep::stored_texts(row);
    texts << upkeep::risk_tags(row).join(QStringLiteral(", "))
          << ratio_text(upkeep::market_ratio(row));
    return texts;
}

// The market ratio's tooltip: what it was computed from.
QVariant ratio_tip(const ResultRow& r) {
    // The dereference below relies on market_ratio giving no value for a row without price
    // figures; a change there has to keep that.
    if (!upkeep::market_ratio(r)) return {};
    const realprice::Summary& s = *r.prices->figures;
    return QStringLiteral("최저매각가 %1원 / 평균 실거래가 %2원 (거래 %3건)")
        .arg(search::format_won(r.item.최저매각가.value_or(0)), search::format_won(s.avg),
             QString::number(s.count));
}

QVariant text_value(const std::optional<QString>& t) {
    return t ? QVariant(*t) : QVariant();
}
QVariant whole_value(const std::optional<long long>& n) {
    return n ? QVariant(static_cast<qlonglong>(*n)) : QVariant();
}

QVariant json_value(const platform::Json& v) {
    // Integers are tested first because is_number is true for them as well: 70 stays a whole
    // number, 65.5 becomes a double. Null, booleans, arrays and objects give an invalid value.
    if (v.is_number_integer()) return static_cast<qlonglong>(v.get<long long>());
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return {};
}

QVariant raw_value(const ResultRow& r, Col c) {
    // For these columns the row keeps only a stored value, not the data it came from, so there is
    // no raw value. sort_value reads the stored one instead.
    if (r.stored_only.count(c)) return {};
    const search::AuctionItem& i = r.item;
    // Shared by the three trade columns, which differ only in the member they read. Figures count
    // only when the lookup's stage is Found.
    const auto figure = [&](long long realprice::Summary::*member) -> QVariant {
        if (!r.prices || r.prices->stage != RowPrices::Stage::Found || !r.prices->figures)
            return {};
        return static_cast<qlonglong>((*r.prices->figures).*member);
    };
    switch (c) {
        case Col::CaseNo:
            return text_value(i.사건번호);
        case Col::Address:
            return i.소재지;
        case Col::Usage:
            return text_value(i.용도);
        case Col::Appraisal:
            return whole_value(i.감정가);
        case Col::MinPrice:
            return whole_value(i.최저매각가);
        case Col::MinRate:
            return json_value(i.최저가율);
        case Col::SaleDate: {
            if (!i.매각기일) return {};
            const QDate d = QDate::fromString(*i.매각기일, Qt::ISODate);
            // A text that is no ISO date is passed on as a string, so readers of RawRole have to
            // check the type before treating it as a date.
            return d.isValid() ? QVariant(d) : QVariant(*i.매각기일);
        }
        case Col::Court:
            return text_value(i.법원);
        case Col::Department:
            return text_value(i.담당계);
        case Col::FailCount:
            return whole_value(i.유찰횟수);
        case Col::Facility: {
            if (!r.facility) return {};
            // Only the three answered states give a value; while a check runs or after it failed
            // there is none.
            switch (r.facility->status) {
                case FacilityVerdict::Status::Allowed:
                case FacilityVerdict::Status::NotAllowed:
                case FacilityVerdict::Status::Answered:
                    return r.facility->text;
                case FacilityVerdict::Status::Checking:
                case FacilityVerdict::Status::Failed:
                    return {};
            }
            return {};
        }
        case Col::TradeMin:
            return figure(&realprice::Summary::min);
        case Col::TradeAvg:
            return figure(&realprice::Summary::avg);
        case Col::TradeMax:
            return figure(&realprice::Summary::max);
        case Col::Area:
            return i.면적 ? QVariant(*i.면적) : QVariant();
        case Col::Tags: {
            const QStringList tags = upkeep::risk_tags(r);
            return tags.isEmpty() ? QVariant() : QVariant(tags);
        }
        case Col::MarketRatio: {
            const std::optional<double> ratio = upkeep::market_ratio(r);
            return ratio ? QVariant(*ratio) : QVariant();
        }
        case Col::ExpectedPrice:
            return {};  // expected_value answers every role of this column
    }
    return {};
}

// The sort key of a cell. It starts from the raw value and reshapes it where that would mix types
// in a column or is a list.
QVariant sort_value(const ResultRow& r, Col c) {
    if (const auto kept = r.stored_only.find(c); kept != r.stored_only.end()) return kept->second;
    QVariant raw = raw_value(r, c);
    switch (c) {
        case Col::MinRate: {
            // The site sends the rate as a number or as the number's text.
            if (raw.typeId() == QMetaType::QString) {
                bool ok = false;
                const double rate = raw.toString().trimmed().toDouble(&ok);
                // "65.5" becomes the number 65.5; a text that is not a number stays as it is.
                return ok ? QVariant(rate) : raw;
            }
            // Whole rates are turned into doubles too, so 70 and 65.5 compare as one type.
            return raw.isValid() ? QVariant(raw.toDouble()) : raw;
        }
        case Col::Address:
            // raw_value returns the address as a valid string even when it is empty; here an empty
            // one counts as no value.
            return r.item.소재지.isEmpty() ? QVariant() : raw;
        case Col::Tags:
            // The list is joined into the one string the table shows, which gives the sort a plain
            // text to compare.
            return raw.isValid() ? QVariant(raw.toStringList().join(QStringLiteral(", "))) : raw;
        default:
            return raw;
    }
}

// The price cells' tooltip: why a checked row shows no figures (the lookup's message).
QVariant price_tip(const ResultRow& r) {
    if (!r.prices || r.prices->reason.isEmpty()) return {};
    // A reason kept in another stage is not shown, so a tooltip appears only for a lookup that
    // ended without deals or failed.
    if (r.prices->stage != RowPrices::Stage::NoDeals && r.prices->stage != RowPrices::Stage::Failed)
        return {};
    return r.prices->reason;
}

// The expected-price column's values (ResultsModel::EXPECTED_PRICE_COLUMN).
QVariant expected_value(const ResultRow& r, int role) {
    switch (role) {
        case Qt::DisplayRole:
            return upkeep::expected_price_text(r.expected);
        case Qt::ToolTipRole:
            if (!r.expected) return {};
            if (r.expected->status == ExpectedPrice::Status::Estimated)
                return search::stats::detail_line(r.expected->estimate);
            if (r.expected->status == ExpectedPrice::Status::Failed) return r.expected->reason;
            return {};
        case ResultsModel::RawRole:
        case ResultsModel::SortRole:
            // The pointer is null when there is no expected price or no figure in it.
            // Dereferencing price relies on figure() returning only estimates that have one.
            if (const search::stats::Estimate* e = r.expected ? r.expected->figure() : nullptr)
                return static_cast<qlonglong>(*e->price);
            return {};
        default:
            return {};
    }
}

// Something for row() to refer to when the number is out of range; being static, it outlives every
// caller's reference.
const ResultRow& empty_row() {
    static const ResultRow empty;
    return empty;
}

}  // namespace

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

ResultsModel::Entry ResultsModel::entry_of(ResultRow row) {
    // The texts have to be made before the row is moved. Inside the braces below, the move would
    // come first and shown_texts would read an emptied row.
    QStringList texts = shown_texts(row);
    return Entry{std::move(row), std::move(texts)};
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children, so Qt expects 0 there.
    return parent.isValid() ? 0 : row_count();
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : search::TABLE_COLUMN_COUNT;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    // A valid index has no negative row or column, so only the upper end is tested; an index kept
    // from before a clear() ends here too.
    if (!index.isValid() || index.parent().isValid() || index.row() >= row_count()) return {};
    const Entry& e = rows_[static_cast<size_t>(index.row())];
    // Taken out before the lookup by column, since e.texts has no entry made for this column.
    if (index.column() == EXPECTED_PRICE_COLUMN) return expected_value(e.row, role);
    if (!valid_column(index.column())) return {};
    const Col col = static_cast<Col>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return e.texts.value(index.column());
        case Qt::ToolTipRole:
            if (e.row.stored_only.count(col)) return {};
            if (col == Col::TradeMin || col == Col::TradeAvg || col == Col::TradeMax)
                return price_tip(e.row);
            if (col == Col::Tags) {
                const QString remarks = upkeep::remarks_text(e.row);
                return remarks.isEmpty() ? QVariant() : QVariant(remarks);
            }
            if (col == Col::MarketRatio) return ratio_tip(e.row);
            if (col != Col::Facility || !e.row.facility || e.row.facility->tip.isEmpty()) return {};
            return e.row.facility->tip;
        case RawRole:
            return raw_value(e.row, col);
        case SortRole:
            return sort_value(e.row, col);
        default:
            return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !valid_column(section)) return {};
    if (role == Qt::DisplayRole) return search::table_heading(static_cast<Col>(section));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

// The reference points into rows_, so it must not be kept across a call that adds or clears rows.
// An out-of-range number gives a shared empty row instead of failing.
const ResultRow& ResultsModel::row(int row) const {
    if (row < 0 || row >= row_count()) return empty_row();
    return rows_[static_cast<size_t>(row)].row;
}

// Callers check the row number and alter the row first. The texts are rebuilt before the signal
// because a view may ask for them as soon as it arrives; all of them are remade, though only the
// columns first to last are announced.
void ResultsModel::changed(int row, Col first, Col last) {
    Entry& e = rows_[static_cast<size_t>(row)];
    e.texts = shown_texts(e.row);
    emit dataChanged(index(row, search::column_index(first)),
                     index(row, search::column_index(last)),
                     {Qt::DisplayRole, Qt::ToolTipRole, RawRole});
}

void ResultsModel::set_prices(int row, std::optional<RowPrices> prices) {
    if (row < 0 || row >= row_count()) return;
    rows_[static_cast<size_t>(row)].row.set_prices(std::move(prices));
    changed(row, Col::TradeMin, Col::TradeMax);
    // The ratio is computed from the average deal price, so new prices change it too. Its column
    // lies outside the trade range and needs a signal of its own.
    changed(row, Col::MarketRatio, Col::MarketRatio);
}

void ResultsModel::set_facility(int row, std::optional<FacilityVerdict> verdict) {
    if (row < 0 || row >= row_count()) return;
    rows_[static_cast<size_t>(row)].row.set_facility(std::move(verdict));
    changed(row, Col::Facility, Col::Facility);
}

void ResultsModel::set_expected(int row, std::optional<ExpectedPrice> expected) {
    if (row < 0 || row >= row_count()) return;
    rows_[static_cast<size_t>(row)].row.expected = std::move(expected);
    // The signal is sent directly instead of through changed(), as this column has no stored text
    // to rebuild.
    emit dataChanged(index(row, EXPECTED_PRICE_COLUMN), index(row, EXPECTED_PRICE_COLUMN),
                     {Qt::DisplayRole, Qt::ToolTipRole, RawRole});
}

void ResultsModel::set_rights_remarks(int row, const QString& remarks) {
    if (row < 0 || row >= row_count()) return;
    rows_[static_cast<size_t>(row)].row.rights_remarks = remarks;
    changed(row, Col::Tags, Col::Tags);
}

void ResultsModel::clear() {
    // An empty model sends no reset, which would make views drop their state for nothing.
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void ResultsModel::append(const std::vector<search::AuctionItem>& items) {
    std::vector<ResultRow> rows;
    rows.reserve(items.size());
    for (const search::AuctionItem& item : items) rows.emplace_back(item);
    append_rows(std::move(rows));
}

void ResultsModel::append_rows(std::vector<ResultRow> rows) {
    // With no rows the last number below would be smaller than the first, a range beginInsertRows
    // does not accept.
    if (rows.empty()) return;
    const int first = row_count();
    // Both ends are inclusive: 5 rows added to 20 are announced as 20 to 24.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    for (ResultRow& r : rows) rows_.push_back(entry_of(std::move(r)));
    endInsertRows();
}

int ResultsModel::prepend_new(const std::vector<search::AuctionItem>& items) {
    std::vector<ResultRow> rows;
    rows.reserve(items.size());
    for (const search::AuctionItem& item : items) rows.emplace_back(item);
    return prepend_new_rows(rows);
}

int ResultsModel::prepend_new_rows(const std::vector<ResultRow>& rows) {
    const QStringList before = case_numbers();
    // Taken once before the loop, so each row is measured against what the table held at the call,
    // not against rows this call has added.
    const std::set<QString> present(before.begin(), before.end());
    int added = 0;
    for (const ResultRow& r : rows) {
        Entry e = entry_of(r);
        if (present.count(e.texts.value(search::column_index(Col::CaseNo)))) continue;
        // Every new row goes to the very top, so A, B, C put before X end up as C, B, A, X. Each
        // insert is announced on its own, as skipped rows make the final count unknown in advance.
        beginInsertRows(QModelIndex(), 0, 0);
        rows_.insert(rows_.begin(), std::move(e));
        endInsertRows();
        ++added;
    }
    return added;
}

// The numbers as displayed, in row order. prepend_new_rows compares the same column's texts, so
// both sides have to keep using them.
QStringList ResultsModel::case_numbers() const {
    QStringList out;
    for (const Entry& e : rows_) out << e.texts.value(search::column_index(Col::CaseNo));
    return out;
}

}  // namespace app
