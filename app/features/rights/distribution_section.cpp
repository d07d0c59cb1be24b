/*
 * Two forms that work out what a buyer in an auction pays: one distributes the expected price
 * among creditors and tenants, the other adds tax, taken-over deposits and further costs to a bid.
 * The first form's compute button reads the entries into a Case, settles the region class, calls
 * distribute, keeps the result in last_ and draws it. The second form reads the price, the
 * property kind and that last result through a pointer, so a takeover amount enters the review
 * only after a distribution was computed. The claim rows are built from tables that describe the
 * entries of each kind.
 */
#include "app/features/rights/distribution_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <iterator>
#include <span>

#include "analysis/acquisition_tax.h"
#include "app/date_edit.h"
#include "app/dialogs.h"
#include "app/panel_parts.h"
#include "app/theme.h"
#include "distribution/bid_cost.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/typed_input.h"

namespace app {

using namespace distribution;

namespace {

constexpr const char* ESTIMATE_NOTE =
    "※ 아래 금액은 입력하신 내용으로 계산한 추정치입니다. 등기부등본과 매각물건명세서로 권리와 "
    "금액을 직접 확인하세요.";

QString won(qint64 amount) {
    return won_text(amount) + QStringLiteral("원");
}

QString day(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Plain text, because names typed by the user end up in these labels and must not be taken for
// markup. A null colour keeps the default.
QLabel* text_label(const QString& text, QWidget* parent, bool bold = false,
                   const char* colour = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ui_font(9, bold));
    if (colour) set_text_colour(label, colour);
    return label;
}

// No validator limits the typing; the text is checked when it is read, by typed_amount or
// expected_price.
QLineEdit* amount_entry(QWidget* parent, const char* name, int chars = 14) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setPlaceholderText(QStringLiteral("예: 1억 2천만"));
    set_char_width(e, chars);
    return e;
}

QLineEdit* name_entry(QWidget* parent, const char* name, const char* placeholder) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setPlaceholderText(QString::fromUtf8(placeholder));
    set_char_width(e, 10);
    return e;
}

