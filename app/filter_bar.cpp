/*
 * Turns a row of controls into an upkeep::RowFilter and shows how many rows pass it. A change in a
 * control leads to apply, which looks for an unreadable amount, relabels the tag buttons, hands
 * filter() to the view and redraws the count line. The model's own row changes reach only
 * update_count, as the filter stays the same. refusal_ carries the reason for an unreadable amount
 * from apply to update_count, so it survives count changes until the next apply.
 */
#include "app/filter_bar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/results_view.h"
#include "platform/typed_input.h"
#include "search/risk_tags.h"

namespace app {

namespace {

QSpinBox* spin(QWidget* parent, const char* name, int max, const char* prefix, const char* suffix) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setRange(0, max);
    // Shown in place of prefix, number and suffix while the box is at its minimum, 0, which
    // filter() reads as no bound. The constructor gives each box a wording of its own, as this one
    // does not name the field.
    box->setSpecialValueText(QStringLiteral("전체"));
    box->setPrefix(QString::fromUtf8(prefix));
    box->setSuffix(QString::fromUtf8(suffix));
    box->setAccelerated(true);
    return box;
}

QLineEdit* field(QWidget* parent, const char* name, const char* placeholder, int width) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setPlaceholderText(QString::fromUtf8(placeholder));
    edit->setClearButtonEnabled(true);
    edit->setFixedWidth(width);
    return edit;
}

// Returns the tags in menu order, not in the order they were ticked.
QStringList checked_tags(const QToolButton* button) {
    QStringList out;
    for (const QAction* a : button->menu()->actions())
        if (a->isChecked()) out << a->data().toString();
    return out;
}

QToolButton* tag_button(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setFixedWidth(170);
    // The button is the menu's parent and so deletes it; setMenu alone does not take ownership.
    auto* menu = new QMenu(button);
    for (const QString& tag : search::all_risk_tags()) {
        QAction* a = menu->addAction(tag);
        a->setCheckable(true);
        // checked_tags and set_tag read the tag from here, so the action's visible text may change
        // without affecting the filter.
        a->setData(tag);
    }
    button->setMenu(menu);
    return button;
}

void show_tags(QToolButton* button, const char* label) {
    const QStringList tags = checked_tags(button);
    const QString text =
        QString::fromUtf8(label) + QStringLiteral(": ") +
        (tags.isEmpty() ? QStringLiteral("없음") : tags.join(QStringLiteral(", ")));
    // The button has a fixed width, so a long list is cut: a text of 20 characters becomes its
    // first 15 and an ellipsis, 16 in all, while one of exactly 16 stays whole. The tooltip keeps
    // the full list.
    button->setText(text.size() > 16 ? text.left(15) + QStringLiteral("…") : text);
    button->setToolTip(text);
}

}  // namespace

QString shown_count_text(int shown, int total) {
    return QStringLiteral("표시 %1건 / 전체 %2건").arg(shown).arg(total);
}

FilterBar::FilterBar(ResultsView* view, QWidget* parent)
    : QWidget(parent),
      view_(view),
      text_(field(this, "filter_text", "주소·사건번호", 150)),
      fails_(spin(this, "filter_fail_count", 20, "유찰 ", "회 이상")),
      rate_(spin(this, "filter_min_rate", 100, "최저가율 ", "% 이하")),
      price_from_(field(this, "filter_price_from", "최저가 부터", 100)),
      price_to_(field(this, "filter_price_to", "최저가 까지", 100)),
      include_(tag_button(this, "filter_include_tags")),
      exclude_(tag_button(this, "filter_exclude_tags")),
      ratio_(spin(this, "filter_market_ratio", 300, "시세 대비 ", "% 이하")),
      count_(new QLabel(this)),
      export_(new QPushButton(QStringLiteral("내보내기"), this)) {
    setObjectName(QStringLiteral("filter_bar"));
    count_->setObjectName(QStringLiteral("filter_count"));
    export_->setObjectName(QStringLiteral("export_button"));
    export_->setAutoDefault(false);
    fails_->setSpecialValueText(QStringLiteral("유찰 전체"));
    rate_->setSpecialValueText(QStringLiteral("최저가율 전체"));
    ratio_->setSpecialValueText(QStringLiteral("시세 대비 전체"));
    auto* reset_button = new QPushButton(QStringLiteral("초기화"), this);
    reset_button->setObjectName(QStringLiteral("filter_reset"));
    reset_button->setAutoDefault(false);

    // Two rows, so that the bar fits the window's width: the values, then the tags, the
    // count and the export. The count line never widens the window: a long refusal is cut
    // and whole in its tooltip.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 0, 14, 2);
    layout->setSpacing(2);
    auto* values = new QHBoxLayout;
    values->setSpacing(6);
    values->addWidget(text_);
    values->addWidget(fails_);
    values->addWidget(rate_);
    values->addWidget(price_from_);
    values->addWidget(new QLabel(QStringLiteral("~"), this));
    values->addWidget(price_to_);
    values->addWidget(ratio_);
    values->addStretch(1);
    auto* tags = new QHBoxLayout;
    tags->setSpacing(6);
    tags->addWidget(include_);
    tags->addWidget(exclude_);
    tags->addWidget(reset_button);
    tags->addWidget(count_, 1);
    tags->addWidget(export_);
    layout->addLayout(values);
    layout->addLayout(tags);
    count_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // textChanged fires at each keystroke and also on setText from code, so a half-typed amount
    // may be refused until it becomes readable.
    for (QLineEdit* e : {text_, price_from_, price_to_})
        connect(e, &QLineEdit::textChanged, this, &FilterBar::apply);
    for (QSpinBox* s : {fails_, rate_, ratio_})
        connect(s, &QSpinBox::valueChanged, this, &FilterBar::apply);
    // triggered comes after the action's check mark has flipped, so apply reads the new state. It
    // is not emitted by setChecked, which is why set_tag and reset call apply themselves.
    for (QToolButton* b : {include_, exclude_})
        connect(b->menu(), &QMenu::triggered, this, &FilterBar::apply);
    connect(reset_button, &QPushButton::clicked, this, &FilterBar::reset);
    connect(export_, &QPushButton::clicked, this, &FilterBar::export_requested);
    connect(view_, &ResultsView::shown_count_changed, this, &FilterBar::update_count);
    // Rows the filter hides still count in the total.
    ResultsModel* model = view_->results();
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &FilterBar::update_count);
    // A model reset replaces the rows without the inserted or removed signals, so it needs its own
    // connection.
    connect(model, &QAbstractItemModel::modelReset, this, &FilterBar::update_count);
    // Gives the tag buttons their first text, as tag_button sets none, and fills the count line
    // before anything is touched.
    apply();
}

