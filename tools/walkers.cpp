/*
 * Builds each figure once, as a texture and a soft mask of the same size, then composites it into
 * whichever frame is asked for. The constructor takes its random values from one generator in
 * sequence, so an added or moved draw changes the figures that follow. Painting derives the
 * position from the frame number alone and stores nothing, so frames can be painted in any order.
 * Later figures cover earlier ones.
 */
#include "tools/walkers.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace {

cv::Mat make_clothes(cv::Size size, cv::RNG& rng) {
  cv::Mat coarse(size.height / 6 + 2, size.width / 6 + 2, CV_8UC3);
  const cv::Scalar base(rng.uniform(30, 200), rng.uniform(30, 200), rng.uniform(30, 200));
  // The base lies in 30..199, so a spread of 30 either way stays within 8 bits.
  rng.fill(coarse, cv::RNG::UNIFORM, base - cv::Scalar::all(30), base + cv::Scalar::all(30));
  cv::Mat look;
  cv::resize(coarse, look, size, 0, 0, cv::INTER_CUBIC);
  // Stripes and patches, so the figure has corners of its own.
  for (int n = 0; n < 14; ++n) {
    const cv::Scalar colour(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
    const cv::Point at(rng.uniform(0, size.width), rng.uniform(0, size.height));
    cv::rectangle(look,
                  cv::Rect(at, cv::Size(rng.uniform(3, size.width / 2 + 4), rng.uniform(3, 12))),
                  colour, cv::FILLED);
  }
  // The head must keep the geometry used in make_outline, or the mask would cut it off.
  cv::ellipse(look, cv::Point(size.width / 2, size.height / 10),
              cv::Size(size.width / 4, size.height / 11), 0, 0, 360,
              cv::Scalar(rng.uniform(60, 140), rng.uniform(110, 170), rng.uniform(150, 230)),
              cv::FILLED, cv::LINE_AA);
  cv::GaussianBlur(look, look, cv::Size(0, 0), 0.8);
  return look;
}

cv::Mat make_outline(cv::Size size) {
  const int w = size.width, h = size.height;
  cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
  cv::ellipse(mask, cv::Point(w / 2, h / 10), cv::Size(w / 4, h / 11), 0, 0, 360, cv::Scalar(255),
              cv::FILLED);
  // The body ends where the legs begin: for h = 172 it spans rows 34 to 105 and the legs start at
  // row 106.
  cv::rectangle(mask, cv::Rect(w / 10, h / 5, w * 8 / 10, h * 42 / 100), cv::Scalar(255),
                cv::FILLED);
  cv::rectangle(mask, cv::Rect(w * 15 / 100, h * 62 / 100, w * 3 / 10, h * 38 / 100),
                cv::Scalar(255), cv::FILLED);
  cv::rectangle(mask, cv::Rect(w * 55 / 100, h * 62 / 100, w * 3 / 10, h * 38 / 100),
                cv::Scalar(255), cv::FILLED);
  cv::Mat alpha;
  mask.convertTo(alpha, CV_32F, 1.0 / 255);
  // Blurring after the conversion to float keeps the soft edge free of 8-bit steps.
  cv::GaussianBlur(alpha, alpha, cv::Size(0, 0), 0.8);
  return alpha;
}

}  // namespace

Walkers::Walkers(int count, cv::Rect view, int frames, uint64_t seed) {
  cv::RNG rng(seed * 40503u + 7);
  const cv::Size figure(std::max(8, view.height * 13 / 100), std::max(16, view.height * 36 / 100));
  for (int m = 0; m < count; ++m) {
    Walker walker;
    walker.look = make_clothes(figure, rng);
    walker.alpha = make_outline(figure);
    // 1.5 to 3 pixels a frame at a 480-line view; half of them walk left.
    walker.speed = rng.uniform(1.5, 3.0) * view.height / 480.0 * (m % 2 ? -1 : 1);
    // Each is somewhere in the view in the middle of the clip.
    const double middle_x = view.x + rng.uniform(0.1, 0.9) * view.width - figure.width / 2.0;
    // Walks back half a clip from the middle position; the start may lie outside the scene, as
    // paint wraps it.
    walker.x0 = middle_x - walker.speed * frames / 2.0;
    walker.y0 = view.y + rng.uniform(0.25, 0.6) * view.height;
    walker.step_phase = rng.uniform(0.0, CV_PI);
    walkers_.push_back(walker);
  }
}

void Walkers::paint(int i, cv::Mat& scene) const {
  for (const Walker& walker : walkers_) {
    const cv::Size figure = walker.look.size();
    // Out on one side, back on the other: x runs over [-width, scene width).
    const double span = scene.cols + figure.width;
    // fmod keeps the sign of its dividend, hence the correction below. With span 702 and width 62,
    // an unwrapped x of -100 gives -38, then 664, and finally 602.
    double x = std::fmod(walker.x0 + walker.speed * i + figure.width, span);
    if (x < 0) x += span;
    x -= figure.width;
    const double y = walker.y0 - 2.0 * std::abs(std::sin(CV_PI * i / 6 + walker.step_phase));

    // The figure at its sub-pixel place in a patch one pixel larger.
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    // Floor, unlike a cast, keeps this shift in [0, 1) for negative positions too: -0.5 becomes
    // pixel -1 plus 0.5.
    const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, x - ix, 0, 1, y - iy);
    const cv::Size patch = figure + cv::Size(1, 1);
    cv::Mat look, alpha;
    cv::warpAffine(walker.look, look, shift, patch, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::warpAffine(walker.alpha, alpha, shift, patch, cv::INTER_LINEAR, cv::BORDER_CONSTANT);

    const cv::Rect place(ix, iy, patch.width, patch.height);
    const cv::Rect inside = place & cv::Rect(0, 0, scene.cols, scene.rows);
    if (inside.empty()) continue;
    const cv::Rect local = inside - place.tl();
    // A view onto the scene's own pixels, so the final copyTo changes the scene.
    cv::Mat target = scene(inside);
    const cv::Mat a = alpha(local), rest = 1.0 - a;
    cv::Mat blended;
    cv::blendLinear(look(local), target, a, rest, blended);
    blended.copyTo(target);
  }
}
