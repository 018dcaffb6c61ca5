// tavrin-cli stabilize --follow --report and camera --follow --report (the
// live path) on moving cameras with their truth
// CSV (tools/moving_camera.h): the camera's measured path in motion.csv is
// the true one, the planned path is smooth and close to the intended one,
// and the path plot is an image of its size; a report without --follow has
// none of it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>

#include "report/csv_table.h"
#include "report/motion_csv.h"
#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/moving_camera.h"

namespace fs = std::filesystem;

namespace {

const cv::Size kSize(320, 180);
constexpr int kFrames = 90;

// Each frame's truth: scene into the intended view and into the frame as shot.
struct TruthRow {
  cv::Matx23d intended, shot;
};

std::vector<TruthRow> read_truth(const std::string& path) {
  const char* const entries[] = {"00", "01", "02", "10", "11", "12"};
  std::vector<std::string> columns;
  for (const char* kind : {"i", "f"})
    for (const char* e : entries) columns.push_back(kind + std::string(e));
  CsvTable table;
  std::string error;
  EXPECT_TRUE(table.open(path, columns, &error)) << error;
  std::vector<TruthRow> rows;
  while (table.next()) {
    double v[12] = {};
    for (int k = 0; k < 12; ++k) EXPECT_TRUE(table.number(columns[k], v[k]));
    rows.push_back({cv::Matx23d(v), cv::Matx23d(v + 6)});
  }
  return rows;
}

// Where the view that `to_view` maps the scene into lies in frame 0.
Correction in_first_frame(const std::vector<TruthRow>& truth, const cv::Matx23d& to_view) {
  return decompose_correction(cv::Mat(compose(truth[0].shot, inverse(to_view))), kSize);
}

double distance(const Correction& a, const Correction& b) {
  return std::hypot(a.dx - b.dx, a.dy - b.dy);
}

struct ReportRun {
  ProgramResult program;
  std::vector<MotionRow> rows;
  std::vector<TruthRow> truth;
};

// How the clip is run: a file without or with --follow, or the camera run
// over it with --follow (its path planned as the frames come).
enum class How { kFile, kFileFollow, kCameraFollow };

ReportRun run_on(CameraMove move, const TempDir& dir, How how) {
  MovingCameraOptions options;
  options.size = kSize;
  options.frames = kFrames;
  options.move = move;
  const MovingCamera camera(options);
  EXPECT_TRUE(write_frames(dir / "clip.avi", lossless_fourcc(), options.fps, kSize, kFrames,
                           [&](int i) { return camera.frame(i); }));
  EXPECT_TRUE(write_camera_truth_csv(camera, dir / "truth.csv"));
  std::vector<std::string> argv = {tavrin_cli(), "stabilize", dir / "clip.avi"};
  if (how == How::kCameraFollow) argv = {tavrin_cli(), "camera", "--from", dir / "clip.avi"};
  argv.insert(argv.end(), {"--output-dir", dir / "", "--report", dir / "report"});
  if (how != How::kFile) argv.push_back("--follow");
  ReportRun run;
  run.program = run_program(argv, dir.path());
  std::string error;
  EXPECT_TRUE(read_motion_csv(dir / "report/motion.csv", run.rows, &error)) << error;
  run.truth = read_truth(dir / "truth.csv");
  return run;
}

}  // namespace

