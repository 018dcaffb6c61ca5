// The fill and crop borders and the exact coverage of the warp they rest on.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "stabilize/border/border_crop.h"
#include "stabilize/border/border_fill.h"
#include "stabilize/border/window_fill.h"
#include "stabilize/warp/compensation.h"
#include "stabilize/warp/warp_coverage.h"
#include "tools/image_compare.h"
#include "tools/shaken_scene.h"

namespace {

cv::Mat similarity(cv::Size size, double angle_degrees, double scale, double dx, double dy) {
  const cv::Point2f centre(size.width / 2.f, size.height / 2.f);
  cv::Mat m = cv::getRotationMatrix2D(centre, angle_degrees, scale);
  m.at<double>(0, 2) += dx;
  m.at<double>(1, 2) += dy;
  return m;
}

cv::Mat translation(double dx, double dy) { return (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy); }

// The pixels cv::warpAffine makes of source pixels alone: a 16-bit frame of
// 65535 keeps 65535 only where no tap with a weight of 1/1024 or more reads
// the black outside.
cv::Mat full_weight_mask(const cv::Mat& motion, cv::Size size) {
  const cv::Mat white(size, CV_16UC1, cv::Scalar(65535));
  cv::Mat warped;
  cv::warpAffine(white, warped, motion, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  return warped == 65535;
}

// The frame-to-reference corrections of a shaken scene, reference frame 0.
std::vector<cv::Mat> true_corrections(const ShakenScene& scene) {
  std::vector<cv::Mat> out;
  cv::Mat to_reference = cv::Mat::eye(3, 3, CV_64F), from_frame = cv::Mat::eye(3, 3, CV_64F);
  scene.scene_to_frame(0).copyTo(to_reference.rowRange(0, 2));
  for (int i = 0; i < scene.frames(); ++i) {
    scene.scene_to_frame(i).copyTo(from_frame.rowRange(0, 2));
    out.push_back(cv::Mat(to_reference * from_frame.inv()).rowRange(0, 2).clone());
  }
  return out;
}

struct CoverageCase {
  const char* name;
  cv::Size size;
  double angle_degrees, scale, dx, dy;
};

const CoverageCase kCoverageCases[] = {
    {"identity", {64, 48}, 0, 1, 0, 0},
    {"whole-pixel shift", {64, 48}, 0, 1, 5, -3},
    {"hand shake", {640, 480}, 0.7, 1.004, -3.37, 2.81},
    {"sub-pixel left", {97, 61}, 0, 1, -0.4, 0.03},
    {"sub-pixel right", {97, 61}, 0, 1, 0.49, -0.51},
    {"one 1/32 step", {50, 50}, 0, 1, 1.0 / 32, -1.0 / 32},
    {"quarter turn", {123, 77}, 90, 1, 0, 0},
    {"turn and zoom in", {301, 203}, -33, 1.7, 12.25, -7.5},
    {"zoom out", {256, 144}, 5, 0.35, 0, 0},
    {"mirrored", {80, 60}, 180, -1, 0, 0},
    {"half out of view", {160, 120}, 2, 1, 81.3, -40.6},
    {"out of view", {160, 120}, 0, 1, 5000, 0},
    {"strong shake at 1080p", {1920, 1080}, -4, 0.97, 40.2, -39.7},
};

}  // namespace

// The covered pixels are exactly those the warp made of real pixels alone,
// the rim it blends with black included among the uncovered; and a whole
// frame is covered exactly when every row is.
TEST(WarpCoverage, IsExactlyWhereTheWarpUsesOnlySourcePixels) {
  for (const CoverageCase& c : kCoverageCases) {
    SCOPED_TRACE(c.name);
    const cv::Mat m = similarity(c.size, c.angle_degrees, c.scale, c.dx, c.dy);
    const std::vector<RowSpan> spans = covered_spans(m, c.size, c.size);
    const cv::Mat ours = spans_to_mask(spans, c.size.width);
    EXPECT_EQ(cv::countNonZero(ours != full_weight_mask(m, c.size)), 0);
    EXPECT_EQ(covered_count(spans), cv::countNonZero(ours));
    EXPECT_EQ(covers_whole(m, c.size, c.size), covered_count(spans) == c.size.area());
  }
}

// Random shakes through our own warp kernel: covered pixels hold the bytes
// of a frame of one colour; the uncovered ones of the rim are darker.
TEST(WarpCoverage, CoveredPixelsOfTheCompensationWarpAreNeverDarkened) {
  const cv::Size size(320, 240);
  const cv::Mat grey(size, CV_8UC3, cv::Scalar::all(200));
  cv::RNG rng(7);
  for (int i = 0; i < 200; ++i) {
    const cv::Mat m = similarity(size, rng.uniform(-4.0, 4.0), rng.uniform(0.97, 1.03),
                                 rng.uniform(-30.0, 30.0), rng.uniform(-30.0, 30.0));
    cv::Mat warped(size, CV_8UC3);
    compensation_warp(grey, m, warped);
    const cv::Mat covered = spans_to_mask(covered_spans(m, size, size), size.width);
    cv::Mat channel;
    cv::extractChannel(warped, channel, 1);
    ASSERT_EQ(cv::countNonZero((channel != 200) & covered), 0) << "shake " << i;
  }
}

// A grey scene shaken by sub-pixel turns and shifts: after the first frame,
// which covers everything, the filled frames show no seam and no black.
TEST(BorderFill, LeavesNoDarkSeams) {
  const cv::Size size(320, 240);
  const cv::Mat grey(size, CV_8UC3, cv::Scalar::all(180));
  BorderFill fill;
  cv::RNG rng(3);
  for (int i = 0; i < 40; ++i) {
    const cv::Mat m = i == 0 ? translation(0, 0)
                             : similarity(size, rng.uniform(-2.0, 2.0), rng.uniform(0.98, 1.02),
                                          rng.uniform(-9.0, 9.0), rng.uniform(-9.0, 9.0));
    cv::Mat out(size, CV_8UC3);
    compensation_warp(grey, m, out);
    EXPECT_EQ(fill.fill(out, m), 0);
    ASSERT_EQ(cv::norm(out, grey, cv::NORM_INF), 0) << "frame " << i;
  }
}

// Frames of one colour each, moved by whole pixels: an uncovered pixel takes
// the colour of the latest frame that covered it, black where none did; the
// count of those black pixels is returned. The mask form agrees.
TEST(BorderFill, TakesTheLatestEarlierFrameThatCoveredThePixel) {
  const cv::Size size(40, 30);
  struct Step {
    double dx, dy;
    int colour;
  };
  const Step steps[] = {{5, 0, 10}, {0, 3, 20}, {-4, 0, 30}, {2, -2, 40}, {0, 0, 50}};
  BorderFill by_spans, by_mask;
  cv::Mat colour_of(size, CV_32S, cv::Scalar(0));  // the reference: latest colour, 0 none
  for (const Step& s : steps) {
    SCOPED_TRACE(s.colour);
    const cv::Mat m = translation(s.dx, s.dy);
    cv::Mat frame(size, CV_8UC3, cv::Scalar::all(s.colour)), out(size, CV_8UC3);
    compensation_warp(frame, m, out);
    cv::Mat out_masked = out.clone();
    int64_t black = 0;
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        const bool covered =
            x - s.dx >= 0 && x - s.dx < size.width && y - s.dy >= 0 && y - s.dy < size.height;
        if (covered) colour_of.at<int>(y, x) = s.colour;
        if (colour_of.at<int>(y, x) == 0) ++black;
      }
    EXPECT_EQ(by_spans.fill(out, m), black);
    EXPECT_EQ(by_mask.fill_masked(out_masked, spans_to_mask(covered_spans(m, size, size), 40)),
              black);
    cv::Mat expected;
    colour_of.convertTo(expected, CV_8U);
    cv::cvtColor(expected, expected, cv::COLOR_GRAY2BGR);
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(out_masked, expected, cv::NORM_INF), 0);
  }
}

