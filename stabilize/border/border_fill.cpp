/*
 * Completes warped frames from a canvas that gathers the covered pixels of the frames before them.
 * Each fill first has match() fit the canvas to the frame, then stores the covered pixels and
 * looks up the others. A canvas_ pixel means something only where seen_ is nonzero, so the two
 * must change together. Frames have to come in order, as later ones overwrite the canvas.
 */
#include "stabilize/border/border_fill.h"

#include <algorithm>
#include <cstring>

void BorderFill::reset() {
  canvas_.release();
  seen_.release();
}

void BorderFill::match(const cv::Mat& output) {
  CV_Assert(output.type() == CV_8UC3 || output.type() == CV_16UC3);
  if (canvas_.size() == output.size() && canvas_.type() == output.type()) return;
  // create() leaves the canvas values unset; the zeroed seen_ keeps them from being read.
  canvas_.create(output.size(), output.type());
  seen_ = cv::Mat::zeros(output.size(), CV_8UC1);
}

int64_t BorderFill::fill(cv::Mat& output, const cv::Mat& motion) {
  return fill(output, covered_spans(motion, output.size(), output.size()));
}

int64_t BorderFill::fill(cv::Mat& output, const std::vector<RowSpan>& covered) {
  match(output);
  CV_Assert(static_cast<int>(covered.size()) == output.rows);
  int64_t unseen = 0;
  const int width = output.cols;
  const size_t pixel = output.elemSize();  // 8 or 16 bits per channel
  for (int y = 0; y < output.rows; ++y) {
    uchar* out = output.ptr<uchar>(y);
    uchar* canvas = canvas_.ptr<uchar>(y);
    uchar* seen = seen_.ptr<uchar>(y);
    const int begin = std::max(0, std::min(covered[y].begin, width));
    // Clamped so that begin <= end: at width 10 a span {12, 12} gives begin = end = 10, and the
    // whole row is looked up.
    const int end = std::max(begin, std::min(covered[y].end, width));
    // The covered run goes into the canvas; the rest of the row comes from
    // it where it has a value.
    std::memcpy(canvas + pixel * begin, out + pixel * begin,
                pixel * static_cast<size_t>(end - begin));
    std::memset(seen + begin, 1, end - begin);
    auto from_canvas = [&](int from, int to) {
      for (int x = from; x < to; ++x) {
        if (seen[x])
          std::memcpy(out + pixel * x, canvas + pixel * x, pixel);
        else
          ++unseen;
      }
    };
    from_canvas(0, begin);
    from_canvas(end, width);
  }
  return unseen;
}

int64_t BorderFill::fill_masked(cv::Mat& output, const cv::Mat& covered) {
  match(output);
  CV_Assert(covered.type() == CV_8UC1 && covered.size() == output.size());
  output.copyTo(canvas_, covered);
  seen_.setTo(cv::Scalar(1), covered);
  cv::Mat from_canvas = (covered == 0) & (seen_ != 0);
  canvas_.copyTo(output, from_canvas);
  // seen_ already includes this frame's mask, so the rest was covered by no frame.
  return static_cast<int64_t>(output.total()) - cv::countNonZero(seen_);
}
