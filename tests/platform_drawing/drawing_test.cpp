// The drawing stand-in on Qt's offscreen platform: device contexts over a
// picture area, 1:1 and stretched bitmap drawing, read back from the area's
// backing image.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QTest>
#include <cstring>
#include <vector>

#include "platform/cwnd.h"
#include "platform/device_context.h"
#include "platform/dib.h"
#include "platform/picture_area.h"

namespace {

// QApplication keeps references to argc and argv for its whole life, so they are static too.
QApplication& app() {
  static int argc = 1;
  static char name[] = "test_platform_drawing";
  static char* argv[] = {name, nullptr};
  static QApplication instance(argc, argv);
  return instance;
}

// Counts paints, to show that drawing repaints at once.
class CountingArea : public PictureArea {
 public:
  using PictureArea::PictureArea;
  int paints = 0;

 protected:
  // The base class still does the painting, so counting does not change what is shown.
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    PictureArea::paintEvent(event);
  }
};

// A DIB in memory: header, colour table and pixels.
struct Dib {
  BITMAPINFO info{};
  std::vector<uint8_t> bits;
  size_t stride = 0;

  // A positive height means bottom-up rows and a negative one top-down. Pixels start at zero, and
  // the colour table is a grey ramp in which index 77 shows as (77, 77, 77).
  Dib(int width, int height, int bit_count, bool bottom_up) {
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = bottom_up ? height : -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<uint16_t>(bit_count);
    info.bmiHeader.biCompression = BI_RGB;
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      info.bmiColors[i] = RGBQUAD{v, v, v, 0};
    }
    // Scan lines are padded to whole groups of four bytes: 2 pixels of 24 bits give (48 + 31) / 32
    // = 2 groups, so 8 bytes for 6 of colour.
    stride = ((static_cast<size_t>(width) * bit_count + 31) / 32) * 4;
    bits.assign(stride * height, 0);
  }
  // Sets scan line `row` (memory order), column `col`, to blue-green-red.
  void set(int row, int col, uint8_t b, uint8_t g, uint8_t r) {
    // The row counts from the start of memory, so in a bottom-up bitmap row 0 is the lowest on
    // screen. At 8 bits only b is stored, as a colour table index; at 32 bits the fourth byte
    // stays zero.
    uint8_t* p = bits.data() + stride * row + col * (info.bmiHeader.biBitCount / 8);
    if (info.bmiHeader.biBitCount == 8) {
      p[0] = b;
    } else {
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
};

// Drops the alpha byte so that results compare equal to rgb(), which leaves that byte zero, unlike
// Qt's qRgb().
QRgb pixel(PictureArea& area, int x, int y) { return area.surface().pixel(x, y) & 0xFFFFFFu; }

constexpr QRgb rgb(int r, int g, int b) { return static_cast<QRgb>((r << 16) | (g << 8) | b); }

// Shows an 8 x 6 area and holds a device context on it for the length of a test. Members are built
// in the order declared: the application before any widget, and the area before the window that
// wraps it.
class Drawing : public ::testing::Test {
 protected:
  void SetUp() override {
    area.resize(8, 6);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    dc = window.GetDC();
    ASSERT_NE(dc, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp failed, in which case there may be no context
    // to release.
    if (dc != nullptr) window.ReleaseDC(dc);
  }
  QApplication& application = app();  // before any widget
  CountingArea area;
  CWnd window{&area};
  CDC* dc = nullptr;
};

TEST_F(Drawing, AreaIsBlackUntilDrawnAndReportsItsClientRect) {
  // Starts with nonzero values so that the zeros for left and top prove the call wrote them.
  RECT rect{1, 2, 3, 4};
  window.GetClientRect(&rect);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 8);
  EXPECT_EQ(rect.bottom, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(pixel(area, x, y), 0u);
}

// A 2 x 2 bitmap: top row red, green; bottom row blue, white, in either row order.
TEST_F(Drawing, TopDownAndBottomUpBitmapsShowUprightAtEveryBitCount) {
  for (int bits : {24, 32}) {
    for (bool bottom_up : {false, true}) {
      Dib dib(2, 2, bits, bottom_up);
      // In the bottom-up form the picture's top row is the last scan line in memory, row 1 of 2.
      const int top = bottom_up ? 1 : 0;
      const int bottom = 1 - top;
      dib.set(top, 0, 0, 0, 255);
      dib.set(top, 1, 0, 255, 0);
      dib.set(bottom, 0, 255, 0, 0);
      dib.set(bottom, 1, 255, 255, 255);
      // The result is the number of scan lines handled, not a success flag.
      EXPECT_EQ(
          SetDIBitsToDevice(dc, 3, 2, 2, 2, 0, 0, 0, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS),
          2);
      SCOPED_TRACE(testing::Message() << bits << " bits, bottom-up " << bottom_up);
      EXPECT_EQ(pixel(area, 3, 2), rgb(255, 0, 0));
      EXPECT_EQ(pixel(area, 4, 2), rgb(0, 255, 0));
      EXPECT_EQ(pixel(area, 3, 3), rgb(0, 0, 255));
      EXPECT_EQ(pixel(area, 4, 3), rgb(255, 255, 255));
      // The neighbours on either side must stay black, which would catch a wrong width or padding
      // bytes drawn as pixels.
      EXPECT_EQ(pixel(area, 2, 2), 0u);
      EXPECT_EQ(pixel(area, 5, 3), 0u);
    }
  }
}

TEST_F(Drawing, EightBitPixelsGoThroughTheColourTable) {
  Dib dib(3, 1, 8, false);
  dib.set(0, 0, 0, 0, 0);
  dib.set(0, 1, 77, 0, 0);
  dib.set(0, 2, 200, 0, 0);
  // Changing one entry tells a real table look-up from simply using the index as a grey level.
  dib.info.bmiColors[200] = RGBQUAD{10, 20, 30, 0};  // blue, green, red
  ASSERT_EQ(
      SetDIBitsToDevice(dc, 0, 0, 3, 1, 0, 0, 0, 1, dib.bits.data(), &dib.info, DIB_RGB_COLORS), 1);
  EXPECT_EQ(pixel(area, 1, 0), rgb(77, 77, 77));
  EXPECT_EQ(pixel(area, 2, 0), rgb(30, 20, 10));
}

// Rows 2..3 of a top-down 4 x 4 bitmap, handed over from scan line 2 only.
TEST_F(Drawing, SetDIBitsDrawsFromTheScanLinesItIsGiven) {
  Dib dib(4, 4, 24, false);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      dib.set(row, col, 0, static_cast<uint8_t>(row * 60), static_cast<uint8_t>(col * 60 + 10));
  const uint8_t* band = dib.bits.data() + 2 * dib.stride;
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 3, 2, 1, 2, 2, 2, band, &dib.info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(pixel(area, 0, 0), rgb(70, 120, 0));   // row 2, column 1
  EXPECT_EQ(pixel(area, 2, 1), rgb(190, 180, 0));  // row 3, column 3
  EXPECT_EQ(pixel(area, 3, 0), 0u);                // past the last column of the bitmap
  EXPECT_EQ(pixel(area, 0, 2), 0u);
}

TEST_F(Drawing, DrawingIsClippedToTheArea) {
  Dib dib(4, 4, 24, false);
  // Red holds 10 * column + row, so a pixel read back tells which source pixel it came from.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) dib.set(row, col, 0, 0, static_cast<uint8_t>(10 * col + row));
  EXPECT_EQ(
      SetDIBitsToDevice(dc, -2, 4, 4, 4, 0, 0, 0, 4, dib.bits.data(), &dib.info, DIB_RGB_COLORS),
      4);
  // With the left edge at -2, area column 0 shows bitmap column 2, so red is 10 * 2 + 0 = 20.
  // Clipping does not lower the returned count of 4.
  EXPECT_EQ(pixel(area, 0, 4), rgb(20, 0, 0));
  EXPECT_EQ(pixel(area, 1, 5), rgb(31, 0, 0));
  EXPECT_EQ(pixel(area, 2, 5), 0u);
  Dib big(20, 20, 24, false);
  big.bits.assign(big.bits.size(), 9);
  SetStretchBltMode(dc, COLORONCOLOR);
  // The 40 x 40 target runs far past the 8 x 6 area. The result counts source lines, 20, and not
  // the rows drawn.
  EXPECT_EQ(StretchDIBits(dc, 5, 3, 40, 40, 0, 0, 20, 20, big.bits.data(), &big.info,
                          DIB_RGB_COLORS, SRCCOPY),
            20);
  EXPECT_EQ(pixel(area, 7, 5), rgb(9, 9, 9));
  EXPECT_EQ(pixel(area, 4, 3), 0u);
}

// Alternating black and white columns shrunk to half width: averaging gives
// grey, the nearest pixel gives black or white.
TEST_F(Drawing, HalftoneAveragesAreasAndColorOnColorTakesTheNearestPixel) {
  Dib dib(16, 6, 24, false);
  for (int row = 0; row < 6; ++row)
    for (int col = 1; col < 16; col += 2) dib.set(row, col, 255, 255, 255);

  // Setting a mode returns the one before it, and a new context starts with BLACKONWHITE.
  EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
  ASSERT_EQ(StretchDIBits(dc, 0, 0, 8, 6, 0, 0, 16, 6, dib.bits.data(), &dib.info, DIB_RGB_COLORS,
                          SRCCOPY),
            6);
  // Each target pixel covers one black and one white column, whose mean is 127.5; the tolerance
  // leaves room for rounding either way.
  for (int x = 0; x < 8; ++x) {
    const int grey = qRed(pixel(area, x, 3));
    EXPECT_NEAR(grey, 128, 2) << x;
  }
  EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), HALFTONE);
  ASSERT_EQ(StretchDIBits(dc, 0, 0, 8, 6, 0, 0, 16, 6, dib.bits.data(), &dib.info, DIB_RGB_COLORS,
                          SRCCOPY),
            6);
  for (int x = 0; x < 8; ++x) {
    const QRgb p = pixel(area, x, 3);
    EXPECT_TRUE(p == 0u || p == rgb(255, 255, 255)) << x;
  }
}

