// Where new windows go: clear of those already there where room allows,
// smaller where it does not, and always inside the available area.
#include "platform/window_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const QRect kArea(0, 0, 1600, 1000);
// The dialog and the console below it as openbox frames them at 96 dpi.
const QRect kDialog(0, 0, 966, 517);
const QRect kConsole(0, 517, 652, 335);

bool clear_of(const QRect& r, const std::vector<QRect>& taken) {
  for (const QRect& t : taken)
    if (r.intersects(t)) return false;
  return true;
}

TEST(WindowPlacement, NewWindowsGoBesideTheDialogClearOfEachOther) {
  std::vector<QRect> taken{kDialog, kConsole};
  // The three windows of the marker run, one after another.
  std::vector<QRect> placed;
  for (int i = 0; i < 3; ++i) {
    const QRect r = find_window_place(QSize(402, 325), kArea, taken);
    EXPECT_TRUE(kArea.contains(r)) << i;
    EXPECT_TRUE(clear_of(r, taken)) << i;
    EXPECT_EQ(r.size(), QSize(402, 325)) << i;
    placed.push_back(r);
    taken.push_back(r);
  }
  EXPECT_EQ(placed[0].topLeft(), QPoint(966, 0));  // right of the dialog, at the top
  EXPECT_EQ(placed[1].topLeft(), QPoint(966, 325));
}

TEST(WindowPlacement, SmallerWhereThereIsNoRoomInsideTheAreaWhenNothingIsFree) {
  const std::vector<QRect> taken{kDialog, kConsole};
  // Too large for any free spot: smaller, with its proportions.
  const QRect smaller = find_window_place(QSize(800, 600), kArea, taken);
  EXPECT_TRUE(kArea.contains(smaller));
  EXPECT_TRUE(clear_of(smaller, taken));
  EXPECT_LT(smaller.width(), 800);
  EXPECT_NEAR(double(smaller.width()) / smaller.height(), 800.0 / 600, 0.02);

  // Nothing free at all: its own size, still inside the area.
  const QRect covered = find_window_place(QSize(500, 400), kArea, {kArea});
  EXPECT_TRUE(kArea.contains(covered));
  EXPECT_EQ(covered.size(), QSize(500, 400));
  // Larger than the area: cut to it.
  EXPECT_EQ(find_window_place(QSize(2000, 1200), kArea, {kArea}), kArea);
  // An area that does not start at the origin (a panel above).
  const QRect below_panel(0, 30, 1600, 970);
  EXPECT_EQ(find_window_place(QSize(660, 330), below_panel, {}).topLeft(), QPoint(0, 30));
}

}  // namespace
