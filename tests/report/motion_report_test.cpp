// The motion report: the correction read from a matrix and back, what the
// output meter measures, and the four files (six, with the path plot, for a
// run along a planned path) as a run's report gathers and writes them, also
// when a file cannot be written.
#include "report/motion_report.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "report/motion_csv.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "tools/shaken_scene.h"

namespace {

const cv::Size kSize(640, 480);

cv::Mat similarity(double angle_degrees, double scale, double dx, double dy,
                   cv::Point2f about = cv::Point2f(kSize.width / 2.f, kSize.height / 2.f)) {
  cv::Mat m = cv::getRotationMatrix2D(about, angle_degrees, scale);
  m.at<double>(0, 2) += dx;
  m.at<double>(1, 2) += dy;
  return m;
}

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

QJsonObject json_of(const std::string& path) {
  QFile file(QString::fromStdString(path));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  return doc.object();
}

cv::Mat texture() {
  ShakeOptions options;
  options.frames = 1;
  return ShakenScene(options).frame(0);
}

MotionRow row(int index, double dx, double dy, FrameEvent event) {
  MotionRow r;
  r.index = index;
  r.time_s = index / 25.0;
  r.correction.dx = dx;
  r.correction.dy = dy;
  r.correction.angle_deg = 0.1 * index;
  r.correction.scale = 1 + 0.001 * index;
  r.features_tracked = 100 - index;
  r.features_used = 90 - index;
  r.event = event;
  return r;
}

}  // namespace