// Two rows stretched to six make each source row three high: area rows 0 to 2 are red, and row 3
// is the first of the black lower row.
TEST_F(Drawing, StretchingABottomUpBitmapKeepsItUpright) {
  Dib dib(2, 2, 24, true);
  dib.set(1, 0, 0, 0, 255);  // scan line 1 is the top row
  dib.set(1, 1, 0, 0, 255);
  SetStretchBltMode(dc, COLORONCOLOR);
  ASSERT_EQ(StretchDIBits(dc, 0, 0, 8, 6, 0, 0, 2, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS,
                          SRCCOPY),
            2);
  EXPECT_EQ(pixel(area, 4, 0), rgb(255, 0, 0));
  EXPECT_EQ(pixel(area, 4, 2), rgb(255, 0, 0));
  EXPECT_EQ(pixel(area, 4, 3), 0u);
}

// The bitmap is all white, so a stray pixel would show on the black area. Every call is refused
// with 0.
TEST_F(Drawing, InvalidCallsDrawNothing) {
  Dib dib(2, 2, 24, false);
  dib.bits.assign(dib.bits.size(), 255);
  Dib sixteen = dib;
  // Only the header differs in this copy; the calls below all pass the pixels of the first bitmap.
  sixteen.info.bmiHeader.biBitCount = 16;
  const void* b = dib.bits.data();
  EXPECT_EQ(SetStretchBltMode(dc, 99), 0);
  EXPECT_EQ(SetStretchBltMode(nullptr, HALFTONE), 0);
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, b, &sixteen.info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, b, &dib.info, DIB_PAL_COLORS), 0);
  EXPECT_EQ(SetDIBitsToDevice(nullptr, 0, 0, 2, 2, 0, 0, 0, 2, b, &dib.info, DIB_RGB_COLORS), 0);
  // Source row 5 lies outside a bitmap of 2 rows.
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 5, 0, 2, b, &dib.info, DIB_RGB_COLORS), 0);
  // The raster operation is 0 here; the drawing tests above use SRCCOPY.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, b, &dib.info, DIB_RGB_COLORS, 0), 0);
  // Columns 1 to 2 are asked for, but the last one is column 1. A stretch reaching past its source
  // is refused as a whole, not clipped.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 1, 0, 2, 2, b, &dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
  // A target without width has nothing to draw.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 0, 4, 0, 0, 2, 2, b, &dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(pixel(area, x, y), 0u);
}

