// camera --follow on generated moving cameras (tools/moving_camera.h) with
// known truth: each frame is written once the latency's frames after it have
// been read, as the first console line says, and shows its own view; every
// frame read is written, also after a stop or a failing camera; no black
// pixel, far less shake, and no jerk where the window slides on.
#include <gtest/gtest.h>

#include <stdexcept>

#include "stabilize/border/border_crop.h"
#include "tests/support/scripted_host.h"
#include "tools/follow_metrics.h"
#include "tools/moving_camera.h"

namespace {

// How a camera fails after some frames: it gives a frame of another size,
// or an error.
struct CameraFault {
  int after = -1;  // frames; -1: it does not fail
  bool throws = false;
};

// When the camera shot frame i: from 5 s on, not quite evenly.
double shot_at(size_t i) { return 5 + i / 30.0 + (i % 3) * 0.002; }

// A camera that says its rate and its frames' time stamps, and counts the
// frames read from it.
class CountedCamera : public FrameSource {
 public:
  CountedCamera(const std::vector<cv::Mat>& frames, int& reads, CameraFault fault)
      : frames_(frames), reads_(reads), fault_(fault) {}
  bool is_opened() const override { return true; }
  bool read(cv::Mat& frame) override {
    if (next_ >= frames_.size()) return false;
    if (static_cast<int>(next_) == fault_.after) {
      if (fault_.throws) throw std::runtime_error("the camera is gone");
      frame = cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(9));
      return true;
    }
    frame = frames_[next_++].clone();
    ++reads_;
    return true;
  }
  cv::Size frame_size() const override { return frames_.at(0).size(); }
  double frame_rate() const override { return 30; }
  double timestamp() const override { return next_ > 0 ? shot_at(next_ - 1) : -1; }

 private:
  const std::vector<cv::Mat>& frames_;
  int& reads_;
  const CameraFault fault_;
  size_t next_ = 0;
};

struct CameraHost : ScriptedHost {
  int reads = 0;
  CameraFault fault;
  std::unique_ptr<FrameSource> camera_source() override {
    return std::make_unique<CountedCamera>(frames, reads, fault);
  }
};

// Each written frame: which frame it is, its time stamp, how many had been
// read when it was written, and the forward matrix onto its view.
struct WriteLog : FrameObserver {
  explicit WriteLog(const int& reads) : reads(reads) {}
  void observe(const FrameRecord& record) override {
    if (record.written.empty()) return;
    index.push_back(record.frame->index);
    times.push_back(record.frame->time_s);
    reads_then.push_back(reads);
    motions.push_back(cv::Matx23d(step_motion(*record.step)));
    crop_scales.push_back(record.path ? record.path->crop().scale : 0);
  }
  const int& reads;
  std::vector<long> index;
  std::vector<double> times;
  std::vector<int> reads_then;
  std::vector<cv::Matx23d> motions;
  std::vector<double> crop_scales;  // as the path stage reports it
};

struct CameraRun {
  RunEnd end = RunEnd::kFailure;
  std::string console;
  int reads = 0, latency = -1;  // the latency in frames, from its console line
  std::vector<long> index;
  std::vector<double> times;
  std::vector<int> reads_then;
  std::vector<cv::Matx23d> motions;
  std::vector<double> crop_scales;
  std::vector<cv::Mat> written, original;
};

CameraRun run_camera(const MovingCamera& camera, double latency_s, double crop_ratio = 0,
                     std::map<int, int> keys = {}, CameraFault fault = {}) {
  CameraHost host;
  host.fault = fault;
  for (int i = 0; i < camera.frames(); ++i) host.frames.push_back(camera.frame(i));
  host.keys = std::move(keys);
  RunPlan plan;
  plan.kind = RunKind::kCamera;
  plan.follow = true;
  plan.latency_s = latency_s;
  plan.crop_ratio = crop_ratio;
  WriteLog log(host.reads);
  CameraRun run;
  run.end = host.run(plan, {&log});
  run.console = host.console();
  run.reads = host.reads;
  const size_t at = run.console.find(" s ahead (");
  if (at != std::string::npos) run.latency = std::stoi(run.console.substr(at + 10));
  run.index = log.index;
  run.times = log.times;
  run.reads_then = log.reads_then;
  run.motions = log.motions;
  run.crop_scales = log.crop_scales;
  run.written = host.file("adjusted.avi").frames;
  run.original = host.file("original.avi").frames;
  return run;
}

