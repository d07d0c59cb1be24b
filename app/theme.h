// The look shared by every window: the palette, the four named button styles, the
// font 맑은 고딕 (with a Korean fallback where it is not installed) and the sizes
// of entries and choices given in characters.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QWidget;
class QPushButton;

namespace app {

// Palette.
inline constexpr const char* BG = "#f4f5f7";
inline constexpr const char* ACCENT = "#2f6fc0";
inline constexpr const char* DANGER = "#c0392b";
inline constexpr const char* MUTED = "#888888";
// Grey of status labels.
inline constexpr const char* STATUS_GREY = "#666666";

// The one font family that windows set explicitly.
inline constexpr const char* FONT_FAMILY = "맑은 고딕";

// 맑은 고딕 of the given point size. Where the font is missing (Linux, older
// Windows) Qt substitutes NanumGothic or Noto Sans CJK KR, so Hangul never shows
// as empty boxes.
QFont ui_font(int point_size, bool bold = false);

// Once per process, before the first window: registers the font substitutes, the
// Fusion style (the clam-like theme) and the style sheet of the named button styles.
void apply_theme(QApplication& application);

// Named button styles: "Search.TButton", "Watch.TButton", "Molit.TButton",
// "Detail.TButton".
void set_button_style(QPushButton* button, const char* style_name);

// Widths given in characters, measured as the toolkit does: n times the width of
// "0" in the widget's font, plus the widget's own frame (and arrow for choices).
void set_char_width(QWidget* widget, int chars);
int char_width_pixels(const QWidget* widget, int chars);

// A label's text colour.
void set_text_colour(QWidget* widget, const char* colour);

}  // namespace app
