/*
 * Converts a result row between typed values and the column texts it is stored as. Going out, the
 * typed values are rendered first and the texts in stored_only are laid over them. Coming in, each
 * text is parsed, rendered again and compared; a column whose value does not reproduce its text
 * keeps the text in stored_only instead. Such a text hides the typed value of its column, which is
 * why the setters erase it when a new result arrives. The remaining functions derive display
 * values from a row and store nothing.
 */
#include "upkeep/result_row.h"

#include <QRegularExpression>
#include <array>
#include <cmath>

namespace upkeep {

using search::Col;

namespace {

// These texts are compared when stored rows are read back, so changing one means that rows kept
// earlier are no longer recognised.
const QString DASH = QStringLiteral("-");
const QString CHECKING = QStringLiteral("확인 중...");
const QString FAILED = QStringLiteral("조회실패");

constexpr std::array<Col, 3> PRICE_COLUMNS = {Col::TradeMin, Col::TradeAvg, Col::TradeMax};

// The texts the typed values give, before the kept texts.
QStringList typed_texts(const ResultRow& row) {
    QStringList texts = search::result_row(row.item);
    const auto at = [&](Col c) -> QString& { return texts[search::column_index(c)]; };
    if (row.facility) at(Col::Facility) = row.facility->text;
    if (const auto& p = row.prices) {
        switch (p->stage) {
            // Figures left from an earlier check stay visible in the average and maximum columns
            // while the minimum column carries the progress text.
            case RowPrices::Stage::Checking:
                at(Col::TradeMin) = CHECKING;
                if (p->figures) {
                    at(Col::TradeAvg) = search::format_won(p->figures->avg);
                    at(Col::TradeMax) = search::format_won(p->figures->max);
                }
                break;
            case RowPrices::Stage::Found:
                if (p->figures) {
                    at(Col::TradeMin) = search::format_won(p->figures->min);
                    at(Col::TradeAvg) = search::format_won(p->figures->avg);
                    at(Col::TradeMax) = search::format_won(p->figures->max);
                }
                break;
            // The three columns keep what search::result_row gave them.
            case RowPrices::Stage::NoDeals:
                break;
            // All three columns get the text, which is the pattern prices_of needs to recognise a
            // failure.
            case RowPrices::Stage::Failed:
                for (Col c : PRICE_COLUMNS) at(c) = FAILED;
                break;
        }
    }
    return texts;
}

std::optional<QString> optional_text(const QString& t) {
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// "1,234,567" as format_won writes it; none for any other text.
std::optional<long long> amount_of(const QString& t) {
    // Commas must stand at every third digit, so "1234" is refused. A number too large for long
    // long passes the pattern but fails the conversion below.
    static const QRegularExpression form(QStringLiteral("^-?[0-9]{1,3}(,[0-9]{3})*$"));
    if (!form.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const long long n = QString(t).remove(u',').toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// "70%" gives the number 70 and "70.5%" the text "70.5"; without a percent sign the result is JSON
// null. Digits too long for long long also stay text.
platform::Json rate_of(const QString& t) {
    if (!t.endsWith(u'%')) return nullptr;
    const QString body = t.chopped(1);
    static const QRegularExpression whole(QStringLiteral("^[0-9]+$"));
    if (whole.match(body).hasMatch()) {
        bool ok = false;
        const long long n = body.toLongLong(&ok);
        if (ok) return n;
    }
    return body.toStdString();
}

std::optional<long long> fail_count_of(const QString& t) {
    if (t == QStringLiteral("신건")) return 0;
    static const QRegularExpression form(QStringLiteral("^유찰 ([0-9]+)회$"));
    const auto m = form.match(t);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const long long n = m.captured(1).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// The unit is a single character, so chopping one leaves the number: "84.5㎡" gives 84.5.
std::optional<double> area_of(const QString& t) {
    if (!t.endsWith(QStringLiteral("㎡"))) return std::nullopt;
    bool ok = false;
    const double v = t.chopped(1).toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<RowPrices> prices_of(const QString& low, const QString& mean, const QString& high) {
    if (low == DASH && mean == DASH && high == DASH) return std::nullopt;
    if (low == FAILED && mean == FAILED && high == FAILED) {
        RowPrices p;
        p.stage = RowPrices::Stage::Failed;
        return p;
    }
    const std::optional<long long> avg = amount_of(mean), max = amount_of(high);
    const std::optional<long long> min = amount_of(low);
    // A partly readable trio gives no prices at all; row_from_stored_texts then keeps the texts as
    // they are.
    if (!min || !avg || !max) return std::nullopt;
    RowPrices p;
    p.stage = RowPrices::Stage::Found;
    // The first member has no column among the three texts, so it comes back as 0.
    p.figures = realprice::Summary{0, *min, *avg, *max};
    return p;
}

// Drops the typed value behind a column.
void clear_column(ResultRow& row, Col c) {
    search::AuctionItem& i = row.item;
    switch (c) {
        case Col::CaseNo:
            i.사건번호.reset();
            break;
        case Col::Address:
            i.소재지.clear();
            break;
        case Col::Usage:
            i.용도.reset();
            break;
        case Col::Appraisal:
            i.감정가.reset();
            break;
        case Col::MinPrice:
            i.최저매각가.reset();
            break;
        case Col::MinRate:
            i.최저가율 = nullptr;
            break;
        case Col::SaleDate:
            i.매각기일.reset();
            break;
        case Col::Court:
            i.법원.reset();
            break;
        case Col::Department:
            i.담당계.reset();
            break;
        case Col::FailCount:
            i.유찰횟수.reset();
            break;
        case Col::Facility:
            row.facility.reset();
            break;
        case Col::TradeMin:
        case Col::TradeAvg:
        case Col::TradeMax:
            // The three columns share one value, so a mismatch in any of them drops the prices for
            // all.
            row.prices.reset();
            break;
        case Col::Area:
            i.면적.reset();
            break;
        case Col::Tags:
        case Col::MarketRatio:
        case Col::ExpectedPrice:
            break;  // shown only, never stored
    }
}

}  // namespace

void ResultRow::set_prices(std::optional<RowPrices> p) {
    // Read before the move below, after which p no longer holds the value reliably.
    const bool checking = p && p->stage == RowPrices::Stage::Checking;
    prices = std::move(p);
    if (checking) {
        // Only the minimum column has to show the progress text. Kept texts of the average and
        // maximum stay until a result replaces them.
        stored_only.erase(Col::TradeMin);
    } else {
        for (Col c : PRICE_COLUMNS) stored_only.erase(c);
    }
}

void ResultRow::set_facility(std::optional<FacilityVerdict> v) {
    facility = std::move(v);
    stored_only.erase(Col::Facility);
}

// Turns a row with running checks into one that can stand without them. Prices with earlier
// figures go back to Found; a check with nothing to fall back on is dropped, as if it had not been
// started. Finished results pass through unchanged.
ResultRow settled(ResultRow row) {
    if (row.prices && row.prices->stage == RowPrices::Stage::Checking) {
        if (row.prices->figures) {
            row.prices->stage = RowPrices::Stage::Found;
        } else {
            row.prices.reset();
        }
    }
    if (row.facility && row.facility->status == FacilityVerdict::Status::Checking)
        row.facility.reset();
    if (row.expected && row.expected->status == ExpectedPrice::Status::Checking)
        row.expected.reset();
    return row;
}

QString expected_price_text(const std::optional<ExpectedPrice>& expected) {
    if (!expected) return DASH;
    switch (expected->status) {
        case ExpectedPrice::Status::Checking:
            return CHECKING;
        case ExpectedPrice::Status::Estimated:
            return search::stats::cell_text(expected->estimate);
        case ExpectedPrice::Status::Failed:
            return QString::fromUtf8(search::stats::FAILED_TEXT);
    }
    return DASH;
}

QStringList stored_texts(const ResultRow& row) {
    QStringList texts = typed_texts(row);
    // Applied last, so a kept text wins over the typed value of the same column.
    for (const auto& [c, text] : row.stored_only) texts[search::column_index(c)] = text;
    return texts;
}

// Renders the whole row to pick one text; for several columns, call stored_texts once.
QString stored_text(const ResultRow& row, Col column) {
    return stored_texts(row).value(search::column_index(column));
}

// A dash, an empty text or a progress text means no verdict. Any text not known here becomes
// Answered and is kept word for word, so it renders back unchanged.
std::optional<FacilityVerdict> facility_from_text(const QString& text) {
    if (text.isEmpty() || text == DASH || text == CHECKING) return std::nullopt;
    FacilityVerdict v;
    v.text = text;
    if (text == QStringLiteral("가능"))
        v.status = FacilityVerdict::Status::Allowed;
    else if (text == QStringLiteral("불가"))
        v.status = FacilityVerdict::Status::NotAllowed;
    else if (text == FAILED)
        v.status = FacilityVerdict::Status::Failed;
    else
        v.status = FacilityVerdict::Status::Answered;
    return v;
}

ResultRow row_from_stored_texts(const QStringList& given) {
    // Short lists are padded so that every column index used below exists. Texts beyond the last
    // column are ignored.
    QStringList texts = given;
    while (texts.size() < search::COLUMN_COUNT) texts << QString();
    const auto at = [&](Col c) { return texts.at(search::column_index(c)); };
    // A check in progress when the row was kept is no answer.
    if (at(Col::Facility) == CHECKING) texts[search::column_index(Col::Facility)] = DASH;
    // The progress text has replaced the minimum, so the trio is incomplete and all three columns
    // are reset, even if the average and maximum still hold amounts.
    if (at(Col::TradeMin) == CHECKING) {
        for (Col c : PRICE_COLUMNS) texts[search::column_index(c)] = DASH;
    }

    ResultRow row;
    search::AuctionItem& i = row.item;
    i.사건번호 = optional_text(at(Col::CaseNo));
    i.소재지 = at(Col::Address);
    i.용도 = optional_text(at(Col::Usage));
    i.감정가 = amount_of(at(Col::Appraisal));
    i.최저매각가 = amount_of(at(Col::MinPrice));
    i.최저가율 = rate_of(at(Col::MinRate));
    i.매각기일 = optional_text(at(Col::SaleDate));
    i.법원 = optional_text(at(Col::Court));
    i.담당계 = optional_text(at(Col::Department));
    i.유찰횟수 = fail_count_of(at(Col::FailCount));
    i.면적 = area_of(at(Col::Area));
    row.facility = facility_from_text(at(Col::Facility));
    row.prices = prices_of(at(Col::TradeMin), at(Col::TradeAvg), at(Col::TradeMax));

    // A typed value that does not give its text back is no value of that column.
    QStringList shown = typed_texts(row);
    // For example "0,123" parses as the amount 123, which has lost the leading zero and cannot
    // give that text back.
    for (int c = 0; c < search::COLUMN_COUNT; ++c) {
        if (shown[c] != texts[c]) clear_column(row, static_cast<Col>(c));
    }
    // Rendered a second time because clearing one column can change others: dropping the prices
    // alters three texts. Columns that still differ, including those without a typed value, keep
    // their given text.
    shown = typed_texts(row);
    for (int c = 0; c < search::COLUMN_COUNT; ++c) {
        if (shown[c] != texts[c]) row.stored_only[static_cast<Col>(c)] = texts[c];
    }
    return row;
}

QStringList risk_tags(const ResultRow& row) {
    return search::risk_tags(row.item, row.rights_remarks.value_or(QString()));
}

QString remarks_text(const ResultRow& row) {
    QStringList lines;
    // Only rights_remarks is trimmed; 비고 is shown as it stands.
    if (row.item.비고 && !row.item.비고->isEmpty())
        lines << QStringLiteral("비고: ") + *row.item.비고;
    if (row.rights_remarks && !row.rights_remarks->trimmed().isEmpty())
        lines << QStringLiteral("권리분석: ") + row.rights_remarks->trimmed();
    return lines.join(u'\n');
}

// The minimum price as a percentage of the average trade price, to one decimal: 150,000,000
// against 210,000,000 gives 71.4. There is none while a check runs, even if earlier figures are
// still shown.
std::optional<double> market_ratio(const ResultRow& row) {
    if (!row.prices || row.prices->stage != RowPrices::Stage::Found || !row.prices->figures)
        return std::nullopt;
    const long long avg = row.prices->figures->avg;
    const std::optional<long long>& minimum = row.item.최저매각가;
    // The average is the divisor and must be positive; a minimum of zero or less gives no ratio
    // either.
    if (avg <= 0 || !minimum || *minimum <= 0) return std::nullopt;
    const double percent = static_cast<double>(*minimum) * 100.0 / static_cast<double>(avg);
    return std::round(percent * 10.0) / 10.0;
}

}  // namespace upkeep