TEST_F(Drawing, DrawingRepaintsTheAreaAtOnce) {
  Dib dib(2, 2, 24, false);
  // Compared with the count before the call, since showing the window has already caused paints.
  const int before = area.paints;
  SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS);
  EXPECT_EQ(area.paints, before + 1);  // no event processing in between
}

// The area is on the heap so that it can be deleted while two windows and a context still refer to
// it.
TEST(Window, GoneWidgetsAndForeignContexts) {
  app();
  auto* area = new PictureArea;
  area->resize(4, 4);
  CWnd window(area);
  CWnd other(area);
  CDC* dc = window.GetDC();
  ASSERT_NE(dc, nullptr);
  // A context can be released only through the window that gave it out; 0 means nothing was
  // released, so dc stays usable.
  EXPECT_EQ(other.ReleaseDC(dc), 0);
  EXPECT_EQ(other.ReleaseDC(nullptr), 0);

  delete area;
  EXPECT_FALSE(window.IsWindow());
  EXPECT_EQ(window.widget(), nullptr);
  EXPECT_EQ(window.GetDC(), nullptr);
  RECT rect{1, 1, 1, 1};
  window.GetClientRect(&rect);
  // With the widget gone the rectangle is cleared, not left at its old values.
  EXPECT_EQ(rect.right, 0);
  // A context that outlived its area draws nothing.
  Dib dib(2, 2, 24, false);
  EXPECT_EQ(
      SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS), 0);
  // The context object outlives the area and still has to be given back to its window.
  EXPECT_EQ(window.ReleaseDC(dc), 1);

  QWidget plain;
  CWnd plain_window(&plain);
  EXPECT_TRUE(plain_window.IsWindow());
  // Device contexts exist for picture areas only, so a plain widget counts as a window but yields
  // none.
  EXPECT_EQ(plain_window.GetDC(), nullptr);
  EXPECT_EQ(plain_window.GetDlgItem(1000), nullptr);
}

}  // namespace
