// The halftone shrink against OpenCV's area resize: the same pixels within
// one level, for whole and fractional factors and every channel count.
#include "display/area_scale.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

TEST(AreaScale, MatchesOpenCvsAreaResizeWithinOneLevel) {
  struct Case {
    cv::Size from, to;
    int type;
  };
  for (const Case& c : {
           Case{{1920, 1080}, {580, 416}, CV_8UC3},  // a full-HD frame into the dialog's picture
           Case{{1160, 416}, {580, 416}, CV_8UC3},   // only narrower
           Case{{640, 480}, {160, 120}, CV_8UC1},    // a whole factor
           Case{{701, 333}, {700, 97}, CV_8UC4},     // barely narrower, much shorter
           Case{{37, 23}, {1, 1}, CV_8UC3},          // all of it into one pixel
       }) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " type " << c.type);
    cv::Mat source(c.from, c.type);
    cv::randu(source, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::Mat ours, theirs;
    area_scale(source, ours, c.to);
    cv::resize(source, theirs, c.to, 0, 0, cv::INTER_AREA);
    ASSERT_EQ(ours.size(), c.to);
    ASSERT_EQ(ours.type(), c.type);
    EXPECT_LE(cv::norm(ours, theirs, cv::NORM_INF), 1.0);
  }
  // A flat image stays flat, to the level.
  cv::Mat flat(1080, 1920, CV_8UC3, cv::Scalar(7, 128, 255)), shrunk;
  area_scale(flat, shrunk, {580, 416});
  EXPECT_EQ(cv::norm(shrunk, cv::Mat(416, 580, CV_8UC3, cv::Scalar(7, 128, 255)), cv::NORM_INF), 0);
}

}  // namespace
