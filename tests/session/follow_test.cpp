// --follow on generated moving cameras (tools/moving_camera.h) with known
// truth: the two passes write every frame, warped once onto a smooth path
// close to the intended one, at a fixed crop with no black pixel; with the
// fill, at a wider crop whose corners the frames around each one fill.
#include <gtest/gtest.h>

#include <cctype>

#include "session/follow/follow_fill.h"
#include "stabilize/border/border_crop.h"
#include "stabilize/warp/warp_coverage.h"
#include "tests/support/scripted_host.h"
#include "tools/follow_metrics.h"
#include "tools/moving_camera.h"

namespace {

// The forward matrix each frame of the render pass was warped with.
struct MotionObserver : FrameObserver {
  void observe(const FrameRecord& record) override {
    if (!record.written.empty()) motions.push_back(cv::Matx23d(step_motion(*record.step)));
  }
  std::vector<cv::Matx23d> motions;
};

struct FollowRun {
  RunEnd end = RunEnd::kFailure;
  std::vector<cv::Mat> written;
  std::vector<cv::Matx23d> motions;  // each frame onto its planned view
  std::vector<cv::Matx23d> maps;     // the intended view into each output frame
  CropWindow crop;
  FollowFigures figures;  // from the exact warps
  std::string console;
};

// Where the intended view of each frame is in its output frame, and the
// figures of the frames [begin, begin + camera.frames()) of the run, which
// show that camera's shot.
void measure_shot(const MovingCamera& camera, int begin, FollowRun& run) {
  const cv::Size size = camera.size();
  std::vector<cv::Matx23d> maps;
  std::vector<double> black;
  for (int i = 0; i < camera.frames() && begin + i < static_cast<int>(run.motions.size()); ++i) {
    const cv::Mat to_output = crop_matrix(cv::Mat(run.motions[begin + i]), run.crop, size);
    maps.push_back(compose(cv::Matx23d(to_output), camera.shake(i)));
    const size_t k = static_cast<size_t>(begin + i);
    black.push_back(k < run.written.size() ? black_share(run.written[k]) : 1);
  }
  run.figures = follow_figures(camera, maps, black);
  run.maps = maps;
}

FollowRun run_follow_frames(const std::vector<cv::Mat>& frames, cv::Size size,
                            double crop_ratio = 0, Border border = Border::kBlack) {
  ScriptedHost host;
  host.frames = frames;
  RunPlan plan;
  plan.follow = true;
  plan.crop_ratio = crop_ratio;
  plan.border = border;
  MotionObserver observer;
  FollowRun run;
  run.end = host.run(plan, {&observer});
  run.written = host.file("adjusted.avi").frames;
  run.motions = observer.motions;
  run.console = host.console();
  // The crop the run chose, from its console line (the fill's, when it widened it).
  const std::string said =
      border == Border::kFill && crop_ratio == 0 ? "crop that keeps " : "keeps ";
  // With a crop for each shot, the render's is the narrowest of them.
  double ratio = 1;
  for (size_t at = run.console.find(said); at != std::string::npos;
       at = run.console.find(said, at + 1))
    if (std::isdigit(static_cast<unsigned char>(run.console[at + said.size()])))
      ratio = std::min(ratio, std::stod(run.console.substr(at + said.size())));
  run.crop = crop_of_width(static_cast<int>(std::lround(ratio * size.width)), size);
  return run;
}

FollowRun run_follow(const MovingCamera& camera, double crop_ratio = 0,
                     Border border = Border::kBlack) {
  std::vector<cv::Mat> frames;
  for (int i = 0; i < camera.frames(); ++i) frames.push_back(camera.frame(i));
  FollowRun run = run_follow_frames(frames, camera.size(), crop_ratio, border);
  measure_shot(camera, 0, run);
  return run;
}

// How far the written frames are from what their views show of the scene:
// the mean absolute difference per channel over the pixels each frame's own
// warp covers, and over those filled from other frames.
struct TruthError {
  double own = 0, filled = 0;
  long filled_pixels = 0;
};

TruthError error_from_truth(const MovingCamera& camera, const FollowRun& run) {
  const cv::Size size = camera.size();
  double own_sum = 0, filled_sum = 0;
  long own_count = 0;
  TruthError error;
  for (size_t i = 0; i < run.written.size() && i < run.motions.size(); ++i) {
    const int t = static_cast<int>(i);
    const cv::Mat to_output = crop_matrix(cv::Mat(run.motions[i]), run.crop, size);
    const cv::Mat truth = camera.view(
        compose(compose(cv::Matx23d(to_output), camera.shake(t)), camera.scene_to_intended(t)));
    const cv::Mat own = spans_to_mask(covered_spans(to_output, size, size), size.width);
    cv::Mat diff;
    cv::absdiff(run.written[i], truth, diff);
    const int covered = cv::countNonZero(own);
    own_sum += cv::sum(cv::mean(diff, own))[0] * covered;
    own_count += covered;
    const int filled = static_cast<int>(own.total()) - covered;
    if (filled > 0) filled_sum += cv::sum(cv::mean(diff, own == 0))[0] * filled;
    error.filled_pixels += filled;
  }
  error.own = own_sum / std::max(1L, own_count) / 3;
  error.filled = filled_sum / std::max(1L, error.filled_pixels) / 3;
  return error;
}

MovingCameraOptions clip(CameraMove move) {
  MovingCameraOptions options;
  options.size = {320, 180};
  options.frames = 90;
  options.move = move;
  return options;
}

struct MoveCase {
  CameraMove move;
  double jitter_px, path_px;  // at most
};
const MoveCase kMoves[] = {
    {CameraMove::kPan, 0.6, 1.5}, {CameraMove::kWalk, 0.9, 1.5}, {CameraMove::kZoom, 0.2, 1.0}};

// A pan, a walk and a zoom with roll: steadier than the input by far, close
// to the intended path without lag, at one scale, every frame without a
// black pixel.
TEST(Follow, SteadiesAMovingCameraAlongItsIntendedPathWithoutABlackPixel) {
  for (const MoveCase& c : kMoves) {
    const MovingCamera camera(clip(c.move));
    const FollowRun run = run_follow(camera);
    SCOPED_TRACE(run.console);
    EXPECT_EQ(run.end, RunEnd::kEndOfInput);
    ASSERT_EQ(run.written.size(), 90u);
    const FollowFigures& f = run.figures;
    EXPECT_EQ(f.frames, 90);
    EXPECT_EQ(f.black_frames, 0);
    EXPECT_LE(f.jitter_px, c.jitter_px);
    EXPECT_LT(f.jitter_px, input_figures(camera).jitter_px / 3);
    EXPECT_LE(f.path_px, c.path_px);
    EXPECT_LT(std::abs(f.lag_frames), 1.0);
    EXPECT_LT(f.scale_spread, 0.005);
    // The crop was chosen from the shake and said so, and it keeps most of the view.
    EXPECT_NE(run.console.find("chosen from the shake"), std::string::npos);
    EXPECT_GT(f.view_share, 0.72);
    if (c.move != CameraMove::kPan) continue;
    // The figures from the frames themselves agree with those of the warps.
    size_t i = 0;
    const FollowFigures seen = measure_follow(
        camera, [&](int) { return i < run.written.size() ? run.written[i++] : cv::Mat(); });
    EXPECT_NEAR(seen.jitter_px, f.jitter_px, 0.05);
    EXPECT_NEAR(seen.path_px, f.path_px, 0.1);
  }
}

// A cut to another scene and another move: the analysis says where the new
// shot starts, and each shot keeps to a path of its own, with no black
// pixel, neither pulled across the cut towards the other.
TEST(Follow, ACutStartsAShotWithAPathOfItsOwn) {
  MovingCameraOptions second = clip(CameraMove::kWalk);
  second.seed = 7;
  const MovingCamera pan(clip(CameraMove::kPan)), walk(second);
  std::vector<cv::Mat> frames;
  for (int i = 0; i < 90; ++i) frames.push_back(pan.frame(i));
  for (int i = 0; i < 90; ++i) frames.push_back(walk.frame(i));
  FollowRun run = run_follow_frames(frames, pan.size());
  SCOPED_TRACE(run.console);
  EXPECT_EQ(run.end, RunEnd::kEndOfInput);
  ASSERT_EQ(run.written.size(), 180u);
  EXPECT_NE(run.console.find("frame 90: a cut, a new shot starts\n"), std::string::npos);
  EXPECT_EQ(run.console.find("a cut"), run.console.rfind("a cut"));
  const struct {
    const MovingCamera& camera;
    int begin;
    double jitter_px, path_px;
  } shots[] = {{pan, 0, 0.6, 1.5}, {walk, 90, 0.9, 1.5}};
  for (const auto& shot : shots) {
    measure_shot(shot.camera, shot.begin, run);
    SCOPED_TRACE(shot.begin);
    EXPECT_EQ(run.figures.frames, 90);
    EXPECT_EQ(run.figures.black_frames, 0);
    EXPECT_LE(run.figures.jitter_px, shot.jitter_px);
    EXPECT_LE(run.figures.path_px, shot.path_px);
  }
}

// A gentle shot cut to a shaky one: each gets the crop its own shake needs,
// the one the shot alone would get, said in a line of its own, and keeps it
// from its first frame to its last; the gentle one keeps more of its view.
TEST(Follow, EachShotGetsTheCropItsOwnShakeNeeds) {
  MovingCameraOptions gentle_options = clip(CameraMove::kPan),
                      shaky_options = clip(CameraMove::kWalk);
  gentle_options.shake_px = 4;
  shaky_options.seed = 7;
  shaky_options.shake_px = 30;
  const MovingCamera gentle(gentle_options), shaky(shaky_options);
  std::vector<cv::Mat> frames;
  for (int i = 0; i < 90; ++i) frames.push_back(gentle.frame(i));
  for (int i = 0; i < 90; ++i) frames.push_back(shaky.frame(i));
  FollowRun run = run_follow_frames(frames, gentle.size());
  SCOPED_TRACE(run.console);
  ASSERT_EQ(run.written.size(), 180u);
  const FollowRun gentle_alone = run_follow(gentle), shaky_alone = run_follow(shaky);
  auto crop_line = [](const FollowRun& alone, const std::string& frames) {
    const std::string line = alone.console.substr(alone.console.find("the crop keeps "));
    return "follow: " + frames + ": " + line.substr(0, line.find('\n') + 1);
  };
  EXPECT_NE(run.console.find(crop_line(gentle_alone, "frames 0 to 89")), std::string::npos);
  EXPECT_NE(run.console.find(crop_line(shaky_alone, "frames 90 to 179")), std::string::npos);
  double view[2];
  int k = 0;
  for (const auto& [camera, begin] :
       {std::pair<const MovingCamera&, int>{gentle, 0}, {shaky, 90}}) {
    measure_shot(camera, begin, run);
    EXPECT_EQ(run.figures.black_frames, 0) << begin;
    EXPECT_LT(run.figures.scale_spread, 0.005) << begin;
    view[k++] = run.figures.view_share;
  }
  EXPECT_GT(view[0], view[1] + 0.05);
}

// A camera held still (but for the shake) keeps one view, as the tripod
// run would.
TEST(Follow, AStillShotStaysStill) {
  const MovingCamera camera(clip(CameraMove::kStill));
  const FollowRun run = run_follow(camera);
  EXPECT_EQ(run.figures.black_frames, 0);
  EXPECT_LT(run.figures.jitter_px, 0.1);
  EXPECT_LT(run.figures.path_px, 0.4);
}

// A shot on a tripod, with no shake at all, keeps the whole frame: no crop
// is scaled back, and every frame comes out as shot.
TEST(Follow, AShotWithoutShakeKeepsTheWholeFrame) {
  MovingCameraOptions options = clip(CameraMove::kStill);
  options.shake_px = 0;
  options.shake_deg = 0;
  const MovingCamera camera(options);
  const FollowRun run = run_follow(camera);
  EXPECT_NE(run.console.find("the crop keeps 1.00 of the width and height (100% of the view)"),
            std::string::npos)
      << run.console;
  ASSERT_EQ(run.written.size(), 90u);
  // Within a level or two at the frame's very edge, where the warp meets
  // its border.
  for (int i = 0; i < 90; ++i) {
    EXPECT_LE(cv::norm(run.written[i], camera.frame(i), cv::NORM_INF), 2) << "frame " << i;
    EXPECT_LT(cv::norm(run.written[i], camera.frame(i), cv::NORM_L1) / run.written[i].total(), 0.1)
        << "frame " << i;
  }
}

// Plain frames in a pan (a hand over the lens) move the camera at the pace
// of the frames around them: the output goes on steadily across them, with
// no jump where they end.
TEST(Follow, PlainFramesInAPanTakeTheirNeighboursMotion) {
  MovingCameraOptions options = clip(CameraMove::kPan);
  options.plain = {40, 41, 42};
  const MovingCamera camera(options);
  const FollowRun run = run_follow(camera);
  ASSERT_EQ(run.written.size(), 90u);
  EXPECT_NE(run.console.find("frame 40: too little texture, it moves as the frames before it"),
            std::string::npos)
      << run.console;
  EXPECT_EQ(run.console.find("a cut"), std::string::npos) << run.console;
  EXPECT_EQ(run.figures.black_frames, 0);
  // Where each output frame shows the intended view's centre.
  const cv::Point2d c((options.size.width - 1) / 2.0, (options.size.height - 1) / 2.0);
  std::vector<cv::Point2d> seen;
  for (const cv::Matx23d& m : run.maps)
    seen.push_back(
        {m(0, 0) * c.x + m(0, 1) * c.y + m(0, 2), m(1, 0) * c.x + m(1, 1) * c.y + m(1, 2)});
  // Steady output keeps it nearly still; the plain frames' motion counted
  // twice would move it by pixels after them.
  double worst = 0;
  // (The plain frames themselves show nothing: their shake is unseen.)
  for (int t = 30; t <= 55; ++t)
    if (t < 40 || t > 42) worst = std::max(worst, cv::norm(seen[t] - seen[39]));
  EXPECT_LT(worst, 0.8);
}

// A source of more than 8 bits is measured on 8 bits, as the other runs
// track it, and written at its own depth: the path, the crop and the
// pictures are those of its 8-bit twin, with or without the fill.
TEST(Follow, ADeeperSourceIsFollowedAsItsEightBitTwin) {
  const MovingCamera camera(clip(CameraMove::kPan));
  std::vector<cv::Mat> shallow, deep;
  for (int i = 0; i < camera.frames(); ++i) {
    shallow.push_back(camera.frame(i));
    deep.emplace_back();
    shallow.back().convertTo(deep.back(), CV_16UC3, 257);
  }
  for (const Border border : {Border::kBlack, Border::kFill}) {
    FollowRun twin = run_follow_frames(shallow, camera.size(), 0, border);
    FollowRun run = run_follow_frames(deep, camera.size(), 0, border);
    measure_shot(camera, 0, twin);
    measure_shot(camera, 0, run);
    SCOPED_TRACE(run.console);
    EXPECT_EQ(run.end, RunEnd::kEndOfInput);
    ASSERT_EQ(run.written.size(), 90u);
    EXPECT_EQ(run.crop.width, twin.crop.width);
    EXPECT_NEAR(run.figures.jitter_px, twin.figures.jitter_px, 0.05);
    EXPECT_NEAR(run.figures.path_px, twin.figures.path_px, 0.05);
    for (size_t i = 0; i < run.written.size(); i += 15) {
      ASSERT_EQ(run.written[i].type(), CV_16UC3);
      cv::Mat high;
      run.written[i].convertTo(high, CV_8UC3, 1.0 / 257);
      EXPECT_LT(cv::norm(high, twin.written[i], cv::NORM_L1) / high.total() / 3, 0.5) << i;
    }
  }
}

// A crop wider than the shake allows keeps to the ratio asked for and says
// that some shake is left; the output still has one scale and no black pixel.
TEST(Follow, ACropTooLargeForTheShakeIsKeptAndSaidSo) {
  const MovingCamera camera(clip(CameraMove::kWalk));
  const FollowRun run = run_follow(camera, 0.99);
  EXPECT_NE(run.console.find("keeps 0.99 of the width"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("the shake needs more crop than 0.99"), std::string::npos)
      << run.console;
  EXPECT_EQ(run.written.size(), 90u);
  EXPECT_EQ(run.figures.black_frames, 0);
  EXPECT_LT(run.figures.scale_spread, 0.005);
}

// The fill: the corners a wider crop leaves uncovered come from the frames
// around each one, so the view kept grows while the path stays that of
// --follow alone; every frame is written, none with a black pixel, and the
// filled pixels show the scene where it is, as the frame's own pixels do.
TEST(FollowFill, KeepsMoreOfTheViewWithoutABlackPixel) {
  for (const MoveCase& c : kMoves) {
    const MovingCamera camera(clip(c.move));
    const FollowRun alone = run_follow(camera);
    const FollowRun run = run_follow(camera, 0, Border::kFill);
    SCOPED_TRACE(run.console);
    EXPECT_EQ(run.end, RunEnd::kEndOfInput);
    ASSERT_EQ(run.written.size(), 90u);
    const FollowFigures& f = run.figures;
    EXPECT_EQ(f.black_frames, 0);
    EXPECT_EQ(f.black_share, 0);
    EXPECT_GT(f.view_share, alone.figures.view_share + 0.03);
    EXPECT_GT(f.view_share, 0.94);
    EXPECT_LE(f.jitter_px, c.jitter_px);
    EXPECT_LE(f.path_px, c.path_px);
    EXPECT_LT(std::abs(f.lag_frames), 1.0);
    EXPECT_LT(f.scale_spread, 0.005);
    const TruthError error = error_from_truth(camera, run);
    EXPECT_GT(error.filled_pixels, 0);
    EXPECT_LT(error.own, 2.0);
    EXPECT_LT(error.filled, 1.5 * error.own + 0.5);
  }
}

// A chosen ratio is the crop kept. Wider than the shake needs, the path
// keeps only the shake's crop inside every frame, and the fill takes the
// corners it leaves (without the fill the path bends to keep the whole
// crop inside the frame, and nothing is left to fill).
TEST(FollowFill, KeepsAChosenRatioAndFillsWhatThePathLeaves) {
  const MovingCamera camera(clip(CameraMove::kWalk));
  const FollowRun plain = run_follow(camera, 0.96);
  const FollowRun run = run_follow(camera, 0.96, Border::kFill);
  SCOPED_TRACE(run.console);
  EXPECT_NE(run.console.find("keeps 0.96 of the width"), std::string::npos);
  EXPECT_EQ(run.console.find("fill the corners"), std::string::npos);
  EXPECT_NE(run.console.find(" inside every frame; the frames around fill the rest\n"),
            std::string::npos);
  ASSERT_EQ(run.written.size(), 90u);
  EXPECT_EQ(run.figures.black_frames, 0);
  EXPECT_LE(run.figures.jitter_px, 0.9);
  EXPECT_LE(run.figures.jitter_px, plain.figures.jitter_px + 0.02);
  EXPECT_LT(run.figures.scale_spread, 0.005);
  const TruthError error = error_from_truth(camera, run);
  EXPECT_GT(error.filled_pixels, 0);
  EXPECT_LT(error.filled, 1.5 * error.own + 0.5);
}

// The window of frames the fill reads stays within its bytes at any frame
// size: the full reach up to 1080p at any depth, fewer frames above.
TEST(FollowFill, ItsWindowOfFramesStaysWithinItsBytesAtEverySize) {
  const struct {
    cv::Size size;
    int bytes_per_pixel;
    int reach;
  } cases[] = {{{1920, 1080}, 3, 15}, {{1920, 1080}, 6, 15}, {{3840, 2160}, 3, 7},
               {{3840, 2160}, 6, 3},  {{7680, 4320}, 3, 1},  {{7680, 4320}, 6, 0}};
  for (const auto& c : cases) {
    const size_t bytes = static_cast<size_t>(c.size.area()) * c.bytes_per_pixel;
    const int reach = FollowFill::reach_for(bytes);
    EXPECT_EQ(reach, c.reach) << c.size << " at " << c.bytes_per_pixel;
    EXPECT_LE((2 * reach + 1) * static_cast<double>(bytes), FollowFill::kWindowBytes);
  }
}

}  // namespace
