/*
 * Builds a template's font and measures it, then converts dialog units to whole pixels with
 * integer arithmetic.
 */
#include "platform/dialog_units.h"

#include <QFontMetrics>
#include <cstdlib>

QFont dialog_font(const std::string& face, int points) {
  QFont font(face == "MS Shell Dlg" || face.empty() ? QStringLiteral("Liberation Sans")
                                                    : QString::fromStdString(face));
  // Rounds points * 4 / 3 to the nearest pixel: 8 points give 33 / 3 = 11.
  font.setPixelSize((points * 4 + 1) / 3);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QSize dialog_base_units(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Halves the width per letter pair, rounding up: 338 pixels give 13, then 7.
  return QSize((width / 26 + 1) / 2, metrics.height());
}

int dialog_units_to_pixels(int units, int base, int divisor) {
  const long long product = static_cast<long long>(units) * base;
  const long long half = divisor / 2;
  // Integer division truncates towards zero, so negatives are rounded by magnitude: -3 units at
  // base 6 over 4 is -4.5, giving -5.
  const long long rounded =
      product >= 0 ? (product + half) / divisor : -((-product + half) / divisor);
  return static_cast<int>(rounded);
}

QRect dialog_rect_to_pixels(const QRect& units, const QSize& base) {
  return QRect(dialog_units_to_pixels(units.x(), base.width(), 4),
               dialog_units_to_pixels(units.y(), base.height(), 8),
               dialog_units_to_pixels(units.width(), base.width(), 4),
               dialog_units_to_pixels(units.height(), base.height(), 8));
}
