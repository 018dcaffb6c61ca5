/*
 * Draws the subject once, at construction, and then moves that one picture over the scene. The
 * pose follows from the frame number and the stored phases alone, so frames can be painted in any
 * order. Picture and mask share one matrix, which keeps the soft edge on the texture.
 */
#include "tools/close_subject.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "tools/textured_canvas.h"

CloseSubject::CloseSubject(cv::Rect view, uint64_t seed) : view_(view) {
  cv::RNG rng(seed * 104729u + 3);
  const cv::Size size = view.size();
  CanvasTexture texture;
  texture.noise_cell = 40;
  texture.area_per_shape = 6000;
  look_ = textured_canvas(size, rng, texture);
  cv::GaussianBlur(look_, look_, cv::Size(0, 0), 2.0);
  // An oval over about two thirds of the view.
  cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
  // The half height is over 50%, so the oval runs past top and bottom: at 320x240 both half axes
  // are 134 pixels.
  cv::ellipse(mask, cv::Point(size.width / 2, size.height / 2),
              cv::Size(size.width * 42 / 100, size.height * 56 / 100), 0, 0, 360, cv::Scalar(255),
              cv::FILLED, cv::LINE_AA);
  mask.convertTo(alpha_, CV_32F, 1.0 / 255);
  cv::GaussianBlur(alpha_, alpha_, cv::Size(0, 0), 1.5);
  // Drawn after the canvas from the same generator, so reordering the draws changes the motion for
  // a given seed.
  phase_x_ = rng.uniform(0.0, 2 * CV_PI);
  phase_y_ = rng.uniform(0.0, 2 * CV_PI);
  phase_turn_ = rng.uniform(0.0, 2 * CV_PI);
}

cv::Matx23d CloseSubject::pose(int i) const {
  // Drifts up to 8% of the width, nods up to 5% of the height, turns up to
  // 6 degrees and leans in up to 4%, each at a pace of its own.
  const double w = view_.width, h = view_.height;
  const double dx = 0.08 * w * std::sin(i / 23.0 + phase_x_);
  const double dy = 0.05 * h * std::sin(i / 11.0 + phase_y_);
  const double turn = 6.0 * CV_PI / 180 * std::sin(i / 17.0 + phase_turn_);
  const double scale = 1.0 + 0.04 * std::sin(i / 29.0);
  const double a = scale * std::cos(turn), b = scale * std::sin(turn);
  const cv::Point2d c(w / 2.0, h / 2.0);
  const cv::Point2d at(view_.x + c.x + dx, view_.y + c.y + dy);
  // The translation carries the picture's centre c to `at`, so it turns and scales about its
  // middle.
  return cv::Matx23d(a, -b, at.x - (a * c.x - b * c.y), b, a, at.y - (b * c.x + a * c.y));
}

void CloseSubject::paint(int i, cv::Mat& scene) const {
  cv::Mat look, alpha;
  const cv::Mat m(pose(i));
  cv::warpAffine(look_, look, m, scene.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  // Outside the picture alpha becomes 0, leaving the scene its full weight.
  cv::warpAffine(alpha_, alpha, m, scene.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  cv::Mat rest = 1.0f - alpha, blended;
  cv::blendLinear(look, scene, alpha, rest, blended);
  blended.copyTo(scene);
}
