// CvvImage without drawing: creating, refusing, copying, files, filling,
// showing; build_bitmap_header and make_positive_rect.
#include "display/cvv_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "display/bitmap_header.h"
#include "tests/display/qt_app.h"

namespace {

// A colour picture whose every pixel differs from its neighbours.
cv::Mat gradient(int width, int height) {
  // Blue grows by 7 along a row and green by 11 down a column. The largest picture used here,
  // 32x24, reaches 217 and 253, so no value wraps past 255.
  cv::Mat m(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 7), static_cast<uchar>(y * 11),
                                        static_cast<uchar>(x + y));
  return m;
}

// Size and type are compared first because cv::norm throws on matrices that do not match.
bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(BitmapHeader, SignOfHeightAndGreyRamp) {
  struct Case {
    int height, bits, origin, expected_height;
  };
  // The sign comes from the origin alone: 0 gives a negative height (rows from the top), 1 a
  // positive one. The sign passed in is dropped, so -30 with origin 1 becomes 30.
  for (const Case& c :
       {Case{30, 24, 0, -30}, Case{30, 24, 1, 30}, Case{-30, 8, 1, 30}, Case{-30, 32, 0, -30}}) {
    BITMAPINFO info;
    // Filling with 0x5A first makes an untouched field visible: the zeros below must have been
    // written, and a surviving 0x5A in the colour table shows it was left alone.
    std::memset(&info, 0x5A, sizeof(info));
    build_bitmap_header(&info, 17, c.height, c.bits, c.origin);
    const BITMAPINFOHEADER& h = info.bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 17);
    EXPECT_EQ(h.biHeight, c.expected_height);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bits);
    EXPECT_EQ(h.biCompression, BI_RGB);
    EXPECT_EQ(h.biSizeImage | h.biClrUsed | h.biClrImportant, 0u);
    EXPECT_EQ(h.biXPelsPerMeter | h.biYPelsPerMeter, 0);
    if (c.bits == 8) {
      for (int i = 0; i < 256; ++i) {
        const RGBQUAD q = info.bmiColors[i];
        ASSERT_TRUE(q.rgbBlue == i && q.rgbGreen == i && q.rgbRed == i && q.rgbReserved == 0);
      }
    } else {
      EXPECT_EQ(info.bmiColors[7].rgbBlue, 0x5A);  // the colour table is not written
    }
  }
}

TEST(BitmapHeader, MakePositiveRect) {
  // The rectangle is given with its corners swapped: left 10 and right 5 become x 5 and width 5,
  // top 20 and bottom 2 become y 2 and height 18.
  EXPECT_EQ(make_positive_rect(RECT{10, 20, 5, 2}), cv::Rect(5, 2, 5, 18));
  EXPECT_EQ(make_positive_rect(RECT{0, 0, 580, 416}), cv::Rect(0, 0, 580, 416));
}

TEST(CvvImage, CreatesBitmapRowsAndRefusesWithoutChange) {
  CvvImage image;
  EXPECT_FALSE(image.HasImage());
  ASSERT_TRUE(image.CreateImage(5, 3, 24, 0));
  const cv::Mat held = image.GetImage();
  EXPECT_EQ(held.type(), CV_8UC3);
  EXPECT_EQ(held.step, 16u);  // 15 bytes padded to a multiple of 4
  struct Case {
    int width, height, bits, origin;
  };
  // Each case breaks one rule: an origin other than 0 or 1, 16 bits, a side of 10000, or a
  // negative width. The unchanged data pointer shows that the refusal comes before the old image
  // is given up.
  for (const Case& c : {Case{5, 3, 24, 2}, Case{5, 3, 16, 0}, Case{10000, 3, 24, 0},
                        Case{5, 10000, 8, 0}, Case{-1, 3, 24, 0}, Case{5, 3, 24, -1}}) {
    EXPECT_FALSE(image.CreateImage(c.width, c.height, c.bits, c.origin));
    EXPECT_EQ(image.GetImage().data, held.data);
    EXPECT_EQ(image.Origin(), 0);
  }
  // 9999 is the largest side accepted, and its one-byte pixels are padded to a row of 10000.
  EXPECT_TRUE(image.CreateImage(9999, 1, 8, 0));
  EXPECT_EQ(image.GetImage().step, 10000u);
  // An empty size is accepted and counts as an image, so HasImage() does not promise that there
  // are pixels.
  EXPECT_TRUE(image.CreateImage(0, 0, 32, 0));
  EXPECT_TRUE(image.HasImage());
  image.Destroy();
  EXPECT_FALSE(image.HasImage());
}

