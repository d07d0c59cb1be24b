/*
 * Gives the application its fonts, Fusion style and button colours, and turns widths in characters
 * into pixels. apply_theme() installs one application-wide style sheet built from the button
 * table; set_button_style() then tags a button with the property that the sheet's selectors match.
 * The width helpers read the widget's current font and style, so their result holds only for the
 * look the widget has at that moment.
 */
#include "app/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

namespace app {
namespace {

struct ButtonStyle {
    const char* name;  // property value
    int point_size;
    const char* text;
    const char* background;
    int pad_x, pad_y;
    const char* active;
    const char* pressed;
};

constexpr ButtonStyle BUTTON_STYLES[] = {
    {"Search.TButton", 13, "#ffffff", ACCENT, 18, 10, "#2558a0", "#1e4780"},
    {"Watch.TButton", 10, "#ffffff", "#e07b1a", 10, 5, "#c4690f", "#a8590c"},
    {"Molit.TButton", 11, "#ffffff", ACCENT, 14, 7, "#2558a0", "#1e4780"},
    {"Detail.TButton", 11, "#3a2e00", "#ffc82c", 14, 7, "#e6b422", "#cc9f1c"},
};

// Builds one block of rules per table row. A call of arg() with several strings fills that many
// markers at once, and the next call goes on with the lowest number left, so the order of the
// calls must follow the numbering. Vertical padding comes before horizontal, as CSS expects:
// "Search.TButton" gets "padding: 10px 18px".
QString style_sheet() {
    // Masked entries show each typed character as *.
    QString css = QStringLiteral("QLineEdit { lineedit-password-character: 42; }\n");
    for (const ButtonStyle& s : BUTTON_STYLES) {
        const QString selector = QStringLiteral("QPushButton[buttonStyle=\"%1\"]").arg(s.name);
        css += QStringLiteral(
                   "%1 { font-family: \"%2\"; font-size: %3pt; font-weight: bold; color: %4;"
                   " background-color: %5; border: none; border-radius: 2px;"
                   " padding: %6px %7px; }\n"
                   "%1:hover { background-color: %8; }\n"
                   "%1:pressed { background-color: %9; }\n"
                   "%1:disabled { background-color: #b8bcc4; }\n")
                   .arg(selector, QString::fromUtf8(FONT_FAMILY))
                   .arg(s.point_size)
                   .arg(QString::fromLatin1(s.text), QString::fromLatin1(s.background))
                   .arg(s.pad_y)
                   .arg(s.pad_x)
                   .arg(QString::fromLatin1(s.active), QString::fromLatin1(s.pressed));
    }
    return css;
}

}  // namespace

QFont ui_font(int point_size, bool bold) {
    QFont font(QString::fromUtf8(FONT_FAMILY), point_size);
    font.setBold(bold);
    return font;
}

void apply_theme(QApplication& application) {
    const QString family = QString::fromUtf8(FONT_FAMILY);
    const QStringList installed = QFontDatabase::families();
    // Substitutes are registered only when the family itself is missing, and only those that are
    // installed, in the order of preference of the list. With none installed, Qt's own fallback
    // decides.
    if (!installed.contains(family)) {
        QStringList substitutes;
        for (const char* candidate :
             {"Malgun Gothic", "NanumGothic", "나눔고딕", "Noto Sans CJK KR", "Noto Sans KR"}) {
            const QString name = QString::fromUtf8(candidate);
            if (installed.contains(name)) substitutes << name;
        }
        if (!substitutes.isEmpty()) QFont::insertSubstitutions(family, substitutes);
    }
    // The toolkit's default font: where it has no Hangul, Qt falls back per glyph;
    // naming a Korean family after it makes that fallback deterministic.
    QFont base = application.font();
    QStringList families = base.families();
    if (families.isEmpty()) families << base.family();
    // The Korean family goes last, so the default font still draws every glyph it has.
    if (!families.contains(family)) families << family;
    base.setFamilies(families);
    application.setFont(base);

    // The factory returns null for a style it cannot create; the application then keeps its
    // current style and still gets the style sheet.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        application.setStyle(fusion);
    }
    application.setStyleSheet(style_sheet());
}

// The name must equal one in the button table, since a button with another value matches none of
// the sheet's rules.
void set_button_style(QPushButton* button, const char* style_name) {
    button->setProperty("buttonStyle", QString::fromLatin1(style_name));
    button->setCursor(Qt::PointingHandCursor);
    // Qt evaluates property selectors when a widget is polished, so a changed property shows only
    // after the style is taken off and applied again.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

// Starts from the width of "0" times the count and adds the room the kind of widget needs. With a
// "0" of 8 pixels, 10 characters make 80, and a choice gets 104. Entries and buttons ask their
// style for the frame and padding; other widgets get the bare text width.
int char_width_pixels(const QWidget* widget, int chars) {
    const QFontMetrics fm(widget->font());
    const int text = fm.horizontalAdvance(QLatin1Char('0')) * chars;
    const QSize content(text, fm.height());
    if (qobject_cast<const QComboBox*>(widget)) {
        // The text, the drop-down arrow and a little frame, as the toolkit themes the
        // windows were first drawn with measure a choice: the rows of the main window
        // then fit its 1220 pixels.
        return text + 24;
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.lineWidth =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, content, edit).width() +
               4;
    }
    if (auto* button = qobject_cast<const QPushButton*>(widget)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        return button->style()
            ->sizeFromContents(QStyle::CT_PushButton, &opt, content, button)
            .width();
    }
    return text;
}

// The width is fixed once from the current font, so set the font first; a later font change does
// not adjust it.
void set_char_width(QWidget* widget, int chars) {
    widget->setFixedWidth(char_width_pixels(widget, chars));
}

// Replaces the widget's whole own style sheet, so any rule set on it earlier is lost.
void set_text_colour(QWidget* widget, const char* colour) {
    widget->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromLatin1(colour)));
}

}  // namespace app