// dx and dy are the move of the frame centre; angle and scale are those of
// the matrix's turn and zoom, wherever it turns about.
TEST(MotionCorrection, ReadsShiftTurnAndScaleFromTheMatrixAndGivesItBack) {
  const struct {
    const char* name;
    cv::Mat matrix;
    Correction expected;
  } cases[] = {
      {"none", cv::Mat(), {0, 0, 0, 1}},
      {"shift", similarity(0, 1, 3.5, -2.25), {3.5, -2.25, 0, 1}},
      {"turn about the centre", similarity(2, 1, 0, 0), {0, 0, -2, 1}},
      {"zoom and shift", similarity(0, 1.02, -7, 1), {-7, 1, 0, 1.02}},
      // A turn of -1 degree about the top-left corner moves the centre
      // (320, 240) to (320 cos t - 240 sin t, 320 sin t + 240 cos t).
      {"turn about the corner",
       similarity(-1, 1, 0, 0, cv::Point2f(0, 0)),
       {320 * std::cos(CV_PI / 180) - 240 * std::sin(CV_PI / 180) - 320,
        320 * std::sin(CV_PI / 180) + 240 * std::cos(CV_PI / 180) - 240, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Correction got = decompose_correction(c.matrix, kSize);
    EXPECT_NEAR(got.dx, c.expected.dx, 1e-9);
    EXPECT_NEAR(got.dy, c.expected.dy, 1e-9);
    EXPECT_NEAR(got.angle_deg, c.expected.angle_deg, 1e-9);
    EXPECT_NEAR(got.scale, c.expected.scale, 1e-9);
    // And back: the matrix the correction describes.
    const cv::Mat matrix = c.matrix.empty() ? cv::Mat::eye(2, 3, CV_64F) : c.matrix;
    const cv::Mat back(correction_matrix(got, kSize));
    EXPECT_LT(cv::norm(back, matrix, cv::NORM_INF), 1e-9) << back;
  }
}

// Inter-frame fidelity of known pairs, the black share from the counts,
// and what is left: nothing for a held output, the shake for one that was
// not corrected.
TEST(OutputMeter, MeasuresFidelityBorderAndWhatIsLeft) {
  const cv::Mat scene = texture();
  OutputMeter meter;
  // Inputs alternate between grey 100 and 110 (MSE 100 on every pair);
  // outputs are all the same picture but for frame 3, a shake left in.
  const cv::Mat shake = similarity(0.5, 1, 2.5, -1.5);
  std::vector<Correction> left;
  for (int i = 0; i < 5; ++i) {
    const cv::Mat input(kSize, CV_8UC3, cv::Scalar::all(i % 2 ? 110 : 100));
    cv::Mat shaken;
    cv::warpAffine(scene, shaken, shake, kSize);
    left.push_back(meter.add(input, i == 3 ? shaken : scene, 1000 * i));
  }
  EXPECT_NEAR(meter.input_fidelity_db(), 10 * std::log10(255.0 * 255.0 / 100), 1e-9);
  EXPECT_GT(meter.output_fidelity_db(), 50);  // two of the four pairs are identical
  EXPECT_LT(meter.output_fidelity_db(), 100);
  EXPECT_DOUBLE_EQ(meter.black_border_share(), 10000.0 / (5.0 * kSize.area()));

  cv::Mat undo;
  cv::invertAffineTransform(shake, undo);
  const Correction expected = decompose_correction(undo, kSize);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const Correction want = i == 3 ? expected : Correction{};
    EXPECT_NEAR(left[i].dx, want.dx, 0.05);
    EXPECT_NEAR(left[i].dy, want.dy, 0.05);
    EXPECT_NEAR(left[i].angle_deg, want.angle_deg, 0.01);
  }

  const OutputMeter empty;
  EXPECT_TRUE(std::isnan(empty.input_fidelity_db()));
  EXPECT_EQ(empty.black_border_share(), 0);
}

// A row per frame under the header; the summary's figures follow from the
// rows and the written frames; the plot opens as an image and as XML; the
// directory is made; the program's locale is kept.
TEST(MotionReport, WritesCsvJsonAndPlots) {
  TempDir dir;
  const std::string report_dir = dir / "a/b";
  RunReport report(report_dir);
  const cv::Mat scene = texture();
  const MotionRow rows[] = {row(0, 0, 0, FrameEvent::kDetected),
                            row(1, 3, 4, FrameEvent::kReference),
                            row(2, -6, 8, FrameEvent::kRecovered), row(3, 0, 0, FrameEvent::kNone)};
  for (const MotionRow& r : rows) {
    report.add(r);
    if (r.index < 3) report.add_written(scene, scene, 0, false);
  }
  const std::string locale_before = std::setlocale(LC_ALL, nullptr);
  const std::vector<std::string> errors = write_motion_report(report);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), locale_before);

  const std::vector<std::string> csv = lines_of(report_dir + "/motion.csv");
  ASSERT_EQ(csv.size(), 5u);
  EXPECT_EQ(csv[0],
            "index,time_s,dx_px,dy_px,angle_deg,scale,features_tracked,features_used,event");
  EXPECT_EQ(csv[1], "0,0.000000,0.0000,0.0000,0.00000,1.000000,100,90,detected");
  EXPECT_EQ(csv[3], "2,0.080000,-6.0000,8.0000,0.20000,1.002000,98,88,recovered");
  EXPECT_EQ(csv[4], "3,0.120000,0.0000,0.0000,0.30000,1.003000,97,87,");

  const QJsonObject summary = json_of(report_dir + "/summary.json");
  EXPECT_EQ(summary["frames_read"].toInt(), 4);
  EXPECT_EQ(summary["frames_written"].toInt(), 3);
  EXPECT_EQ(summary["recoveries"].toInt(), 1);
  EXPECT_NEAR(summary["correction_rms_px"].toDouble(), std::sqrt((25.0 + 100.0) / 4), 1e-12);
  EXPECT_NEAR(summary["correction_max_px"].toDouble(), 10, 1e-12);
  EXPECT_DOUBLE_EQ(summary["fidelity_input_db"].toDouble(), 100);
  EXPECT_DOUBLE_EQ(summary["fidelity_output_db"].toDouble(), 100);
  EXPECT_DOUBLE_EQ(summary["black_border_share"].toDouble(), 0);
  EXPECT_LT(summary["left_max_px"].toDouble(), 0.01);
  EXPECT_TRUE(summary["left_rms_px"].isDouble());

  const QImage png(QString::fromStdString(report_dir + "/motion.png"));
  ASSERT_FALSE(png.isNull());
  EXPECT_GE(png.width(), 800);
  EXPECT_GE(png.height(), 600);
  int coloured = 0;  // the curves' blue and red
  for (int y = 0; y < png.height(); ++y)
    for (int x = 0; x < png.width(); ++x) {
      const QColor c = png.pixelColor(x, y);
      if (c.saturation() > 100) ++coloured;
    }
  EXPECT_GT(coloured, 500);

  QFile svg(QString::fromStdString(report_dir + "/motion.svg"));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&svg);
  int elements = 0;
  QString root;
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && elements++ == 0)
      root = xml.name().toString();
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(root, "svg");
  EXPECT_GT(elements, 50);
}

