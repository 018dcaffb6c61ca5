#include "tools/foliage.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace {

cv::Mat make_leaves(cv::Size size, cv::RNG& rng) {
  // Small leaves at high density on a dark green ground: many more corners
  // per area than the rest of the scene, as a tree has.
  cv::Mat coarse(size.height / 8 + 2, size.width / 8 + 2, CV_8UC3);
  rng.fill(coarse, cv::RNG::UNIFORM, cv::Scalar(20, 60, 20), cv::Scalar(90, 170, 90));
  cv::Mat leaves;
  cv::resize(coarse, leaves, size, 0, 0, cv::INTER_CUBIC);
  const int count = size.area() / 90;
  for (int n = 0; n < count; ++n) {
    const cv::Point at(rng.uniform(0, size.width), rng.uniform(0, size.height));
    const cv::Size axes(rng.uniform(2, 7), rng.uniform(1, 4));
    const cv::Scalar colour(rng.uniform(0, 120), rng.uniform(80, 256), rng.uniform(0, 160));
    cv::ellipse(leaves, at, axes, rng.uniform(0.0, 180.0), 0, 360, colour, cv::FILLED, cv::LINE_AA);
  }
  cv::GaussianBlur(leaves, leaves, cv::Size(0, 0), 0.8);
  return leaves;
}

cv::Mat make_crown(cv::Size size, cv::Rect view, cv::RNG& rng) {
  // One large ellipse left of the view's centre with lobes on its rim: about
  // half of the view.
  cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
  const cv::Point2d centre(view.x + 0.40 * view.width, view.y + 0.42 * view.height);
  const cv::Size2d axes(0.33 * view.width, 0.36 * view.height);
  cv::ellipse(mask, cv::Point(centre), cv::Size(axes), 0, 0, 360, cv::Scalar(255), cv::FILLED);
  const double lobe = 0.13 * std::min(view.width, view.height);
  for (int n = 0; n < 7; ++n) {
    const double t = 2 * CV_PI * (n + rng.uniform(0.0, 0.6)) / 7;
    const cv::Point at(static_cast<int>(centre.x + axes.width * std::cos(t)),
                       static_cast<int>(centre.y + axes.height * std::sin(t)));
    cv::circle(mask, at, static_cast<int>(lobe * rng.uniform(0.7, 1.2)), cv::Scalar(255),
               cv::FILLED);
  }
  cv::Mat crown;
  mask.convertTo(crown, CV_32F, 1.0 / 255);
  cv::GaussianBlur(crown, crown, cv::Size(0, 0), 3.0);
  return crown;
}

}  // namespace

Foliage::Foliage(cv::Size scene_size, cv::Rect view, double amplitude, uint64_t seed)
    : amplitude_(amplitude) {
  cv::RNG rng(seed * 2654435761u + 101);
  leaves_ = make_leaves(scene_size, rng);
  crown_ = make_crown(scene_size, view, rng);
  // Gusts of a few seconds at 20 frames a second, wavelengths of a few
  // hundred pixels; the weights of each axis add up to 1, so |sum| <= 1.
  const double weights[] = {0.45, 0.3, 0.15, 0.1};
  for (std::vector<Wave>* waves : {&along_x_, &along_y_}) {
    for (double weight : weights) {
      const double wavelength = rng.uniform(220.0, 520.0), heading = rng.uniform(0.0, 2 * CV_PI);
      const double k = 2 * CV_PI / wavelength;
      waves->push_back({weight, k * std::cos(heading), k * std::sin(heading),
                        rng.uniform(14.0, 60.0), rng.uniform(0.0, 2 * CV_PI)});
    }
  }
}

double Foliage::sum(const std::vector<Wave>& waves, int i, cv::Point2d p) {
  double s = 0;
  for (const Wave& w : waves)
    s += w.weight * std::sin(2 * CV_PI * i / w.period + w.kx * p.x + w.ky * p.y + w.phase);
  return s;
}

cv::Point2d Foliage::sway(int i, cv::Point2d p) const {
  // Mostly sideways, as wind moves a tree: the length is at most amplitude.
  return {0.8 * amplitude_ * sum(along_x_, i, p), 0.6 * amplitude_ * sum(along_y_, i, p)};
}

void Foliage::paint(int i, cv::Mat& scene) const {
  const int w = scene.cols, h = scene.rows;
  // sin(kx x + ky y + c) = sin(kx x) cos(ky y + c) + cos(kx x) sin(ky y + c):
  // each wave is the sum of two outer products, exact at every pixel.
  auto field = [&](const std::vector<Wave>& waves, double reach) {
    cv::Mat out(h, w, CV_64F, cv::Scalar(0));
    cv::Mat sin_x(1, w, CV_64F), cos_x(1, w, CV_64F), sin_y(h, 1, CV_64F), cos_y(h, 1, CV_64F);
    for (const Wave& wave : waves) {
      const double c = 2 * CV_PI * i / wave.period + wave.phase;
      for (int x = 0; x < w; ++x) {
        sin_x.at<double>(x) = std::sin(wave.kx * x);
        cos_x.at<double>(x) = std::cos(wave.kx * x);
      }
      for (int y = 0; y < h; ++y) {
        sin_y.at<double>(y) = std::sin(wave.ky * y + c);
        cos_y.at<double>(y) = std::cos(wave.ky * y + c);
      }
      out += reach * wave.weight * (cos_y * sin_x + sin_y * cos_x);
    }
    return out;
  };
  const cv::Mat dx = field(along_x_, 0.8 * amplitude_), dy = field(along_y_, 0.6 * amplitude_);
  // The leaf now at p was at p - sway(p) at rest.
  cv::Mat map_x(h, w, CV_32F), map_y(h, w, CV_32F);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      map_x.at<float>(y, x) = static_cast<float>(x - dx.at<double>(y, x));
      map_y.at<float>(y, x) = static_cast<float>(y - dy.at<double>(y, x));
    }
  cv::Mat leaves, crown;
  cv::remap(leaves_, leaves, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_REFLECT);
  cv::remap(crown_, crown, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  const cv::Mat rest = 1.0 - crown;
  cv::Mat blended;
  cv::blendLinear(leaves, scene, crown, rest, blended);
  scene = blended;
}