upkeep::RowFilter FilterBar::filter() const {
    upkeep::RowFilter f;
    f.text = text_->text().trimmed();
    // 0 leaves the field unset, meaning no bound, rather than a bound of zero: 유찰 at 2 sets
    // min_fail_count to 2, at 0 nothing.
    if (fails_->value() > 0) f.min_fail_count = fails_->value();
    if (rate_->value() > 0) f.max_min_rate = rate_->value();
    // A blank and an unreadable amount both give no bound here; apply reads the same text again to
    // tell them apart and report the second.
    const auto amount = [](const QLineEdit* e) -> std::optional<long long> {
        if (e->text().trimmed().isEmpty()) return std::nullopt;
        const platform::Result<long long> read = platform::read_amount(e->text());
        if (!read) return std::nullopt;
        return *read;
    };
    f.min_price_from = amount(price_from_);
    f.min_price_to = amount(price_to_);
    f.include_tags = checked_tags(include_);
    f.exclude_tags = checked_tags(exclude_);
    if (ratio_->value() > 0) f.max_market_ratio = ratio_->value();
    return f;
}

QString FilterBar::count_text() const {
    return count_->text();
}

void FilterBar::set_tag(const QString& tag, bool include, bool checked) {
    // A tag that is not in the menu changes nothing.
    for (QAction* a : (include ? include_ : exclude_)->menu()->actions())
        if (a->data().toString() == tag) a->setChecked(checked);
    apply();
}

void FilterBar::reset() {
    // Without the blockers each cleared field would run apply with a half-reset filter. They last
    // to the end of the function, and the single apply below does the work once. The tag menus
    // need none, as setChecked does not emit triggered.
    const QSignalBlocker blocks[] = {QSignalBlocker(text_),     QSignalBlocker(fails_),
                                     QSignalBlocker(rate_),     QSignalBlocker(price_from_),
                                     QSignalBlocker(price_to_), QSignalBlocker(ratio_)};
    text_->clear();
    fails_->setValue(0);
    rate_->setValue(0);
    price_from_->clear();
    price_to_->clear();
    ratio_->setValue(0);
    for (QToolButton* b : {include_, exclude_})
        for (QAction* a : b->menu()->actions()) a->setChecked(false);
    apply();
}

void FilterBar::apply() {
    refusal_.clear();
    const auto check = [this](const QLineEdit* e, const QString& name) {
        // The first refusal wins: with both amounts unreadable only the lower bound is named, and
        // the upper one shows once the lower is put right.
        if (!refusal_.isEmpty() || e->text().trimmed().isEmpty()) return;
        const platform::Result<long long> read = platform::read_amount(e->text());
        if (!read)
            refusal_ = platform::amount_refusal(name, e->text().trimmed(), read.message())
                           .section(u'\n', 0, 0);
    };
    check(price_from_, QStringLiteral("최저가 하한"));
    check(price_to_, QStringLiteral("최저가 상한"));
    show_tags(include_, "포함");
    show_tags(exclude_, "제외");
    view_->set_filter(filter());
    // Called directly as well, because the refusal can change while the number of shown rows does
    // not.
    update_count();
}

void FilterBar::update_count() {
    const int total = view_->results()->row_count();
    const QString count = shown_count_text(view_->shown_row_count(), total);
    count_->setText(refusal_.isEmpty() ? count : count + QStringLiteral("  ") + refusal_);
    count_->setStyleSheet(refusal_.isEmpty() ? QString() : QStringLiteral("color: #c0392b;"));
    count_->setToolTip(refusal_);
}

}  // namespace app
