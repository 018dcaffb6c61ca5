#include "platform/dialog_scale.h"

#include <QFontMetrics>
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
  if (!(logical_dpi > 0)) return 1.0;
  return std::max(0.5, std::round(logical_dpi / 96.0 * 4) / 4);
}

QSize dialog_client_size(const DialogTemplate& t, const QFont& font) {
  return dialog_rect_to_pixels(QRect(0, 0, t.cx, t.cy), dialog_base_units(font)).size();
}

QFont fitted_dialog_font(const DialogTemplate& t, double scale, const QRect& available,
                         const QSize& frame) {
  const QFont base_font = dialog_font(t.font_face, t.font_points);
  const int wanted = std::max(1, static_cast<int>(std::lround(base_font.pixelSize() * scale)));
  const auto fits = [&](const QFont& f) {
    if (available.isEmpty()) return true;
    const QSize s = dialog_client_size(t, f);
    return s.width() + frame.width() <= available.width() &&
           s.height() + frame.height() <= available.height() &&
           s.height() <= available.height() * kHeightShare;
  };
  const QFont scaled = with_pixel_size(base_font, wanted);
  if (fits(scaled)) return scaled;

  const double proportions = aspect(dialog_client_size(t, base_font));
  int largest_fitting = 0;
  for (int pixels = wanted - 1; pixels >= 6; --pixels) {
    const QFont f = with_pixel_size(base_font, pixels);
    if (!fits(f)) continue;
    if (!largest_fitting) largest_fitting = pixels;
    const double off = std::abs(aspect(dialog_client_size(t, f)) / proportions - 1);
    if (off <= kProportionTolerance && labels_fit(t, f)) return f;
  }
  return with_pixel_size(base_font, largest_fitting ? largest_fitting : 6);
}
