// The measure of the held view, fed motion reports written by the program's
// own motion.csv writer: the true corrections give 0, a known offset gives that
// offset, and the references follow the cut.
#include "tools/view_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "report/motion_csv.h"
#include "tests/support/temp_dir.h"
#include "tools/shaken_scene.h"

namespace {

cv::Mat invert(const cv::Mat& m) {
  cv::Mat inverse;
  cv::invertAffineTransform(m, inverse);
  return inverse;
}

cv::Mat compose(const cv::Mat& a, const cv::Mat& b) {  // first b, then a
  cv::Mat a3 = cv::Mat::eye(3, 3, CV_64F), b3 = cv::Mat::eye(3, 3, CV_64F);
  a.copyTo(a3.rowRange(0, 2));
  b.copyTo(b3.rowRange(0, 2));
  return cv::Mat(a3 * b3).rowRange(0, 2).clone();
}

// A clip's truth and a run's report, as files, and the measure of the two.
class ViewErrorTest : public testing::Test {
 protected:
  ShakenScene make_scene(int frames, int cut = -1, std::vector<int> black = {}) {
    ShakeOptions o = shake_options({640, 480}, frames, 9, 30, 3);
    o.cut = cut;
    o.black = std::move(black);
    return ShakenScene(o);
  }
  // The row of a run that carries frame i exactly onto the view of frame
  // `reference`, shifted by `offset` on top.
  MotionRow true_row(const ShakenScene& scene, int i, int reference, FrameEvent event,
                     cv::Point2d offset = {}) {
    cv::Mat correction = compose(scene.scene_to_frame(reference), invert(scene.scene_to_frame(i)));
    correction.at<double>(0, 2) += offset.x;
    correction.at<double>(1, 2) += offset.y;
    MotionRow row;
    row.index = i;
    row.time_s = i / 20.0;
    row.correction = decompose_correction(correction, scene.size());
    row.event = event;
    return row;
  }
  ViewReport measure(const ShakenScene& scene, const std::vector<MotionRow>& rows) {
    std::string error;
    EXPECT_TRUE(write_truth_csv(scene, dir_ / "truth.csv"));
    EXPECT_TRUE(write_motion_csv(dir_ / "motion.csv", rows));
    std::vector<TruthFrame> truth;
    std::vector<MotionRow> run;
    EXPECT_TRUE(read_truth_csv(dir_ / "truth.csv", truth, &error)) << error;
    EXPECT_TRUE(read_motion_csv(dir_ / "motion.csv", run, &error)) << error;
    return measure_view(truth, run);
  }
  TempDir dir_;
};

TEST_F(ViewErrorTest, TrueCorrectionsGiveZeroAndAnOffsetGivesItself) {
  const ShakenScene scene = make_scene(30);
  for (const cv::Point2d offset :
       {cv::Point2d(0, 0), cv::Point2d(0.3, -0.4), cv::Point2d(-5, 12)}) {
    std::vector<MotionRow> rows = {true_row(scene, 0, 0, FrameEvent::kDetected)};
    rows[0].correction = Correction{};  // the first frame is written as read
    for (int i = 1; i < 30; ++i)
      rows.push_back(
          true_row(scene, i, 1, i == 1 ? FrameEvent::kReference : FrameEvent::kWarped, offset));
    const ViewReport report = measure(scene, rows);
    const double expected = std::hypot(offset.x, offset.y);
    EXPECT_EQ(report.measured, 29);
    EXPECT_EQ(report.before_reference, 1);
    EXPECT_EQ(report.missing, 0);
    for (int i = 1; i < 30; ++i)  // the report keeps 4 decimals of a pixel
      EXPECT_NEAR(report.frames[i].error_px, expected, 1e-3) << "frame " << i;
    EXPECT_NEAR(report.mean_px, expected, 1e-3);
    EXPECT_EQ(report.above_1px, expected > 1 ? 29 : 0);
    ASSERT_EQ(report.references.size(), 1u);
    EXPECT_EQ(report.references[0].reference, 1);
    EXPECT_TRUE(report.references[0].taken_by_run);
  }
}

TEST_F(ViewErrorTest, AViewHeldToTheWrongFrameIsAsFarOffAsTheirShakes) {
  // Every frame held exactly to frame 2 while the run said frame 1 was its
  // reference: the error is the distance between the views of 1 and 2.
  const ShakenScene scene = make_scene(10);
  std::vector<MotionRow> rows;
  for (int i = 0; i < 10; ++i)
    rows.push_back(true_row(scene, i, 2, i == 1 ? FrameEvent::kReference : FrameEvent::kWarped));
  const ViewReport report = measure(scene, rows);
  std::vector<TruthFrame> truth;
  ASSERT_TRUE(read_truth_csv(dir_ / "truth.csv", truth, nullptr));
  const double apart =
      rms_view_distance(truth[2].scene_to_frame, truth[1].scene_to_frame, {640, 480});
  EXPECT_GT(apart, 5);
  EXPECT_NEAR(report.mean_px, apart, 1e-3);
  EXPECT_NEAR(report.worst_px, apart, 1e-3);
}

TEST_F(ViewErrorTest, FramesNotWrittenAreMissingAndBlackFramesAreNotMeasured) {
  const ShakenScene scene = make_scene(12, -1, {5, 6});
  std::vector<MotionRow> rows;
  for (int i = 0; i < 10; ++i)
    rows.push_back(true_row(scene, i, 1,
                            i == 1   ? FrameEvent::kReference
                            : i == 3 ? FrameEvent::kDropped
                                     : FrameEvent::kWarped));
  rows.push_back(true_row(scene, 10, 1, FrameEvent::kEnded));  // the run ended on frame 10
  rows[6].correction = Correction{};  // what a black frame is warped with does not matter
  const ViewReport report = measure(scene, rows);
  EXPECT_EQ(report.frames[3].state, FrameState::kMissing);
  EXPECT_EQ(report.frames[5].state, FrameState::kBlack);
  EXPECT_EQ(report.frames[6].state, FrameState::kBlack);
  EXPECT_EQ(report.frames[11].state, FrameState::kMissing);
  EXPECT_EQ(report.missing, 3);  // 3, 10, 11
  EXPECT_EQ(report.black, 2);
  EXPECT_EQ(report.measured, 6);  // 1, 2, 4, 7, 8, 9
  EXPECT_LT(report.worst_px, 1e-3);
}

TEST_F(ViewErrorTest, AfterACutTheReferenceIsTheOneTheRunTook) {
  // Cut at 10; the run holds frame 1 before it and takes frame 12 after it,
  // writing 10 and 11 as read.
  const ShakenScene scene = make_scene(20, 10);
  std::vector<MotionRow> rows;
  for (int i = 0; i < 20; ++i) {
    const int reference = i < 10 ? 1 : 12;
    rows.push_back(true_row(scene, i, reference,
                            i == 1 || i == 12 ? FrameEvent::kReference : FrameEvent::kWarped));
    if (i == 0 || i == 10 || i == 11) rows.back().correction = Correction{};
  }
  ViewReport report = measure(scene, rows);
  ASSERT_EQ(report.references.size(), 2u);
  EXPECT_EQ(report.references[1].first_frame, 10);
  EXPECT_EQ(report.references[1].reference, 12);
  EXPECT_TRUE(report.references[1].taken_by_run);
  EXPECT_EQ(report.before_reference, 3);  // 0, 10, 11
  EXPECT_EQ(report.measured, 17);
  EXPECT_LT(report.worst_px, 1e-3);

  std::ostringstream printed;
  print_view_report(report, false, printed);
  EXPECT_NE(printed.str().find("scene 1 from frame 10: reference frame 12 (taken by the run, 2 "
                               "frames after the cut)"),
            std::string::npos)
      << printed.str();

  // A run that takes no new reference is measured against the cut frame,
  // the view a run that starts anew at once holds; here it kept the old
  // view's corrections, which fit nothing of the new scene.
  for (int i = 10; i < 20; ++i) rows[i] = true_row(scene, i, 1, FrameEvent::kWarped);
  report = measure(scene, rows);
  EXPECT_EQ(report.references[1].reference, 10);
  EXPECT_FALSE(report.references[1].taken_by_run);
  EXPECT_EQ(report.measured, 19);
  EXPECT_GT(report.frames[15].error_px, 5);
}

TEST_F(ViewErrorTest, ANewReferenceWithoutACutStillCountsAsAMovedView) {
  const ShakenScene scene = make_scene(12);
  std::vector<MotionRow> rows;
  for (int i = 0; i < 12; ++i)
    rows.push_back(true_row(scene, i, i < 6 ? 1 : 6,
                            i == 1 || i == 6 ? FrameEvent::kReference : FrameEvent::kWarped));
  const ViewReport report = measure(scene, rows);
  ASSERT_EQ(report.references.size(), 1u);
  EXPECT_LT(report.frames[5].error_px, 1e-3);
  EXPECT_GT(report.frames[6].error_px, 5);
  EXPECT_EQ(report.above_2px, 6);
}

}  // namespace
