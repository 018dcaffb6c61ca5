// "Marker deshake" in the real "tavrin" on a virtual display, with
// TAVRIN_CAMERA naming a clip that stands in for the camera the run needs:
// keys at the prompts, the start with 'a', Escape during the adjusted
// playback, STOP while a prompt waits; and without a camera.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <vector>

#include "res/resource.h"
#include "tests/gui_e2e/gui_support.h"
#include "tests/gui_e2e/x_session.h"
#include "tools/clip_writer.h"
#include "tools/image_compare.h"
#include "tools/marker_clip.h"
#include "tools/plain_marker_scan.h"

namespace fs = std::filesystem;

namespace {

const std::string kPrompt = "please adjusted the image to be projected.....  press 'a'  to start\n";
const std::string kStart = "start capture...\nfinding the 1st markers from the frame_camera\n";
const std::string kNoCamera = "Could not initialize capturing...\n";

// The three windows of the run, moved out of the dialog's way.
std::vector<std::string> marker_windows(const XSession& x) {
  std::vector<std::string> ids;
  int y = 0;
  for (const char* name : {"^binary_marker$", "^projector_marker$", "^projector_adjust$"}) {
    ids.push_back(x.find_window(name));
    if (!ids.back().empty()) x.move_window(ids.back(), 1000, y);
    y += 300;
  }
  return ids;
}

// A five-frame marker clip, for runs that end before their first frame.
std::string write_short_marker_clip(const TempDir& dir) {
  MarkerClipOptions options;
  options.frames = 5;
  const std::string path = dir / "markers.avi";
  return write_marker_clip(MarkerClip(options), path, lossless_fourcc(), 20) ? path : "";
}

// The first `count` frames of a video file.
std::vector<cv::Mat> first_frames(const std::string& path, int count) {
  std::vector<cv::Mat> frames;
  cv::VideoCapture capture(path, cv::CAP_FFMPEG);
  cv::Mat frame;
  while (static_cast<int>(frames.size()) < count && capture.read(frame))
    frames.push_back(frame.clone());
  return frames;
}

bool four_markers(const PlainMarkerScan& scan) {
  for (const cv::Point& p : scan.markers)
    if (p == cv::Point(0, 0)) return false;
  return true;
}

// Waits until a file written by the run is closed: readable, its header's
// frame count matching what it holds, and no longer growing.
VideoState wait_for_closed_file(const std::string& path, double timeout_s) {
  VideoState last;
  for (double waited = 0; waited < timeout_s; waited += 0.5) {
    const VideoState now = video_state(path);
    if (now.frames_read > 0 && now.frames_in_header == now.frames_read &&
        now.frames_read == last.frames_read)
      return now;
    last = now;
    sleep_s(0.5);
  }
  return {};
}

TEST(MarkerDeshakeE2E, AnotherKeyAdvancesOneFrameThenAStartsAndEscapeEnds) {
  XSession x;
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  MarkerClipOptions options;  // a marker hidden in frames 7, 15, 16 and 29
  // Long enough that the playback is still going when Escape comes, however
  // fast the machine.
  options.frames = 600;
  const MarkerClip clip(options);
  const std::string path = dir / "markers.avi";
  ASSERT_TRUE(write_marker_clip(clip, path, lossless_fourcc(), 20));

  // The clip is the camera too: the run only needs one to be there.
  Tavrin tavrin(x, dir.path(), {{"TAVRIN_CAMERA", path}});
  const Started s = wait_for_dialog(x);
  ASSERT_FALSE(s.dialog.empty());
  ASSERT_FALSE(s.console.empty());
  x.click(s.dialog, centre(control_rect(IDD_TAVRIN_DIALOG, kMarkerDeshake)));
  ASSERT_TRUE(choose_in_file_dialog(x, path));
  const std::vector<std::string> windows = marker_windows(x);
  for (const std::string& id : windows) ASSERT_FALSE(id.empty());
  const std::string& projector_marker = windows[1];
  const std::string& projector_adjust = windows[2];

  // A key other than 'a' at the first prompt: the first frame's search, and
  // the prompt of the second frame.
  const std::vector<cv::Mat> input = first_frames(path, clip.frames());
  ASSERT_EQ(input.size(), static_cast<size_t>(clip.frames()));
  ASSERT_TRUE(wait_for_console(x, s.console, kPrompt, kStateTimeoutS));
  x.key(projector_marker, "x");
  std::string expected = kPrompt + plain_marker_scan(input[0]).console + kPrompt;
  ASSERT_TRUE(wait_for_console(x, s.console, expected, kStateTimeoutS))
      << console_text(x, s.console);
  EXPECT_EQ(console_text(x, s.console), expected) << "the run went on without a key";

  // 'a' at the second prompt starts the run there; Escape in the adjusted
  // playback ends it.
  x.key(projector_marker, "a");
  expected += kStart;
  // Escape once the playback is some way into the clip (past the frames
  // with a hidden marker, some 30 frames in): told by the file it writes,
  // which is quicker to watch than the console.
  ASSERT_TRUE(wait_for_file_size(dir / "adjusted.avi", 600000, kStateTimeoutS));
  x.key(projector_adjust, "Escape");
  const VideoState original = wait_for_closed_file(dir / "original.avi", kStateTimeoutS);
  const VideoState adjusted = wait_for_closed_file(dir / "adjusted.avi", kStateTimeoutS);
  ASSERT_GT(adjusted.frames_read, 0);

  // The console holds the searches of the frames up to the last one, with
  // no "end..": find how far the run went. The run's last line, written
  // once its files are closed, says where they are.
  const std::string closing = closing_line(dir.path());
  ASSERT_TRUE(wait_for_console(x, s.console, closing, kStateTimeoutS));
  std::string console = console_text(x, s.console);
  ASSERT_GE(console.size(), closing.size());
  EXPECT_EQ(console.substr(console.size() - closing.size()), closing);
  console.resize(console.size() - closing.size());
  EXPECT_EQ(console.find("end.."), std::string::npos);
  int last = 1;
  expected += plain_marker_scan(input[1]).console;
  while (last + 1 < clip.frames() && console.size() > expected.size())
    expected += plain_marker_scan(input[++last]).console;
  ASSERT_EQ(console, expected);
  ASSERT_LT(last, clip.frames() - 1) << "the run went to the end of the clip";

  // "original.avi" holds every frame with four markers up to the last one,
  // "adjusted.avi" those from the start on; the last frame is in both.
  int with_four = 0;
  for (int i = 0; i <= last; ++i) with_four += four_markers(plain_marker_scan(input[i]));
  EXPECT_TRUE(four_markers(plain_marker_scan(input[last])));
  const int first_with_four = four_markers(plain_marker_scan(input[0])) ? 1 : 0;
  EXPECT_EQ(original.frames_read, with_four);
  EXPECT_EQ(adjusted.frames_read, with_four - first_with_four);

  // The reference is the frame where 'a' was pressed: "init.jpg" is the
  // unmarked second frame, and the markers of the adjusted frames sit where
  // that frame has them.
  const cv::Mat init = cv::imread(dir / "init.jpg");
  ASSERT_FALSE(init.empty());
  EXPECT_GT(psnr(init, input[1]), 35);
  EXPECT_GT(psnr(init, input[1]), psnr(init, input[0]) + 3);
  const double radius = 2.0 * options.marker_radius;
  const std::vector<cv::Mat> adjusted_frames = read_all_frames(dir / "adjusted.avi");
  ASSERT_EQ(adjusted_frames.size(), static_cast<size_t>(adjusted.frames_read));
  for (size_t k = 0; k < adjusted_frames.size(); ++k)
    EXPECT_LE(worst_marker_distance(measure_markers(adjusted_frames[k], radius),
                                    clip.marker_positions(1)),
              1.5)
        << "adjusted.avi frame " << k;

  EXPECT_TRUE(tavrin.running());
  x.key(s.dialog, "Escape");
  EXPECT_EQ(tavrin.wait(kStateTimeoutS), 0);
  EXPECT_EQ(tavrin.err(), "");
}

TEST(MarkerDeshakeE2E, StopAtAPromptEndsTheWaitAndTheProgram) {
  XSession x;
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  const std::string path = write_short_marker_clip(dir);
  ASSERT_FALSE(path.empty());

  Tavrin tavrin(x, dir.path(), {{"TAVRIN_CAMERA", path}});
  const Started s = wait_for_dialog(x);
  ASSERT_FALSE(s.dialog.empty());
  ASSERT_FALSE(s.console.empty());
  x.click(s.dialog, centre(control_rect(IDD_TAVRIN_DIALOG, kMarkerDeshake)));
  ASSERT_TRUE(choose_in_file_dialog(x, path));
  for (const std::string& id : marker_windows(x)) ASSERT_FALSE(id.empty());
  ASSERT_TRUE(wait_for_console(x, s.console, kPrompt, kStateTimeoutS));

  // The wait at the prompt has no time limit, yet STOP ends it, the run and
  // the program.
  x.click(s.dialog, centre(control_rect(IDD_TAVRIN_DIALOG, kStop)));
  EXPECT_EQ(tavrin.wait(kStateTimeoutS), 0);
  EXPECT_EQ(tavrin.err(), "");
  // No frame was recorded yet, so no file was made.
  for (const char* name : {"original.avi", "adjusted.avi"}) EXPECT_FALSE(fs::exists(dir / name));
}

TEST(MarkerDeshakeE2E, WithoutACameraTheLineAMessageBoxAndNoWindowOrFile) {
  if (fs::exists("/dev/video0")) GTEST_SKIP() << "this machine has a camera";
  XSession x;
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  const std::string path = write_short_marker_clip(dir);
  ASSERT_FALSE(path.empty());

  Tavrin tavrin(x, dir.path());
  const Started s = wait_for_dialog(x);
  ASSERT_FALSE(s.dialog.empty());
  ASSERT_FALSE(s.console.empty());
  x.click(s.dialog, centre(control_rect(IDD_TAVRIN_DIALOG, kMarkerDeshake)));
  ASSERT_TRUE(choose_in_file_dialog(x, path));
  ASSERT_TRUE(wait_for_file_text(dir.path() / ".tavrin.err", kNoCamera, kStateTimeoutS));
  // A message box says so too; no image window opened without the camera.
  EXPECT_FALSE(x.find_window("^Tavrin - no camera$").empty());
  for (const char* name : {"^binary_marker$", "^projector_marker$", "^projector_adjust$"})
    EXPECT_TRUE(x.find_window(name, 1).empty()) << name;
  for (const char* name : {"original.avi", "adjusted.avi", "init.jpg"})
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  // Standard error shows in the console as well.
  EXPECT_TRUE(wait_for_console(x, s.console, kNoCamera, kStateTimeoutS));
  EXPECT_EQ(console_text(x, s.console), kNoCamera);

  x.click(s.dialog, centre(control_rect(IDD_TAVRIN_DIALOG, kStop)));
  EXPECT_EQ(tavrin.wait(kStateTimeoutS), 0);
  EXPECT_EQ(tavrin.err(), kNoCamera);
  EXPECT_EQ(tavrin.out(), "");
}

}  // namespace
