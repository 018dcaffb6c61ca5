// Drawing held images and frames into a real picture area on Qt's offscreen
// platform, read back from the area's backing image.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "display/cvv_image.h"
#include "display/draw_frame.h"
#include "platform/cwnd.h"
#include "platform/device_context.h"
#include "platform/picture_area.h"
#include "tests/display/qt_app.h"

namespace {

// A dialog with a picture area of 580 x 416 as its child with id 1000.
class TestDialog : public CWnd {
 public:
  // The comma operator runs test_app() before the widget is made, since Qt allows no QWidget
  // without a QApplication.
  TestDialog() : CWnd((test_app(), new QWidget)) {
    area = new PictureArea(widget());
    area->setGeometry(0, 0, 580, 416);
    picture = std::make_unique<CWnd>(area);
    widget()->resize(600, 430);
    widget()->show();
    // The wait lets the window reach the screen before a test draws. EXPECT is used because a
    // constructor cannot hold gtest's ASSERT macros, which return.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget()));
  }
  // Deleting the window also deletes the area, its Qt child. Tests that destroy the window
  // themselves rely on widget() being null by then.
  ~TestDialog() override { delete widget(); }
  CWnd* GetDlgItem(int id) const override { return id == 1000 ? picture.get() : nullptr; }

  // The area's pixels as a BGR matrix.
  cv::Mat shown() const {
    QImage& s = area->surface();
    // This header only borrows the surface's pixels, with bytesPerLine as its row step. The
    // conversion below drops the fourth byte and makes a copy, so later draws leave a returned
    // matrix unchanged.
    cv::Mat bgrx(s.height(), s.width(), CV_8UC4, s.bits(), static_cast<size_t>(s.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(bgrx, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
  }

  PictureArea* area = nullptr;
  std::unique_ptr<CWnd> picture;
};

cv::Mat noise(int width, int height, int type) {
  cv::Mat m(height, width, type);
  // The upper bound of randu is exclusive, so 256 gives the whole range 0 to 255.
  cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(256));
  return m;
}

// Alternating black and white columns (or rows).
cv::Mat stripes(int width, int height, bool columns) {
  cv::Mat m(height, width, CV_8UC3, cv::Scalar::all(0));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((columns ? x : y) % 2 == 1) m.at<cv::Vec3b>(y, x) = cv::Vec3b(255, 255, 255);
  return m;
}

// The largest difference in any one channel: 0 means identical pictures. Both must have the same
// size and type, or OpenCV throws.
double max_difference(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

// Pixels that are neither black nor white: blends of the stripes.
int blended_pixels(const cv::Mat& shown) {
  cv::Mat grey;
  cv::cvtColor(shown, grey, cv::COLOR_BGR2GRAY);
  return static_cast<int>(grey.total()) - cv::countNonZero(grey == 0) -
         cv::countNonZero(grey == 255);
}

TEST(Presenter, FrameOfTheClientSizeIsDrawnOneToOne) {
  TestDialog dialog;
  const cv::Mat frame = noise(580, 416, CV_8UC3);
  // Noise has no repeating pattern, so a shift by one pixel or any blending would show as a
  // difference.
  DrawFrameToPicture(&dialog, frame);
  EXPECT_EQ(max_difference(dialog.shown(), frame), 0);
}

// The dialog's file run shrinks its picture off the GUI thread: what that
// gives must draw exactly what the frame itself draws.
TEST(Presenter, APictureShrunkAheadDrawsWhatTheFrameDraws) {
  // Three frames are wider than the area's 580 columns and must be shrunk into new pixels; the
  // 400-column one must come back sharing its own data.
  for (const cv::Mat& frame : {noise(1920, 1080, CV_8UC3), noise(1280, 416, CV_8UC3),
                               noise(640, 480, CV_8UC1), noise(400, 300, CV_8UC3)}) {
    SCOPED_TRACE(frame.cols);
    TestDialog dialog;
    DrawFrameToPicture(&dialog, frame);
    const cv::Mat direct = dialog.shown();
    EXPECT_EQ(PictureAreaSize(&dialog), cv::Size(580, 416));
    cv::Mat buffer;
    const cv::Mat shrunk = ShrinkForPicture(frame, PictureAreaSize(&dialog), buffer);
    // Only a frame the area shrinks is made anew; any other is kept as it is.
    EXPECT_EQ(shrunk.data == frame.data, frame.cols <= 580);
    // Red wipes out the first drawing, so a second draw that did nothing could not pass on
    // leftover pixels.
    dialog.area->surface().fill(Qt::red);
    DrawFrameToPicture(&dialog, shrunk);
    EXPECT_EQ(max_difference(dialog.shown(), direct), 0);
  }
}

TEST(Presenter, StretchModeFollowsTheWidths) {
  struct Case {
    const char* what;
    cv::Mat frame;
    bool halftone;
  };
  // The width alone decides. 1160 columns into 580 blend in pairs, even when the height grows from
  // 208 to 416; 290 columns do not blend, even though 832 rows shrink to 416.
  for (const Case& c : {
           Case{"wider", stripes(1160, 416, true), true},
           Case{"wider and shorter", stripes(1160, 208, true), true},
           Case{"narrower and taller", stripes(290, 832, true), false},
           Case{"as wide, another height", stripes(580, 208, false), false},
       }) {
    SCOPED_TRACE(c.what);
    TestDialog dialog;
    DrawFrameToPicture(&dialog, c.frame);
    const cv::Mat shown = dialog.shown();
    if (c.halftone) {
      // Each area pixel averages one black and one white column.
      cv::Mat grey;
      cv::cvtColor(shown, grey, cv::COLOR_BGR2GRAY);
      double low, high;
      cv::minMaxLoc(grey, &low, &high);
      // The mean of 0 and 255 is 127.5; the bounds leave room for rounding.
      EXPECT_GE(low, 126);
      EXPECT_LE(high, 129);
    } else {
      EXPECT_EQ(blended_pixels(shown), 0);
      // An area left black would also have no blended pixels, so some white must be there.
      // reshape(1) is needed because countNonZero takes a single channel.
      EXPECT_GT(cv::countNonZero(shown.reshape(1)), 0);
    }
  }
}

TEST(Presenter, BottomUpFrameShowsTheSameWayUp) {
  const cv::Mat picture = noise(580, 416, CV_8UC3);
  cv::Mat flipped;
  cv::flip(picture, flipped, 0);
  TestDialog top_down, bottom_up;
  DrawFrameToPicture(&top_down, picture, 0);
  // The last argument 1 says the rows are stored bottom first, which undoes the flip.
  DrawFrameToPicture(&bottom_up, flipped, 1);
  EXPECT_EQ(max_difference(bottom_up.shown(), picture), 0);
  // Stretched too.
  cv::Mat small, small_flipped;
  cv::resize(picture, small, cv::Size(290, 208));
  cv::flip(small, small_flipped, 0);
  DrawFrameToPicture(&top_down, small, 0);
  DrawFrameToPicture(&bottom_up, small_flipped, 1);
  // Enlarging the half-size picture does not give back the original, so the two dialogs are
  // compared with each other.
  EXPECT_EQ(max_difference(bottom_up.shown(), top_down.shown()), 0);
}

TEST(Presenter, GreyAndFourChannelFrames) {
  TestDialog dialog;
  const cv::Mat grey = noise(580, 416, CV_8UC1);
  DrawFrameToPicture(&dialog, grey);
  cv::Mat grey_bgr;
  cv::cvtColor(grey, grey_bgr, cv::COLOR_GRAY2BGR);
  EXPECT_EQ(max_difference(dialog.shown(), grey_bgr), 0);

  // A square frame fills the whole 580 x 416 area: its proportions are not kept.
  DrawFrameToPicture(&dialog, cv::Mat(100, 100, CV_8UC1, cv::Scalar(77)));
  EXPECT_EQ(max_difference(dialog.shown(), cv::Mat(416, 580, CV_8UC3, cv::Scalar::all(77))), 0);

  // The fourth channel is noise too, and the expected picture ignores it.
  const cv::Mat bgra = noise(580, 416, CV_8UC4);
  DrawFrameToPicture(&dialog, bgra);
  cv::Mat bgr;
  cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
  EXPECT_EQ(max_difference(dialog.shown(), bgr), 0);
}

TEST(Presenter, RefusedFramesDrawNothing) {
  TestDialog dialog;
  const cv::Scalar red(0, 0, 255), blue(255, 0, 0);
  // A known red picture goes in first, so that a refused frame must leave it standing.
  DrawFrameToPicture(&dialog, cv::Mat(10, 10, CV_8UC3, red));
  const cv::Mat all_red(416, 580, CV_8UC3, red);
  for (const cv::Mat& refused :
       {cv::Mat(10, 10, CV_8UC2, cv::Scalar::all(200)), cv::Mat(1, 10000, CV_8UC3, blue),
        cv::Mat(10000, 1, CV_8UC3, blue), cv::Mat()}) {
    DrawFrameToPicture(&dialog, refused);
    EXPECT_EQ(max_difference(dialog.shown(), all_red), 0) << refused.size;
  }
  // A side of 9999 is still drawn, while 10000 is refused above.
  DrawFrameToPicture(&dialog, cv::Mat(1, 9999, CV_8UC3, blue));
  EXPECT_EQ(max_difference(dialog.shown(), cv::Mat(416, 580, CV_8UC3, blue)), 0);
}

TEST(Presenter, GoneDialogOrAreaDrawsNothing) {
  // The first widget here is made without TestDialog, so the application must be brought up by
  // hand.
  test_app();
  const cv::Mat frame(416, 580, CV_8UC3, cv::Scalar::all(90));
  DrawFrameToPicture(nullptr, frame);

  CWnd no_picture(new QWidget);  // a window without a child 1000
  DrawFrameToPicture(&no_picture, frame);
  delete no_picture.widget();

  auto dialog = std::make_unique<TestDialog>();
  PictureArea* area = dialog->area;
  delete dialog->widget();  // the dialog window is destroyed, its object stays
  EXPECT_FALSE(dialog->IsWindow());
  EXPECT_FALSE(dialog->picture->IsWindow());
  // GetDlgItem still returns the picture object for 1000, so the draw has to notice that the
  // window behind it is gone.
  DrawFrameToPicture(dialog.get(), frame);
  (void)area;

  TestDialog other;
  // Qt takes a deleted child out of its parent, so the dialog's destructor does not delete the
  // area twice.
  delete other.area;  // only the picture area is gone
  DrawFrameToPicture(&other, frame);
  EXPECT_TRUE(other.IsWindow());
}

TEST(CvvImageDrawing, DrawUnscaledFromPastTheRightEdgeDrawsTheLastColumn) {
  TestDialog dialog;
  CvvImage image;
  cv::Mat picture(2, 4, CV_8UC3);
  // Each column has its own colour; the last, x = 3, is (30, 23, 60).
  for (int x = 0; x < 4; ++x) picture.col(x).setTo(cv::Scalar(10 * x, 20 + x, 60));
  image.CopyFrom(picture, -1);
  CDC* dc = dialog.picture->GetDC();
  // Source column 99 is held to column 3, which leaves one column of the five asked for: only x =
  // 10 is painted, in rows 5 and 6.
  image.DrawUnscaled(dc->GetSafeHdc(), 10, 5, 5, 2, 99, 0);
  dialog.picture->ReleaseDC(dc);
  const cv::Mat shown = dialog.shown();
  EXPECT_EQ(shown.at<cv::Vec3b>(5, 10), cv::Vec3b(30, 23, 60));
  EXPECT_EQ(shown.at<cv::Vec3b>(6, 10), cv::Vec3b(30, 23, 60));
  EXPECT_EQ(shown.at<cv::Vec3b>(5, 11), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(shown.at<cv::Vec3b>(5, 9), cv::Vec3b(0, 0, 0));

  // An image without columns has no last column: nothing is drawn.
  CvvImage empty_rows;
  ASSERT_TRUE(empty_rows.CreateImage(0, 3, 24, 0));
  dc = dialog.picture->GetDC();
  empty_rows.DrawUnscaled(dc->GetSafeHdc(), 0, 0, 5, 3, 0, 0);
  dialog.picture->ReleaseDC(dc);
  // The earlier picture starts at (10, 5), outside this rectangle, so anything found here would
  // come from the empty image.
  EXPECT_EQ(cv::countNonZero(dialog.shown()(cv::Rect(0, 0, 5, 3)).reshape(1)), 0);
}

TEST(CvvImageDrawing, DrawIntoRectHonoursTheTargetAndAnEmptyHolderDrawsNothing) {
  TestDialog dialog;
  CDC* dc = dialog.picture->GetDC();
  CvvImage image;
  // Left 40 and right 20, top 30 and bottom 10 cover x 20 to 39 and y 10 to 29.
  RECT target{40, 30, 20, 10};  // corners the other way round
  image.DrawIntoRect(dc->GetSafeHdc(), &target);
  EXPECT_EQ(cv::countNonZero(dialog.shown().reshape(1)), 0);

  // No channel of this colour is 0, so each painted pixel adds exactly three to the non-zero
  // count.
  image.CopyFrom(cv::Mat(5, 5, CV_8UC3, cv::Scalar(1, 2, 3)), -1);
  image.DrawIntoRect(dc->GetSafeHdc(), nullptr);
  image.DrawIntoRect(dc->GetSafeHdc(), &target);
  dialog.picture->ReleaseDC(dc);
  const cv::Mat shown = dialog.shown();
  EXPECT_EQ(cv::countNonZero(shown(cv::Rect(20, 10, 20, 20)).reshape(1) == 0), 0);
  // With the target full, a total of 1200 means nothing was painted outside it, by the null
  // rectangle's call either.
  EXPECT_EQ(cv::countNonZero(shown.reshape(1)), 20 * 20 * 3);
}

}  // namespace
