// camera --follow's plan as the frames come, on known motion: the path
// starts once the frames after the first number the latency, each frame is
// planned once, in order, with the latency's frames after it known (the
// last ones at the end), with its own place on the camera's path, also
// across a cut; a crop asked for is kept, one chosen from the shake stays
// within its limits.
#include "stabilize/path/live_follow.h"

#include <gtest/gtest.h>

#include "stabilize/path/similarity.h"

namespace {

const cv::Size kSize(320, 180);

TEST(LiveFollow, TheLatencyInFramesFollowsTheCameraRate) {
  const struct {
    double fps, latency_s;
    double rate;
    int frames;
  } cases[] = {{30, 1.0, 30, 30}, {0, 0.5, 20, 10}, {25, 0.3, 25, 8}, {25, 0, 25, 0}};
  for (const auto& c : cases) {
    const LiveFollow plan({c.latency_s, 0, 0.8}, c.fps);
    EXPECT_EQ(plan.rate(), c.rate);
    EXPECT_EQ(plan.latency_frames(), c.frames) << c.fps << " " << c.latency_s;
  }
}

struct Planned {
  std::vector<int> added_then;  // frames added when each frame was planned
  std::vector<LiveView> views;
  StartingCrop starting;
  int added_at_start = -1;
};

// A pan of 3 px a frame with a hand's shake, a cut at `cut` (none: -1),
// added frame by frame as a camera run adds them, the frames left planned
// at the end.
Planned run(int frames, double latency_s, double crop_ratio, int cut,
            std::vector<cv::Matx23d>& to_previous) {
  LiveFollow plan({latency_s, crop_ratio, 0.8}, 20);
  Planned planned;
  to_previous.clear();
  for (int t = 0; t < frames; ++t) {
    const double shake = (t % 2 ? 1.5 : -1.5) * (t % 3 == 0 ? 1 : 0.5);
    to_previous.push_back({1, 0, t == 0 ? 0 : 3 + shake, 0, 1, t == 0 ? 0 : shake});
    const bool starts_shot = t == cut;
    plan.add(to_previous.back(), starts_shot ? MotionKind::kCut : MotionKind::kMeasured,
             starts_shot);
    if (plan.due()) {
      planned.starting = plan.start(kSize);
      planned.added_at_start = t + 1;
    }
    if (!plan.ready()) continue;
    planned.added_then.push_back(t + 1);
    planned.views.push_back(plan.plan_next());
  }
  if (!plan.started()) {
    planned.starting = plan.start(kSize);
    planned.added_at_start = frames;
  }
  while (plan.pending() > 0) {
    planned.added_then.push_back(frames);
    planned.views.push_back(plan.plan_next());
  }
  return planned;
}

TEST(LiveFollow, PlansEveryFrameOnceInOrderAtItsPlaceOnTheCameraPath) {
  const struct {
    int frames;
    double latency_s, crop_ratio;
    int cut;
  } cases[] = {{60, 0.5, 0, -1}, {60, 0.5, 0.9, 30}, {6, 1.0, 0, -1}, {20, 0, 0.9, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, latency " << c.latency_s << " s, crop "
                                    << c.crop_ratio << ", cut " << c.cut);
    const int latency = static_cast<int>(c.latency_s * 20);
    std::vector<cv::Matx23d> to_previous;
    const Planned planned = run(c.frames, c.latency_s, c.crop_ratio, c.cut, to_previous);
    EXPECT_EQ(planned.added_at_start, std::min(latency + 1, c.frames));
    ASSERT_EQ(planned.views.size(), static_cast<size_t>(c.frames));
    cv::Matx23d camera(1, 0, 0, 0, 1, 0);
    for (int k = 0; k < c.frames; ++k) {
      EXPECT_EQ(planned.added_then[k], std::min(k + latency + 1, c.frames)) << "frame " << k;
      // The frame into the first frame of its shot.
      camera =
          k == 0 || k == c.cut ? cv::Matx23d(1, 0, 0, 0, 1, 0) : compose(camera, to_previous[k]);
      EXPECT_LT(cv::norm(planned.views[k].camera - camera, cv::NORM_INF), 1e-9) << "frame " << k;
    }
    const double first = planned.starting.crop.scale;
    if (c.crop_ratio > 0) {
      EXPECT_NEAR(first, c.crop_ratio, 0.5 / kSize.width);
    }
    EXPECT_GE(first, 0.8 - 1e-9);
    EXPECT_LT(first, 1.0) << "the shake needs a crop";
    for (const LiveView& view : planned.views) {
      EXPECT_LE(view.crop.scale, first);
      if (c.crop_ratio > 0) {
        EXPECT_EQ(view.crop.scale, first);
      }
    }
  }
}

}  // namespace
