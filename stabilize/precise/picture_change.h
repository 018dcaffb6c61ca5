// How much a picture changed from the one before, told apart from noise.
// The trackers take a frame whose corners do not agree with the frame before
// for a cut only when its picture changed too: sensor noise, grain and parts
// that move can leave few corners agreeing, but they change the picture's
// grey levels only a little and steadily from frame to frame, while a cut to
// another picture changes them well beyond that. The change is the distance
// between the two frames' grey-level histograms (the share of pixels that
// would have to move to another level band; shifts and shake leave it
// nearly alone), and "well beyond" is judged against the changes between the
// frames of late.
#pragma once

#include <deque>
#include <opencv2/core.hpp>

// The grey-level histogram of an 8-bit grey picture, as shares of its pixels.
cv::Mat tone_histogram(const cv::Mat& grey);
// From 0 (the same shares) to 1 (no level band in common).
double tone_distance(const cv::Mat& a, const cv::Mat& b);

class PictureChange {
 public:
  // Counts a change between two frames of one shot.
  void add(double distance);
  // A change well beyond those counted of late.
  bool beyond(double distance) const;

 private:
  double limit() const;  // the largest change that is not beyond

  std::deque<double> recent_;
};