TEST(CvvImage, ChangingOnlyTheOriginKeepsTheImage) {
  CvvImage image;
  ASSERT_TRUE(image.CreateImage(6, 4, 32, 0));
  const uchar* data = image.GetImage().data;
  // With the same size and depth the buffer is kept and only the origin changes; a new depth, as
  // below, gives an image of another type.
  ASSERT_TRUE(image.CreateImage(6, 4, 32, 1));
  EXPECT_EQ(image.GetImage().data, data);
  EXPECT_EQ(image.Origin(), 1);
  ASSERT_TRUE(image.CreateImage(6, 4, 24, 1));
  EXPECT_EQ(image.GetImage().type(), CV_8UC3);
}

TEST(CvvImage, CopyFromChoosesGreyOrColour) {
  const cv::Mat colour = gradient(7, 5);
  cv::Mat grey;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  cv::Mat bgra;
  cv::cvtColor(colour, bgra, cv::COLOR_BGR2BGRA);
  struct Case {
    cv::Mat source;
    int desired;
    int type;
  };
  // -1 keeps the source's channels, 0 makes grey and 1 makes colour. A four-channel source stays
  // at four with -1.
  for (const Case& c :
       {Case{colour, -1, CV_8UC3}, Case{colour, 0, CV_8UC1}, Case{grey, -1, CV_8UC1},
        Case{grey, 1, CV_8UC3}, Case{bgra, -1, CV_8UC4}, Case{bgra, 0, CV_8UC1}}) {
    CvvImage image;
    image.CopyFrom(c.source, c.desired, 1);
    ASSERT_TRUE(image.HasImage());
    EXPECT_EQ(image.GetImage().type(), c.type);
    EXPECT_EQ(image.Origin(), 1);
  }
  CvvImage image;
  image.CopyFrom(colour, -1);
  EXPECT_TRUE(same_pixels(image.GetImage(), colour));
  image.CopyFrom(grey, 0);
  EXPECT_TRUE(same_pixels(image.GetImage(), grey));
  // A region of the source copies only that region.
  image.CopyFrom(colour(cv::Rect(2, 1, 3, 2)), -1);
  // The region's rows are 9 bytes long but lie 21 bytes apart in the source, so a copy that
  // ignored the row step would bring in wrong pixels.
  EXPECT_TRUE(same_pixels(image.GetImage(), colour(cv::Rect(2, 1, 3, 2))));
  // Holder to holder carries the origin along.
  CvvImage bottom_up;
  bottom_up.CopyFrom(colour, -1, 1);
  CvvImage copy;
  copy.CopyFrom(bottom_up, 0);
  EXPECT_EQ(copy.Origin(), 1);
  EXPECT_TRUE(same_pixels(copy.GetImage(), grey));
}

TEST(CvvImage, RefusedSourcesLeaveTheHolderAsItWas) {
  CvvImage image;
  image.CopyFrom(gradient(4, 4), -1);
  const uchar* data = image.GetImage().data;
  image.CopyFrom(cv::Mat(4, 4, CV_8UC2, cv::Scalar::all(9)), -1);  // would be 16 bits
  image.CopyFrom(cv::Mat(), -1);
  image.CopyFrom(cv::Mat(1, 10000, CV_8UC3, cv::Scalar::all(9)), -1);
  CvvImage empty;
  image.CopyFrom(empty, -1);
  // The same pointer shows that the buffer was not replaced, and the pixel check after it that
  // nothing was written into it.
  EXPECT_EQ(image.GetImage().data, data);
  EXPECT_TRUE(same_pixels(image.GetImage(), gradient(4, 4)));
}

