// tavrin-cli stabilize on real video files: what it writes and prints, and
// how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <opencv2/imgproc.hpp>

#include "tests/support/program.h"
#include "tools/clip_writer.h"
#include "tools/image_compare.h"
#include "tools/shaken_scene.h"
#include "tools/squares_clip.h"

namespace {

// Writes the clip losslessly at 20 frames per second and returns its path. A failed write is
// recorded as a test failure, but the path still comes back and the calling test goes on.
std::string write_squares(const SquaresClip& clip, const TempDir& dir) {
  const std::string path = dir / "squares.avi";
  EXPECT_TRUE(write_frames(path, lossless_fourcc(), 20, clip.size, clip.frames,
                           [&](int i) { return clip.frame(i); }));
  return path;
}

// Builds the expected output by counting down with both ends included: (63, 48) gives 16 lines,
// and (15, 0) gives 16 lines ending in "features:0". It gives no line when from is below to.
std::string erase_lines(int from, int to) {
  std::string lines;
  for (int left = from; left >= to; --left)
    lines += "erase a bad feature...current features:" + std::to_string(left) + "\n";
  return lines;
}

// The scene can render what a perfect run would show, so the result is measured against that
// picture and not against a stored file.
TEST(CliStabilize, HoldsAShakyClipToTheViewOfItsSecondFrame) {
  TempDir dir;
  ShakeOptions options;
  options.size = {640, 480};
  options.frames = 40;
  options.seed = 11;
  const ShakenScene scene(options);
  ASSERT_TRUE(write_clip(scene, dir / "shaky.avi", lossless_fourcc(), 20));

  const ProgramResult run = run_program(
      {tavrin_cli(), "stabilize", dir / "shaky.avi", "--output-dir", dir / ""}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;

  const auto original = read_all_frames(dir / "original.avi");
  const auto adjusted = read_all_frames(dir / "adjusted.avi");
  // Both counts must hold before the loop below indexes the frames, so these checks end the test
  // on failure.
  ASSERT_EQ(original.size(), 40u);
  ASSERT_EQ(adjusted.size(), 40u);
  // Both files got the same first frame, so their codec made the same of it.
  EXPECT_EQ(cv::norm(adjusted[0], original[0], cv::NORM_INF), 0);
  // Only closeness is asked for here, since encoding may change pixel values.
  EXPECT_GT(psnr(original[0], scene.frame(0)), 30);
  // Frame 0 is left out because it passes through as it came; from frame 1 on, each frame is
  // compared with the view of frame 1, and only where the mask says the scene gives valid pixels.
  for (int i = 1; i < 40; ++i)
    EXPECT_GE(psnr(adjusted[i], scene.ideal(i, 1), scene.valid_mask(i, 1)), 30) << "frame " << i;
}

TEST(CliStabilize, PrintsOneLineForEveryErasedFeature) {
  TempDir dir;
  SquaresClip clip = squares_in_quadrants({640, 480}, 4);
  // Four squares jump, and the expected lines run from 63 down to 48: sixteen features lost, four
  // for each jumping square.
  clip.jumping = {0, 5, 10, 15};
  const ProgramResult run =
      run_program({tavrin_cli(), "stabilize", write_squares(clip, dir)}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, erase_lines(63, 48));
  EXPECT_EQ(read_all_frames(dir / "adjusted.avi").size(), 10u);
  EXPECT_EQ(read_all_frames(dir / "original.avi").size(), 10u);
}

// Each of the four listed squares jumps, so the count of features falls from 16 to 0 and the run
// has to give up midway.
TEST(CliStabilize, NoFeatureLeftEndsWithStatus1AndPlayableFiles) {
  TempDir dir;
  SquaresClip clip = squares_in_quadrants({640, 480}, 1);
  clip.jumping = {0, 1, 2, 3};
  const ProgramResult run =
      run_program({tavrin_cli(), "stabilize", write_squares(clip, dir)}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            erase_lines(15, 0) + "cannot find valid features ! \nPlease restart program....\n");
  // The run stops early but must still close both files properly: each can be read back and holds
  // the same five frames.
  EXPECT_EQ(read_all_frames(dir / "original.avi").size(), 5u);
  EXPECT_EQ(read_all_frames(dir / "adjusted.avi").size(), 5u);
}

TEST(CliStabilize, AnUnreadableInputLeavesEarlierResultsUntouched) {
  TempDir dir;
  {
    // Each stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the program starts.
    std::ofstream(dir / "original.avi") << "earlier original";
    std::ofstream(dir / "adjusted.avi") << "earlier adjusted";
    std::ofstream(dir / "notes.txt") << "not a video";
  }
  // One input does not exist and the other exists without being a video; both must end in the same
  // way.
  struct Case {
    std::string input, line;
  } cases[] = {
      {dir / "missing.avi", "cannot open video file: " + (dir / "missing.avi") + "\n"},
      {dir / "notes.txt", "cannot open video file: " + (dir / "notes.txt") + "\n"},
  };
  for (const Case& c : cases) {
    // Without --output-dir the results belong in the working directory, which is where the earlier
    // files lie.
    const ProgramResult run = run_program({tavrin_cli(), "stabilize", c.input}, dir.path());
    EXPECT_EQ(run.status, 2) << c.input;
    // Standard output must hold this line and nothing else, while standard error is only searched
    // for its own message.
    EXPECT_EQ(run.out, c.line);
    EXPECT_NE(run.err.find("tavrin-cli: cannot read a video from " + c.input), std::string::npos)
        << run.err;
    // The earlier text survives only if no output is opened for writing before the input has
    // proved readable.
    EXPECT_EQ(read_file(dir / "original.avi"), "earlier original");
    EXPECT_EQ(read_file(dir / "adjusted.avi"), "earlier adjusted");
  }
}

TEST(CliStabilize, BadUsageEndsWithStatus2) {
  TempDir dir;
  // In turn: no command, no input, an unknown option, an output directory that does not exist, and
  // an unknown command.
  const std::vector<std::vector<std::string>> usages = {
      {tavrin_cli()},
      {tavrin_cli(), "stabilize"},
      {tavrin_cli(), "stabilize", "a.avi", "--bogus"},
      {tavrin_cli(), "stabilize", "a.avi", "--output-dir", dir / "no-such-dir"},
      {tavrin_cli(), "juggle"},
  };
  for (const auto& argv : usages) {
    const ProgramResult run = run_program(argv, dir.path());
    EXPECT_EQ(run.status, 2) << argv.size();
    EXPECT_FALSE(run.err.empty());
  }
  // Help that was asked for is a success and goes to standard output, unlike the usage errors
  // above.
  const ProgramResult help = run_program({tavrin_cli(), "stabilize", "--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--output-dir"), std::string::npos);
}

}  // namespace

namespace {

TEST(CliStabilize, NamesThatLookLikeFFmpegProtocolsAreLocalFiles) {
  // "pipe:1" as a protocol is standard output, "pipe:0" standard input.
  TempDir dir;
  std::filesystem::create_directory(dir / "pipe:1");
  SquaresClip clip = squares_in_quadrants({320, 240}, 1);
  // The clip is written under an ordinary name and renamed afterwards, so the test's own writer
  // never meets the special name.
  std::filesystem::rename(write_squares(clip, dir), dir / "pipe:0");
  // Both names are passed bare, relative to the working directory; with a directory in front they
  // would no longer begin with "pipe:".
  const ProgramResult run =
      run_program({tavrin_cli(), "stabilize", "pipe:0", "--output-dir", "pipe:1"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // Video bytes sent to standard output would show up here.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_all_frames(dir / "pipe:1/original.avi").size(), 10u);
  EXPECT_EQ(read_all_frames(dir / "pipe:1/adjusted.avi").size(), 10u);
}

}  // namespace

namespace {

// Frames too small for the tracker end both runs that track, with one line
// and exit status 1, before any file is made (earlier results stay).
TEST(CliStabilize, FramesTooSmallToTrackEndWithOneLineAndNoFile) {
  // At 24x24 the frames are one pixel short of the 25x25 minimum on each side.
  TempDir dir;
  const std::string tiny = dir / "tiny.avi";
  // A bright square on a dark ground that lightens by one level a frame, from 40 to 49, so the
  // picture does have corners to find.
  ASSERT_TRUE(write_frames(tiny, lossless_fourcc(), 20, {24, 24}, 10, [](int i) {
    cv::Mat frame(24, 24, CV_8UC3, cv::Scalar::all(40 + i));
    cv::rectangle(frame, {6, 6, 8, 8}, cv::Scalar::all(220), cv::FILLED);
    return frame;
  }));
  std::filesystem::create_directory(dir / "out");
  // Only one of the two outputs exists beforehand: it shows that nothing is overwritten, and the
  // absent adjusted.avi shows that nothing is created.
  std::ofstream(dir / "out/original.avi") << "earlier";
  // Both commands share the directory, which works because neither may change it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{tavrin_cli(), "stabilize", tiny, "--output-dir", dir / "out"},
        std::vector<std::string>{tavrin_cli(), "camera", "--from", tiny, "--output-dir",
                                 dir / "out"}}) {
    const ProgramResult run = run_program(args, dir.path());
    EXPECT_EQ(run.status, 1) << args[1];
    EXPECT_EQ(run.out, "the frame is too small to track: 24x24 (at least 25x25 is needed)\n");
    EXPECT_EQ(read_file(dir / "out/original.avi"), "earlier");
    EXPECT_FALSE(std::filesystem::exists(dir / "out/adjusted.avi"));
  }
}

// A long clip's report: motion.csv has a row for every frame, and the plot
// is thinned to at most two points a pixel column or so (2 x 1024 a line;
// Qt's SVG draws each step of a line as a polyline of its own), so that it
// stays a size a browser opens; the figures are of every frame.
TEST(CliStabilize, ALongClipsReportHasEveryRowAndAPlotOfBoundedSize) {
  TempDir dir;
  ShakeOptions options;
  options.size = {160, 120};
  options.frames = 4000;
  ASSERT_TRUE(write_clip(ShakenScene(options), dir / "long.avi", lossless_fourcc(), 25));
  const ProgramResult run =
      run_program({tavrin_cli(), "stabilize", "long.avi", "--report", "report"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string csv = read_file(dir / "report/motion.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4001);
  EXPECT_NE(read_file(dir / "report/summary.json").find("\"frames_read\": 4000,"),
            std::string::npos);
  const std::string svg = read_file(dir / "report/motion.svg");
  size_t polylines = 0;
  for (size_t at = svg.find("<polyline"); at != std::string::npos;
       at = svg.find("<polyline", at + 1))
    ++polylines;
  // Six lines (x, y and angle, each corrected and left), and the axes.
  EXPECT_LE(polylines, 6 * 2 * 1024 + 100u);
  EXPECT_GT(polylines, 6 * 500u);
}

}  // namespace