MovingCameraOptions clip(CameraMove move, int frames = 90) {
  MovingCameraOptions options;
  options.size = {320, 180};
  options.frames = frames;
  options.move = move;
  return options;
}

// Where the view of each written frame has its centre, in the scene.
std::vector<cv::Point2d> view_centres(const MovingCamera& camera, const CameraRun& run) {
  const cv::Point2d c((camera.size().width - 1) / 2.0, (camera.size().height - 1) / 2.0);
  std::vector<cv::Point2d> centres;
  for (size_t k = 0; k < run.motions.size(); ++k) {
    const cv::Matx23d m =
        inverse(compose(run.motions[k], camera.scene_to_frame(static_cast<int>(run.index[k]))));
    centres.push_back(
        {m(0, 0) * c.x + m(0, 1) * c.y + m(0, 2), m(1, 0) * c.x + m(1, 1) * c.y + m(1, 2)});
  }
  return centres;
}

// The largest change of speed from one frame to the next, in px.
double worst_speed_change(const std::vector<cv::Point2d>& p) {
  double worst = 0;
  for (size_t t = 2; t < p.size(); ++t)
    worst = std::max(worst, cv::norm((p[t] - p[t - 1]) - (p[t - 1] - p[t - 2])));
  return worst;
}

TEST(FollowCamera, WritesEachFrameOnceTheLatencysFramesAfterItAreRead) {
  struct Case {
    CameraMove move;
    int frames;
    double latency_s;
    int latency;  // frames at 30 a second
  };
  // A source shorter than the latency is written whole at its end.
  for (const Case& c : {Case{CameraMove::kPan, 90, 1.0, 30}, Case{CameraMove::kWalk, 90, 0.5, 15},
                        Case{CameraMove::kPan, 12, 1.0, 30}}) {
    const MovingCamera camera(clip(c.move, c.frames));
    const CameraRun run = run_camera(camera, c.latency_s);
    SCOPED_TRACE(run.console);
    EXPECT_EQ(run.end, RunEnd::kEndOfInput);
    EXPECT_EQ(run.latency, c.latency);
    EXPECT_NE(run.console.find(std::to_string(c.latency_s).substr(0, 4) + " s ahead"),
              std::string::npos);
    // Every frame, once, in order, in both files, with its own time stamp;
    // frame k after frame k + L was read and before frame k + L + 1 was, or
    // at the end of the source.
    EXPECT_EQ(run.reads, c.frames);
    ASSERT_EQ(run.index.size(), static_cast<size_t>(c.frames));
    EXPECT_EQ(run.written.size(), run.index.size());
    EXPECT_EQ(run.original.size(), run.index.size());
    for (int k = 0; k < c.frames; ++k) {
      EXPECT_EQ(run.index[k], k);
      EXPECT_NEAR(run.times[k], shot_at(k) - shot_at(0), 1e-9) << "frame " << k;
      EXPECT_EQ(run.reads_then[k], std::min(k + c.latency + 1, c.frames)) << "frame " << k;
      EXPECT_EQ(cv::norm(run.original[k], camera.frame(k), cv::NORM_INF), 0) << "frame " << k;
    }
    // Each output frame shows its own frame's view (no lag), without a black
    // pixel, far steadier than the input.
    size_t i = 0;
    const FollowFigures seen = measure_follow(
        camera, [&](int) { return i < run.written.size() ? run.written[i++] : cv::Mat(); });
    EXPECT_EQ(seen.black_frames, 0);
    EXPECT_NE(run.console.find("chosen from the shake"), std::string::npos);
    if (c.frames < 60) continue;
    EXPECT_LT(std::abs(seen.lag_frames), 0.5);
    EXPECT_LT(seen.jitter_px, input_figures(camera).jitter_px / 3);
    EXPECT_LT(seen.scale_spread, 0.005);
  }
}

