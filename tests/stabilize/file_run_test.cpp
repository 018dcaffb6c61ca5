// The file run driven through an in-memory host: what it shows, presents,
// writes and prints, frame by frame.
#include <gtest/gtest.h>

#include <filesystem>

#include "stabilize/cycle/stabilization_run.h"
#include "tests/support/scripted_host.h"
#include "tools/image_compare.h"
#include "tools/shaken_scene.h"
#include "tools/squares_clip.h"

namespace {

std::vector<cv::Mat> frames_of(const ShakenScene& scene) {
  std::vector<cv::Mat> frames;
  for (int i = 0; i < scene.frames(); ++i) frames.push_back(scene.frame(i));
  return frames;
}

std::vector<cv::Mat> frames_of(const SquaresClip& clip) {
  std::vector<cv::Mat> frames;
  for (int i = 0; i < clip.frames; ++i) frames.push_back(clip.frame(i));
  return frames;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0;
}

const ShakenScene& scene() {
  static const ShakenScene s(shake_options({320, 240}, 12, 3, 4));
  return s;
}

TEST(FileRun, CancelledDialogOpensNoWindow) {
  ScriptedHost host;
  host.chosen.reset();
  EXPECT_EQ(host.run(RunKind::kFile), RunEnd::kCancelled);
  EXPECT_TRUE(host.windows.empty());
  EXPECT_TRUE(host.writers_created.empty());
  EXPECT_EQ(host.console(), "");
}

TEST(FileRun, UnreadableInputCreatesNoFileAndSaysSo) {
  ScriptedHost closed;
  closed.source_opens = false;
  EXPECT_EQ(closed.run(RunKind::kFile), RunEnd::kUnreadable);
  EXPECT_EQ(closed.console(), "cannot open video file: clip.avi\n");
  EXPECT_TRUE(closed.writers_created.empty());

  ScriptedHost empty;  // opens, but yields no frame
  EXPECT_EQ(empty.run(RunKind::kFile), RunEnd::kUnreadable);
  EXPECT_EQ(empty.console(), "no frame could be read from: clip.avi\n");
  EXPECT_TRUE(empty.writers_created.empty());
}

TEST(FileRun, StabilizesEveryFrameTowardsTheSecond) {
  ScriptedHost host;
  host.frames = frames_of(scene());
  ASSERT_EQ(host.run(RunKind::kFile), RunEnd::kEndOfInput);

  EXPECT_EQ(host.writers_created, (std::vector<std::string>{"original.avi", "adjusted.avi"}));
  EXPECT_EQ(host.file_dialog_titles, (std::vector<std::string>{"Open a video to stabilize"}));
  const RecordedVideo& original = host.file("original.avi");
  const RecordedVideo& adjusted = host.file("adjusted.avi");
  EXPECT_EQ(original.settings.fourcc, fourcc('P', 'I', 'M', '1'));
  EXPECT_EQ(original.settings.fps, 20.0);
  EXPECT_EQ(original.settings.size, cv::Size(320, 240));
  EXPECT_TRUE(original.released && adjusted.released);
  ASSERT_EQ(original.frames.size(), 12u);
  ASSERT_EQ(adjusted.frames.size(), 12u);
  ASSERT_EQ(host.presented.size(), 12u);
  ASSERT_EQ(host.shown.size(), 12u);

  for (int i = 0; i < 12; ++i) EXPECT_TRUE(same(original.frames[i], host.frames[i])) << i;
  // The first frame is detected only: shown without dots, passed on as it is.
  EXPECT_TRUE(same(host.shown[0].second, host.frames[0]));
  EXPECT_TRUE(same(adjusted.frames[0], host.frames[0]));
  // The second is the reference: dotted, and warped with the identity.
  EXPECT_FALSE(same(host.shown[1].second, host.frames[1]));
  EXPECT_GT(psnr(adjusted.frames[1], host.frames[1], scene().valid_mask(1, 1)), 45);
  for (int i = 2; i < 12; ++i) {
    EXPECT_GT(psnr(adjusted.frames[i], scene().ideal(i, 1), scene().valid_mask(i, 1)), 33) << i;
    EXPECT_TRUE(same(host.presented[i], adjusted.frames[i])) << i;
  }
}

TEST(FileRun, EscapeEndsAfterTheFrameIsWrittenAndOnlyTheLow8BitsCount) {
  for (const int escape : {27, 27 + 256, 0x1001b}) {
    ScriptedHost host;
    host.frames = frames_of(scene());
    host.keys = {{1, 'C'}, {2, 'N'}, {3, escape}};
    EXPECT_EQ(host.run(RunKind::kFile), RunEnd::kEscape);
    EXPECT_EQ(host.file("original.avi").frames.size(), 4u);
    EXPECT_EQ(host.file("adjusted.avi").frames.size(), 4u);
    EXPECT_TRUE(host.file("adjusted.avi").released);
    // Upper-case keys did nothing: frames 2 and 3 were warped, not blanked.
    for (int i = 2; i < 4; ++i)
      EXPECT_GT(
          psnr(host.file("adjusted.avi").frames[i], scene().ideal(i, 1), scene().valid_mask(i, 1)),
          33);
  }
}

TEST(FileRun, KeyCDropsFeaturesThenDetectsAgainKeepingTheReference) {
  ScriptedHost host;
  host.frames = frames_of(scene());
  host.keys = {{4, 'c' + 512}};
  ASSERT_EQ(host.run(RunKind::kFile), RunEnd::kEndOfInput);
  const auto& adjusted = host.file("adjusted.avi").frames;
  // Frame 5 is neither tracked nor warped, frame 6 is a detection frame: both
  // plain copies, without dots.
  for (int i : {5, 6}) {
    EXPECT_TRUE(same(adjusted[i], host.frames[i])) << i;
    EXPECT_TRUE(same(host.shown[i].second, host.frames[i])) << i;
  }
  // Frame 7 is tracked again and paired with the reference of frame 1.
  EXPECT_FALSE(same(host.shown[7].second, host.frames[7]));
  EXPECT_FALSE(same(adjusted[7], host.frames[7]));
}

TEST(FileRun, NightModeBlanksOnlyFramesThatAreNotWarped) {
  ScriptedHost host;
  host.frames = frames_of(scene());
  host.keys = {{0, 'n'}, {3, 'r'}, {6, 'n'}, {7, 'r'}};
  ASSERT_EQ(host.run(RunKind::kFile), RunEnd::kEndOfInput);
  const auto& adjusted = host.file("adjusted.avi").frames;
  EXPECT_GT(cv::countNonZero(adjusted[1].reshape(1)), 0);  // warped: not blank
  EXPECT_EQ(cv::countNonZero(adjusted[4].reshape(1)), 0);  // detection frame, night on
  EXPECT_GT(cv::countNonZero(adjusted[5].reshape(1)), 0);  // warped again
  EXPECT_TRUE(same(adjusted[8], host.frames[8]));          // detection frame, night off
}

TEST(FileRun, FeaturesThatJumpAreErasedForGoodWithOneLineEach) {
  // 4 squares per quadrant give 64 features; at frame 5 three squares (12
  // features) jump up and left by 25 pixels.
  SquaresClip clip = squares_in_quadrants({640, 480}, 4);
  clip.jumping = {1, 6, 11};
  ScriptedHost host;
  host.frames = frames_of(clip);
  ASSERT_EQ(host.run(RunKind::kFile), RunEnd::kEndOfInput);
  std::string expected;
  for (int left = 63; left >= 52; --left)
    expected += "erase a bad feature...current features:" + std::to_string(left) + "\n";
  EXPECT_EQ(host.console(), expected);
  EXPECT_EQ(host.file("adjusted.avi").frames.size(), 10u);
  // The squares that stayed hold the picture where it was.
  for (int i = 5; i < 10; ++i)
    EXPECT_GT(psnr(host.file("adjusted.avi").frames[i], clip.frame(i)), 40) << i;
}

TEST(FileRun, LastFeatureErasedEndsTheRunBeforeTheFrameIsWritten) {
  SquaresClip clip = squares_in_quadrants({640, 480}, 1);
  clip.jumping = {0, 1, 2, 3};
  ScriptedHost host;
  host.frames = frames_of(clip);
  ASSERT_EQ(host.run(RunKind::kFile), RunEnd::kFailure);
  std::string expected;
  for (int left = 15; left >= 0; --left)
    expected += "erase a bad feature...current features:" + std::to_string(left) + "\n";
  expected += "cannot find valid features ! \nPlease restart program....\n";
  EXPECT_EQ(host.console(), expected);
  EXPECT_EQ(host.file("original.avi").frames.size(), 5u);
  EXPECT_EQ(host.file("adjusted.avi").frames.size(), 5u);
  EXPECT_EQ(host.presented.size(), 5u);
  EXPECT_TRUE(host.file("original.avi").released && host.file("adjusted.avi").released);
}

TEST(FileRun, AFirstFrameWithoutCornersEndsOnTheFirstEstimate) {
  // Blank frames: every frame is a detection frame until corners appear; the
  // reference step never runs, so the first tracked frame has nothing to
  // estimate from.
  SquaresClip clip = squares_in_quadrants({320, 240}, 1);
  ScriptedHost host;
  host.frames = {cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(0)), clip.frame(0), clip.frame(1)};
  ASSERT_EQ(host.run(RunKind::kFile), RunEnd::kFailure);
  EXPECT_EQ(host.console(), "cannot get the transform matrix!!\n");
  EXPECT_EQ(host.file("adjusted.avi").frames.size(), 2u);
}