namespace {

// The rows of a path report, from six frames in two shots: planned x 0, 1,
// 2, 4 in the first shot (moves 1, 1, 2), then a new shot from 50; measured
// x 0, 3, 9, 12, then 50, 51.
std::vector<MotionRow> path_rows() {
  const double planned[] = {0, 1, 2, 4, 50, 50.5};
  const double measured[] = {0, 3, 9, 12, 50, 51};
  std::vector<MotionRow> rows;
  for (int i = 0; i < 6; ++i) {
    rows.push_back(row(i, 0, 0, i == 4 ? FrameEvent::kReference : FrameEvent::kWarped));
    rows.back().path = PathPoint{{measured[i], 0, 0.1 * i, 1}, {planned[i], 0, 0.05 * i, 1}};
  }
  return rows;
}

void add_path_rows(RunReport& report) {
  for (const MotionRow& r : path_rows()) report.add(r);
  report.set_crop_ratio(0.875);
}

}  // namespace

// A run along a planned path: the summary gives its crop and the largest
// moves of its paths within a shot (the jump to a new shot is none of
// them), and path.png and path.svg show the two paths, 1200 px wide with a
// chart each for x, y, angle and scale.
TEST(MotionReport, WritesThePathsOfARunAlongAPlannedPath) {
  TempDir dir;
  RunReport report(dir / "report");
  add_path_rows(report);
  const std::vector<std::string> errors = write_motion_report(report);
  ASSERT_TRUE(errors.empty()) << errors.front();

  const QJsonObject summary = json_of(dir / "report/summary.json");
  EXPECT_DOUBLE_EQ(summary["crop_ratio"].toDouble(), 0.875);
  EXPECT_DOUBLE_EQ(summary["measured_step_max_px"].toDouble(), 6);
  EXPECT_DOUBLE_EQ(summary["planned_step_max_px"].toDouble(), 2);
  EXPECT_DOUBLE_EQ(summary["planned_accel_max_px"].toDouble(), 1);
  EXPECT_EQ(summary["frames_read"].toInt(), 6);

  const QImage png(QString::fromStdString(dir / "report/path.png"));
  ASSERT_FALSE(png.isNull());
  EXPECT_EQ(png.size(), QSize(1200, 4 * 330));
  QFile svg(QString::fromStdString(dir / "report/path.svg"));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&svg);
  while (!xml.atEnd()) xml.readNext();
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(motion_report_files(dir / "report", true).back(), dir / "report/path.svg");
}

// motion.csv goes out row by row as the run goes, byte for byte what the
// whole table written at once gives, with every row of a long run.
TEST(MotionReport, StreamsEveryRowOfALongRunAsTheWholeTableWouldBe) {
  TempDir dir;
  std::vector<MotionRow> rows;
  for (int i = 0; i < 5000; ++i) {
    rows.push_back(row(i, std::sin(i * 0.01) * 7, std::cos(i * 0.013) * 5,
                       i % 700 == 0 ? FrameEvent::kReference : FrameEvent::kWarped));
    rows.back().path = PathPoint{{i * 0.5, 1, 0, 1}, {i * 0.5 + 0.25, 1, 0, 1}};
  }
  rows[17].path.reset();  // a frame past the planned path
  RunReport report(dir / "report");
  for (const MotionRow& r : rows) report.add(r);
  const std::vector<std::string> errors = write_motion_report(report);
  ASSERT_TRUE(errors.empty()) << errors.front();
  ASSERT_TRUE(write_motion_csv(dir / "whole.csv", rows));
  EXPECT_TRUE(read_file(dir / "report/motion.csv") == read_file(dir / "whole.csv"));
  EXPECT_EQ(lines_of(dir / "report/motion.csv").size(), 5001u);
}

