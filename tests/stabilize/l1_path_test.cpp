// The planned path of --follow from known frame-to-frame motion: a held
// camera gives a still path, a steady pan a constant-speed one, also across
// the seams of the windows a long clip is solved in and of the window a live
// camera's path slides, and the crop never leaves a frame.
#include "stabilize/path/l1_path.h"

#include <gtest/gtest.h>

#include <cmath>

#include "stabilize/path/live_path.h"
#include "tools/moving_camera.h"

namespace {

const cv::Size kSize(320, 180);

struct Planned {
  std::vector<cv::Point2d> centre;  // where the view's centre shows the first frame
  bool crop_inside = true;
};

// The whole clip at once, in its windows; or, with a look-ahead, as a live
// camera plans it: each frame once `lookahead` frames after it are known,
// the rest at the end.
std::vector<cv::Matx23d> planned_updates(const std::vector<cv::Matx23d>& to_previous,
                                         const PathOptions& options, int lookahead) {
  if (lookahead < 0) return plan_l1_path(to_previous, {}, options).view_to_frame;
  LivePath live(options, lookahead);
  std::vector<cv::Matx23d> updates;
  for (const cv::Matx23d& m : to_previous) {
    live.add(m, false);
    if (live.ready()) updates.push_back(live.plan_next());
  }
  while (live.pending() > 0) updates.push_back(live.plan_next());
  return updates;
}

// Frames moved by `speed` px per frame plus a seeded shake of up to `shake`.
Planned plan(int frames, double speed, double shake, double crop_scale, int lookahead = -1) {
  cv::RNG rng(7);
  std::vector<cv::Matx23d> shot;  // the first frame into frame t
  for (int t = 0; t < frames; ++t) {
    const double turn = rng.uniform(-0.01, 0.01);
    shot.push_back({std::cos(turn), -std::sin(turn), -speed * t + rng.uniform(-shake, shake),
                    std::sin(turn), std::cos(turn), rng.uniform(-shake, shake)});
  }
  std::vector<cv::Matx23d> to_previous(frames, cv::Matx23d(1, 0, 0, 0, 1, 0));
  for (int t = 1; t < frames; ++t) to_previous[t] = compose(shot[t - 1], inverse(shot[t]));
  PathOptions options;
  options.frame_size = kSize;
  options.crop_scale = crop_scale;
  PlannedPath path;
  path.view_to_frame = planned_updates(to_previous, options, lookahead);

  Planned out;
  const cv::Point2d c((kSize.width - 1) / 2.0, (kSize.height - 1) / 2.0);
  for (int t = 0; t < frames; ++t) {
    const cv::Matx23d view_to_first = compose(inverse(shot[t]), path.view_to_frame[t]);
    out.centre.push_back(
        {view_to_first(0, 0) * c.x + view_to_first(0, 1) * c.y + view_to_first(0, 2),
         view_to_first(1, 0) * c.x + view_to_first(1, 1) * c.y + view_to_first(1, 2)});
    for (int corner = 0; corner < 4; ++corner) {
      const cv::Point2d q(c.x + (corner & 1 ? 1 : -1) * crop_scale * c.x,
                          c.y + (corner & 2 ? 1 : -1) * crop_scale * c.y);
      const cv::Matx23d& b = path.view_to_frame[t];
      const double x = b(0, 0) * q.x + b(0, 1) * q.y + b(0, 2);
      const double y = b(1, 0) * q.x + b(1, 1) * q.y + b(1, 2);
      if (x < 0 || y < 0 || x > kSize.width - 1 || y > kSize.height - 1) out.crop_inside = false;
    }
  }
  return out;
}

TEST(L1Path, AHeldCameraGivesAStillPathAndAPanAConstantSpeedAcrossWindowSeams) {
  struct Case {
    int frames;
    double speed;
    int lookahead;  // -1: the whole clip, in windows
  };
  // 330 frames: three windows of 150 with their overlaps. A live camera's
  // window slides a frame at a time: every frame is a seam.
  for (const Case c : {Case{120, 0.0, -1}, Case{330, 0.0, -1}, Case{330, 1.5, -1},
                       Case{150, 0.0, 30}, Case{150, 1.5, 30}, Case{150, 1.5, 10}}) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.speed
                                    << " px a frame, look-ahead " << c.lookahead);
    const Planned p = plan(c.frames, c.speed, 4.0, 0.9, c.lookahead);
    ASSERT_EQ(p.centre.size(), static_cast<size_t>(c.frames));

    EXPECT_TRUE(p.crop_inside);
    double worst_speed_change = 0;
    for (size_t t = 2; t < p.centre.size(); ++t) {
      const cv::Point2d v = p.centre[t] - p.centre[t - 1],
                        before = p.centre[t - 1] - p.centre[t - 2];
      worst_speed_change = std::max(worst_speed_change, cv::norm(v - before));
    }
    // A jump at a window's seam would be pixels.
    EXPECT_LT(worst_speed_change, 0.15);
    // The planned speed is the camera's, from the first frame to the last. A
    // live camera's path sees one window ahead: it starts without knowing
    // the speed, ends with less and less to see, and may wander slowly in
    // the room the crop leaves; between, it keeps the speed too.
    const bool live = c.lookahead >= 0;
    const int from = live ? c.lookahead : 0, to = live ? c.frames - c.lookahead : c.frames - 1;
    const cv::Point2d mean_speed = (p.centre[to] - p.centre[from]) / double(to - from);
    EXPECT_LT(cv::norm(mean_speed - cv::Point2d(c.speed, 0)), live ? 0.03 : 0.02);
  }
}

}  // namespace
