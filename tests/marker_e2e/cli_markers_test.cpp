// tavrin-cli markers on a generated clip of four blue markers: what it writes
// and prints, and how it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>

#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/image_compare.h"
#include "tools/marker_clip.h"
#include "tools/plain_marker_scan.h"

namespace {

const std::string kStartLines =
    "please adjusted the image to be projected.....  press 'a'  to start\n"
    "start capture...\n"
    "finding the 1st markers from the frame_camera\n";

// Ten frames of 320x240, all four markers in each.
MarkerClipOptions small_clip() {
  MarkerClipOptions options;
  options.size = {320, 240};
  options.frames = 10;
  options.hidden = {};
  return options;
}

TEST(CliMarkers, HoldsEveryFrameWithFourMarkersToTheFirstFrame) {
  TempDir dir;
  MarkerClipOptions options;  // 40 frames, four of them with a hidden marker
  const MarkerClip clip(options);
  ASSERT_TRUE(write_marker_clip(clip, dir / "markers.avi", lossless_fourcc(), 20));
  std::filesystem::create_directory(dir / "out");

  const ProgramResult run = run_program(
      {tavrin_cli(), "markers", dir / "markers.avi", "--output-dir", dir / "out"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;

  const std::vector<cv::Mat> input = read_all_frames(dir / "markers.avi");
  ASSERT_EQ(input.size(), 40u);
  std::string console = kStartLines;
  for (const cv::Mat& frame : input) console += plain_marker_scan(frame).console;
  EXPECT_EQ(run.out, console + "end..\n");
  EXPECT_EQ(run.err, "");  // no terminal: no progress line

  // "init.jpg" is the first frame without its dots.
  const cv::Mat init = cv::imread(dir / "out/init.jpg");
  ASSERT_FALSE(init.empty());
  EXPECT_GT(psnr(init, input[0]), 35);
  for (const cv::Point& p : plain_marker_scan(input[0]).markers)
    EXPECT_GT(init.at<cv::Vec3b>(p)[0], init.at<cv::Vec3b>(p)[1]) << p;

  std::vector<int> with_four;
  for (int i = 0; i < clip.frames(); ++i)
    if (clip.hidden_marker(i) < 0) with_four.push_back(i);
  const std::vector<cv::Mat> original = read_all_frames(dir / "out/original.avi");
  const std::vector<cv::Mat> adjusted = read_all_frames(dir / "out/adjusted.avi");
  ASSERT_EQ(original.size(), with_four.size());
  ASSERT_EQ(adjusted.size(), with_four.size());

  const double radius = 2.0 * options.marker_radius;
  const std::vector<cv::Point2d> reference = clip.marker_positions(0);
  for (size_t k = 0; k < with_four.size(); ++k) {
    const int i = with_four[k];
    // The frames with four markers, in order, as read (dots aside) ...
    EXPECT_LE(worst_marker_distance(measure_markers(original[k], radius), clip.marker_positions(i)),
              1.5)
        << "original.avi frame " << k << " (input frame " << i << ")";
    // ... and warped so that their markers sit where the first frame's are.
    EXPECT_LE(worst_marker_distance(measure_markers(adjusted[k], radius), reference), 1.5)
        << "adjusted.avi frame " << k << " (input frame " << i << ")";
  }
}

TEST(CliMarkers, BadUsageAndUnreadableInputEndWith2) {
  TempDir dir;
  const ProgramResult missing = run_program(
      {tavrin_cli(), "markers", dir / "none.avi", "--output-dir", dir / ""}, dir.path());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "end..\n");
  EXPECT_NE(missing.err.find("cannot read a video from"), std::string::npos) << missing.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{tavrin_cli(), "markers"},
        std::vector<std::string>{tavrin_cli(), "markers", "a.avi", "--output-dir", dir / "nodir"},
        std::vector<std::string>{tavrin_cli(), "markers", "a.avi", "--frobnicate"}}) {
    EXPECT_EQ(run_program(args, dir.path()).status, 2) << args.back();
  }
}

