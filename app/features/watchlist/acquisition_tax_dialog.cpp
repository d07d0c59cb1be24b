/*
 * Builds a fixed-size window of input widgets, pre-filled from one auction item, and turns their
 * contents into a tax breakdown when the calculate button is clicked. The constructor creates the
 * widgets, fills in the proposals, connects the signals and then sets the enabled state to fit the
 * first radio choice. A calculation reads everything afresh from the widgets, so the window holds
 * no inputs or results besides what they show; a refused price ends it early and leaves the
 * earlier result text standing. The item is read during construction only. The free function at
 * the end creates the window on the heap and leaves its deletion to Qt.
 */
#include "app/features/watchlist/acquisition_tax_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <optional>

#include "analysis/acquisition_tax.h"
#include "app/dialogs.h"
#include "app/theme.h"
#include "platform/service_addresses.h"
#include "platform/typed_input.h"
#include "search/auction_item.h"

namespace app {
namespace {

// The widths depend on each other: 440 less the two 20-pixel layout margins leaves 400, so a wrap
// at 390 fits. The result frame takes another 8 on each side, which leaves 384 before its border,
// hence 380 for the result text.
constexpr int WINDOW_WIDTH = 440;
constexpr int WINDOW_HEIGHT = 560;
constexpr int WRAP_WIDTH = 390;
constexpr int RESULT_WRAP_WIDTH = 380;
constexpr const char* NOTICE_RED = "#a83232";

// The price proposed for the item: the minimum sale price, else the appraisal value
// (each only when above zero and within analysis::MAX_PRICE).
QString proposed_price(const search::AuctionItem& item) {
    // The order of the list is the order of preference, and the first value that passes wins. With
    // a minimum price of 0 and an appraisal of 350000000, the first is passed over and the
    // appraisal is formatted.
    for (const std::optional<long long>& n : {item.최저매각가, item.감정가}) {
        if (n && *n > 0 && static_cast<double>(*n) <= analysis::MAX_PRICE)
            return search::format_won(*n);
    }
    // An empty string leaves the price field blank, so its placeholder example shows and calc asks
    // for a price.
    return {};
}

QLabel* wrapped_label(const QString& text, QWidget* parent, int width = WRAP_WIDTH) {
    auto* label = new QLabel(text, parent);
    // Some texts carry values from the auction item or the estimate. Plain format shows any angle
    // brackets in them literally, where QLabel would otherwise decide for itself whether the text
    // is rich.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMaximumWidth(width);
    return label;
}

// An amount in the fourteen-character field with thousands separators.
QString amount_field(long long amount) {
    // The width of 14 pads with spaces on the left and never cuts: a nine-character "3,500,000"
    // gets five spaces in front. The amounts line up only in the fixed-width font that calc sets.
    return QStringLiteral("%1원").arg(search::format_won(amount), 14);
}

}  // namespace

AcquisitionTaxDialog::AcquisitionTaxDialog(QWidget* parent, const search::AuctionItem& item)
    : QDialog(parent) {
    setObjectName(QStringLiteral("acquisition_tax_dialog"));
    setWindowTitle(QStringLiteral("취득세 계산 - %1").arg(item.사건번호.value_or(QString())));
    setFixedSize(WINDOW_WIDTH, WINDOW_HEIGHT);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 14, 20, 14);
    layout->setSpacing(8);

    auto* notice = wrapped_label(
        QStringLiteral("⚠ 참고용 추정치입니다. 다주택자 중과세율·조정대상지역 지정은 정책에 따라 "
                       "계속 바뀌어왔고, 감면 요건(생애최초 등)은 반영되지 않았습니다. 최종 금액은 "
                       "반드시 위택스에서 다시 확인하세요."),
        this);
    notice->setObjectName(QStringLiteral("notice_label"));
    set_text_colour(notice, NOTICE_RED);
    layout->addWidget(notice);

    auto* price_row = new QHBoxLayout;
    price_row->addWidget(new QLabel(QStringLiteral("낙찰(예상)가:"), this));
    // The proposal is ordinary editable text; calc parses it just as it parses an amount typed by
    // the user.
    price_entry_ = new QLineEdit(proposed_price(item), this);
    price_entry_->setObjectName(QStringLiteral("price_entry"));
    price_entry_->setPlaceholderText(QStringLiteral("예: 3억 5천만"));
    set_char_width(price_entry_, 18);
    price_row->addWidget(price_entry_);
    price_row->addWidget(new QLabel(QStringLiteral("원"), this));
    price_row->addStretch(1);
    layout->addLayout(price_row);

