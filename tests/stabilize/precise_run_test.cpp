// The file run with --precise's cycle, stepped frame by frame on generated
// scenes with known shake: how far each written frame's view is from the
// reference view, and what the run says about the frames it cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "stabilize/cycle/stabilization_run.h"
#include "stabilize/precise/robust_similarity.h"
#include "tools/shaken_scene.h"

namespace {

struct Written {
  FrameEvent event = FrameEvent::kNone;
  cv::Mat motion;  // the identity when written as read
};

struct Outcome {
  std::vector<Written> frames;
  std::string console;
};

Outcome run_precise(const std::vector<cv::Mat>& frames) {
  CyclePolicy policy = file_run_policy();
  policy.precise = true;
  std::ostringstream console;
  StabilizationRun run(policy, console, false);
  Outcome outcome;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame frame{frames[i], static_cast<long>(i)};
    const StepResult step = run.step(&frame, RunCommand::kNone);
    EXPECT_FALSE(step.end.has_value());
    EXPECT_FALSE(step.adjusted.empty()) << "every frame is written";
    outcome.frames.push_back(
        {step.event, step.motion.empty() ? cv::Mat::eye(2, 3, CV_64F) : step.motion.clone()});
  }
  outcome.console = console.str();
  return outcome;
}

std::vector<cv::Mat> frames_of(const ShakenScene& scene) {
  std::vector<cv::Mat> frames;
  for (int i = 0; i < scene.frames(); ++i) frames.push_back(scene.frame(i));
  return frames;
}

// RMS distance, over a grid of the frame, between where the output shows
// each scene point and where the reference frame shows it.
double view_error(const cv::Mat& motion, const cv::Mat& scene_to_frame,
                  const cv::Mat& scene_to_reference, cv::Size size) {
  const cv::Mat output = compose_motions(motion, scene_to_frame);
  const cv::Mat reference_to_scene = invert_motion(scene_to_reference);
  double sum = 0;
  int n = 0;
  for (int gy = 0; gy < 6; ++gy)
    for (int gx = 0; gx < 8; ++gx) {
      const cv::Point2f at(size.width * (gx + 0.5f) / 8, size.height * (gy + 0.5f) / 6);
      const cv::Point2f d = apply_motion(output, apply_motion(reference_to_scene, at)) - at;
      sum += static_cast<double>(d.dot(d));
      ++n;
    }
  return std::sqrt(sum / n);
}

struct Spread {
  double mean = 0, worst = 0;
};

// The view errors of frames [from, to) against the reference frame.
Spread spread(const Outcome& outcome, const ShakenScene& scene, int reference, int from, int to) {
  Spread s;
  for (int i = from; i < to; ++i) {
    const double e = view_error(outcome.frames[i].motion, scene.scene_to_frame(i),
                                scene.scene_to_frame(reference), scene.size());
    s.mean += e / (to - from);
    s.worst = std::max(s.worst, e);
  }
  return s;
}

ShakeOptions shaken(int frames, uint64_t seed, double shift, double angle) {
  return shake_options({640, 480}, frames, seed, shift, angle);
}

TEST(PreciseRun, HoldsTheSecondFramesViewThroughJoltsOf40PxAnd4Degrees) {
  struct Case {
    double shift, angle;
    int movers;
  } cases[] = {{40, 4, 0}, {40, 4, 5}, {25, 2, 3}};
  for (const Case& c : cases) {
    ShakeOptions o = shaken(60, 21, c.shift, c.angle);
    o.movers = c.movers;
    const ShakenScene scene(o);
    const Outcome outcome = run_precise(frames_of(scene));
    EXPECT_EQ(outcome.console, "");
    EXPECT_EQ(outcome.frames[0].event, FrameEvent::kDetected);
    EXPECT_EQ(outcome.frames[1].event, FrameEvent::kReference);
    for (int i = 2; i < scene.frames(); ++i)
      EXPECT_EQ(outcome.frames[i].event, FrameEvent::kWarped) << i;
    const Spread s = spread(outcome, scene, 1, 1, scene.frames());
    EXPECT_LE(s.mean, 0.2) << c.shift << " px, " << c.movers << " movers";
    EXPECT_LE(s.worst, 1.0) << c.shift << " px, " << c.movers << " movers";
  }
}

TEST(PreciseRun, LeavesAStillClipWhereItIs) {
  ShakeOptions o = shaken(40, 4, 0, 0);
  o.max_scale = 0;
  o.movers = 3;
  const ShakenScene scene(o);
  const Outcome outcome = run_precise(frames_of(scene));
  EXPECT_EQ(outcome.console, "");
  const Spread s = spread(outcome, scene, 1, 1, scene.frames());
  EXPECT_LE(s.worst, 0.05);
}

