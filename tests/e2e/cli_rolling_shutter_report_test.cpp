// tavrin-cli stabilize --follow --rolling-shutter --report: motion.csv gives
// each frame's wobble taken out (the largest move of a corner back to its
// middle row's pose) as its last column, as the clip's truth has it;
// summary.json its largest and mean value, the motion plot a pane of it; a
// run without a readout keeps the report it had.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <opencv2/core.hpp>
#include <sstream>

#include "report/motion_csv.h"
#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/moving_camera.h"

namespace fs = std::filesystem;

namespace {

constexpr double kReadout = 0.8;
// The header of a --follow run's motion.csv.
const char* const kFollowHeader =
    "index,time_s,dx_px,dy_px,angle_deg,scale,features_tracked,features_used,event,"
    "measured_x_px,measured_y_px,measured_angle_deg,measured_scale,planned_x_px,planned_y_px,"
    "planned_angle_deg,planned_scale";

// The truth's frame-as-shot maps (scene into frame i, as its middle row
// sees it), from the fixture's truth file.
std::vector<cv::Matx23d> truth_frames(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the header
  std::vector<cv::Matx23d> frames;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<double> v;
    for (std::string field; std::getline(fields, field, ',');) v.push_back(std::stod(field));
    if (v.size() < 13) break;
    frames.push_back(cv::Matx23d(v[7], v[8], v[9], v[10], v[11], v[12]));
  }
  return frames;
}

cv::Point2d apply(const cv::Matx23d& m, cv::Point2d p) {
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

// The wobble of frame i by the truth: its first row was read half the
// readout before the middle one, its last half after, the camera moving at
// the speed of the motion to the frame before and to the frame after.
double true_wobble(const std::vector<cv::Matx23d>& frames, size_t i, cv::Size size) {
  const double half = kReadout / 2, right = size.width - 1, bottom = size.height - 1;
  double largest = 0;
  for (const cv::Point2d corner : {cv::Point2d(0, 0), cv::Point2d(right, 0), cv::Point2d(0, bottom),
                                   cv::Point2d(right, bottom)}) {
    const size_t other = corner.y == 0 ? i - 1 : i + 1;
    // The corner's move over a whole frame time, towards frame i's pose.
    const cv::Point2d there = apply(compose(frames[i], inverse(frames[other])), corner);
    largest = std::max(largest, half * cv::norm(there - corner));
  }
  return largest;
}

std::string summary_field(const std::string& summary, const std::string& name) {
  const size_t at = summary.find("\"" + name + "\": ");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 4;
  return summary.substr(start, summary.find_first_of(",\n", start) - start);
}

}  // namespace

TEST(CliRollingShutterReport, GivesEachFramesWobbleTakenOutAsTheTruthHasIt) {
  TempDir dir;
  MovingCameraOptions options;
  options.size = {640, 360};
  options.frames = 60;
  options.move = CameraMove::kWalk;
  options.shake_px = 12;
  options.readout = kReadout;
  const MovingCamera camera(options);
  ASSERT_TRUE(write_frames(dir / "clip.avi", lossless_fourcc(), options.fps, camera.size(),
                           camera.frames(), [&](int i) { return camera.frame(i); }));
  ASSERT_TRUE(write_camera_truth_csv(camera, dir / "truth.csv"));
  const std::vector<cv::Matx23d> truth = truth_frames(dir / "truth.csv");
  ASSERT_EQ(truth.size(), 60u);

  const ProgramResult run =
      run_program({tavrin_cli(), "stabilize", dir / "clip.avi", "-o", dir / "rs.mkv", "--follow",
                   "--rolling-shutter", "0.8", "--report", dir / "rs"},
                  dir.path());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string csv = read_file(dir / "rs/motion.csv");
  const std::string header = csv.substr(0, csv.find('\n'));
  EXPECT_EQ(header, std::string(kFollowHeader) + ",readout_wobble_px");
  std::vector<MotionRow> rows;
  std::string error;
  ASSERT_TRUE(read_motion_csv(dir / "rs/motion.csv", rows, &error)) << error;
  ASSERT_EQ(rows.size(), 60u);
  double largest = 0, sum = 0, largest_truth = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_TRUE(rows[i].wobble_px) << i;
    largest = std::max(largest, *rows[i].wobble_px);
    sum += *rows[i].wobble_px;
    // The first and last frames have motion on one side only.
    if (i == 0 || i + 1 == rows.size()) continue;
    const double expected = true_wobble(truth, i, camera.size());
    largest_truth = std::max(largest_truth, expected);
    EXPECT_NEAR(*rows[i].wobble_px, expected, 0.25 + 0.05 * expected) << "frame " << i;
  }
  EXPECT_GT(largest_truth, 1.5);  // a wobble worth measuring

  const std::string summary = read_file(dir / "rs/summary.json");
  EXPECT_NEAR(std::stod(summary_field(summary, "readout_wobble_max_px")), largest, 1e-4) << summary;
  EXPECT_NEAR(std::stod(summary_field(summary, "readout_wobble_mean_px")), sum / rows.size(), 1e-4)
      << summary;
  EXPECT_NE(read_file(dir / "rs/motion.svg").find("rolling-shutter wobble"), std::string::npos);

  // Without the readout, motion.csv, summary.json and the plot stay as they were.
  const ProgramResult plain =
      run_program({tavrin_cli(), "stabilize", dir / "clip.avi", "-o", dir / "plain.mkv", "--follow",
                   "--report", dir / "plain"},
                  dir.path());
  ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
  const std::string plain_csv = read_file(dir / "plain/motion.csv");
  EXPECT_EQ(plain_csv.substr(0, plain_csv.find('\n')), kFollowHeader);
  EXPECT_EQ(read_file(dir / "plain/summary.json").find("wobble"), std::string::npos);
  EXPECT_EQ(read_file(dir / "plain/motion.svg").find("wobble"), std::string::npos);
}