TEST(FileRun, AFrameOfAnotherSizeEndsTheRunWithBothFilesClosed) {
  ScriptedHost host;
  host.frames = frames_of(scene());
  host.frames.resize(4);
  host.frames.push_back(cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(9)));
  ASSERT_EQ(host.run(RunKind::kFile), RunEnd::kFailure);
  EXPECT_NE(host.console().find("frame size changed from 320x240 to 100x100, the run ends\n"),
            std::string::npos);
  EXPECT_EQ(host.file("original.avi").frames.size(), 4u);
  EXPECT_EQ(host.file("adjusted.avi").frames.size(), 4u);
  EXPECT_TRUE(host.file("original.avi").released && host.file("adjusted.avi").released);
}

TEST(FileRun, AWriterThatCannotBeCreatedIsReportedAndTheRunGoesOn) {
  ScriptedHost host;
  host.frames = frames_of(scene());
  host.writers_open = false;
  EXPECT_EQ(host.run(RunKind::kFile), RunEnd::kEndOfInput);
  // Each line names the folder and, with nothing in its way there, the
  // writer's failure.
  const std::string in_folder =
      " in " + std::filesystem::current_path().string() + ": the writer could not open it\n";
  EXPECT_EQ(host.console().rfind("cannot create video file: original.avi" + in_folder +
                                     "cannot create video file: adjusted.avi" + in_folder,
                                 0),
            0u);
  EXPECT_EQ(host.presented.size(), 12u);
}

}  // namespace

