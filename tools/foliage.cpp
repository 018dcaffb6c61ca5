#include "tools/foliage.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "tools/leaf_canopy.h"

namespace {

// Small leaves at high density on a dark green ground: many more corners per
// area than the rest of the scene, as a tree has.
const LeafStyle kLeaves{8, cv::Scalar(20, 60, 20), cv::Scalar(90, 170, 90),   90,
                        7, cv::Scalar(0, 80, 0),   cv::Scalar(120, 256, 160), 0.8};
// One large ellipse left of the view's centre with lobes on its rim: about
// half of the view.
const CrownShape kCrown{{0.40, 0.42}, {0.33, 0.36}, 0.13, 7};

}  // namespace

Foliage::Foliage(cv::Size scene_size, cv::Rect view, double amplitude, uint64_t seed)
    : amplitude_(amplitude) {
  cv::RNG rng(seed * 2654435761u + 101);
  leaves_ = leaf_texture(scene_size, kLeaves, rng);
  crown_ = soft_mask(crown_mask(scene_size, view, kCrown, rng));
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
  // a table along x per wave, two numbers per row, and the field is exact at
  // every pixel without a sine per pixel.
  struct Axis {
    const std::vector<Wave>* waves;
    double reach;
    std::vector<std::vector<double>> sin_x, cos_x;
  };
  Axis axes[2] = {{&along_x_, 0.8 * amplitude_, {}, {}}, {&along_y_, 0.6 * amplitude_, {}, {}}};
  for (Axis& axis : axes)
    for (const Wave& wave : *axis.waves) {
      axis.sin_x.emplace_back(w);
      axis.cos_x.emplace_back(w);
      for (int x = 0; x < w; ++x) {
        axis.sin_x.back()[x] = std::sin(wave.kx * x);
        axis.cos_x.back()[x] = std::cos(wave.kx * x);
      }
    }
  // The leaf now at p was at p - sway(p) at rest.
  cv::Mat map_x(h, w, CV_32F), map_y(h, w, CV_32F);
  std::vector<double> shift(w);
  for (int y = 0; y < h; ++y)
    for (int a = 0; a < 2; ++a) {
      const Axis& axis = axes[a];
      std::fill(shift.begin(), shift.end(), 0.0);
      for (size_t k = 0; k < axis.waves->size(); ++k) {
        const Wave& wave = (*axis.waves)[k];
        const double c = 2 * CV_PI * i / wave.period + wave.phase + wave.ky * y;
        const double along_sin = axis.reach * wave.weight * std::cos(c);
        const double along_cos = axis.reach * wave.weight * std::sin(c);
        const double *sin_x = axis.sin_x[k].data(), *cos_x = axis.cos_x[k].data();
        for (int x = 0; x < w; ++x) shift[x] += along_sin * sin_x[x] + along_cos * cos_x[x];
      }
      float* row = (a == 0 ? map_x : map_y).ptr<float>(y);
      for (int x = 0; x < w; ++x) row[x] = static_cast<float>((a == 0 ? x : y) - shift[x]);
    }
  cv::Mat leaves, crown;
  cv::remap(leaves_, leaves, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_REFLECT);
  cv::remap(crown_, crown, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  const cv::Mat rest = 1.0 - crown;
  cv::Mat blended;
  cv::blendLinear(leaves, scene, crown, rest, blended);
  scene = blended;
}
