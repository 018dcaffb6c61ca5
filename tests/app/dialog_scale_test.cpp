// The main dialog's font on screens of 96 to 192 dpi: it follows the
// screen's scale in the steps Windows uses, and where the dialog would not
// fit it shrinks to a size that keeps the template's proportions and every
// label whole.
#include "platform/dialog_scale.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <clocale>

#include "platform/console.h"
#include "platform/dialog_units.h"
#include "platform/resources.h"
#include "res/resource.h"
#include "tests/app/app_support.h"

namespace {

QApplication& app() { return test_application(); }

TEST(DialogScale, QuarterStepsOfTheLogicalDpi) {
  struct Case {
    double dpi, scale;
  } cases[] = {{96, 1}, {100, 1}, {120, 1.25}, {144, 1.5}, {192, 2}, {72, 0.75}, {0, 1}};
  for (const Case& c : cases) EXPECT_EQ(font_scale_for_dpi(c.dpi), c.scale) << c.dpi;
}

TEST(DialogScale, MainDialogFitsWithItsProportions) {
  app();
  const DialogTemplate* t = find_dialog_template(IDD_TAVRIN_DIALOG);
  ASSERT_NE(t, nullptr);
  const QSize at_96 = dialog_client_size(*t, dialog_font(t->font_face, t->font_points));
  EXPECT_EQ(at_96, QSize(964, 492));
  const double proportions = double(at_96.width()) / at_96.height();

  struct Case {
    double scale;
    QRect available;  // logical pixels
    int pixels;       // the font's pixel size, 0: any that fits
  } cases[] = {
      {1.0, QRect(0, 0, 1600, 1000), 12},   // 96 dpi
      {1.25, QRect(0, 0, 1600, 1000), 15},  // 120 dpi: Qt leaves the whole scale to the font
      {1.0, QRect(0, 0, 800, 500), 0},      // 144 and 192 dpi: Qt doubles the pixels
      {2.0, QRect(0, 0, 1600, 1000), 0},    // 200 % in the font alone
      {1.0, QRect(0, 0, 1024, 600), 0},     // a small screen
  };
  for (const Case& c : cases) {
    const QFont font = fitted_dialog_font(*t, c.scale, c.available);
    const QSize size = dialog_client_size(*t, font);
    SCOPED_TRACE(std::to_string(c.scale) + " in " + std::to_string(c.available.width()) + "x" +
                 std::to_string(c.available.height()) + ": " + std::to_string(font.pixelSize()) +
                 " px");
    if (c.pixels) {
      EXPECT_EQ(font.pixelSize(), c.pixels);
    }
    EXPECT_LE(size.width() + 16, c.available.width());
    EXPECT_LE(size.height(), c.available.height() * 3 / 4);  // room for the console below
    EXPECT_NEAR(double(size.width()) / size.height(), proportions, proportions * 0.03);
    const QFontMetrics metrics(font);
    const QSize base = dialog_base_units(font);
    for (const DialogControl& control : t->controls) {
      if (control.kind != ControlKind::kPushButton) continue;
      EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(control.text)) + 2,
                dialog_units_to_pixels(control.cx, base.width(), 4))
          << control.text;
    }
  }
}

// With the console's room asked for, the dialog and a console of 80 by 12
// at the same scale fit one above the other, as large as that allows.
TEST(DialogScale, LeavesRoomBelowForTheConsoleAtTheSameScale) {
  app();
  const DialogTemplate* t = find_dialog_template(IDD_TAVRIN_DIALOG);
  ASSERT_NE(t, nullptr);
  const auto console_room = [](double scale) {
    return console_frame_size(scale).height() + kConsoleFrameHeight;
  };
  const QRect screen(0, 0, 1600, 1000);
  for (double wanted : {1.0, 1.5, 2.0}) {
    const QFont font = fitted_dialog_font(*t, wanted, screen, QSize(16, 40), console_room);
    const double scale = dialog_font_scale(*t, font);
    SCOPED_TRACE(std::to_string(wanted) + ": " + std::to_string(scale));
    const QSize dialog = dialog_client_size(*t, font);
    EXPECT_LE(dialog.height() + 40 + console_room(scale), screen.height());
    EXPECT_LE(scale, wanted);
    EXPECT_GE(scale, std::min(wanted, 1.2));
  }
}

}  // namespace
