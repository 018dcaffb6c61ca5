#include "stabilize/cycle/track_features.h"

#include <opencv2/video/tracking.hpp>

#include "stabilize/cycle/detect_features.h"

namespace {

const cv::Size kWindow(10, 10);
constexpr int kLevels = 3;

void build(const cv::Mat& grey, Pyramid& pyramid) {
  // Without derivative images: those of the previous pyramid are made as the
  // tracker needs them (with_derivatives), in one set of buffers, not one in
  // each pyramid.
  cv::buildOpticalFlowPyramid(grey, pyramid.levels, kWindow, kLevels, false);
  pyramid.built = true;
}

// The previous pyramid's levels, each followed by its derivative image. Given
// none, the tracker derives them on every call in a buffer of its own, as
// large as three grey frames, made and handed back each time; these are
// made in buffers kept per thread, which hold nothing from one call to the
// next. The derivatives are those the tracker would make (the same operator
// and border), so the points found are the same.
const std::vector<cv::Mat>& with_derivatives(const std::vector<cv::Mat>& levels) {
  thread_local std::vector<std::vector<cv::Mat>> per_level;  // {level, derivative}
  thread_local std::vector<cv::Mat> interleaved;
  per_level.resize(levels.size());
  interleaved.clear();
  for (size_t i = 0; i < levels.size(); ++i) {
    // One level with its border: taken as it is, its derivative made beside it.
    cv::buildOpticalFlowPyramid(levels[i], per_level[i], kWindow, 0, true);
    interleaved.push_back(per_level[i][0]);
    interleaved.push_back(per_level[i][1]);
  }
  return interleaved;
}

}  // namespace

void track_features(const cv::Mat& prev_grey, const cv::Mat& grey, Pyramid& prev_pyramid,
                    Pyramid& pyramid, const std::vector<cv::Point2f>& prev_points,
                    std::vector<cv::Point2f>& points, int feature_count, std::vector<uchar>& status,
                    int& tracking_flags) {
  // The previous pyramid is reused only when it was built from the previous
  // grey image; after a detection frame it is built here first.
  if (!(tracking_flags & kPyramidReady) || !prev_pyramid.built) build(prev_grey, prev_pyramid);
  build(grey, pyramid);

  // Headers over the first feature_count entries: the arrays keep their size.
  const cv::Mat from(feature_count, 1, CV_32FC2, const_cast<cv::Point2f*>(prev_points.data()));
  cv::Mat to(feature_count, 1, CV_32FC2, points.data());
  cv::Mat found(feature_count, 1, CV_8UC1, status.data());
  cv::calcOpticalFlowPyrLK(with_derivatives(prev_pyramid.levels), pyramid.levels, from, to, found,
                           cv::noArray(), kWindow, kLevels, tracking_criteria());
  tracking_flags |= kPyramidReady;
}

void track_into(const cv::Mat& grey, const cv::Mat& other_grey, const cv::Point2f* points,
                int count, std::vector<cv::Point2f>& found, std::vector<uchar>& status) {
  if (found.size() != static_cast<size_t>(count)) found.assign(points, points + count);
  status.assign(count, 0);
  if (count == 0) return;
  const cv::Mat from(count, 1, CV_32FC2, const_cast<cv::Point2f*>(points));
  cv::Mat to(count, 1, CV_32FC2, found.data());
  cv::Mat ok(count, 1, CV_8UC1, status.data());
  cv::calcOpticalFlowPyrLK(grey, other_grey, from, to, ok, cv::noArray(), kWindow, kLevels,
                           tracking_criteria(), cv::OPTFLOW_USE_INITIAL_FLOW);
}
