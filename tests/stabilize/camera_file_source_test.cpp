// The camera run fed by a real video file through the camera source, as
// TAVRIN_CAMERA=clip.avi does; the writers are recorded in memory so that
// every pixel can be checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "io/video_source.h"
#include "stabilize/cycle/stabilization_run.h"
#include "tests/support/scripted_host.h"
#include "tools/clip_writer.h"
#include "tools/image_compare.h"
#include "tools/squares_clip.h"

namespace {

class FileCameraHost : public ScriptedHost {
 public:
  explicit FileCameraHost(std::string clip) : clip_(std::move(clip)) {}
  std::unique_ptr<FrameSource> camera_source() override { return open_camera_source(clip_); }

 private:
  std::string clip_;
};

bool black(const cv::Mat& region) { return cv::countNonZero(region.reshape(1)) == 0; }

TEST(CameraRunFromAFile, BandsReferenceRecoveryAndKeys) {
  // Squares on a grey ground, so that row 0 and column 0 carry picture; all
  // of them jump at frame 6.
  SquaresClip squares = squares_in_quadrants({320, 240}, 2);
  squares.frames = 14;
  squares.jump_frame = 6;
  for (int i = 0; i < static_cast<int>(squares.squares.size()); ++i) squares.jumping.push_back(i);
  const auto frame = [&](int i) -> cv::Mat { return squares.frame(i) + cv::Scalar::all(40); };
  const std::string path =
      (std::filesystem::temp_directory_path() / ("camera-" + std::to_string(getpid()) + ".avi"))
          .string();
  ASSERT_TRUE(write_frames(path, lossless_fourcc(), 20, squares.size, squares.frames, frame));

  FileCameraHost host(path);
  host.keys = {{9, 'r'}};  // presented frame 9 is clip frame 10
  ASSERT_EQ(host.run(RunKind::kCamera), RunEnd::kEndOfInput);
  std::filesystem::remove(path);

  EXPECT_EQ(host.console(), "cannot get the transform matrix!!\n\n");
  const auto& original = host.file("original.avi").frames;
  const auto& adjusted = host.file("adjusted.avi").frames;
  ASSERT_EQ(original.size(), 13u);  // frame 6 is in neither file
  ASSERT_EQ(adjusted.size(), 13u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(psnr(original[i], frame(i)), INFINITY) << i;
  for (int i = 6; i < 13; ++i) EXPECT_EQ(psnr(original[i], frame(i + 1)), INFINITY) << i;

  // First frame plain; second warped with the identity, bands black, row 0
  // and column 0 still showing the ground.
  EXPECT_EQ(psnr(adjusted[0], frame(0)), INFINITY);
  const cv::Mat& second = adjusted[1];
  EXPECT_TRUE(black(second(cv::Range(1, 50), cv::Range(1, 320))));
  EXPECT_TRUE(black(second(cv::Range(191, 240), cv::Range(1, 320))));
  EXPECT_TRUE(black(second(cv::Range(1, 240), cv::Range(1, 50))));
  EXPECT_TRUE(black(second(cv::Range(1, 240), cv::Range(271, 320))));
  EXPECT_EQ(psnr(second.row(0), frame(1).row(0)), INFINITY);
  EXPECT_EQ(psnr(second.col(0), frame(1).col(0)), INFINITY);
  const cv::Rect inside(50, 50, 221, 141);
  EXPECT_GT(psnr(second(inside), frame(1)(inside)), 45);

  // After the failed estimate: clip frame 7 is detected (plain), frame 8 is
  // the new reference (identity and bands).
  EXPECT_EQ(psnr(adjusted[6], frame(7)), INFINITY);
  EXPECT_TRUE(black(adjusted[7](cv::Range(1, 50), cv::Range(1, 320))));
  EXPECT_GT(psnr(adjusted[7](inside), frame(8)(inside)), 45);
  // 'r' after clip frame 10: frame 11 is a detection frame, plain again.
  EXPECT_EQ(psnr(adjusted[10], frame(11)), INFINITY);
  EXPECT_TRUE(black(adjusted[11](cv::Range(1, 50), cv::Range(1, 320))));
}

}  // namespace