// A textured scene stabilized with its true corrections: after ten frames
// almost nothing is black, and the filled border matches the ideal view.
TEST(BorderFill, RebuildsTheHeldViewOfAShakenScene) {
  ShakeOptions options;
  options.frames = 30;
  const ShakenScene scene(options);
  const std::vector<cv::Mat> corrections = true_corrections(scene);
  BorderFill fill;
  int compared = 0;
  for (int i = 0; i < scene.frames(); ++i) {
    cv::Mat out(scene.size(), CV_8UC3);
    compensation_warp(scene.frame(i), corrections[i], out);
    const cv::Mat uncovered =
        spans_to_mask(covered_spans(corrections[i], scene.size(), scene.size()), out.cols) == 0;
    const int64_t black = fill.fill(out, corrections[i]);
    if (i < 10) continue;
    SCOPED_TRACE(i);
    EXPECT_LT(static_cast<double>(black) / scene.size().area(), 0.005);
    // Filled pixels a few pixels in from the scene's frame edge.
    const cv::Mat filled = uncovered & scene.valid_mask(0, 0);
    if (cv::countNonZero(filled) > 100) {
      EXPECT_GT(psnr(out, scene.ideal(i, 0), filled), 30.0);
      ++compared;
    }
  }
  EXPECT_GT(compared, 10);
}

