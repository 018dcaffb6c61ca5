/*
 * Turns a screen's DPI into a font scale and searches for a pixel size at which a dialog template
 * fits its area. The search starts at the scaled size and steps down, laying the template out
 * afresh in dialog units for each candidate. The scale given to set_program_scale is kept in one
 * file-level variable, which takes precedence over the screen's DPI once it is positive.
 */
#include "platform/dialog_scale.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/dialog_units.h"

namespace {

// The dialog may take this share of the available height; the rest is the
// console's, below it.
constexpr double kHeightShare = 0.75;
// Base units at small sizes round unevenly; a size whose width to height
// differs more than this from the unscaled font's is passed over.
constexpr double kProportionTolerance = 0.03;

double aspect(const QSize& s) { return s.height() > 0 ? double(s.width()) / s.height() : 0; }

// Measures the text of push buttons and static texts only; buttons keep 2 pixels spare. With a
// base width of 6, a button 50 units wide is 75 pixels, so its text may take 73.
bool labels_fit(const DialogTemplate& t, const QFont& font) {
  const QSize base = dialog_base_units(font);
  const QFontMetrics metrics(font);
  for (const DialogControl& c : t.controls) {
    if (c.kind != ControlKind::kPushButton && c.kind != ControlKind::kStaticText) continue;
    const int width = dialog_units_to_pixels(c.cx, base.width(), 4);
    const int margin = c.kind == ControlKind::kPushButton ? 2 : 0;
    if (metrics.horizontalAdvance(QString::fromStdString(c.text)) + margin > width) return false;
  }
  return true;
}

QFont with_pixel_size(QFont font, int pixels) {
  font.setPixelSize(pixels);
  return font;
}

}  // namespace

double font_scale_for_dpi(double logical_dpi) {
  // Written as a negation so that NaN also gives 1.
  if (!(logical_dpi > 0)) return 1.0;
  // 110 dpi gives 4.58 quarters, rounded to 5, so 1.25.
  return std::max(0.5, std::round(logical_dpi / 96.0 * 4) / 4);
}

QSize dialog_client_size(const DialogTemplate& t, const QFont& font) {
  return dialog_rect_to_pixels(QRect(0, 0, t.cx, t.cy), dialog_base_units(font)).size();
}

QFont fitted_dialog_font(const DialogTemplate& t, double scale, const QRect& available,
                         const QSize& frame, const std::function<int(double)>& room_below) {
  const QFont base_font = dialog_font(t.font_face, t.font_points);
  const int wanted = std::max(1, static_cast<int>(std::lround(base_font.pixelSize() * scale)));
  const auto fits = [&](const QFont& f) {
    if (available.isEmpty()) return true;
    const QSize s = dialog_client_size(t, f);
    // The callback gets the candidate's own scale, so the room it asks for can shrink along with
    // the font.
    const int below = room_below ? room_below(double(f.pixelSize()) / base_font.pixelSize()) : 0;
    return s.width() + frame.width() <= available.width() &&
           s.height() + frame.height() + below <= available.height() &&
           (room_below || s.height() <= available.height() * kHeightShare);
  };
  const QFont scaled = with_pixel_size(base_font, wanted);
  // Proportions and labels are checked only for reduced sizes, not here.
  if (fits(scaled)) return scaled;

  const double proportions = aspect(dialog_client_size(t, base_font));
  int largest_fitting = 0;
  for (int pixels = wanted - 1; pixels >= 6; --pixels) {
    const QFont f = with_pixel_size(base_font, pixels);
    if (!fits(f)) continue;
    // Sizes run downwards, so the first that fits is the largest; it is kept in case none passes
    // the stricter test below.
    if (!largest_fitting) largest_fitting = pixels;
    const double off = std::abs(aspect(dialog_client_size(t, f)) / proportions - 1);
    if (off <= kProportionTolerance && labels_fit(t, f)) return f;
  }
  // 6 pixels is the floor, returned even if nothing fitted.
  return with_pixel_size(base_font, largest_fitting ? largest_fitting : 6);
}

double dialog_font_scale(const DialogTemplate& t, const QFont& font) {
  const QFont base_font = dialog_font(t.font_face, t.font_points);
  return base_font.pixelSize() > 0 ? double(font.pixelSize()) / base_font.pixelSize() : 1.0;
}

namespace {
double the_program_scale = 0;
}  // namespace

void set_program_scale(double scale) {
  the_program_scale = scale;
  // Without an application object the scale is only recorded.
  if (!qApp) return;
  // The application's font at 96 dpi (9 points are 12 pixels there), scaled.
  static const double points = QApplication::font().pointSizeF() > 0
                                   ? QApplication::font().pointSizeF()
                                   : QApplication::font().pixelSize() * 72.0 / 96.0;
  QFont font = QApplication::font();
  // The point size is read once, so repeated calls do not compound: 9 points at scale 1.5 give 18
  // pixels each time.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0 * scale))));
  QApplication::setFont(font);
}

double program_scale() { return the_program_scale; }

double program_or_screen_scale() {
  if (the_program_scale > 0) return the_program_scale;
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? font_scale_for_dpi(screen->logicalDotsPerInch()) : 1.0;
}