// The window slides on a frame at a time, the frames already written held:
// the view's path changes its speed no more at any frame than a smooth
// pan does, far less than the shaken input.
TEST(FollowCamera, ThePathHasNoJerkWhereTheWindowSlidesOn) {
  const MovingCamera camera(clip(CameraMove::kPan));
  const CameraRun run = run_camera(camera, 0.5);
  ASSERT_EQ(run.motions.size(), 90u);
  std::vector<cv::Point2d> shot;
  const cv::Point2d c((camera.size().width - 1) / 2.0, (camera.size().height - 1) / 2.0);
  for (int k = 0; k < camera.frames(); ++k) {
    const cv::Matx23d m = inverse(camera.scene_to_frame(k));
    shot.push_back(
        {m(0, 0) * c.x + m(0, 1) * c.y + m(0, 2), m(1, 0) * c.x + m(1, 1) * c.y + m(1, 2)});
  }
  const double planned = worst_speed_change(view_centres(camera, run));
  EXPECT_LT(planned, 0.3);
  EXPECT_LT(planned, worst_speed_change(shot) / 10);
}

// A stop (Escape, Ctrl-C) ends the reading; the frames still held are
// planned and written, so both files hold every frame read. A crop asked
// for is kept.
TEST(FollowCamera, AStopWritesEveryFrameStillHeld) {
  const MovingCamera camera(clip(CameraMove::kWalk));
  const CameraRun run = run_camera(camera, 1.0, 0.9, {{50, 27}});
  EXPECT_EQ(run.end, RunEnd::kEscape);
  EXPECT_GT(run.reads, 30);
  EXPECT_LT(run.reads, 90);
  ASSERT_EQ(run.index.size(), static_cast<size_t>(run.reads));
  EXPECT_EQ(run.written.size(), run.index.size());
  EXPECT_EQ(run.original.size(), run.index.size());
  for (int k = 0; k < run.reads; ++k) EXPECT_EQ(run.index[k], k);
  EXPECT_NE(run.console.find("follow: the crop keeps 0.90 of the width and height (81% of the "
                             "view)\n"),
            std::string::npos)
      << run.console;
  for (const cv::Mat& frame : run.written) EXPECT_EQ(black_share(frame), 0);
}

// Plain frames in a pan (a hand over the lens): the first frame with
// texture after them was measured across them, and that motion is shared
// among them, as in a file, so the path goes on steadily across them.
TEST(FollowCamera, PlainFramesInAPanTakeTheirNeighboursMotion) {
  MovingCameraOptions options = clip(CameraMove::kPan);
  options.plain = {40, 41, 42};
  const MovingCamera camera(options);
  const CameraRun run = run_camera(camera, 1.0, 0.9);
  ASSERT_EQ(run.motions.size(), 90u);
  EXPECT_NE(run.console.find("frame 40: too little texture, it moves as the frames before it"),
            std::string::npos)
      << run.console;
  // Where each output frame shows the intended view's centre: steady output
  // keeps it nearly still, and goes on across the plain frames where it was
  // before them; their motion counted twice would move it by pixels.
  // (The plain frames themselves show nothing.)
  const cv::Size size = camera.size();
  const CropWindow crop = crop_of_width(static_cast<int>(std::lround(0.9 * size.width)), size);
  const cv::Point2d c((size.width - 1) / 2.0, (size.height - 1) / 2.0);
  std::vector<cv::Point2d> seen;
  for (size_t t = 0; t < run.motions.size(); ++t) {
    const cv::Matx23d m = compose(cv::Matx23d(crop_matrix(cv::Mat(run.motions[t]), crop, size)),
                                  camera.shake(static_cast<int>(t)));
    seen.push_back(
        {m(0, 0) * c.x + m(0, 1) * c.y + m(0, 2), m(1, 0) * c.x + m(1, 1) * c.y + m(1, 2)});
  }
  EXPECT_LT(cv::norm(seen[43] - seen[39]), 0.8);
  for (int t = 30; t <= 55; ++t) {
    if (t >= 40 && t <= 42) continue;
    EXPECT_LT(cv::norm(seen[t] - seen[39]), 1.5) << t;
  }
}

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The figures of frames written, against the camera's truth.
FollowFigures figures_of(const MovingCamera& camera, const std::vector<cv::Mat>& written) {
  size_t i = 0;
  return measure_follow(camera, [&](int) { return i < written.size() ? written[i++] : cv::Mat(); });
}