// The entry starts with the given date, so a row the user never dated still carries one.
DateEdit* date_edit(QWidget* parent, const char* name, const QDate& date) {
    auto* e = new DateEdit(date, parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return e;
}

// Lease registration takes the return after the switch, so the function ends with a value on every
// path.
QString kind_word(SecurityKind k) {
    switch (k) {
        case SecurityKind::Mortgage:
            return QStringLiteral("저당권");
        case SecurityKind::RootMortgage:
            return QStringLiteral("근저당권");
        case SecurityKind::Jeonse:
            return QStringLiteral("전세권");
        case SecurityKind::SecurityProvisionalRegistration:
            return QStringLiteral("담보가등기");
        case SecurityKind::LeaseRegistration:
            break;
    }
    return QStringLiteral("임차권등기");
}

// The order of the choices in a right's combo box, the first one being preselected. The kind
// itself is stored as item data, so this order can change without changing what compute reads.
constexpr SecurityKind SECURITY_KINDS[] = {
    SecurityKind::RootMortgage, SecurityKind::Mortgage, SecurityKind::Jeonse,
    SecurityKind::SecurityProvisionalRegistration, SecurityKind::LeaseRegistration};

using ClaimRow = DistributionSection::ClaimRow;
using RowKind = DistributionSection::RowKind;

// The entries a claim row can have; each names its widget "<prefix>_<word>".
enum class Entry { Kind, Name, Date, Amount, OnProperty, Priority, Other };

// make_entry uses the placeholder for names and amounts; the kind, date and checkbox entries
// ignore it.
struct Field {
    Entry entry = Entry::Name;
    const char* placeholder = nullptr;  // null: the amount entry's own
};

// A row kind: its block's title, the prefix of its object names ("<prefix>_row",
// "add_<prefix>_button", …), the word an unnamed row is called by with its number (null:
// the chosen kind of right), and its entries left to right.
struct RowShape {
    const char* title;
    const char* prefix;
    const char* unnamed;
    std::span<const Field> fields;
};

// Rights are the one kind with a Kind entry, and row_name depends on that: it falls back to the
// chosen kind where the shape has no word.
constexpr Field RIGHT_FIELDS[] = {
    {Entry::Kind}, {Entry::Name, "권리자"}, {Entry::Date}, {Entry::Amount, "채권최고액 등"}};
constexpr Field TAX_FIELDS[] = {
    {Entry::Name, "세목"}, {Entry::Date}, {Entry::Amount}, {Entry::OnProperty}};
// Wages carry two amounts and no date, so compute reads them in a loop of their own instead of
// through read_rows.
constexpr Field WAGE_FIELDS[] = {
    {Entry::Name, "근로자"}, {Entry::Priority, "최우선분"}, {Entry::Other, "나머지"}};
constexpr Field ATTACHMENT_FIELDS[] = {{Entry::Name, "채권자"}, {Entry::Date}, {Entry::Amount}};

// In the order of RowKind.
constexpr RowShape ROW_SHAPES[] = {
    {"담보권 (근저당권·저당권·전세권·담보가등기·임차권등기)", "right", nullptr, RIGHT_FIELDS},
    {"조세 (법정기일, 당해세 여부)", "tax", "조세", TAX_FIELDS},
    {"임금채권 (최우선: 최종 3개월 임금·3년 퇴직금·재해보상 / 나머지)", "wage", "임금채권",
     WAGE_FIELDS},
    {"가압류", "attachment", "가압류", ATTACHMENT_FIELDS},
};
// shape_of indexes the array with the enum value. The assertion catches a missing or extra entry,
// but not two entries in the wrong order.
static_assert(std::size(ROW_SHAPES) == static_cast<std::size_t>(RowKind::Attachment) + 1);

// The blocks appear in the form in this order, top to bottom.
constexpr RowKind ROW_KINDS[] = {RowKind::Right, RowKind::Tax, RowKind::Wage, RowKind::Attachment};

const RowShape& shape_of(RowKind kind) {
    return ROW_SHAPES[static_cast<std::size_t>(kind)];
}

// The words of the entries' object names, in the order of Entry.
constexpr const char* ENTRY_WORDS[] = {"kind",        "name",     "date", "amount",
                                       "on_property", "priority", "other"};
// The same guard for entry_word, which indexes by Entry.
static_assert(std::size(ENTRY_WORDS) == static_cast<std::size_t>(Entry::Other) + 1);

const char* entry_word(Entry e) {
    return ENTRY_WORDS[static_cast<std::size_t>(e)];
}

// Makes the widget of one entry of the row and keeps it in its member.
QWidget* make_entry(ClaimRow& r, const Field& field, const char* name) {
    // Takes the member pointer by reference, so the new widget is stored in the row and returned
    // in one step for each of the three amount entries. Without a placeholder the example text of
    // amount_entry stays.
    const auto amount = [&](QLineEdit*& member) {
        member = amount_entry(r.row, name);
        if (field.placeholder) member->setPlaceholderText(QString::fromUtf8(field.placeholder));
        return member;
    };
    // Only the member of the asked entry is set. Code that uses a row may therefore touch only the
    // entries that its kind's shape lists.
    switch (field.entry) {
        case Entry::Kind:
            r.kind = new QComboBox(r.row);
            r.kind->setObjectName(QString::fromUtf8(name));
            // The enum value goes in as item data; compute casts it back to SecurityKind.
            for (SecurityKind k : SECURITY_KINDS)
                r.kind->addItem(kind_word(k), static_cast<int>(k));
            return r.kind;
        case Entry::Name:
            r.name = name_entry(r.row, name, field.placeholder);
            return r.name;
        case Entry::Date:
            r.date = date_edit(r.row, name, platform::today());
            return r.date;
        case Entry::Amount:
            return amount(r.amount);
        case Entry::OnProperty:
            r.on_property = new QCheckBox(QStringLiteral("당해세"), r.row);
            r.on_property->setObjectName(QString::fromUtf8(name));
            return r.on_property;
        case Entry::Priority:
            return amount(r.priority);
        case Entry::Other:
            break;
    }
    return amount(r.other);
}

// Blanks alone count as empty, in line with the trimming in row_name.
bool blank(const QLineEdit* entry) {
    return entry->text().trimmed().isEmpty();
}

// A row's name in the distribution: as typed, else its kind's word and its number.
QString row_name(const ClaimRow& r, RowKind kind, std::size_t index) {
    // The number is the row's place in its block counted from one, rows left blank included, so it
    // matches what the user sees: an unnamed third tax row is 조세 3, an unnamed first right is
    // called by its chosen kind, such as 근저당권 1.
    if (!blank(r.name)) return r.name->text().trimmed();
    const char* word = shape_of(kind).unnamed;
    return QStringLiteral("%1 %2")
        .arg(word ? QString::fromUtf8(word) : r.kind->currentText())
        .arg(index + 1);
}

QString table_row_text(const TableRef& r) {
    return QStringLiteral("%1 %2 시행 기준 %3: 보증금 %4 이하, 최우선변제금 %5")
        .arg(r.kind == PropertyKind::Housing ? QStringLiteral("주택") : QStringLiteral("상가"),
             day(r.from), region_text(r.region), won(r.ceiling), won(r.protected_amount));
}

// The rule of a line as the table shows it.
QString rule_text(const Allotment& a) {
    // Empty when the line has no date; the texts that quote a date put it in as it is.
    const QString date = a.date ? day(*a.date) : QString();
    switch (a.rule) {
        case Rule::Costs:
            return QStringLiteral("집행비용 (매각대금에서 먼저 공제)");
        case Rule::SmallTenant:
            return QStringLiteral("소액임차인 최우선변제 — ") +
                   (a.table_row ? table_row_text(*a.table_row) : QString());
        case Rule::SmallTenantHalf:
            return QStringLiteral(
                       "소액임차인 최우선변제, 매각가의 1/2 한도를 최우선변제금 비율로 안분 — ") +
                   (a.table_row ? table_row_text(*a.table_row) : QString());
        case Rule::WagePriority:
            return QStringLiteral("최종 3개월 임금 등 (소액임차인과 같은 순위)");
        case Rule::PropertyTax:
            return QStringLiteral("당해세 (법정기일 %1)").arg(date);
        case Rule::PropertyTaxToTenant:
            return QStringLiteral(
                       "확정일자(%1)가 당해세 법정기일보다 빠른 임차인에게 당해세 배분액을 먼저 "
                       "배분 "
                       "(2023-04-01 이후 매각)")
                .arg(date);
        case Rule::PropertyTaxInTenantPlace:
            return QStringLiteral("당해세, 임차인의 순위(%1)에서 배분").arg(date);
        case Rule::ByDate:
            return QStringLiteral("%1 기준 순위").arg(date);
        case Rule::AttachmentShare:
            return QStringLiteral("%1 기준, 가압류 이후 채권끼리 안분 후 선순위가 흡수").arg(date);
        case Rule::WageOther:
            break;
    }
    return QStringLiteral("그 밖의 임금채권 (담보권·확정일자 다음)");
}

// The amount named for an unpaid deposit is the whole deposit; the part that is taken over is
// printed by show in front of this text.
QString takeover_text(const TenantOutcome& t) {
    switch (t.reason) {
        case TakeoverReason::NoMoveIn:
            return QStringLiteral("전입일자가 없어 판단할 수 없음");
        case TakeoverReason::NotOpposable:
            return QStringLiteral("대항력 없음 — 매수인이 인수하지 않음");
        case TakeoverReason::NoDemand:
            return QStringLiteral("대항력 있음, 배당요구 없음 — 보증금 전액 인수");
        case TakeoverReason::Unpaid:
            break;
    }
    return QStringLiteral("대항력 있음 — 보증금 %1 중 배당받지 못한 금액 인수").arg(won(t.deposit));
}

// takeAt hands over the item, which has to be deleted here along with its widget. The widget goes
// by deleteLater and so lives until the event loop runs again; hiding it first keeps old lines
// from showing among the new ones.
void clear_layout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// The amount typed in an entry, or none after a warning that names the field.
std::optional<qint64> typed_amount(QWidget* parent, const QLineEdit* entry, const QString& field) {
    // The refusal is shown to the user here, so callers only have to stop when they get none.
    const platform::Result<long long> r = platform::read_amount(entry->text());
    if (!r) {
        dialogs().warning(parent, QStringLiteral("입력 오류"),
                          platform::amount_refusal(field, entry->text(), r.message()));
        return std::nullopt;
    }
    return *r;
}

// The body of a section: its title and the note that its figures are estimates.
QVBoxLayout* section_body(QWidget* section, const QString& title) {
    auto* body = new QVBoxLayout(section);
    body->setContentsMargins(0, 6, 0, 0);
    body->setSpacing(6);
    body->addWidget(make_label(title, section, 11));
    body->addWidget(text_label(QString::fromUtf8(ESTIMATE_NOTE), section, false, "#a83232"));
    return body;
}

// The column of result lines that closes a section's body.
QVBoxLayout* lines_column(QWidget* section, QVBoxLayout* body, const QString& name) {
    // The layout belongs to a widget of its own, which show and review fetch with parentWidget to
    // parent the new labels.
    auto* lines = new QWidget(section);
    lines->setObjectName(name);
    auto* column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    body->addWidget(lines);
    return column;
}

// The texts of the labels in a column, top to bottom.
QStringList label_texts(const QVBoxLayout* column) {
    QStringList out;
    // An item without a widget gives a null pointer, which qobject_cast passes on as null, so
    // items that are not labels are left out.
    for (int i = 0; i < column->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(column->itemAt(i)->widget())) out << l->text();
    return out;
}

QHBoxLayout* row_layout(QWidget* row) {
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    return h;
}

}  // namespace