TEST(CvvImage, FillColorSpreadsTheBytesOverTheChannels) {
  CvvImage image;
  image.FillColor(0x112233);  // an empty holder stays empty
  EXPECT_FALSE(image.HasImage());
  ASSERT_TRUE(image.CreateImage(3, 2, 24, 0));
  // The lowest byte goes to the first channel: 0x11 to blue, 0x22 to green, 0x33 to red. With 32
  // bits the top byte, 0xF0 below, fills the fourth.
  image.FillColor(0x00332211);
  EXPECT_TRUE(same_pixels(image.GetImage(), cv::Mat(2, 3, CV_8UC3, cv::Scalar(0x11, 0x22, 0x33))));
  ASSERT_TRUE(image.CreateImage(3, 2, 32, 0));
  image.FillColor(static_cast<int>(0xF0332211u));
  EXPECT_EQ(image.GetImage().at<cv::Vec4b>(1, 2), cv::Vec4b(0x11, 0x22, 0x33, 0xF0));
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the file name, so tests of this fixture do not share a file. PNG
    // loses nothing, which lets the tests compare pixels exactly.
    path = ::testing::TempDir() + "cvv_image_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
    picture = gradient(20, 10);
    ASSERT_TRUE(cv::imwrite(path, picture));
  }
  void TearDown() override { std::remove(path.c_str()); }
  std::string path;
  cv::Mat picture;
};

TEST_F(Files, SaveAndLoadRoundTrip) {
  CvvImage image;
  EXPECT_FALSE(image.SaveFile(path.c_str()));  // nothing held
  ASSERT_TRUE(image.LoadFile(path.c_str(), 1));
  EXPECT_TRUE(same_pixels(image.GetImage(), picture));
  const std::string saved = path + ".copy.png";
  EXPECT_TRUE(image.SaveFile(saved.c_str()));
  CvvImage reloaded;
  ASSERT_TRUE(reloaded.LoadFile(saved.c_str(), 0));
  EXPECT_EQ(reloaded.GetImage().type(), CV_8UC1);
  std::remove(saved.c_str());
  EXPECT_FALSE(reloaded.LoadFile((path + ".missing.png").c_str(), 1));
  // The failed load leaves the grey image from the load before it in place.
  EXPECT_EQ(reloaded.GetImage().type(), CV_8UC1);
}

TEST_F(Files, LoadFileRegionClipsAndRefuses) {
  struct Case {
    cv::Rect region;
    bool result;
    cv::Rect loaded;  // the part of the picture held afterwards
  };
  const cv::Rect whole(0, 0, 20, 10);
  // A region is cut to the 20x10 picture: {-2, -3, 5, 5} reaches x 3 and y 2, which leaves 3x2 at
  // the corner, and {15, 8, 10, 10} keeps 5x2. A region with nothing left, or a negative width, is
  // refused.
  for (const Case& c : {
           Case{{3, 2, 5, 4}, true, {3, 2, 5, 4}},
           Case{{3, 2, 0, 4}, true, whole},  // a zero width means the whole image
           Case{{-2, -3, 5, 5}, true, {0, 0, 3, 2}},
           Case{{15, 8, 10, 10}, true, {15, 8, 5, 2}},
           Case{{-9, 0, 5, 5}, false, {}},  // entirely left of the image
           Case{{21, 0, 5, 5}, false, {}},
           Case{{0, 0, -1, 5}, false, {}},
       }) {
    SCOPED_TRACE(testing::Message() << c.region);
    CvvImage image;
    EXPECT_EQ(image.LoadFileRegion(path.c_str(), -1, c.region), c.result);
    if (c.result) {
      EXPECT_TRUE(same_pixels(image.GetImage(), picture(c.loaded)));
    } else {
      EXPECT_FALSE(image.HasImage());
    }
  }
  CvvImage image;
  // A RECT holds edges, not a size: 9 - 4 gives width 5 and 7 - 1 gives height 6.
  ASSERT_TRUE(image.LoadFileRegion(path.c_str(), 0, RECT{4, 1, 9, 7}));
  EXPECT_EQ(image.GetImage().size(), cv::Size(5, 6));
}

TEST(CvvImage, ShowInWindowShowsTheHeldImage) {
  test_app();
  CvvImage image;
  image.ShowInWindow("cvv_empty");  // nothing held: no window
  image.CopyFrom(gradient(32, 24), -1);
  cv::namedWindow("cvv_shown", cv::WINDOW_NORMAL);
  image.ShowInWindow("cvv_shown");
  // Lets the window handle its pending events before its visibility is asked for.
  cv::waitKey(1);
  EXPECT_GT(cv::getWindowProperty("cvv_shown", cv::WND_PROP_VISIBLE), 0);
  cv::destroyAllWindows();
}

}  // namespace