// Known shakes: the crop leaves no pixel that is not made of real pixels
// alone, in any frame; one pixel wider, some frame would have one.
TEST(BorderCrop, IsTheLargestCentredRectangleEveryFrameCovers) {
  const cv::Size size(640, 480);
  ShakeOptions strong;
  strong.frames = 40;
  strong.max_shift = 40;
  strong.max_angle = 4;
  struct Run {
    const char* name;
    std::vector<cv::Mat> motions;
    int expected_width;  // from the geometry; -1 when not worked out here
  };
  const double c = (size.width - 1) / 2.0;
  const Run runs[] = {
      {"shift right 10",
       {translation(0, 0), translation(10, 0)},
       static_cast<int>(size.width * (1 - 10 / c))},
      {"shift left 9", {translation(-9, 0)}, static_cast<int>(size.width * (1 - 9 / c))},
      {"shift down 7.5",
       {translation(0, 0), translation(1, 7.5)},
       static_cast<int>(size.width * (1 - 7.5 / ((size.height - 1) / 2.0)))},
      {"shift up 12",
       {translation(0, -12), translation(3, 2)},
       static_cast<int>(size.width * (1 - 12 / ((size.height - 1) / 2.0)))},
      {"turn and zoom", {similarity(size, 3, 1, 0, 0), similarity(size, -2, 0.95, 4, -6)}, -1},
      {"strong shake", true_corrections(ShakenScene(strong)), -1},
  };
  const cv::Mat white(size, CV_16UC1, cv::Scalar(65535));
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    const CropWindow crop = largest_common_crop(run.motions, size);
    ASSERT_FALSE(crop.empty());
    ASSERT_LT(crop.width, size.width);
    if (run.expected_width > 0) {
      EXPECT_NEAR(crop.width, run.expected_width, 1);
    }
    EXPECT_NEAR(crop.rect.width / crop.rect.height, 4.0 / 3.0, 1e-12);
    EXPECT_NEAR(crop.rect.x + crop.rect.width / 2, size.width / 2.0, 1e-9);
    EXPECT_NEAR(crop.rect.y + crop.rect.height / 2, size.height / 2.0, 1e-9);
    const CropWindow wider = crop_of_width(crop.width + 1, size);
    bool wider_leaves_black = false;
    for (const cv::Mat& m : run.motions) {
      cv::Mat out;
      crop_warp(white, m, crop, out);
      EXPECT_EQ(cv::countNonZero(out != 65535), 0);
      cv::warpAffine(white, out, crop_matrix(m, wider, size), size, cv::INTER_LINEAR,
                     cv::BORDER_CONSTANT, cv::Scalar(0));
      wider_leaves_black = wider_leaves_black || cv::countNonZero(out != 65535) > 0;
    }
    EXPECT_TRUE(wider_leaves_black);
  }
}