// Builds the form from top to bottom, prefilled from the figures of the case, and loads the
// small-tenant table. A file that cannot be loaded leaves the form visible with the reason in it
// but switches the compute button off, so tables_ is set whenever a click reaches compute.
DistributionSection::DistributionSection(QWidget* parent, const CaseFigures& figures,
                                         TenantReader read_tenants)
    : QWidget(parent), figures_(figures), read_tenants_(std::move(read_tenants)) {
    setObjectName(QStringLiteral("distribution_section"));
    QVBoxLayout* body = section_body(this, QStringLiteral("배당 시뮬레이션"));

    auto* price_row = new QHBoxLayout;
    price_row->addWidget(make_label(QStringLiteral("예상 매각가:"), this));
    price_ = amount_entry(this, "expected_price");
    QString basis;
    // An expected price of the case comes first, then the minimum price, then an empty field the
    // user has to fill. The text is read back by read_amount, so won_text has to write what
    // read_amount accepts.
    if (figures_.expected_price) {
        price_->setText(won_text(figures_.expected_price->amount));
        basis = figures_.expected_price->basis;
    } else if (figures_.minimum_price) {
        price_->setText(won_text(*figures_.minimum_price));
        basis = QStringLiteral("기본값: 최저매각가 %1").arg(won(*figures_.minimum_price));
    } else {
        basis = QStringLiteral("최저매각가를 알 수 없어 직접 입력하세요");
    }
    price_basis_ = grey_label(basis, "#666666", this);
    price_basis_->setObjectName(QStringLiteral("expected_price_basis"));
    price_row->addWidget(price_);
    price_row->addWidget(price_basis_, 1);
    body->addLayout(price_row);

    auto* costs_row = new QHBoxLayout;
    costs_row->addWidget(make_label(QStringLiteral("집행비용:"), this));
    costs_ = amount_entry(this, "costs");
    costs_->setPlaceholderText(QStringLiteral("비워 두면 기본값"));
    // Tells the user the rule behind default_costs, which compute applies to a blank field; keep
    // the wording in step with that function.
    costs_basis_ =
        grey_label(QStringLiteral("비워 두면 예상 매각가의 1%(만원 미만 버림)로 가정 — 실제 금액은 "
                                  "법원 배당표로 확인"),
                   "#666666", this);
    costs_row->addWidget(costs_);
    costs_row->addWidget(costs_basis_, 1);
    body->addLayout(costs_row);

    auto* kind_row = new QHBoxLayout;
    kind_row->addWidget(make_label(QStringLiteral("물건 구분:"), this));
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("property_kind"));
    // The positions matter: property_kind takes index 1 for commercial and anything else for
    // housing.
    kind_->addItem(QStringLiteral("주택"));
    kind_->addItem(QStringLiteral("상가"));
    // The condition groups as guessed housing or no usage known, so an unknown usage starts as
    // housing.
    kind_->setCurrentIndex(analysis::guess_is_housing(figures_.usage) || !figures_.usage ? 0 : 1);
    kind_row->addWidget(kind_);
    kind_row->addWidget(make_label(QStringLiteral("지역 구분:"), this));
    region_ = new QComboBox(this);
    region_->setObjectName(QStringLiteral("region_class"));
    // Index 0 has no item data and stands for judging by the address; region_class reads the data
    // only for an index above 0.
    region_->addItem(QStringLiteral("주소로 판정"));
    for (RegionClass r : {RegionClass::Seoul, RegionClass::Overcrowded, RegionClass::Metropolitan,
                          RegionClass::Other})
        region_->addItem(region_text(r), static_cast<int>(r));
    kind_row->addWidget(region_);
    kind_row->addWidget(make_label(QStringLiteral("매각기일:"), this));
    // With no sale date known the form starts from today. The date goes into the Case, and the
    // property-tax line of the result speaks of sales before or from 2023-04-01, so the user may
    // have to correct it.
    sale_date_ = date_edit(this, "sale_date", figures_.sale_date.value_or(platform::today()));
    kind_row->addWidget(sale_date_);
    kind_row->addStretch(1);
    body->addLayout(kind_row);
    region_note_ =
        grey_label(QStringLiteral("소재지: %1")
                       .arg(figures_.address.isEmpty() ? QStringLiteral("-") : figures_.address),
                   "#666666", this);
    region_note_->setObjectName(QStringLiteral("region_note"));
    region_note_->setWordWrap(true);
    body->addWidget(region_note_);

    for (RowKind kind : ROW_KINDS) {
        const RowShape& shape = shape_of(kind);
        auto* head = new QHBoxLayout;
        head->addWidget(make_label(QString::fromUtf8(shape.title), this, 10));
        auto* button =
            make_button(QStringLiteral("+ 추가"),
                        QStringLiteral("add_%1_button").arg(QLatin1String(shape.prefix)), this);
        head->addWidget(button);
        head->addStretch(1);
        body->addLayout(head);
        // A reference to the slot in row_layouts_, so the assignment below fills it. This has to
        // happen before add_row, which looks the layout up there.
        QVBoxLayout*& layout = row_layouts_.at(static_cast<std::size_t>(kind));
        layout = new QVBoxLayout;
        layout->setSpacing(3);
        body->addLayout(layout);
        connect(button, &QPushButton::clicked, this, [this, kind] { add_row(kind); });
        if (kind == RowKind::Right) {
            // The rights block opens with one row, the others with none. The returned reference
            // points into a vector and is good only until the next row of this kind is added.
            // Without a senior date the row keeps today's.
            ClaimRow& first = add_row(kind);
            if (figures_.senior_right_date) first.date->setDate(*figures_.senior_right_date);
        }
    }
    body->addWidget(grey_label(
        QStringLiteral("임차인은 위 임차인 정보(전입일자·확정일자·배당요구·보증금·월세)를 "
                       "사용합니다. 빈 줄은 계산에서 빠집니다."),
        "#666666", this));

    auto* buttons = new QHBoxLayout;
    compute_ = make_button(QStringLiteral("계산"), QStringLiteral("distribution_compute_button"),
                           this, "Detail.TButton");
    buttons->addWidget(compute_);
    buttons->addStretch(1);
    body->addLayout(buttons);
    connect(compute_, &QPushButton::clicked, this, &DistributionSection::compute);

    file_problem_ = text_label(QString(), this, true, "#c0392b");
    file_problem_->setObjectName(QStringLiteral("table_file_problem"));
    file_problem_->hide();
    body->addWidget(file_problem_);
    auto loaded =
        load_small_tenant_tables(platform::support_file(QString::fromUtf8(SMALL_TENANT_FILE)));
    if (loaded) {
        tables_ = std::move(*loaded);
    } else {
        file_problem_->setText(loaded.message());
        file_problem_->show();
        compute_->setEnabled(false);
    }

    table_ = new QTableWidget(0, 6, this);
    table_->setObjectName(QStringLiteral("distribution_table"));
    table_->setHorizontalHeaderLabels({QStringLiteral("배당순서"), QStringLiteral("순위"),
                                       QStringLiteral("채권자"), QStringLiteral("청구액"),
                                       QStringLiteral("배당액"), QStringLiteral("근거")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setWordWrap(true);
    // Stays hidden until show has a result to put in.
    table_->hide();
    body->addWidget(table_);
    results_layout_ = lines_column(this, body, QStringLiteral("distribution_results"));
}

// Makes the widgets that the kind's shape lists and keeps the pointers in rows_; the widgets
// themselves belong to the section's widget tree. Object names come from the prefix, so a tax row
// is tax_row with tax_name, tax_date, tax_amount and tax_on_property, and rows of one kind share
// these names.
DistributionSection::ClaimRow& DistributionSection::add_row(RowKind kind) {
    const RowShape& shape = shape_of(kind);
    const QByteArray prefix = QByteArray(shape.prefix) + '_';
    ClaimRow r;
    r.row = new QWidget(this);
    r.row->setObjectName(QString::fromUtf8(prefix + "row"));
    QHBoxLayout* h = row_layout(r.row);
    // The temporary name lives until the call is over, which is enough since the widget makers
    // convert it to a QString of their own.
    for (const Field& field : shape.fields)
        h->addWidget(make_entry(r, field, (prefix + entry_word(field.entry)).constData()));
    h->addStretch(1);
    const auto at = static_cast<std::size_t>(kind);
    row_layouts_.at(at)->addWidget(r.row);
    rows_.at(at).push_back(r);
    return rows_.at(at).back();
}

// A refused text gives none without a warning, unlike amount_of; the bid review that calls this
// shows its own message.
std::optional<qint64> DistributionSection::expected_price() const {
    const platform::Result<long long> r = platform::read_amount(price_->text());
    if (!r) return std::nullopt;
    return *r;
}

PropertyKind DistributionSection::property_kind() const {
    return kind_->currentIndex() == 1 ? PropertyKind::Commercial : PropertyKind::Housing;
}

// The amount typed, 0 for an empty optional field, or none after a warning.
std::optional<qint64> DistributionSection::amount_of(QLineEdit* entry, const QString& field,
                                                     bool required) {
    // A blank field is settled here and does not reach read_amount, so the 0 of an optional field
    // is told apart from a refusal, which gives none.
    if (entry->text().trimmed().isEmpty()) {
        if (!required) return 0;
        dialogs().warning(this, QStringLiteral("입력 필요"),
                          QStringLiteral("%1을 입력해주세요.").arg(field));
        return std::nullopt;
    }
    return typed_amount(this, entry, field);
}

// Finds the region class for the case, from the user's pick or the address, against the table row
// in force. It reads the rights, kind and as_of of the case, so compute fills these first. None
// means the user was asked to choose and the computation has to stop.
std::optional<RegionClass> DistributionSection::region_class(const Case& c) {
    // Ends up as the earliest date among mortgages, root mortgages and provisional registrations
    // for security, and as_of at the latest. With as_of 2024-05-01 and such rights of 2021-07-10
    // and 2019-03-02, the row in force on 2019-03-02 is looked up. Jeonse rights and lease
    // registrations do not move the date.
    QDate basis = c.as_of;
    for (const SecurityRight& r : c.rights)
        if (r.kind == SecurityKind::Mortgage || r.kind == SecurityKind::RootMortgage ||
            r.kind == SecurityKind::SecurityProvisionalRegistration)
            basis = std::min(basis, r.date);
    const TableRow* row = row_in_force(*tables_, c.kind, basis);
    // A pick by hand wins over the address, which is then not read at all.
    if (region_->currentIndex() > 0) {
        const auto picked = static_cast<RegionClass>(region_->currentData().toInt());
        // A row may lack the picked class, so such a pick is refused with the list of the classes
        // the row has. If no row is in force there is nothing to check against and the pick
        // stands.
        if (row && !column_of(*row, picked)) {
            QStringList names;
            for (const Column& col : row->columns) names << region_text(col.region);
            dialogs().warning(
                this, QStringLiteral("지역 구분"),
                QStringLiteral("%1 시행 기준에는 '%2' 구분이 없습니다. 다음 중에서 고르세요: %3")
                    .arg(day(row->from), region_text(picked), names.join(QStringLiteral(", "))));
            return std::nullopt;
        }
        region_note_->setText(
            QStringLiteral("소재지: %1 — 지역 구분: %2 (직접 선택)")
                .arg(figures_.address.isEmpty() ? QStringLiteral("-") : figures_.address,
                     region_text(picked)));
        return picked;
    }
    if (!row) return RegionClass::Other;  // before the first row: no small-tenant priority at all
    // The address is judged by the classes of the row found above, so the same address may need a
    // new look when the date of the earliest right changes.
    const RegionReading reading = region_of(figures_.address, *row);
    if (reading.kind == RegionReading::Kind::Decided) {
        region_note_->setText(
            QStringLiteral("소재지: %1 — 지역 구분: %2 (주소로 판정%3, %4 시행 기준)")
                .arg(figures_.address, region_text(reading.region),
                     reading.area.isEmpty() ? QString() : QStringLiteral(": ") + reading.area,
                     day(row->from)));
        return reading.region;
    }
    // Both remaining outcomes end without a class: an area that lies only partly in a zone, for
    // which the possible classes are named, and a location that is not known.
    QString text;
    if (reading.kind == RegionReading::Kind::Ambiguous) {
        QStringList names;
        for (RegionClass r : reading.choices) names << region_text(r);
        text =
            QStringLiteral(
                "'%1'은(는) 일부만 과밀억제권역에 속해 주소만으로는 지역 구분을 정할 수 없습니다 "
                "(%2 중 하나). '지역 구분'에서 직접 골라주세요.")
                .arg(reading.area, names.join(QStringLiteral(", ")));
    } else {
        text = QStringLiteral(
            "소재지를 알 수 없어 지역 구분을 정할 수 없습니다. '지역 구분'에서 직접 골라주세요.");
    }
    // The note changes as well, since it stays in view after the warning is closed.
    region_note_->setText(
        QStringLiteral("소재지: %1 — 지역 구분을 골라주세요")
            .arg(figures_.address.isEmpty() ? QStringLiteral("-") : figures_.address));
    dialogs().warning(this, QStringLiteral("지역 구분 선택 필요"), text);
    return std::nullopt;
}

// Reads all input before drawing a result. A refused or missing value returns at once, which
// leaves last_, the table and the result lines of the previous computation as they were.
void DistributionSection::compute() {
    if (!tables_) return;
    Case c;
    // The price is read first because the default costs are derived from it.
    const std::optional<qint64> price = amount_of(price_, QStringLiteral("예상 매각가"), true);
    if (!price) return;
    c.sale_price = *price;
    // Only a blank field takes the default; a typed amount is used as it is.
    if (costs_->text().trimmed().isEmpty()) {
        c.costs = default_costs(c.sale_price);
    } else {
        const std::optional<qint64> costs = amount_of(costs_, QStringLiteral("집행비용"), true);
        if (!costs) return;
        c.costs = *costs;
    }
    c.kind = property_kind();
    c.sale_date = sale_date_->date();
    // Today's date, not the sale date, caps the search for the table row in region_class.
    c.as_of = platform::today();
    // The filled rows of a kind with one amount, each given to `take` with its name and
    // amount; false after a refused amount (warned). A row without name and amount is
    // left out.
    const auto read_rows = [this](RowKind kind, const auto& take) {
        const std::vector<ClaimRow>& filled = rows(kind);
        for (std::size_t i = 0; i < filled.size(); ++i) {
            const ClaimRow& r = filled[i];
            // A name alone does not skip the row: it goes on to amount_of, which asks for the
            // amount. An amount alone is accepted and gets its name from row_name.
            if (blank(r.amount) && blank(r.name)) continue;
            const QString name = row_name(r, kind, i);
            const std::optional<qint64> amount =
                amount_of(r.amount, QStringLiteral("'%1' 금액").arg(name), true);
            if (!amount) return false;
            take(r, name, *amount);
        }
        return true;
    };
    const bool rights_read =
        read_rows(RowKind::Right, [&c](const ClaimRow& r, const QString& name, qint64 amount) {
            c.rights.push_back({name, static_cast<SecurityKind>(r.kind->currentData().toInt()),
                                r.date->date(), amount});
        });
    if (!rights_read) return;
    const bool taxes_read =
        read_rows(RowKind::Tax, [&c](const ClaimRow& r, const QString& name, qint64 amount) {
            c.taxes.push_back({name, r.date->date(), amount, r.on_property->isChecked()});
        });
    if (!taxes_read) return;
    const std::vector<ClaimRow>& wages = rows(RowKind::Wage);
    // A wage row counts when one of its two amounts is filled, and the blank one becomes 0:
    // 9,000,000 as the priority part and nothing as the rest gives 9000000 and 0. A row with a
    // name and no amounts is left out without a question.
    for (std::size_t i = 0; i < wages.size(); ++i) {
        const ClaimRow& r = wages[i];
        if (blank(r.priority) && blank(r.other)) continue;
        const QString name = row_name(r, RowKind::Wage, i);
        const std::optional<qint64> first =
            amount_of(r.priority, QStringLiteral("'%1' 최우선분").arg(name), false);
        if (!first) return;
        const std::optional<qint64> rest =
            amount_of(r.other, QStringLiteral("'%1' 나머지").arg(name), false);
        if (!rest) return;
        c.wages.push_back({name, *first, *rest});
    }
    const bool attachments_read =
        read_rows(RowKind::Attachment, [&c](const ClaimRow& r, const QString& name, qint64 amount) {
            c.attachments.push_back({name, r.date->date(), amount});
        });
    if (!attachments_read) return;
    // The tenants come from a callback given to the constructor. It is asked after the section's
    // own rows, so warnings about those come first, and none from it stops the computation.
    const std::optional<std::vector<Tenant>> tenants = read_tenants_();
    if (!tenants) return;
    c.tenants = *tenants;
    // Has to follow the rights, whose dates decide the table row.
    const std::optional<RegionClass> region = region_class(c);
    if (!region) return;
    c.region = *region;
    const Distribution d = distribute(c, *tables_);
    // Stored before drawing and before the signal, so a slot connected to computed already finds
    // this result in the section.
    last_ = d;
    show(c, d);
    emit computed(d);
}

// Draws the allotments as a table and the reasoning as lines below it, replacing the previous
// result in both. The case is needed beside the distribution for the price and the costs that went
// in.
void DistributionSection::show(const Case& c, const Distribution& d) {
    table_->setRowCount(static_cast<int>(d.allotments.size()));
    for (std::size_t i = 0; i < d.allotments.size(); ++i) {
        const Allotment& a = d.allotments[i];
        const int row = static_cast<int>(i);
        // setItem replaces and deletes an item left in that cell by an earlier result.
        const auto cell = [&](int col, const QString& text, bool right = false) {
            auto* item = new QTableWidgetItem(text);
            if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(row, col, item);
        };
        // The first column numbers the lines by position; the second gives the rank set by
        // distribute, which lines can share, as priority wages do with small tenants.
        cell(0, QString::number(i + 1), true);
        cell(1, QStringLiteral("%1순위").arg(a.rank), true);
        cell(2, a.name);
        cell(3, won_text(a.claimed), true);
        cell(4, won_text(a.received), true);
        cell(5, rule_text(a));
    }
    // Columns before rows: wrapped text gets its row height from the column width.
    table_->resizeColumnsToContents();
    table_->resizeRowsToContents();
    // The table is given its full height, with a few pixels to spare, so it does not scroll inside
    // the section.
    int height = table_->horizontalHeader()->height() + 4;
    for (int r = 0; r < table_->rowCount(); ++r) height += table_->rowHeight(r);
    table_->setFixedHeight(height);
    table_->show();

    // The lines are made anew for each result, as their number depends on the tenants and on
    // whether a surplus is left.
    clear_layout(results_layout_);
    QWidget* parent = results_layout_->parentWidget();
    const auto add = [&](const QString& text, bool bold = false, const char* colour = nullptr) {
        results_layout_->addWidget(text_label(text, parent, bold, colour));
    };
    // Marks the costs as default by the same blank test that compute used.
    add(QStringLiteral("배당할 금액: %1 (예상 매각가 %2 − 집행비용 %3%4)")
            .arg(won(d.distributable), won(c.sale_price), won(c.costs),
                 costs_->text().trimmed().isEmpty() ? QStringLiteral(", 기본값") : QString()));
    // Without a baseline there is no security right or attachment to measure tenants against, and
    // the text then says what follows for those who moved in.
    add(QStringLiteral("말소기준권리일(대항력 판단): %1")
            .arg(d.baseline ? day(*d.baseline)
                            : QStringLiteral("담보권·가압류 없음 — 전입한 임차인은 모두 대항력")));
    // Without table_basis no security right dated the row, and the text says that the present one
    // was used; without a row there is no small-tenant priority.
    if (d.table_row)
        add(QStringLiteral("소액임차인 기준: %1 (%2)")
                .arg(table_row_text(*d.table_row),
                     d.table_basis
                         ? QStringLiteral("최선순위 담보물권 설정일 %1").arg(day(*d.table_basis))
                         : QStringLiteral("담보물권이 없어 현재 시행 기준")));
    else
        add(QStringLiteral("소액임차인 기준: 해당하는 기준이 없어 최우선변제 없음"));
    add(QStringLiteral("소액임차인 합계 한도: 매각가의 1/2 = %1 (집행비용을 빼기 전 매각가 기준)")
            .arg(won(d.half_cap)));
    add(d.tax_rule_2023
            ? QStringLiteral(
                  "당해세: 2023-04-01 이후 매각이라 확정일자가 빠른 임차인 우선 규정 적용")
            : QStringLiteral("당해세: 2023-04-01 전 매각이라 당해세가 임차인보다 먼저 배분"));
    // One label for each tenant, under a shared object name: the amount received, the amount the
    // buyer takes over and the reason from takeover_text.
    for (const TenantOutcome& t : d.tenants) {
        QLabel* l =
            text_label(QStringLiteral("%1 — 배당액 %2 / 인수금액 %3 (%4)")
                           .arg(t.name, won(t.received), won(t.taken_over), takeover_text(t)),
                       parent, true);
        l->setObjectName(QStringLiteral("takeover_label"));
        results_layout_->addWidget(l);
    }
    QLabel* sum = text_label(QStringLiteral("인수금액 합계: %1").arg(won(d.taken_over)), parent,
                             true, "#a83232");
    sum->setObjectName(QStringLiteral("takeover_total"));
    results_layout_->addWidget(sum);
    // Shown only when something is left over for the owner.
    if (d.surplus > 0) add(QStringLiteral("남는 금액(소유자에게): %1").arg(won(d.surplus)));
}

QStringList DistributionSection::result_texts() const {
    return label_texts(results_layout_);
}

// Keeps a plain pointer to the distribution section and does not own it. review uses it without a
// check, so it must be valid and outlive the use of this section.
BidReviewSection::BidReviewSection(QWidget* parent, const CaseFigures& figures,
                                   const DistributionSection* distribution)
    : QWidget(parent), figures_(figures), distribution_(distribution) {
    setObjectName(QStringLiteral("bid_review_section"));
    QVBoxLayout* body = section_body(this, QStringLiteral("입찰가 검토"));
    auto* row = new QHBoxLayout;
    row->addWidget(make_label(QStringLiteral("입찰가:"), this));
    bid_ = amount_entry(this, "bid_amount", 20);
    bid_->setPlaceholderText(QStringLiteral("비워 두면 예상 매각가"));
    row->addWidget(bid_);
    row->addWidget(make_label(QStringLiteral("취득 후 주택 수:"), this));
    house_count_ = new QComboBox(this);
    house_count_->setObjectName(QStringLiteral("house_count"));
    // The order carries the count: review passes the index plus 1, so 3주택 is 3 and the last entry,
    // for four or more houses or a corporation, is 4.
    house_count_->addItems({QStringLiteral("1주택"), QStringLiteral("2주택"),
                            QStringLiteral("3주택"), QStringLiteral("4주택 이상·법인")});
    row->addWidget(house_count_);
    adjusted_ = new QCheckBox(QStringLiteral("조정대상지역"), this);
    adjusted_->setObjectName(QStringLiteral("adjusted_area"));
    row->addWidget(adjusted_);
    row->addStretch(1);
    body->addLayout(row);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(make_label(QStringLiteral("명도비·수수료 등:"), this));
    allowance_ = amount_entry(this, "allowance");
    allowance_->setPlaceholderText(QStringLiteral("비워 두면 0원"));
    row2->addWidget(allowance_);
    review_ = make_button(QStringLiteral("검토"), QStringLiteral("bid_review_button"), this,
                          "Detail.TButton");
    row2->addWidget(review_);
    row2->addStretch(1);
    body->addLayout(row2);
    lines_layout_ = lines_column(this, body, QStringLiteral("bid_review_lines"));
    connect(review_, &QPushButton::clicked, this, &BidReviewSection::review);
}

// Adds up the cost of a bid from the entries here and the state of the distribution section, then
// replaces the lines. Nothing is cleared until the amounts have been read, so a refused entry
// leaves the earlier lines in place.
void BidReviewSection::review() {
    qint64 bid = 0;
    QString bid_basis = QStringLiteral("직접 입력");
    // A blank bid borrows the price now typed in the distribution form, whether or not that form
    // was computed. Only if that price cannot be read either is the user asked for a bid.
    if (bid_->text().trimmed().isEmpty()) {
        const std::optional<qint64> expected = distribution_->expected_price();
        if (!expected) {
            dialogs().warning(this, QStringLiteral("입력 필요"),
                              QStringLiteral("입찰가를 입력해주세요."));
            return;
        }
        bid = *expected;
        bid_basis = QStringLiteral("배당 시뮬레이션의 예상 매각가");
    } else {
        const std::optional<qint64> typed = typed_amount(this, bid_, QStringLiteral("입찰가"));
        if (!typed) return;
        bid = *typed;
    }
    // A blank allowance counts as 0; typed text has to be readable or the review stops.
    qint64 allowance = 0;
    if (!allowance_->text().trimmed().isEmpty()) {
        const std::optional<qint64> typed =
            typed_amount(this, allowance_, QStringLiteral("명도비·수수료"));
        if (!typed) return;
        allowance = *typed;
    }
    const bool housing = distribution_->property_kind() == PropertyKind::Housing;
    const analysis::TaxEstimate tax = analysis::calc_acquisition_tax(
        static_cast<double>(bid), housing, house_count_->currentIndex() + 1, adjusted_->isChecked(),
        figures_.area_sqm);
    // The result of the last completed computation, or none. It is not worked out again for this
    // bid, and later edits in the distribution form have no effect on the takeover amount until it
    // is computed again.
    const std::optional<Distribution>& d = distribution_->last();
    BidCostInput in{bid, tax.total, d ? d->taken_over : 0, allowance, std::nullopt};
    // An average with no deals behind it is no price to compare with, so it is set only for a
    // positive count.
    if (figures_.market && figures_.market->count > 0) in.market_average = figures_.market->avg;
    const BidCost cost = bid_cost(in);

    clear_layout(lines_layout_);
    QWidget* parent = lines_layout_->parentWidget();
    const auto add = [&](const QString& text, bool bold = false, const char* colour = nullptr) {
        QLabel* l = text_label(text, parent, bold, colour);
        l->setObjectName(QStringLiteral("bid_review_line"));
        lines_layout_->addWidget(l);
    };
    add(QStringLiteral("입찰가: %1 (%2)").arg(won(bid), bid_basis));
    add(QStringLiteral("취득세 등: %1 (취득세 %2 + 지방교육세 %3 + 농어촌특별세 %4 — %5)")
            .arg(won(tax.total), won(tax.acq_tax), won(tax.edu_tax), won(tax.rural_tax),
                 tax.basis));
    // The takeover amount is 0 both for a computed case without takeover and for one not computed
    // yet, so the text tells the two apart.
    add(d ? QStringLiteral(
                "인수금액: %1 (배당 시뮬레이션 결과, 대항력 있는 임차인의 미배당 보증금)")
                .arg(won(d->taken_over))
          : QStringLiteral("인수금액: 0원 (배당 시뮬레이션을 계산하지 않아 반영되지 않음 — 먼저 "
                           "'계산'을 누르세요)"));
    add(QStringLiteral("명도비·수수료 등: %1 (%2)")
            .arg(won(allowance), allowance_->text().trimmed().isEmpty()
                                     ? QStringLiteral("입력 없음")
                                     : QStringLiteral("직접 입력")));
    add(QStringLiteral("총 소요금액: %1").arg(won(cost.total)), true, "#a83232");
    // The market figures are tested as well as the difference, since the text quotes their
    // average, range and count.
    if (cost.versus_market && figures_.market) {
        const realprice::Summary& m = *figures_.market;
        // A plus is put before a positive difference and its percentage; zero and negative values
        // go in without one.
        const QString sign = *cost.versus_market > 0 ? QStringLiteral("+") : QString();
        // The call with seven strings fills %1 to %7 and leaves %8 for the count, which is a
        // number and needs the second arg. The percent sign after %4 has no digit behind it and
        // stays as text.
        add(QStringLiteral("시세 대비: %1%2 (%3%4%) — 평균 실거래가 %5 기준 (최저 %6 ~ 최고 %7, "
                           "거래 %8건, 실거래가 "
                           "조회 결과)")
                .arg(sign, won(*cost.versus_market), sign,
                     cost.percent ? QString::number(*cost.percent, 'f', 1) : QStringLiteral("-"),
                     won(m.avg), won(m.min), won(m.max))
                .arg(m.count),
            true);
    } else {
        add(
            QStringLiteral("시세 대비: 이 물건의 실거래가 조회 결과가 없어 비교할 수 없습니다 "
                           "(결과표에서 실거래가를 "
                           "먼저 조회하세요)"));
    }
}

QStringList BidReviewSection::lines() const {
    return label_texts(lines_layout_);
}

}  // namespace app