// With -o, "init.jpg" goes beside the video, or into --output-dir when one
// is given; the video itself is the -o file.
TEST(CliMarkers, OutputFileKeepsInitJpgBesideItOrInTheOutputDir) {
  TempDir dir;
  const MarkerClipOptions options = small_clip();
  ASSERT_TRUE(write_marker_clip(MarkerClip(options), dir / "markers.avi", lossless_fourcc(), 20));
  std::filesystem::create_directory(dir / "stills");
  const struct {
    std::vector<std::string> args;
    std::string init;
  } cases[] = {
      {{"-o", "out/m.mp4"}, "out/init.jpg"},
      {{"-o", "m.mkv", "--output-dir", "stills"}, "stills/init.jpg"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {tavrin_cli(), "markers", "markers.avi"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProgramResult run = run_program(argv, dir.path());
    EXPECT_EQ(run.status, 0) << c.init << ": " << run.out << run.err;
    EXPECT_EQ(read_all_frames(dir / c.args[1]).size(), 10u) << c.init;
    EXPECT_FALSE(cv::imread(dir / c.init).empty()) << c.init;
    EXPECT_FALSE(std::filesystem::exists(dir / "original.avi"));
  }
}

// A source of 10 bits is searched for its markers on 8 bits and written at
// its own depth: its markers held where the first frame's are, with their
// dots in full green.
TEST(CliMarkers, ADeeperSourceIsHeldAtItsOwnDepth) {
  TempDir dir;
  const MarkerClipOptions options = small_clip();
  const MarkerClip clip(options);
  ASSERT_TRUE(write_marker_clip(clip, dir / "markers.avi", lossless_fourcc(), 20));
  ASSERT_EQ(
      run_program({"/usr/bin/ffmpeg", "-v", "error", "-i", "markers.avi", "-pix_fmt", "yuv444p10le",
                   "-c:v", "libx265", "-x265-params", "log-level=error:lossless=1", "deep.mkv"},
                  dir.path())
          .status,
      0);
  const ProgramResult run = run_program(
      {tavrin_cli(), "markers", "deep.mkv", "-o", "out.mkv", "--codec", "ffv1"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run_program({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "stream=pix_fmt",
                         "-of", "csv=p=0", "out.mkv"},
                        dir.path())
                .out,
            "yuv444p10le\n");
  const std::vector<cv::Mat> adjusted = read_all_frames(dir / "out.mkv");
  ASSERT_EQ(adjusted.size(), 10u);
  const std::vector<cv::Point2d> reference = clip.marker_positions(0);
  for (size_t k = 0; k < adjusted.size(); ++k) {
    EXPECT_LE(
        worst_marker_distance(measure_markers(adjusted[k], 2.0 * options.marker_radius), reference),
        1.5)
        << "frame " << k;
    const cv::Vec3b dot = adjusted[k].at<cv::Vec3b>(cv::Point(reference[0]));
    EXPECT_GT(static_cast<int>(dot[1]), 200) << "frame " << k << ": " << dot;
  }
}

// A clip in which one marker is always hidden gives no video to write: the
// run's own lines end as usual, then one line says why it failed, also on
// standard error.
TEST(CliMarkers, AClipWithThreeMarkersEndsWith1AndSaysWhy) {
  TempDir dir;
  MarkerClipOptions options;
  options.size = {320, 240};
  options.frames = 6;
  options.hidden.clear();
  for (int i = 0; i < options.frames; ++i) options.hidden.push_back({i, 2});
  ASSERT_TRUE(write_marker_clip(MarkerClip(options), dir / "three.avi", lossless_fourcc(), 20));
  const ProgramResult run = run_program({tavrin_cli(), "markers", "three.avi"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.substr(0, kStartLines.size()), kStartLines);
  const std::string why =
      "no frame of three.avi showed all four markers, so no video was written\n";
  // The last console line, and the line that explains the status.
  EXPECT_EQ(run.out.substr(run.out.size() - 6 - why.size()), "end..\n" + why);
  EXPECT_EQ(run.err, "tavrin-cli: " + why);
  EXPECT_FALSE(std::filesystem::exists(dir / "original.avi"));
}

}  // namespace