// Without a display and without a platform chosen, the report draws on the
// offscreen platform; a directory that cannot be made is one error.
TEST(MotionReport, DrawsWithoutADisplayAndReportsAnUnwritableDirectory) {
  TempDir dir;
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : names)
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
  for (const char* name : names) unsetenv(name);
  RunReport report(dir / "report");
  report.add(row(0, 0, 0, FrameEvent::kDetected));
  report.add(row(1, 1, 1, FrameEvent::kWarped));
  const std::vector<std::string> errors = write_motion_report(report);
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_FALSE(QImage(QString::fromStdString(dir / "report/motion.png")).isNull());
  const QJsonObject summary = json_of(dir / "report/summary.json");
  EXPECT_TRUE(summary["fidelity_input_db"].isNull());
  EXPECT_TRUE(summary["left_rms_px"].isNull());

  std::ofstream(dir / "file") << "x";
  RunReport unwritable(dir / "file/report");
  unwritable.add(row(0, 0, 0, FrameEvent::kDetected));
  const std::vector<std::string> refused = write_motion_report(unwritable);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("file/report: Not a directory"), std::string::npos) << refused[0];
}

namespace {

// The names in the folder that are not among the report's files.
std::vector<std::string> strays_in(const std::string& folder) {
  const std::vector<std::string> files = motion_report_files(folder, true);
  std::vector<std::string> strays;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (std::find(files.begin(), files.end(), entry.path().string()) == files.end())
      strays.push_back(entry.path().filename().string());
  return strays;
}

}  // namespace

// A file that cannot be written is named with the reason, and the others
// are written all the same (the path plot too when the motion plot
// failed). A disk that fills (/dev/full, a device written in place, in the
// place of one file) fails that file alone; a limit on file sizes stops
// those that grow past it, and each keeps its earlier file, with no part of
// the new one left anywhere in the folder.
TEST(MotionReport, AFileThatCannotBeWrittenIsNamedWithItsReasonAndLeavesNothingHalfWritten) {
  const std::vector<std::string> names = {"motion.csv", "summary.json", "motion.png",
                                          "motion.svg", "path.png",     "path.svg"};
  if (std::ifstream("/dev/full")) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      TempDir dir;
      const std::string folder = dir / "report";
      std::filesystem::create_directory(folder);
      std::filesystem::create_symlink("/dev/full", folder + "/" + name);
      RunReport report(folder);
      add_path_rows(report);
      const std::vector<std::string> errors = write_motion_report(report);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], "cannot write " + folder + "/" + name + ": No space left on device");
      for (const std::string& other : names) {
        if (other == name) continue;
        EXPECT_GT(std::filesystem::file_size(folder + "/" + other), 0u) << other;
      }
      EXPECT_EQ(strays_in(folder), std::vector<std::string>());
    }
  }

  TempDir dir;
  const std::string folder = dir / "report";
  std::filesystem::create_directory(folder);
  for (const std::string& name : names) std::ofstream(folder + "/" + name) << "earlier";
  RunReport report(folder);
  add_path_rows(report);
  std::vector<std::string> errors;
  {
    const FileSizeLimit limit(16 * 1024);
    ASSERT_TRUE(limit.set());
    errors = write_motion_report(report);
  }
  // The table and the summary are small; the plots are not.
  EXPECT_NE(read_file(folder + "/motion.csv"), "earlier");
  EXPECT_NE(read_file(folder + "/summary.json"), "earlier");
  const std::vector<std::string> plots = {"motion.png", "motion.svg", "path.png", "path.svg"};
  ASSERT_EQ(errors.size(), plots.size());
  for (size_t i = 0; i < plots.size(); ++i) {
    EXPECT_EQ(errors[i], "cannot write " + folder + "/" + plots[i] + ": File too large");
    EXPECT_EQ(read_file(folder + "/" + plots[i]), "earlier") << plots[i];
  }
  EXPECT_EQ(strays_in(folder), std::vector<std::string>());
}