    const std::optional<QString> usage = item.용도;
    auto* type_row = new QHBoxLayout;
    type_row->addWidget(new QLabel(QStringLiteral("물건 유형:"), this));
    housing_radio_ = new QRadioButton(QStringLiteral("주택"), this);
    housing_radio_->setObjectName(QStringLiteral("housing_radio"));
    non_housing_radio_ = new QRadioButton(QStringLiteral("주택 외(토지·상가·건물 등)"), this);
    non_housing_radio_->setObjectName(QStringLiteral("non_housing_radio"));
    // The group makes the two buttons one choice: checking either unchecks the other. That is why
    // the toggled signal of the housing button alone is enough to notice a change in both
    // directions.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(housing_radio_);
    group->addButton(non_housing_radio_);
    type_row->addWidget(housing_radio_);
    type_row->addWidget(non_housing_radio_);
    type_row->addStretch(1);
    layout->addLayout(type_row);
    (analysis::guess_is_housing(usage) ? housing_radio_ : non_housing_radio_)->setChecked(true);

    // Names the usage the guess was made from, or "-" when the item has none, so the user can
    // judge the preset button.
    auto* usage_hint = wrapped_label(
        QStringLiteral("(물건종류 '%1' 기준 자동 추정 — 실제와 다르면 직접 골라주세요. 오피스텔은 "
                       "실제 용도와 무관하게 보통 '주택 외' 세율이 적용됩니다)")
            .arg(usage.value_or(QStringLiteral("-"))),
        this);
    usage_hint->setObjectName(QStringLiteral("usage_hint_label"));
    set_text_colour(usage_hint, MUTED);
    layout->addWidget(usage_hint);

    auto* count_row = new QHBoxLayout;
    house_count_label_ = new QLabel(QStringLiteral("취득 후 보유주택수:"), this);
    house_count_label_->setObjectName(QStringLiteral("house_count_label"));
    count_row->addWidget(house_count_label_);
    house_count_box_ = new QComboBox(this);
    house_count_box_->setObjectName(QStringLiteral("house_count_box"));
    // calc compares the chosen text with these same literals, so a new wording here has to be
    // repeated there; a text it doesn't match counts as one house.
    house_count_box_->addItems({QStringLiteral("1주택"), QStringLiteral("2주택"),
                                QStringLiteral("3주택"), QStringLiteral("4주택 이상/법인")});
    house_count_box_->setCurrentIndex(0);
    set_char_width(house_count_box_, 14);
    count_row->addWidget(house_count_box_);
    count_row->addStretch(1);
    layout->addLayout(count_row);
    adjusted_check_ = new QCheckBox(QStringLiteral("조정대상지역 물건입니다"), this);
    adjusted_check_->setObjectName(QStringLiteral("adjusted_check"));
    layout->addWidget(adjusted_check_);

    auto* area_row = new QHBoxLayout;
    area_row->addWidget(new QLabel(QStringLiteral("전용면적:"), this));
    QString area_text;
    // A missing, zero or negative area leaves the field blank. The text keeps one decimal, so
    // 59.97 is proposed as 60.0, and calc works from this text and not from the item's own figure.
    if (item.면적 && *item.면적 > 0) area_text = QString::asprintf("%.1f", *item.면적);
    area_entry_ = new QLineEdit(area_text, this);
    area_entry_->setObjectName(QStringLiteral("area_entry"));
    set_char_width(area_entry_, 10);
    area_row->addWidget(area_entry_);
    auto* area_hint =
        wrapped_label(QStringLiteral("㎡ (85㎡ 초과 여부에 따라 농어촌특별세가 달라집니다)"), this);
    area_hint->setObjectName(QStringLiteral("area_hint_label"));
    set_text_colour(area_hint, MUTED);
    area_row->addWidget(area_hint, 1);
    layout->addLayout(area_row);

