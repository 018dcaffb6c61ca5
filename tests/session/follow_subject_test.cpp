// --follow on still scenes shaken by known transforms (tools/shaken_scene.h)
// where the frame-to-frame motion is not simply the camera's: a subject in
// close-up that moves on its own, and a shake in scale. The scene must stay
// still in the output: its jitter is measured from the exact warps of the
// render pass and the truth of every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "stabilize/border/border_crop.h"
#include "tests/support/scripted_host.h"
#include "tools/follow_metrics.h"
#include "tools/shaken_scene.h"

namespace {

struct MotionObserver : FrameObserver {
  void observe(const FrameRecord& record) override {
    if (!record.written.empty()) motions.push_back(cv::Matx23d(step_motion(*record.step)));
  }
  std::vector<cv::Matx23d> motions;
};

struct SubjectRun {
  RunEnd end = RunEnd::kFailure;
  std::string console;
  size_t written = 0;
  double crop_ratio = 1;
  FootageFigures scene;  // the scene's shake left in the output
};

SubjectRun run_follow(const ShakenScene& clip) {
  ScriptedHost host;
  for (int i = 0; i < clip.frames(); ++i) host.frames.push_back(clip.frame(i));
  RunPlan plan;
  plan.follow = true;
  MotionObserver observer;
  SubjectRun run;
  run.end = host.run(plan, {&observer});
  run.console = host.console();
  run.written = host.file("adjusted.avi").frames.size();
  const std::string said = "keeps ";
  for (size_t at = run.console.find(said); at != std::string::npos;
       at = run.console.find(said, at + 1))
    if (std::isdigit(static_cast<unsigned char>(run.console[at + said.size()])))
      run.crop_ratio = std::min(run.crop_ratio, std::stod(run.console.substr(at + said.size())));
  const CropWindow crop =
      crop_of_width(static_cast<int>(std::lround(run.crop_ratio * clip.size().width)), clip.size());
  // The scene into each output frame: a still scene held still gives one map.
  std::vector<cv::Matx23d> scene_to_output;
  for (size_t t = 0; t < observer.motions.size(); ++t) {
    const cv::Mat to_output = crop_matrix(cv::Mat(observer.motions[t]), crop, clip.size());
    scene_to_output.push_back(
        compose(cv::Matx23d(to_output), cv::Matx23d(clip.scene_to_frame(static_cast<int>(t)))));
  }
  run.scene = footage_figures(scene_to_output, std::vector<bool>(scene_to_output.size(), false),
                              clip.size(), 30, {});
  return run;
}

// A face in close-up fills most of the view and moves on its own; a shake
// that also changes the scale (a step towards the scene and back). Neither
// is the camera's motion: the scene behind stays still, with no cut.
TEST(FollowSubject, TheSceneStaysStillBehindWhatMovesOnItsOwn) {
  struct Case {
    const char* name;
    bool close_subject;
    double max_scale;
  };
  for (const Case& c :
       {Case{"a subject in close-up", true, 0.0}, Case{"a shake in scale", false, 0.02}}) {
    SCOPED_TRACE(c.name);
    ShakeOptions o = shake_options({480, 360}, 90, 17, 8, 0.8);
    o.close_subject = c.close_subject;
    o.max_scale = c.max_scale;
    const ShakenScene clip(o);
    const SubjectRun run = run_follow(clip);
    SCOPED_TRACE(run.console);
    EXPECT_EQ(run.end, RunEnd::kEndOfInput);
    EXPECT_EQ(run.written, 90u);
    EXPECT_EQ(run.console.find("a cut"), std::string::npos);
    // The same shake on the scene alone leaves 0.5 px.
    EXPECT_LT(run.scene.jitter_px, 0.6);
  }
}

}  // namespace