// The same frames as a file, through the two passes of --follow.
FollowFigures file_run_figures(const MovingCamera& camera) {
  ScriptedHost host;
  for (int i = 0; i < camera.frames(); ++i) host.frames.push_back(camera.frame(i));
  RunPlan plan;
  plan.follow = true;
  EXPECT_EQ(host.run(plan), RunEnd::kEndOfInput);
  return figures_of(camera, host.file("adjusted.avi").frames);
}

// A hand that shakes more after the first seconds: the crop chosen from the
// first second is too wide for it, so the crop narrows as the shake grows,
// and the frames come out about as steady as the file run's, which sees the
// whole clip first. The narrowing is too slow to be seen as a zoom, and is
// said once it settles. A crop asked for stays as it is.
TEST(FollowCamera, TheCropNarrowsSlowlyAsTheShakeGrows) {
  MovingCameraOptions options = clip(CameraMove::kWalk, 300);
  options.shake_growth = 1.5;
  options.growth_from = 45;
  options.growth_to = 90;
  const MovingCamera camera(options);
  const CameraRun run = run_camera(camera, 1.0);
  SCOPED_TRACE(run.console);
  ASSERT_EQ(run.written.size(), 300u);
  const FollowFigures seen = figures_of(camera, run.written);
  const FollowFigures file = file_run_figures(camera);
  EXPECT_EQ(seen.black_frames, 0);
  EXPECT_LT(seen.jitter_px, 1.5 * file.jitter_px) << "the file run's: " << file.jitter_px;
  // The crop the path stage reports is the one each frame was written with:
  // it only narrows, by no more than 0.03 over any 2 s.
  ASSERT_EQ(run.crop_scales.size(), 300u);
  const double first = run.crop_scales.front(), last = run.crop_scales.back();
  EXPECT_LT(last, first - 0.03);
  for (size_t t = 1; t < run.crop_scales.size(); ++t) {
    EXPECT_LE(run.crop_scales[t], run.crop_scales[t - 1]) << "frame " << t;
    if (t >= 60) {
      EXPECT_LE(run.crop_scales[t - 60] - run.crop_scales[t], 0.03) << "frame " << t;
    }
  }
  // One line each time it settles, the last at the crop it kept.
  const std::string settled = "follow: from frame ";
  const size_t at = run.console.rfind(settled);
  ASSERT_NE(at, std::string::npos);
  const size_t keeps = run.console.find("the crop keeps ", at);
  EXPECT_NEAR(std::stod(run.console.substr(keeps + 15)), last, 0.005);
  EXPECT_LE(count_of(run.console, settled), 3);

  const CameraRun asked = run_camera(camera, 1.0, 0.9);
  for (double scale : asked.crop_scales) EXPECT_EQ(scale, 0.9);
  EXPECT_EQ(count_of(asked.console, settled), 0) << asked.console;
}

TEST(FollowCamera, ACameraThatFailsStillHasEveryFrameHeldWritten) {
  // The 30 frames held for the path when the camera fails go to both files
  // before the run ends as failed.
  const MovingCamera camera(clip(CameraMove::kPan, 90));
  const struct {
    CameraFault fault;
    const char* line;
  } cases[] = {
      {{60, false}, "frame size changed from 320x180 to 100x100, the run ends\n"},
      {{60, true}, "the run failed: the camera is gone\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CameraRun run = run_camera(camera, 1.0, 0.9, {}, c.fault);
    EXPECT_EQ(run.end, RunEnd::kFailure);
    EXPECT_NE(run.console.find(c.line), std::string::npos) << run.console;
    EXPECT_EQ(run.reads, 60);
    ASSERT_EQ(run.index.size(), 60u);
    for (int k = 0; k < 60; ++k) EXPECT_EQ(run.index[k], k);
    EXPECT_EQ(run.written.size(), 60u);
    EXPECT_EQ(run.original.size(), 60u);
    for (const cv::Mat& frame : run.written) EXPECT_EQ(black_share(frame), 0);
  }
}

}  // namespace
