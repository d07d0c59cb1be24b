// The rights window's sections "배당 시뮬레이션" and "입찰가 검토".
//
// 배당 시뮬레이션: the expected sale price (the statistics check's expected price when the
// window was given one, else the item's minimum price; editable, its basis beside it),
// the auction's costs (a default with its basis, editable), the property kind (주택/상가,
// proposed from the usage), the region class (read from the address with the small-tenant
// file's lists, or picked by the user: an address whose class is ambiguous is never
// guessed), the sale date, and rows for the security rights (the first row's date
// prefilled with the court site's earliest senior-right date), the taxes, the wage claims
// and the 가압류s. The tenants are the rights window's tenant rows, read by the window.
// "계산" runs distribution::distribute and shows the distribution as a table in rank
// order, each figure with its rule (and the small-tenant table row it used), and per
// tenant the 인수금액 as a figure. Amounts are read with platform::read_amount, dates are
// app::DateEdit; a refused amount is named in a warning and leaves earlier results alone.
// A missing or damaged 소액임차인_기준.json is shown in the section and "계산" stays off.
//
// 입찰가 검토: for a bid amount, the acquisition-tax estimate (analysis::calc_acquisition_tax
// with the house count and the adjusted area the user states), the 인수금액 of the last
// distribution, an allowance for eviction and fees, the total (distribution::bid_cost)
// and, when the results row has the price check's figures, "시세 대비" in won and per cent
// of their average with their range and number of trades. Every figure has its basis.
// Both sections say that their figures are estimates to be checked against the land
// register and the sale-item statement.
#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "distribution/distribution.h"
#include "distribution/small_tenant_table.h"
#include "realprice/molit_stats.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace app {

class DateEdit;

// What the window knows of the item when it opens.
struct CaseFigures {
    std::optional<qint64> minimum_price;     // 최저매각가
    std::optional<QDate> senior_right_date;  // the court site's earliest senior right
    std::optional<QDate> sale_date;          // 매각기일
    QString address;
    std::optional<QString> usage;
    std::optional<double> area_sqm;
    std::optional<realprice::Summary> market;  // the price check's figures, when found
    // An expected price with its basis (the statistics check's), used as the default of
    // the expected sale price when given.
    struct Expected {
        qint64 amount = 0;
        QString basis;
    };
    std::optional<Expected> expected_price;
};

class DistributionSection : public QWidget {
    Q_OBJECT
public:
    // read_tenants: the window's tenant rows read, or none when one was refused (the
    // window has warned).
    using TenantReader = std::function<std::optional<std::vector<distribution::Tenant>>()>;
    DistributionSection(QWidget* parent, const CaseFigures& figures, TenantReader read_tenants);

    // The kinds of claim row, each with its own "+ 추가" and its own columns.
    enum class RowKind { Right, Tax, Wage, Attachment };
    // A claim row: the entries of its kind, null where the kind has none.
    struct ClaimRow {
        QWidget* row = nullptr;
        QComboBox* kind = nullptr;         // 담보권: the kind of right
        QLineEdit* name = nullptr;         // every kind
        DateEdit* date = nullptr;          // 담보권, 조세, 가압류
        QLineEdit* amount = nullptr;       // 담보권, 조세, 가압류
        QCheckBox* on_property = nullptr;  // 조세: 당해세
        QLineEdit* priority = nullptr;     // 임금채권: 최우선분
        QLineEdit* other = nullptr;        // 임금채권: 나머지
    };

    QLineEdit* price_entry() const { return price_; }
    QLabel* price_basis() const { return price_basis_; }
    QLineEdit* costs_entry() const { return costs_; }
    QComboBox* kind_choice() const { return kind_; }
    QComboBox* region_choice() const { return region_; }
    DateEdit* sale_date_edit() const { return sale_date_; }
    QPushButton* compute_button() const { return compute_; }
    QTableWidget* table() const { return table_; }
    QLabel* file_problem() const { return file_problem_; }
    const std::vector<ClaimRow>& rows(RowKind kind) const {
        return rows_.at(static_cast<std::size_t>(kind));
    }
    const std::vector<ClaimRow>& right_rows() const { return rows(RowKind::Right); }
    ClaimRow& add_row(RowKind kind);
    // The texts below the table (summary and per tenant), in order.
    QStringList result_texts() const;
    const std::optional<distribution::Distribution>& last() const { return last_; }
    // The expected sale price as typed, when it reads.
    std::optional<qint64> expected_price() const;
    distribution::PropertyKind property_kind() const;

    void compute();

signals:
    void computed(const distribution::Distribution& result);

private:
    std::optional<qint64> amount_of(QLineEdit* entry, const QString& field, bool required);
    std::optional<distribution::RegionClass> region_class(const distribution::Case& c);
    void show(const distribution::Case& c, const distribution::Distribution& d);

    CaseFigures figures_;
    TenantReader read_tenants_;
    std::optional<distribution::SmallTenantTables> tables_;
    QLineEdit* price_ = nullptr;
    QLabel* price_basis_ = nullptr;
    QLineEdit* costs_ = nullptr;
    QLabel* costs_basis_ = nullptr;
    QComboBox* kind_ = nullptr;
    QComboBox* region_ = nullptr;
    QLabel* region_note_ = nullptr;
    DateEdit* sale_date_ = nullptr;
    // Per row kind, in the order of RowKind.
    std::array<QVBoxLayout*, 4> row_layouts_{};
    std::array<std::vector<ClaimRow>, 4> rows_;
    QPushButton* compute_ = nullptr;
    QLabel* file_problem_ = nullptr;
    QTableWidget* table_ = nullptr;
    QVBoxLayout* results_layout_ = nullptr;
    std::optional<distribution::Distribution> last_;
};

class BidReviewSection : public QWidget {
    Q_OBJECT
public:
    BidReviewSection(QWidget* parent, const CaseFigures& figures,
                     const DistributionSection* distribution);

    QLineEdit* bid_entry() const { return bid_; }
    QComboBox* house_count() const { return house_count_; }
    QCheckBox* adjusted_area() const { return adjusted_; }
    QLineEdit* allowance_entry() const { return allowance_; }
    QPushButton* review_button() const { return review_; }
    // The lines shown, in order.
    QStringList lines() const;

    void review();

private:
    CaseFigures figures_;
    const DistributionSection* distribution_ = nullptr;
    QLineEdit* bid_ = nullptr;
    QComboBox* house_count_ = nullptr;
    QCheckBox* adjusted_ = nullptr;
    QLineEdit* allowance_ = nullptr;
    QPushButton* review_ = nullptr;
    QVBoxLayout* lines_layout_ = nullptr;
};

}  // namespace app
