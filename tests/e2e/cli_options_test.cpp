// tavrin-cli's opt-in options on generated clips with known shake: -o with
// the source's time stamps and audio, --border fill and crop, --recover,
// --report, and many files at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "cli/motion_correction.h"
#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/image_compare.h"
#include "tools/shaken_scene.h"
#include "tools/squares_clip.h"

namespace fs = std::filesystem;

namespace {

const ShakenScene& scene() {
  static const ShakenScene s([] {
    ShakeOptions o;
    o.size = {320, 240};
    o.frames = 40;
    o.seed = 21;
    o.max_shift = 10;
    return o;
  }());
  return s;
}

std::string shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The presentation times of a file's video frames, in seconds.
std::vector<double> frame_times(const std::string& path) {
  std::istringstream lines(
      shell("ffprobe -v error -select_streams v:0 -show_entries "
            "frame=pts_time -of csv=p=0 '" +
            path + "'"));
  std::vector<double> times;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) times.push_back(std::stod(line));
  return times;
}

std::string audio_md5(const std::string& path) {
  return shell("ffmpeg -v error -i '" + path + "' -map 0:a -c copy -f md5 -");
}

// The scene clip with an audio track, as a phone would give it (H.264 with
// AAC in MP4, a first time stamp that is not 0), at the given rate.
std::string phone_clip(const TempDir& dir, const std::string& rate) {
  const std::string lossless = dir / "scene.avi";  // frames without time stamps
  EXPECT_TRUE(write_clip(scene(), lossless, lossless_fourcc(), 20));
  std::string name = rate;
  std::replace(name.begin(), name.end(), '/', '-');
  const std::string path = dir / ("phone-" + name + ".mp4");
  shell("ffmpeg -v error -y -r " + rate + " -i '" + lossless +
        "' -f lavfi -i sine=frequency=440:duration=3 -map 0:v -map 1:a -c:v libx264 -crf 4 "
        "-pix_fmt yuv444p -fps_mode passthrough -frames:v 40 -c:a aac -shortest "
        "-output_ts_offset 1.5 '" +
        path + "'");
  return path;
}

