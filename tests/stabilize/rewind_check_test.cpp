// The rewind check: a state put back must be its checkpoint's deep copy in
// every member, except for the pixels the next cycle makes anew.
#include "stabilize/cycle/rewind_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>

#include "stabilize/cycle/stabilization_run.h"
#include "tools/shaken_scene.h"

namespace {

// The working set of a file run some frames in: reference taken, prev_pyramid
// built, pyramid not.
const WorkingSet& tracked_working_set() {
  // Static and declared before the run, so that the stream is still there for as long as the run
  // is.
  static std::ostringstream console;
  // Stepped once, on the first call. Later calls get the same working set, with whatever was
  // written into its images since.
  static StabilizationRun run = [] {
    ShakeOptions options;
    options.size = {160, 120};
    options.frames = 5;
    const ShakenScene scene(options);
    StabilizationRun stepped(file_run_policy(), console, true);
    for (int i = 0; i < options.frames; ++i) {
      const Frame frame{scene.frame(i), i};
      stepped.step(&frame, RunCommand::kNone);
    }
    return stepped;
  }();
  return run.working_set();
}

// One alteration to a state whose deep copy has already been taken, with the text that the check's
// error must contain.
struct Change {
  const char* name;
  std::function<void(RunState&)> apply;  // in place where the images are shared
  const char* named;                     // in the error; null: not an error
};

TEST(RewindCheck, NamesTheMemberThatDiffersAndAllowsWhatIsMadeAnew) {
  // The cases below rest on these three: a byte of prev_pyramid counts because it is built, a byte
  // of pyramid does not because it is unbuilt, and reference_grey needs pixels to alter.
  ASSERT_TRUE(tracked_working_set().prev_pyramid.built);
  ASSERT_FALSE(tracked_working_set().pyramid.built);
  ASSERT_FALSE(tracked_working_set().reference_grey.empty());
  // XOR with 1 flips the lowest bit, so that byte is sure to differ; the 1e-9 shows that the
  // motion is compared without a tolerance. For grey, a 4x4 replacement is an error, but setTo(99)
  // at the same size passes.
  const std::vector<Change> changes = {
      {"nothing", [](RunState&) {}, nullptr},
      {"a kept image's byte", [](RunState& s) { s.ws.reference_grey.at<uchar>(7, 9) ^= 1; },
       "ws.reference_grey with other bytes"},
      {"a built pyramid level's byte",
       [](RunState& s) { s.ws.prev_pyramid.levels.at(1).at<uchar>(3, 3) ^= 1; },
       "ws.prev_pyramid.levels[1] with other bytes"},
      {"the motion", [](RunState& s) { s.ws.last_motion.at<double>(0, 2) += 1e-9; },
       "ws.last_motion with other bytes"},
      {"a reference point", [](RunState& s) { s.ws.reference_points.at(2).x += 1; },
       "ws.reference_points with other value"},
      {"a counter", [](RunState& s) { ++s.ws.frame_counter; }, "ws.frame_counter with other value"},
      {"presented", [](RunState& s) { s.presented = !s.presented; }, "presented with other value"},
      {"an image made anew, resized", [](RunState& s) { s.ws.grey = cv::Mat(4, 4, CV_8UC1); },
       "ws.grey with other size or type"},
      {"the grey image's bytes", [](RunState& s) { s.ws.grey.setTo(99); }, nullptr},
      {"the adjusted frame's bytes", [](RunState& s) { s.ws.adjusted.setTo(7); }, nullptr},
      {"an unbuilt pyramid's bytes", [](RunState& s) { s.ws.pyramid.levels.at(0).setTo(1); },
       nullptr},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    RunState state{tracked_working_set(), false};
    // Copying the working set shares its image pixels, so an in-place change stays in the static
    // one for later cases. Taking the deep copy anew before each change leaves only that change to
    // be found.
    const RunState deep = deep_copy(state);
    change.apply(state);
    if (!change.named) {
      EXPECT_NO_THROW(check_rewind(state, deep));
      continue;
    }
    try {
      check_rewind(state, deep);
      // Reached when nothing was thrown; the failure is recorded and the remaining changes still
      // run.
      ADD_FAILURE() << "not found";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find(change.named), std::string::npos) << e.what();
    }
  }
}

}  // namespace