namespace {

// 'c' and 'r' give new features but keep the view: the frames warped after
// them are as close to the ideal view as those of a run without keys.
TEST(FileRun, KeysCAndRKeepTheViewOfTheReference) {
  ShakeOptions options;
  options.size = {320, 240};
  options.frames = 30;
  options.seed = 9;
  options.max_shift = 8;
  options.movers = 2;  // parts that move on their own, as real footage has
  const ShakenScene shaky(options);
  const auto psnr_of = [&](const std::map<int, int>& keys, RunKind kind) {
    ScriptedHost host;
    host.frames = frames_of(shaky);
    host.keys = keys;
    EXPECT_EQ(host.run(kind), RunEnd::kEndOfInput);
    std::vector<double> values;
    const auto& adjusted = host.file("adjusted.avi").frames;
    EXPECT_EQ(adjusted.size(), 30u);
    for (size_t i = 0; i < adjusted.size(); ++i) {
      EXPECT_GT(cv::countNonZero(adjusted[i].reshape(1)), adjusted[i].total()) << i;
      values.push_back(psnr(adjusted[i], shaky.ideal(static_cast<int>(i), 1),
                            shaky.valid_mask(static_cast<int>(i), 1)));
    }
    return values;
  };
  for (RunKind kind : {RunKind::kFile, RunKind::kCamera}) {
    const std::vector<double> plain = psnr_of({}, kind);
    // 'c' after frame 4: frame 5 is not tracked, frame 6 detects; 'r' after
    // frame 12: frame 13 detects. The frames between are not warped.
    const std::vector<double> keyed = psnr_of({{4, 'c'}, {12, 'r'}}, kind);
    for (int i = 7; i < 30; ++i) {
      if (i == 13) continue;
      // Above 40 dB two views differ by hundredths of a pixel, where the new
      // features' own estimate noise decides: the bound stops there.
      EXPECT_GT(keyed[i], std::min(plain[i], 40.0) - 1.0) << "frame " << i;
    }
  }
}

}  // namespace
