#include "tools/garden.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "tools/leaf_canopy.h"

namespace {

// The sway field and the sunlight are computed on every second pixel and
// interpolated: the shortest wave is many times longer than that.
constexpr int kFieldStep = 2;

// Dense small leaves of many greens on a dark ground: far more corners per
// area than the rest of the scene.
const LeafStyle kLeaves{6, cv::Scalar(15, 50, 15), cv::Scalar(80, 150, 80),   60,
                        8, cv::Scalar(0, 70, 0),   cv::Scalar(110, 256, 150), 0};
// A crown over most of the upper view with lobes on its rim, and a bush in
// the lower right corner: more than half of the view.
const CrownShape kCrown{{0.42, 0.38}, {0.36, 0.34}, 0.12, 9};

cv::Mat make_plants(cv::Size size, cv::Rect view, cv::RNG& rng) {
  cv::Mat mask = crown_mask(size, view, kCrown, rng);
  const cv::Point bush(view.x + static_cast<int>(0.86 * view.width),
                       view.y + static_cast<int>(0.88 * view.height));
  cv::ellipse(mask, bush,
              cv::Size(static_cast<int>(0.16 * view.width), static_cast<int>(0.18 * view.height)),
              0, 0, 360, cv::Scalar(255), cv::FILLED);
  return soft_mask(mask);
}

}  // namespace

Garden::Garden(cv::Size scene_size, cv::Rect view, double amplitude, uint64_t seed)
    : amplitude_(amplitude) {
  cv::RNG rng(seed * 40503u + 7919);
  leaves_ = leaf_texture(scene_size, kLeaves, rng);
  plants_ = make_plants(scene_size, view, rng);
  // The scales, relative to the view's width at 20 frames a second: the whole
  // crown (slow, nearly rigid over the view), branches, and single leaves
  // that flutter. The weights add up to 1, and so do a scale's waves, so no
  // leaf sways farther than the amplitude.
  struct Kind {
    double weight, shortest, longest, fastest, slowest;
  } kinds[] = {{0.5, 2.0, 4.0, 30, 70}, {0.32, 0.3, 0.6, 10, 25}, {0.18, 0.08, 0.14, 3, 8}};
  for (const Kind& kind : kinds) {
    Scale scale{kind.weight, rng.uniform(40.0, 120.0), rng.uniform(0.0, 2 * CV_PI), {}, {}};
    for (std::vector<Wave>* waves : {&scale.along_x, &scale.along_y})
      for (double weight : {0.6, 0.4}) {
        const double wavelength = view.width * rng.uniform(kind.shortest, kind.longest);
        const double heading = rng.uniform(0.0, 2 * CV_PI), k = 2 * CV_PI / wavelength;
        waves->push_back({weight, k * std::cos(heading), k * std::sin(heading),
                          rng.uniform(kind.fastest, kind.slowest), rng.uniform(0.0, 2 * CV_PI)});
      }
    scales_.push_back(scale);
  }
  for (double weight : {0.6, 0.4}) {
    const double wavelength = view.width * rng.uniform(0.3, 0.6);
    const double heading = rng.uniform(0.0, 2 * CV_PI), k = 2 * CV_PI / wavelength;
    sunlight_.push_back({weight, k * std::cos(heading), k * std::sin(heading),
                         rng.uniform(15.0, 40.0), rng.uniform(0.0, 2 * CV_PI)});
  }
}

double Garden::gust(const Scale& scale, int i) {
  return 0.6 + 0.4 * std::sin(2 * CV_PI * i / scale.gust_period + scale.gust_phase);
}

cv::Point2d Garden::sway(int i, cv::Point2d p) const {
  cv::Point2d s(0, 0);
  for (const Scale& scale : scales_) {
    const double g = scale.weight * gust(scale, i);
    for (int a = 0; a < 2; ++a) {
      double along = 0;
      for (const Wave& w : a == 0 ? scale.along_x : scale.along_y)
        along += w.weight * std::sin(2 * CV_PI * i / w.period + w.kx * p.x + w.ky * p.y + w.phase);
      (a == 0 ? s.x : s.y) += g * along;
    }
  }
  // Mostly sideways, as wind moves a tree.
  return {0.8 * amplitude_ * s.x, 0.6 * amplitude_ * s.y};
}

void Garden::paint(int i, cv::Mat& scene) const {
  const cv::Size coarse((scene.cols + kFieldStep - 1) / kFieldStep + 1,
                        (scene.rows + kFieldStep - 1) / kFieldStep + 1);
  // The leaf now at p was at p - sway(p) at rest; the light on it is that of p.
  cv::Mat shift_x(coarse, CV_32F), shift_y(coarse, CV_32F), light(coarse, CV_32F);
  const double flicker = 0.06 * std::sin(2 * CV_PI * i / 4.3);
  for (int y = 0; y < coarse.height; ++y)
    for (int x = 0; x < coarse.width; ++x) {
      const cv::Point2d p(x * kFieldStep, y * kFieldStep);
      const cv::Point2d s = sway(i, p);
      shift_x.at<float>(y, x) = static_cast<float>(s.x);
      shift_y.at<float>(y, x) = static_cast<float>(s.y);
      double sun = 0;
      for (const Wave& w : sunlight_)
        sun += w.weight * std::sin(w.kx * p.x + w.ky * p.y - 2 * CV_PI * i / w.period + w.phase);
      light.at<float>(y, x) = static_cast<float>(1 + 0.22 * sun + flicker * (1 + sun));
    }
  const cv::Size full(coarse.width * kFieldStep, coarse.height * kFieldStep);
  cv::Mat map_x, map_y, gain;
  cv::resize(shift_x, map_x, full, 0, 0, cv::INTER_LINEAR);
  cv::resize(shift_y, map_y, full, 0, 0, cv::INTER_LINEAR);
  cv::resize(light, gain, full, 0, 0, cv::INTER_LINEAR);
  const cv::Rect area(0, 0, scene.cols, scene.rows);
  map_x = map_x(area).clone();
  map_y = map_y(area).clone();
  gain = gain(area);
  for (int y = 0; y < scene.rows; ++y) {
    float* row_x = map_x.ptr<float>(y);
    float* row_y = map_y.ptr<float>(y);
    for (int x = 0; x < scene.cols; ++x) {
      row_x[x] = static_cast<float>(x) - row_x[x];
      row_y[x] = static_cast<float>(y) - row_y[x];
    }
  }
  cv::Mat leaves, plants;
  cv::remap(leaves_, leaves, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_REFLECT);
  cv::remap(plants_, plants, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  // Strong gusts of the branches and leaves blur them.
  const double blur = 0.5 + 0.9 * (gust(scales_[1], i) + gust(scales_[2], i)) / 2;
  cv::GaussianBlur(leaves, leaves, cv::Size(0, 0), blur);
  cv::Mat lit;
  leaves.convertTo(lit, CV_32FC3);
  cv::Mat gain3;
  cv::merge(std::vector<cv::Mat>{gain, gain, gain}, gain3);
  lit = lit.mul(gain3);
  lit.convertTo(leaves, CV_8UC3);
  const cv::Mat rest = 1.0 - plants;
  cv::Mat blended;
  cv::blendLinear(leaves, scene, plants, rest, blended);
  scene = blended;
}