TEST(PreciseRun, ACutStartsANewReferenceAtOnceWithOneLine) {
  const ShakenScene before(shaken(30, 5, 10, 1)), after(shaken(60, 6, 10, 1));
  std::vector<cv::Mat> frames = frames_of(before);
  for (int i = 30; i < 60; ++i) frames.push_back(after.frame(i));
  const Outcome outcome = run_precise(frames);
  EXPECT_EQ(outcome.console,
            "frame 30 does not match the reference (a cut?): it is the new "
            "reference\n");
  EXPECT_EQ(outcome.frames[30].event, FrameEvent::kReference);
  for (int i = 31; i < 60; ++i) EXPECT_EQ(outcome.frames[i].event, FrameEvent::kWarped) << i;
  EXPECT_LE(spread(outcome, before, 1, 1, 30).worst, 1.0);
  const Spread s = spread(outcome, after, 30, 30, 60);
  EXPECT_LE(s.mean, 0.2);
  EXPECT_LE(s.worst, 1.0);
}

TEST(PreciseRun, BlankFramesAreSaidSoAndNeverBecomeTheReference) {
  const ShakenScene scene(shaken(50, 8, 15, 1.5));
  std::vector<cv::Mat> frames = frames_of(scene);
  const std::vector<int> black = {0, 1, 20, 21, 22, 23, 24, 25};
  for (int i : black) frames[i].setTo(cv::Scalar::all(0));
  const Outcome outcome = run_precise(frames);
  std::string expected =
      "frame 0 is blank: written as read\n"
      "frame 1 is blank: written as read\n"
      "frame 2 is the first with corners: it is the reference\n";
  for (int i = 20; i <= 25; ++i)
    expected +=
        "frame " + std::to_string(i) + " is blank: written with the last trusted estimate\n";
  EXPECT_EQ(outcome.console, expected);
  for (int i : black) EXPECT_EQ(outcome.frames[i].event, FrameEvent::kBlank) << i;
  EXPECT_EQ(outcome.frames[2].event, FrameEvent::kReference);
  // The blank frames keep the warp of the frame before them; after them the
  // view of frame 2 is taken up again.
  for (int i = 20; i <= 25; ++i)
    EXPECT_EQ(cv::norm(outcome.frames[i].motion, outcome.frames[19].motion, cv::NORM_INF), 0);
  for (int i = 26; i < 50; ++i) EXPECT_EQ(outcome.frames[i].event, FrameEvent::kWarped) << i;
  const Spread s = spread(outcome, scene, 2, 26, 50);
  EXPECT_LE(s.mean, 0.2);
  EXPECT_LE(s.worst, 1.0);
  EXPECT_LE(spread(outcome, scene, 2, 2, 20).worst, 1.0);
}

TEST(PreciseRun, AFrameItCannotTrustIsSaidSoAndHeldByTheCornersThatStillAgree) {
  const ShakenScene scene(shaken(30, 9, 10, 1));
  std::vector<cv::Mat> frames = frames_of(scene);
  // All but a corner of frame 15 hidden behind noise: too few reference
  // corners agree for an estimate to be trusted, too many for a cut, and
  // spread wide enough to hold the view by.
  cv::Mat& hidden = frames[15];
  cv::Mat noise(hidden.size(), hidden.type());
  cv::RNG(4).fill(noise, cv::RNG::UNIFORM, 0, 256);
  const cv::Rect kept(0, 0, 200, 150);
  hidden(kept).copyTo(noise(kept));
  noise.copyTo(hidden);
  const Outcome outcome = run_precise(frames);
  EXPECT_EQ(outcome.frames[15].event, FrameEvent::kUntrusted);
  EXPECT_NE(outcome.console.find("frame 15: the estimate cannot be trusted ("), std::string::npos)
      << outcome.console;
  EXPECT_NE(outcome.console.find("): written with the estimate of the corners that agree\n"),
            std::string::npos)
      << outcome.console;
  EXPECT_LE(spread(outcome, scene, 1, 15, 16).worst, 0.5);
  for (int i = 16; i < 30; ++i) EXPECT_EQ(outcome.frames[i].event, FrameEvent::kWarped) << i;
  EXPECT_LE(spread(outcome, scene, 1, 16, 30).worst, 1.0);
}

// Something close before the lens sweeps over up to half of a scene that
// holds few still corners (leaves in the wind): the tracks are lost and the
// wide search is drawn to it, but the scene behind stays in view. No cut,
// and each frame is held by the part of the scene it still shows.
TEST(PreciseRun, AHandBeforeTheLensIsNoCutAndTheSceneBehindItHoldsTheView) {
  struct Case {
    uint64_t seed;
    bool garden;
  } cases[] = {{62, true}, {63, false}, {66, false}, {68, false}};
  for (const Case& c : cases) {
    ShakeOptions o = shake_options({320, 240}, 45, c.seed, 20, 2);
    (c.garden ? o.garden : o.foliage) = 1.5;
    o.near_first = 30;
    o.near_last = 37;
    const ShakenScene scene(o);
    const Outcome outcome = run_precise(frames_of(scene));
    EXPECT_EQ(outcome.console.find("a cut?"), std::string::npos) << outcome.console;
    EXPECT_EQ(outcome.console.find("last trusted"), std::string::npos) << outcome.console;
    for (int i = 2; i < scene.frames(); ++i)
      EXPECT_NE(outcome.frames[i].event, FrameEvent::kReference) << c.seed << ": " << i;
    const Spread s = spread(outcome, scene, 1, 1, scene.frames());
    EXPECT_LE(s.mean, 0.1) << c.seed;
    EXPECT_LE(s.worst, 1.0) << c.seed;
  }
}

