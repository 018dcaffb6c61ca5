// tavrin-cli's opt-in options on generated clips with known shake: -o with
// the source's time stamps and audio and the picture against the ideal
// frames, --border fill and crop, --recover, --report, and many files at
// once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "io/container_writer.h"
#include "report/motion_correction.h"
#include "tests/e2e/phone_clip.h"
#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/damaged_clip.h"
#include "tools/image_compare.h"
#include "tools/shaken_scene.h"
#include "tools/squares_clip.h"

namespace fs = std::filesystem;

namespace {

const ShakenScene& scene() {
  static const ShakenScene s(shake_options({320, 240}, 40, 21, 10));
  return s;
}

// The luma of a picture (BT.601, as the writer's YUV takes it).
cv::Mat luma(const cv::Mat& bgr) {
  cv::Mat y;
  cv::cvtColor(bgr, y, cv::COLOR_BGR2GRAY);
  return y;
}

// -o keeps every frame at the source's time, the audio and its place on the
// time line, at the usual rates, at a variable rate (frames of 1/30 and
// 1/20 s in turn), and through the two passes of --border crop and of
// --follow --border fill (which reads its frames ahead). The picture
// is held to 36 dB of luma PSNR against the ideal frames (H.264 at crf 18 in
// 4:2:0: see the next test for where the rest of the loss is).
TEST(CliOptions, OutputKeepsEveryFrameItsTimeAndTheAudio) {
  const ClipTiming variable = variable_rate({20, 30}, 600);
  const std::vector<std::pair<ClipTiming, std::vector<std::string>>> cases = {
      {constant_rate("24000/1001"), {"--border", "black"}},
      {constant_rate("30000/1001"), {"--border", "black"}},
      {constant_rate("60000/1001"), {"--border", "black"}},
      {variable, {"--border", "black"}},
      {variable, {"--border", "crop"}},
      {variable, {"--follow", "--border", "fill"}},
  };
  for (const auto& [timing, options] : cases) {
    std::string name = timing.rate.empty() ? "variable rate" : timing.rate;
    for (const std::string& option : options) name += " " + option;
    TempDir dir;
    const std::string input = phone_clip(dir, scene(), timing);
    ASSERT_FALSE(input.empty()) << name;
    std::vector<std::string> argv = {tavrin_cli(), "stabilize", input, "-o", dir / "out.mp4"};
    argv.insert(argv.end(), options.begin(), options.end());
    const ProgramResult run = run_program(argv, dir.path());
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_FALSE(fs::exists(dir / "original.avi"));

    // Every frame, each within one tick of the source's time.
    const double tick = stream_tick(input, "v:0") + 1e-6;  // probes print microseconds
    const std::vector<double> in = frame_times(input), out = frame_times(dir / "out.mp4");
    ASSERT_EQ(in.size(), 40u) << name;
    ASSERT_EQ(out.size(), in.size()) << name;
    if (timing.rate.empty()) {  // the clip's rate does vary
      EXPECT_NEAR(in[1] - in[0], 1.0 / 30, tick) << name;
      EXPECT_NEAR(in[2] - in[1], 1.0 / 20, tick) << name;
    }
    for (size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(out[i], in[i], tick) << name << " " << i;

    // The audio's bytes, and each packet in its place beside the video.
    EXPECT_FALSE(audio_md5(input).empty());
    EXPECT_EQ(audio_md5(dir / "out.mp4"), audio_md5(input)) << name;
    const double audio_tick = stream_tick(input, "a:0") + 1e-6;
    const std::vector<double> in_audio = audio_packet_times(input);
    const std::vector<double> out_audio = audio_packet_times(dir / "out.mp4");
    ASSERT_FALSE(in_audio.empty()) << name;
    EXPECT_GT(in_audio.back(), in.back() - 0.1) << name;  // the tone runs through the clip
    ASSERT_EQ(out_audio.size(), in_audio.size()) << name;
    for (size_t i = 0; i < in_audio.size(); ++i)
      EXPECT_NEAR(out_audio[i], in_audio[i], audio_tick) << name << " audio " << i;

    const std::vector<cv::Mat> frames = decoded_frames(dir / "out.mp4", dir);
    ASSERT_EQ(frames.size(), 40u) << name;
    // Scaled up: no longer the ideal frames' pixels.
    if (options.back() != "black") continue;
    for (int i = 2; i < 40; ++i) {
      const cv::Mat valid = scene().valid_mask(i, 1);
      EXPECT_GT(psnr(luma(frames[i]), luma(scene().ideal(i, 1)), valid), 36) << name << " " << i;
    }
  }
}

// Where the picture's loss is, against the ideal frames: the stabilization
// itself (its frames kept losslessly), and the codec (the ideal frames
// through the same writer, H.264 at crf 18). On this fixture's saturated
// coloured edges 4:2:0 costs most of it: the colour PSNR of the ideal
// frames through the codec is under 36 dB, their luma PSNR over 41.
TEST(CliOptions, OutputLosesLittleMoreThanTheCodecDoes) {
  TempDir dir;
  const std::string input = phone_clip(dir, scene(), constant_rate("30000/1001"));
  ASSERT_FALSE(input.empty());
  for (const std::string codec : {"h264", "ffv1"}) {
    const std::string out = dir / (codec == "h264" ? "out.mp4" : "out.mkv");
    const ProgramResult run =
        run_program({tavrin_cli(), "stabilize", input, "-o", out, "--codec", codec}, dir.path());
    ASSERT_EQ(run.status, 0) << codec << ": " << run.err;
  }
  {
    WriterSettings settings;
    settings.fps = 30000.0 / 1001;
    settings.size = scene().size();
    ContainerWriter ideal(dir / "ideal.mp4", settings);
    ASSERT_TRUE(ideal.is_opened()) << ideal.error();
    for (int i = 0; i < scene().frames(); ++i) ideal.write(scene().ideal(i, 1));
    ideal.release();
  }
  const std::vector<cv::Mat> encoded = decoded_frames(dir / "out.mp4", dir);
  const std::vector<cv::Mat> lossless = decoded_frames(dir / "out.mkv", dir);
  const std::vector<cv::Mat> floor = decoded_frames(dir / "ideal.mp4", dir);
  ASSERT_EQ(encoded.size(), 40u);
  ASSERT_EQ(lossless.size(), 40u);
  ASSERT_EQ(floor.size(), 40u);

  // Mean PSNR over the frames after the reference: colour, and luma.
  struct Mean {
    double colour = 0, luma = 0;
  };
  const auto against_ideal = [](const std::vector<cv::Mat>& frames) {
    Mean mean;
    for (int i = 2; i < 40; ++i) {
      const cv::Mat ideal = scene().ideal(i, 1), valid = scene().valid_mask(i, 1);
      mean.colour += psnr(frames[i], ideal, valid) / 38;
      mean.luma += psnr(luma(frames[i]), luma(ideal), valid) / 38;
    }
    return mean;
  };
  const Mean stabilized = against_ideal(lossless), codec = against_ideal(floor),
             output = against_ideal(encoded);
  std::printf(
      "PSNR against the ideal frames, colour / luma (dB): stabilized %.2f / %.2f, ideal through "
      "the codec %.2f / %.2f, output %.2f / %.2f\n",
      stabilized.colour, stabilized.luma, codec.colour, codec.luma, output.colour, output.luma);
  EXPECT_GT(stabilized.colour, 42);
  EXPECT_GT(output.luma, 36);
  // The codec's loss and the stabilization's do not add up to more.
  EXPECT_GT(output.colour, codec.colour - 0.5);
  EXPECT_GT(output.luma, codec.luma - 0.5);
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

  // A run that ends on a frame without features (black from frame 30 on)
  // names that frame's row "ended", in one pass and through the two of the
  // crop; every row before it has an event of its own, and no row is empty.
  ShakeOptions dark;
  dark.size = {320, 240};
  dark.frames = 40;
  dark.seed = 21;
  dark.max_shift = 10;
  for (int i = 30; i < 40; ++i) dark.black.push_back(i);
  ASSERT_TRUE(write_clip(ShakenScene(dark), dir / "dark.mkv", lossless_fourcc(), 20));
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--border", "crop"}}) {
    const std::string what = extra.empty() ? "one pass" : "crop";
    std::vector<std::string> args = {tavrin_cli(), "stabilize", dir / "dark.mkv", "--report",
                                     dir / what};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProgramResult ended = run_program(args, dir.path());
    EXPECT_EQ(ended.status, 1) << what << ": " << ended.out << ended.err;
    std::ifstream rows(dir / what + "/motion.csv");
    std::vector<std::string> events;
    for (std::getline(rows, line); std::getline(rows, line);)
      events.push_back(line.substr(line.rfind(',') + 1));
    ASSERT_GE(events.size(), 31u) << what;
    EXPECT_EQ(events[30], "ended") << what;
    for (size_t i = 0; i < events.size(); ++i)
      EXPECT_TRUE(i >= 30 ? events[i] == "ended" : events[i] != "" && events[i] != "ended")
          << what << ": row " << i << " is \"" << events[i] << '"';
  }
}

TEST(CliOptions, ManyFilesEachToItsOwnOutput) {
  TempDir dir;
  ASSERT_TRUE(write_clip(scene(), dir / "a.mkv", lossless_fourcc(), 20));
  fs::copy_file(dir / "a.mkv", dir / "b.mkv");
  fs::copy_file(dir / "a.mkv", dir / "cut.mkv");
  ASSERT_TRUE(truncate_file(dir / "cut.mkv", 0.5));
  const ProgramResult run = run_program({tavrin_cli(), "stabilize", dir / "a.mkv", dir / "cut.mkv",
                                         dir / "b.mkv", "-o", dir / "out/{stem}.stab.mp4"},
                                        dir.path());
  EXPECT_EQ(run.status, 1);  // the worst of 0, 1, 0
  EXPECT_EQ(read_all_frames(dir / "out/a.stab.mp4").size(), 40u);
  EXPECT_EQ(read_all_frames(dir / "out/b.stab.mp4").size(), 40u);
  EXPECT_NE(run.out.find("b.mkv -> " + dir / "out/b.stab.mp4: done (exit 0)"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("cut.mkv -> " + dir / "out/cut.stab.mp4: failed (exit 1)"),
            std::string::npos)
      << run.out;
  // An input that cannot be read at all stops the batch before its first
  // run, and several inputs to one name would overwrite each other.
  std::ofstream(dir / "broken.mkv") << "not a video";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{dir / "a.mkv", dir / "broken.mkv", "-o", dir / "new/{stem}.mp4"},
        std::vector<std::string>{dir / "a.mkv", dir / "b.mkv", "-o", dir / "new/same.mp4"}}) {
    std::vector<std::string> argv = {tavrin_cli(), "stabilize"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(run_program(argv, dir.path()).status, 2);
    EXPECT_FALSE(fs::exists(dir / "new"));
  }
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