TEST(CliOptions, OutputKeepsEveryFrameItsTimeAndTheAudio) {
  for (const std::string rate : {"24000/1001", "30000/1001", "60000/1001"}) {
    TempDir dir;
    const std::string input = phone_clip(dir, rate);
    const ProgramResult run =
        run_program({tavrin_cli(), "stabilize", input, "-o", dir / "out.mp4"}, dir.path());
    ASSERT_EQ(run.status, 0) << rate << ": " << run.err;
    EXPECT_FALSE(fs::exists(dir / "original.avi"));
    const std::vector<double> in = frame_times(input), out = frame_times(dir / "out.mp4");
    ASSERT_EQ(out.size(), in.size()) << rate;
    for (size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(out[i], in[i], 0.0011) << rate << " " << i;
    EXPECT_EQ(audio_md5(dir / "out.mp4"), audio_md5(input)) << rate;
    EXPECT_FALSE(audio_md5(input).empty());

    // Decoded frame for frame, as the file holds them (a player's reader may
    // repeat frames to fill the time before the first).
    shell("ffmpeg -v error -i '" + dir / "out.mp4" + "' -map 0:v -fps_mode passthrough '" +
          dir / "frame%03d.png" + "'");
    std::vector<cv::Mat> frames;
    for (int i = 1; fs::exists(dir / cv::format("frame%03d.png", i)); ++i)
      frames.push_back(cv::imread(dir / cv::format("frame%03d.png", i)));
    ASSERT_EQ(frames.size(), 40u);
    for (int i = 2; i < 40; ++i)
      EXPECT_GT(psnr(frames[i], scene().ideal(i, 1), scene().valid_mask(i, 1)), 33) << i;
  }
}

// The share of black pixels in a frame.
double black_share(const cv::Mat& frame) {
  cv::Mat grey;
  cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
  return 1.0 - static_cast<double>(cv::countNonZero(grey > 8)) / static_cast<double>(grey.total());
}

TEST(CliOptions, BordersFilledOrCroppedLeaveNoBlack) {
  TempDir dir;
  ASSERT_TRUE(write_clip(scene(), dir / "clip.mkv", lossless_fourcc(), 20));
  double black = 0, fill = 0, crop = 0;
  for (const std::string border : {"black", "fill", "crop"}) {
    const std::string out = dir / (border + ".mkv");
    const ProgramResult run = run_program({tavrin_cli(), "stabilize", dir / "clip.mkv", "-o", out,
                                           "--codec", "ffv1", "--border", border},
                                          dir.path());
    ASSERT_EQ(run.status, 0) << border << ": " << run.err;
    const std::vector<cv::Mat> frames = read_all_frames(out);
    ASSERT_EQ(frames.size(), 40u) << border;
    double worst = 0;
    for (int i = 10; i < 40; ++i) worst = std::max(worst, black_share(frames[i]));
    (border == "black" ? black : border == "fill" ? fill : crop) = worst;
  }
  EXPECT_GT(black, 0.02);
  EXPECT_LT(fill, 0.005);
  EXPECT_EQ(crop, 0);
}

TEST(CliOptions, RecoverKeepsEveryFrameWhereThePlainRunEnds) {
  TempDir dir;
  SquaresClip clip = squares_in_quadrants({640, 480}, 1);
  clip.jumping = {0, 1, 2, 3};
  ASSERT_TRUE(write_frames(dir / "squares.avi", lossless_fourcc(), 20, clip.size, clip.frames,
                           [&](int i) { return clip.frame(i); }));
  const ProgramResult plain =
      run_program({tavrin_cli(), "stabilize", dir / "squares.avi"}, dir.path());
  EXPECT_EQ(plain.status, 1);
  EXPECT_LT(read_all_frames(dir / "adjusted.avi").size(), static_cast<size_t>(clip.frames));
  const ProgramResult recovered =
      run_program({tavrin_cli(), "stabilize", dir / "squares.avi", "--recover"}, dir.path());
  EXPECT_EQ(recovered.status, 0) << recovered.out;
  EXPECT_NE(recovered.out.find("the view was lost: "), std::string::npos) << recovered.out;
  EXPECT_EQ(read_all_frames(dir / "adjusted.avi").size(), static_cast<size_t>(clip.frames));
  EXPECT_EQ(read_all_frames(dir / "original.avi").size(), static_cast<size_t>(clip.frames));
}

// A strongly shaken clip (40 px, 4 degrees): the jolts erase the features
// until the plain run ends; with --recover every frame is kept.
TEST(CliOptions, RecoverKeepsEveryFrameOfAStronglyShakenClip) {
  TempDir dir;
  ShakeOptions options;
  options.size = {640, 480};
  options.frames = 120;
  options.seed = 8;
  options.max_shift = 40;
  options.max_angle = 4;
  const ShakenScene shaken(options);
  ASSERT_TRUE(write_clip(shaken, dir / "shaken.avi", lossless_fourcc(), 20));
  EXPECT_EQ(run_program({tavrin_cli(), "stabilize", dir / "shaken.avi"}, dir.path()).status, 1);
  EXPECT_LT(read_all_frames(dir / "adjusted.avi").size(), 120u);
  const ProgramResult recovered =
      run_program({tavrin_cli(), "stabilize", dir / "shaken.avi", "--recover", "-o",
                   dir / "held.mkv", "--codec", "ffv1"},
                  dir.path());
  EXPECT_EQ(recovered.status, 0) << recovered.out;
  // Every frame is kept (how well jolts this large are held is the work of
  // a finer tracker).
  EXPECT_EQ(read_all_frames(dir / "held.mkv").size(), 120u);
}

TEST(CliOptions, ReportHasARowPerFrameWithTheTrueCorrection) {
  TempDir dir;
  ASSERT_TRUE(write_clip(scene(), dir / "clip.mkv", lossless_fourcc(), 20));
  const ProgramResult run = run_program(
      {tavrin_cli(), "stabilize", dir / "clip.mkv", "--report", dir / "report"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream csv(dir / "report/motion.csv");
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "index,time_s,dx_px,dy_px,angle_deg,scale,features_tracked,features_used,event");
  // The true correction carries frame i onto the view of frame 1.
  double sum = 0;
  int rows = 0;
  while (std::getline(csv, line)) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 9u) << line;
    const int i = std::stoi(cells[0]);
    EXPECT_EQ(i, rows);
    ++rows;
    if (i < 2) continue;
    cv::Mat to_frame = scene().scene_to_frame(i), to_reference = scene().scene_to_frame(1);
    cv::Mat inverse;
    cv::invertAffineTransform(to_frame, inverse);
    cv::Mat full = cv::Mat::eye(3, 3, CV_64F), inv = cv::Mat::eye(3, 3, CV_64F);
    to_reference.copyTo(full.rowRange(0, 2));
    inverse.copyTo(inv.rowRange(0, 2));
    const cv::Mat product = full * inv;
    const cv::Mat truth = product.rowRange(0, 2);
    const Correction expected = decompose_correction(truth, scene().size());
    const double ex = std::stod(cells[2]) - expected.dx, ey = std::stod(cells[3]) - expected.dy;
    sum += ex * ex + ey * ey;
  }
  EXPECT_EQ(rows, 40);
  EXPECT_LT(std::sqrt(sum / (rows - 2)), 0.3);
  EXPECT_FALSE(cv::imread(dir / "report/motion.png").empty());
  EXPECT_NE(read_file(dir / "report/summary.json").find("\"frames_written\": 40"),
            std::string::npos);
}

