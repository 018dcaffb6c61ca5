/*
 * Shakes a clip in one pass: each frame read gets its own random transform, is warped and written
 * at once, and only the transform is kept. Once the input ends, the writer is released and the
 * kept matrices become the truth rows, their angle, scale and shift worked back from the numbers.
 * One generator serves the frames in order, so a seed fixes the whole sequence.
 */
#include "tools/shaken_footage.h"

#include <cmath>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <vector>

namespace {

cv::Matx23d shake_about_centre(cv::Size size, cv::RNG& rng, const FootageShake& shake) {
  const double angle = rng.uniform(-shake.max_angle, shake.max_angle) * CV_PI / 180;
  const double scale = 1.0 + rng.uniform(-shake.max_scale, shake.max_scale);
  const double tx = rng.uniform(-shake.max_shift, shake.max_shift);
  const double ty = rng.uniform(-shake.max_shift, shake.max_shift);
  const double a = scale * std::cos(angle), b = scale * std::sin(angle);
  const double cx = size.width / 2.0, cy = size.height / 2.0;
  // The last column is solved so that the centre lands on itself plus (tx, ty); without it the
  // turn and scale would be about the top-left corner.
  return cv::Matx23d(a, -b, cx + tx - (a * cx - b * cy), b, a, cy + ty - (b * cx + a * cy));
}

}  // namespace

bool shake_footage(const std::string& input, const std::string& output, int fourcc, double fps,
                   const std::string& truth, const FootageShake& shake, std::string* error) {
  cv::VideoCapture source(input, cv::CAP_FFMPEG);
  if (!source.isOpened()) {
    *error = "cannot read " + input;
    return false;
  }
  cv::RNG rng(shake.seed);
  cv::VideoWriter writer;
  std::vector<cv::Matx23d> shakes;
  cv::Size size;
  cv::Mat frame, shaken;
  while (source.read(frame) && !frame.empty()) {
    // The output size is known only from the first frame, so the writer opens here, and an input
    // without frames never opens it.
    if (shakes.empty()) {
      size = frame.size();
      if (!writer.open(output, cv::CAP_FFMPEG, fourcc, fps, size)) {
        *error = "cannot write " + output;
        return false;
      }
    }
    shakes.push_back(shake_about_centre(size, rng, shake));
    cv::warpAffine(frame, shaken, cv::Mat(shakes.back()), size, cv::INTER_LINEAR,
                   cv::BORDER_REFLECT);
    writer.write(shaken);
  }
  if (shakes.empty()) {
    *error = input + " holds no frame";
    return false;
  }
  writer.release();
  if (truth.empty()) return true;
  std::ofstream out(truth);
  out << "frame,angle_deg,scale,tx,ty,m00,m01,m02,m10,m11,m12,scene,black,width,height\n";
  out.precision(10);
  for (size_t i = 0; i < shakes.size(); ++i) {
    const cv::Matx23d& m = shakes[i];
    const double scale = std::hypot(m(0, 0), m(1, 0));
    const double angle = std::atan2(m(1, 0), m(0, 0)) * 180 / CV_PI;
    // The shift is the centre's.
    const double cx = size.width / 2.0, cy = size.height / 2.0;
    const double tx = m(0, 0) * cx + m(0, 1) * cy + m(0, 2) - cx;
    const double ty = m(1, 0) * cx + m(1, 1) * cy + m(1, 2) - cy;
    out << i << ',' << angle << ',' << scale << ',' << tx << ',' << ty;
    for (int k = 0; k < 6; ++k) out << ',' << m(k / 3, k % 3);
    // Scene and black are 0 in every row: the whole clip counts as one scene.
    out << ",0,0," << size.width << ',' << size.height << '\n';
  }
  // A failed open also ends up here, since the stream then stays in its failed state.
  if (!out) {
    *error = "cannot write " + truth;
    return false;
  }
  return true;
}