TEST(CliFollowReport, GivesTheMeasuredPathAndASmoothPlannedPathCloseToTheIntendedOne) {
  // The shake moves the camera up to 4.3 px from the intended path on these
  // clips; the walk's bob is partly smoothed away.
  const struct {
    const char* name;
    CameraMove move;
    double intended_px;  // the planned path's largest distance from it, at most
  } cases[] = {{"pan", CameraMove::kPan, 2.2},
               {"walk", CameraMove::kWalk, 2.8},
               {"zoom", CameraMove::kZoom, 1.0}};
  for (const auto& c : cases)
    for (const How how : {How::kFileFollow, How::kCameraFollow}) {
      SCOPED_TRACE(std::string(c.name) + (how == How::kCameraFollow ? ", camera" : ", file"));
      TempDir dir;
      const ReportRun run = run_on(c.move, dir, how);
      ASSERT_EQ(run.program.status, 0) << run.program.out << run.program.err;
      ASSERT_EQ(run.rows.size(), static_cast<size_t>(kFrames));
      ASSERT_EQ(run.truth.size(), static_cast<size_t>(kFrames));

      // The measured path against the camera's true path, and the planned
      // one against the intended path (less its mean offset: the path may
      // keep a slow offset from the intended view within the crop).
      double measured_worst = 0, angle_worst = 0, scale_worst = 0, accel_worst = 0;
      cv::Point2d offset(0, 0);
      std::vector<cv::Point2d> off_intended;
      for (int t = 0; t < kFrames; ++t) {
        ASSERT_TRUE(run.rows[t].path) << "frame " << t;
        const PathPoint& p = *run.rows[t].path;
        const Correction camera = in_first_frame(run.truth, run.truth[t].shot);
        const Correction intended = in_first_frame(run.truth, run.truth[t].intended);
        measured_worst = std::max(measured_worst, distance(p.measured, camera));
        angle_worst = std::max(angle_worst, std::abs(p.measured.angle_deg - camera.angle_deg));
        scale_worst = std::max(scale_worst, std::abs(p.measured.scale / camera.scale - 1));
        off_intended.emplace_back(p.planned.dx - intended.dx, p.planned.dy - intended.dy);
        offset += off_intended.back() / kFrames;
        if (t < 2) continue;
        const Correction &a = run.rows[t - 2].path->planned, &b = run.rows[t - 1].path->planned;
        accel_worst = std::max(accel_worst, std::hypot(p.planned.dx - 2 * b.dx + a.dx,
                                                       p.planned.dy - 2 * b.dy + a.dy));
      }
      double intended_worst = 0;
      for (const cv::Point2d& d : off_intended)
        intended_worst = std::max(intended_worst, cv::norm(d - offset));
      EXPECT_LT(measured_worst, 1.0);
      EXPECT_LT(angle_worst, 0.1);
      // 0.003 of the scale moves the corners of these frames by half a pixel.
      EXPECT_LT(scale_worst, 0.003);
      // The intended pan itself speeds up by up to 0.16 px a frame per frame;
      // the shake changes the camera's speed by several px.
      EXPECT_LT(accel_worst, 0.25);
      EXPECT_LT(intended_worst, c.intended_px);

      // The plot, and the summary's crop as the console says it.
      const cv::Mat plot = cv::imread(dir / "report/path.png");
      EXPECT_EQ(plot.size(), cv::Size(1200, 1320));
      EXPECT_GT(fs::file_size(dir / "report/path.svg"), 1000u);
      const std::string summary = read_file(dir / "report/summary.json");
      const size_t keeps = run.program.out.find("the crop keeps ");
      ASSERT_NE(keeps, std::string::npos) << run.program.out;
      const double ratio = std::stod(run.program.out.substr(keeps + 15));
      const size_t at = summary.find("\"crop_ratio\": ");
      ASSERT_NE(at, std::string::npos) << summary;
      // The console rounds it to two decimals.
      EXPECT_NEAR(std::stod(summary.substr(at + 14)), ratio, 0.0051);
    }
}

// Without --follow the report is as it was: no path columns, no path plot,
// no path figures.
TEST(CliFollowReport, AReportWithoutFollowHasNoPath) {
  TempDir dir;
  const ReportRun run = run_on(CameraMove::kWalk, dir, How::kFile);
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  const std::string csv = read_file(dir / "report/motion.csv");
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "index,time_s,dx_px,dy_px,angle_deg,scale,features_tracked,features_used,event");
  EXPECT_FALSE(run.rows.empty());
  for (const MotionRow& row : run.rows) EXPECT_FALSE(row.path);
  EXPECT_FALSE(fs::exists(dir / "report/path.png"));
  EXPECT_FALSE(fs::exists(dir / "report/path.svg"));
  EXPECT_EQ(read_file(dir / "report/summary.json").find("crop_ratio"), std::string::npos);
}