    auto* calc_button = new QPushButton(QStringLiteral("계산하기"), this);
    calc_button->setObjectName(QStringLiteral("calc_button"));
    // Push buttons in a QDialog are auto-default, so Enter in a line edit would click one. With
    // this off on all three buttons, Enter in the price or area field starts nothing.
    calc_button->setAutoDefault(false);
    layout->addWidget(calc_button, 0, Qt::AlignLeft);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("result_frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    auto* frame_layout = new QVBoxLayout(frame);
    frame_layout->setContentsMargins(8, 8, 8, 8);
    result_label_ = wrapped_label(QStringLiteral("위 항목을 입력하고 [계산하기]를 눌러주세요."),
                                  frame, RESULT_WRAP_WIDTH);
    result_label_->setObjectName(QStringLiteral("result_label"));
    result_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    frame_layout->addWidget(result_label_);
    frame_layout->addStretch(1);
    layout->addWidget(frame, 1);

    auto* button_row = new QHBoxLayout;
    auto* site_button = new QPushButton(QStringLiteral("위택스에서 직접 확인하기"), this);
    site_button->setObjectName(QStringLiteral("wetax_button"));
    site_button->setAutoDefault(false);
    auto* close_button = new QPushButton(QStringLiteral("닫기"), this);
    close_button->setObjectName(QStringLiteral("close_button"));
    close_button->setAutoDefault(false);
    button_row->addWidget(site_button);
    button_row->addStretch(1);
    button_row->addWidget(close_button);
    layout->addLayout(button_row);

    connect(housing_radio_, &QRadioButton::toggled, this, &AcquisitionTaxDialog::on_type_change);
    connect(calc_button, &QPushButton::clicked, this, &AcquisitionTaxDialog::calc);
    connect(site_button, &QPushButton::clicked, this, &AcquisitionTaxDialog::open_tax_site);
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
    // The preset radio button was checked before its signal was connected, so the handler is run
    // once by hand. Without this an item guessed as non-housing would open with the housing inputs
    // enabled.
    on_type_change();
}

// Disabled inputs are still read: calc passes the house count and the adjusted-area flag on
// together with the housing flag and leaves it to the estimate to weigh them.
void AcquisitionTaxDialog::on_type_change() {
    const bool housing = housing_radio_->isChecked();
    house_count_label_->setEnabled(housing);
    house_count_box_->setEnabled(housing);
    adjusted_check_->setEnabled(housing);
}

void AcquisitionTaxDialog::calc() {
    const QString typed = price_entry_->text();
    if (typed.trimmed().isEmpty()) {
        dialogs().warning(
            this, QStringLiteral("입력 필요"),
            QStringLiteral("낙찰(예상)가를 입력해주세요 (예: 3억 5천만, 350,000,000)."));
        return;
    }
    const platform::Result<long long> read = platform::read_amount(typed);
    // The value is read only once the parse has succeeded. Zero is refused although it parses,
    // because the price is the divisor of the percentage below.
    if (!read || *read == 0) {
        dialogs().warning(
            this, QStringLiteral("입력 오류"),
            platform::amount_refusal(
                QStringLiteral("낙찰(예상)가"), typed,
                read ? QStringLiteral("0원으로는 계산할 수 없습니다") : read.message()));
        return;
    }
    const auto price = static_cast<double>(*read);
    const QString count = house_count_box_->currentText();
    int house_count = 1;
    if (count == QStringLiteral("2주택"))
        house_count = 2;
    else if (count == QStringLiteral("3주택"))
        house_count = 3;
    else if (count == QStringLiteral("4주택 이상/법인"))
        house_count = 4;
    // The area never stops the calculation: whatever parse_number gives, an empty optional
    // included, goes to the estimate without a warning.
    const std::optional<double> area = analysis::parse_number(area_entry_->text());
    const analysis::TaxEstimate e = analysis::calc_acquisition_tax(
        price, housing_radio_->isChecked(), house_count, adjusted_check_->isChecked(), area);

    // The share of the price taken by the total: 3850000 on 350000000 gives 1.1, shown as "1.10".
    const double percent = static_cast<double>(e.total) / price * 100.0;
    // The spaces after the labels are counted by hand. With a Hangul syllable two columns wide,
    // each label fills 14 columns: three syllables and 8 spaces, five and 4, six and 2, two and
    // 10. A changed label needs its spaces recounted or the amounts no longer line up.
    const QStringList lines = {
        QStringLiteral("적용 기준: %1").arg(e.basis),
        QString(),
        QStringLiteral("취득세        ") + amount_field(e.acq_tax),
        QStringLiteral("지방교육세    ") + amount_field(e.edu_tax),
        QStringLiteral("농어촌특별세  ") + amount_field(e.rural_tax),
        QString(25, QChar(0x2500)),
        QStringLiteral("합계          ") + amount_field(e.total) +
            QStringLiteral("  (취득가 대비 %1%)").arg(QString::number(percent, 'f', 2)),
    };
    // The style hint lets Qt choose another monospaced font where Consolas isn't installed. The
    // prompt shown before the first calculation keeps the window's normal font.
    QFont font(QStringLiteral("Consolas"), 10);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    result_label_->setFont(font);
    result_label_->setText(lines.join(QLatin1Char('\n')));
}

void AcquisitionTaxDialog::open_tax_site() {
    dialogs().open_url(platform::service_url("wetax", QStringLiteral("/")));
}

// Each call makes a separate window, and show returns at once without waiting for it. No pointer
// is kept, so WA_DeleteOnClose is what frees the window when the user closes it; otherwise closed
// windows would pile up until the parent is destroyed.
void open_acquisition_tax_window(QWidget* parent, const search::AuctionItem& item) {
    auto* window = new AcquisitionTaxDialog(parent, item);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace app