// A subject in close-up fills most of the view and moves on its own; the
// scene shows only around it. Its corners outnumber the scene's, but the
// view is held to the scene, not drawn along with the subject.
TEST(PreciseRun, ACloseUpSubjectThatMovesOnItsOwnDoesNotDrawTheView) {
  // With seed 3 the subject covers all but a rim of the scene from the
  // start and holds most of the corners; in the last frames too few of the
  // scene's agree to trust them, and they are carried on by the tracks, a
  // little less closely.
  struct Case {
    uint64_t seed;
    double shift, angle, mean_px, worst_px;
  } cases[] = {
      {1, 6, 1, 0.05, 0.2}, {4, 10, 1, 0.05, 0.2}, {7, 15, 1.5, 0.05, 0.2}, {3, 6, 1, 0.1, 3.0}};
  for (const Case& c : cases) {
    ShakeOptions o = shaken(60, c.seed, c.shift, c.angle);
    o.close_subject = true;
    const ShakenScene scene(o);
    const Outcome outcome = run_precise(frames_of(scene));
    for (int i = 2; i < scene.frames(); ++i)
      EXPECT_NE(outcome.frames[i].event, FrameEvent::kReference) << c.seed << ": " << i;
    const Spread s = spread(outcome, scene, 1, 1, scene.frames());
    EXPECT_LE(s.mean, c.mean_px) << c.seed;
    EXPECT_LE(s.worst, c.worst_px) << c.seed;
  }
}

}  // namespace

namespace {

TEST(PreciseRun, AfterAFlashOfAnotherPictureTheViewOfTheFirstReferenceComesBack) {
  const ShakenScene scene(shaken(30, 12, 10, 1));
  std::vector<cv::Mat> frames = frames_of(scene);
  cv::RNG(5).fill(frames[12], cv::RNG::UNIFORM, 0, 256);  // nothing like the scene
  const Outcome outcome = run_precise(frames);
  EXPECT_EQ(outcome.console,
            "frame 12 does not match the reference (a cut?): it is the new reference\n"
            "frame 13 shows the reference of frame 1 again: it holds that view\n");
  EXPECT_EQ(outcome.frames[12].event, FrameEvent::kReference);
  for (int i = 13; i < 30; ++i) EXPECT_EQ(outcome.frames[i].event, FrameEvent::kWarped) << i;
  const Spread s = spread(outcome, scene, 1, 13, 30);
  EXPECT_LE(s.mean, 0.2);
  EXPECT_LE(s.worst, 1.0);
}

}  // namespace

namespace {

TEST(PreciseRun, AShotThatFadesAndBlursAwayFromTheReferenceIsNoCutAndItsViewComesBack) {
  // Frames 20 to 40 lose their contrast and blur, most at frame 30: each is
  // near the one before it, but the middle ones are far from the reference.
  // Faded to a third, every frame follows from the one before by its
  // tracks; faded to almost nothing, the middle ones only when measured
  // afresh on the frame before, and less closely (a new reference there
  // would write them with the whole shake, 10 px). Once the picture is back
  // so is the view.
  struct Case {
    double depth, faded_px;
  } cases[] = {{0.7, 1.0}, {1.0, 2.0}};
  const ShakenScene scene(shaken(60, 14, 10, 1));
  for (const Case& c : cases) {
    std::vector<cv::Mat> frames = frames_of(scene);
    for (int i = 20; i <= 40; ++i) {
      const double depth = c.depth * (1 - std::abs(i - 30) / 10.0);
      cv::Mat& f = frames[i];
      cv::GaussianBlur(f, f, cv::Size(0, 0), 0.3 + 2.5 * depth);
      f.convertTo(f, -1, 1 - 0.85 * depth, 128 * 0.85 * depth);
    }
    const Outcome outcome = run_precise(frames);
    EXPECT_EQ(outcome.console.find("a cut"), std::string::npos)
        << c.depth << ": " << outcome.console;
    for (int i = 2; i < 60; ++i) {
      EXPECT_NE(outcome.frames[i].event, FrameEvent::kReference) << i;
      const double bound = i >= 20 && i <= 40 ? c.faded_px : 1.0;
      EXPECT_LE(spread(outcome, scene, 1, i, i + 1).worst, bound) << c.depth << ", frame " << i;
    }
    EXPECT_LE(spread(outcome, scene, 1, 41, 60).mean, 0.2) << c.depth;
  }
}

}  // namespace
