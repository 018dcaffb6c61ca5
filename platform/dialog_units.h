// Dialog units to pixels, as Windows computes them: the base units are the
// dialog font's average width of "A".."Z""a".."z" and its full height; a
// horizontal unit is a quarter of the average width, a vertical unit an
// eighth of the height.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <string>

// The font a template's face and point size stand for here: "MS Shell Dlg"
// is Liberation Sans, sized in pixels (points * 4 / 3) so that it does not
// depend on the screen's reported resolution.
QFont dialog_font(const std::string& face, int points);

// Average character width and character height of the font.
QSize dialog_base_units(const QFont& font);

// MulDiv-style rounding: value * base / divisor, halves away from zero.
int dialog_units_to_pixels(int units, int base, int divisor);
QRect dialog_rect_to_pixels(const QRect& units, const QSize& base);