TEST(CliOptions, ManyFilesEachToItsOwnOutput) {
  TempDir dir;
  ASSERT_TRUE(write_clip(scene(), dir / "a.mkv", lossless_fourcc(), 20));
  fs::copy_file(dir / "a.mkv", dir / "b.mkv");
  std::ofstream(dir / "broken.mkv") << "not a video";
  const ProgramResult run =
      run_program({tavrin_cli(), "stabilize", dir / "a.mkv", dir / "broken.mkv", dir / "b.mkv",
                   "-o", dir / "out/{stem}.stab.mp4"},
                  dir.path());
  EXPECT_EQ(run.status, 2);  // the worst of 0, 2, 0
  EXPECT_EQ(read_all_frames(dir / "out/a.stab.mp4").size(), 40u);
  EXPECT_EQ(read_all_frames(dir / "out/b.stab.mp4").size(), 40u);
  EXPECT_NE(run.out.find("b.mkv -> " + dir / "out/b.stab.mp4: done (exit 0)"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("broken.mkv -> " + dir / "out/broken.stab.mp4: failed (exit 2)"),
            std::string::npos);
  // Several inputs to one name would overwrite each other.
  EXPECT_EQ(
      run_program({tavrin_cli(), "stabilize", dir / "a.mkv", dir / "b.mkv", "-o", dir / "same.mp4"},
                  dir.path())
          .status,
      2);
}

// The README's example for many machines: one tavrin-cli per file under
// GNU parallel.
TEST(CliOptions, GnuParallelRunsOneTavrinCliPerFile) {
  if (shell("command -v parallel").empty()) GTEST_SKIP() << "GNU parallel is not installed";
  TempDir dir;
  ASSERT_TRUE(write_clip(scene(), dir / "a.mkv", lossless_fourcc(), 20));
  fs::copy_file(dir / "a.mkv", dir / "b.mkv");
  const ProgramResult run =
      run_program({"/bin/sh", "-c",
                   "parallel --will-cite --halt now,fail=1 '" + tavrin_cli() +
                       "' stabilize {} -o 'out/{/.}.stab.mp4' ::: a.mkv b.mkv"},
                  dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_all_frames(dir / "out/a.stab.mp4").size(), 40u);
  EXPECT_EQ(read_all_frames(dir / "out/b.stab.mp4").size(), 40u);
}

}  // namespace