// The cropped output of a held scene is the ideal view zoomed about the
// centre; still frames need no crop; a frame out of view allows none.
TEST(BorderCrop, ZoomsTheHeldViewAndHandlesTheExtremes) {
  ShakeOptions options;
  options.frames = 12;
  const ShakenScene scene(options);
  const std::vector<cv::Mat> corrections = true_corrections(scene);
  const CropWindow crop = largest_common_crop(corrections, scene.size());
  ASSERT_FALSE(crop.empty());
  const cv::Mat zoom = crop_matrix(translation(0, 0), crop, scene.size());
  for (int i = 0; i < scene.frames(); ++i) {
    cv::Mat out, ideal;
    crop_warp(scene.frame(i), corrections[i], crop, out);
    cv::warpAffine(scene.ideal(i, 0), ideal, zoom, scene.size());
    EXPECT_EQ(cv::countNonZero(cv::Mat(out.reshape(1) == 0)), 0) << i;
    EXPECT_GT(psnr(out, ideal), 30.0) << i;
  }

  const cv::Size size(64, 48);
  const std::vector<cv::Mat> still = {translation(0, 0), translation(0, 0)};
  const CropWindow whole = largest_common_crop(still, size);
  EXPECT_EQ(whole.width, size.width);
  EXPECT_LT(cv::norm(crop_matrix(still[0], whole, size), translation(0, 0), cv::NORM_INF), 1e-12);
  EXPECT_TRUE(largest_common_crop({translation(0, 0), translation(500, 0)}, size).empty());
  EXPECT_TRUE(largest_common_crop({}, size).empty());
}

// A figure walks past the seam of the fill: the current frame shows it a few
// pixels inside its edge, and the frames just before saw it in the strip
// the current frame leaves uncovered, where it no longer is. The fill takes the strip from frames
// that agree with the others there, so the figure does not appear twice, at 8 and 16 bits.
TEST(WindowFill, AFigureThatMovedIsNotPutIntoTheFillTwice) {
  const cv::Size size(160, 120);
  cv::RNG rng(7);
  cv::Mat noise(200, 400, CV_8UC3);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 200);
  cv::Mat background;
  cv::GaussianBlur(noise, background, cv::Size(0, 0), 2.5);
  const cv::Scalar figure_colour(255, 0, 255);
  // The scene at time s: the figure 12 px further right each frame; frame s
  // sees it from offset (x_s, 40), the current frame (s = 0) from 120.
  auto scene_at = [&](int s) {
    cv::Mat scene = background.clone();
    cv::rectangle(scene, cv::Rect(158 + 12 * s, 80, 20, 40), figure_colour, cv::FILLED);
    return scene;
  };
  auto offset = [](int s) { return s == 0 ? 120 : 90 - std::abs(s) % 3; };
  const int seam = 30;  // the current frame covers columns 30 and on
  for (int depth : {CV_8U, CV_16U}) {
    SCOPED_TRACE(depth == CV_8U ? "8-bit" : "16-bit");
    std::vector<cv::Mat> images;
    std::vector<FillSource> sources;
    // The frames around, nearest first, past before future, as the fill is
    // given them; each a row taller than the view on either side, so that
    // whole-pixel moves cover the view's outermost rows too.
    const std::vector<int> times = {-1, 1, -2, 2, -3, 3, -4, 4, -5, 5};
    for (int s : times) {
      cv::Mat frame = scene_at(s)(cv::Rect(offset(s), 39, size.width, size.height + 2)).clone();
      if (depth == CV_16U) frame.convertTo(frame, CV_16UC3, 257);
      images.push_back(frame);
    }
    for (size_t k = 0; k < times.size(); ++k)
      sources.push_back({&images[k], cv::Matx23d(1, 0, offset(times[k]) - offset(0), 0, 1, -1)});
    cv::Mat truth = scene_at(0)(cv::Rect(offset(0), 40, size.width, size.height)).clone();
    if (depth == CV_16U) truth.convertTo(truth, CV_16UC3, 257);
    cv::Mat output = truth.clone();
    output.colRange(0, seam).setTo(cv::Scalar::all(0));
    const std::vector<RowSpan> own(size.height, RowSpan{seam, size.width});
    EXPECT_EQ(fill_from_sources(output, own, sources), 0);

    cv::Mat strip = output.colRange(0, seam), truth_strip = truth.colRange(0, seam);
    if (depth == CV_16U) {
      strip.convertTo(strip, CV_8UC3, 1.0 / 257);
      truth_strip.convertTo(truth_strip, CV_8UC3, 1.0 / 257);
    }
    cv::Mat figure_in_strip;
    cv::inRange(strip, figure_colour - cv::Scalar::all(30), figure_colour + cv::Scalar::all(30),
                figure_in_strip);
    EXPECT_EQ(cv::countNonZero(figure_in_strip), 0);
    EXPECT_LT(cv::norm(strip, truth_strip, cv::NORM_INF), 2);
  }
}
