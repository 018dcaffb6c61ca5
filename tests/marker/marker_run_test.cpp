// The marker run through an in-memory host: the dialog, the camera
// precondition, the prompts and the start key, the reference step, the
// four-marker test, the dots, the warp, Escape, a stop at a prompt, and what
// reaches the console, the windows and the two files.
#include "marker/marker_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <opencv2/imgproc.hpp>

#include "tests/support/scripted_host.h"
#include "tools/plain_marker_scan.h"

namespace {

const std::string kPrompt = "please adjusted the image to be projected.....  press 'a'  to start\n";
const std::string kStart = "start capture...\nfinding the 1st markers from the frame_camera\n";
const cv::Size kSize(160, 120);
// Where each frame is cut from the scene: the scene moves by whole pixels.
const std::vector<cv::Point> kOffsets = {{20, 20}, {23, 18}, {17, 21},
                                         {20, 20}, {25, 24}, {15, 16}};
const std::vector<cv::Point> kSceneMarkers = {{60, 50}, {140, 50}, {60, 110}, {140, 110}};

// A tinted scene with four 7x7 blue squares; hidden[i] is the marker left
// out of frame i (-1 for none).
std::vector<cv::Mat> make_frames(const std::vector<int>& hidden) {
  cv::Mat scene(160, 200, CV_8UC3);
  cv::RNG rng(11);
  rng.fill(scene, cv::RNG::UNIFORM, cv::Scalar(0, 100, 100), cv::Scalar(60, 250, 250));
  std::vector<cv::Mat> frames;
  for (size_t i = 0; i < kOffsets.size(); ++i) {
    cv::Mat marked = scene.clone();
    for (int m = 0; m < 4; ++m)
      if (m != hidden[i])
        cv::rectangle(marked, cv::Rect(kSceneMarkers[m] - cv::Point(3, 3), cv::Size(7, 7)),
                      cv::Scalar(220, 40, 30), cv::FILLED);
    frames.push_back(marked(cv::Rect(kOffsets[i], kSize)).clone());
  }
  return frames;
}

// What the run prints: prompts up to the start frame (every frame when
// start < 0), the start lines there, and every frame's search lines.
std::string expected_console(const std::vector<cv::Mat>& frames, int start, int last,
                             bool end_line) {
  std::string s;
  for (int i = 0; i <= last; ++i) {
    if (start < 0 || i <= start) s += kPrompt;
    if (i == start) s += kStart;
    s += plain_marker_scan(frames[i]).console;
  }
  return end_line ? s + "end..\n" : s;
}

bool same(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF) == 0; }

// The frame with its dots: differs from the input only in green pixels.
void expect_dotted(const cv::Mat& written, const cv::Mat& input) {
  const cv::Vec3b green(0, 255, 0);
  for (int y = 0; y < written.rows; ++y)
    for (int x = 0; x < written.cols; ++x) {
      const cv::Vec3b w = written.at<cv::Vec3b>(y, x);
      if (w != input.at<cv::Vec3b>(y, x)) {
        ASSERT_EQ(w, green) << x << "," << y;
      }
    }
  for (const cv::Point& p : plain_marker_scan(input).markers)
    EXPECT_EQ(written.at<cv::Vec3b>(p), green) << p;
}

TEST(MarkerRun, CancelledDialogOpensNothing) {
  ScriptedHost host;
  host.chosen.reset();
  host.frames = make_frames({-1, -1, -1, -1, -1, -1});
  EXPECT_EQ(host.run(RunKind::kMarker), RunEnd::kCancelled);
  EXPECT_TRUE(host.windows.empty());
  EXPECT_FALSE(host.camera_opened);
  EXPECT_TRUE(host.writers_created.empty());
  EXPECT_EQ(host.console() + host.errors(), "");
}

TEST(MarkerRun, WithoutCameraPrintsTheLineAndCreatesNoFile) {
  ScriptedHost host;
  host.camera_opens = false;
  host.frames = make_frames({-1, -1, -1, -1, -1, -1});
  EXPECT_EQ(host.run(RunKind::kMarker), RunEnd::kUnreadable);
  // No window opens before the camera has given a frame; the line is also
  // shown to the user directly.
  EXPECT_TRUE(host.windows.empty());
  EXPECT_EQ(host.errors(), "Could not initialize capturing...\n");
  EXPECT_EQ(host.alerts, std::vector<std::string>{"Could not initialize capturing..."});
  EXPECT_EQ(host.console(), "");
  EXPECT_TRUE(host.writers_created.empty());
  EXPECT_TRUE(host.shown.empty());
}

TEST(MarkerRun, StartAtTheFirstPromptAdjustsEveryFrameWithFourMarkers) {
  ScriptedHost host;
  host.frames = make_frames({-1, -1, -1, 1, -1, -1});  // frame 3 misses m2
  host.prompt_keys = {'a'};
  EXPECT_EQ(host.run(RunKind::kMarker), RunEnd::kEndOfInput);

  EXPECT_EQ(host.console(), expected_console(host.frames, 0, 5, true));
  EXPECT_EQ(host.errors(), "");
  EXPECT_EQ(host.writers_created, (std::vector<std::string>{"original.avi", "adjusted.avi"}));
  EXPECT_EQ(host.file_dialog_titles, (std::vector<std::string>{"Open a video for marker deshake"}));
  for (const auto& [name, file] : host.files) {
    EXPECT_EQ(file.settings.fourcc, fourcc('P', 'I', 'M', '1')) << name;
    EXPECT_EQ(file.settings.fps, 20.0) << name;
    EXPECT_EQ(file.settings.size, kSize) << name;
    EXPECT_TRUE(file.settings.is_color) << name;
    EXPECT_TRUE(file.released) << name;
  }
  ASSERT_EQ(host.images.count("init.jpg"), 1u);
  EXPECT_TRUE(same(host.images["init.jpg"], host.frames[0]));  // unmarked

  const std::vector<int> with_four = {0, 1, 2, 4, 5};
  const auto& original = host.files["original.avi"].frames;
  const auto& adjusted = host.files["adjusted.avi"].frames;
  ASSERT_EQ(original.size(), with_four.size());
  ASSERT_EQ(adjusted.size(), with_four.size());
  const cv::Rect interior(10, 10, kSize.width - 20, kSize.height - 20);
  for (size_t k = 0; k < with_four.size(); ++k) {
    const int i = with_four[k];
    expect_dotted(original[k], host.frames[i]);
    // Back in the view of the first frame, dots included; black where the
    // shift brings in what the frame never saw.
    EXPECT_TRUE(same(adjusted[k](interior), original[0](interior))) << "frame " << i;
    const cv::Point moved = kOffsets[i] - kOffsets[0];
    const cv::Vec3b black(0, 0, 0);
    if (moved.x > 0) {
      EXPECT_EQ(adjusted[k].at<cv::Vec3b>(60, 0), black) << i;
    }
    if (moved.x < 0) {
      EXPECT_EQ(adjusted[k].at<cv::Vec3b>(60, kSize.width - 1), black) << i;
    }
    if (moved.y > 0) {
      EXPECT_EQ(adjusted[k].at<cv::Vec3b>(0, 80), black) << i;
    }
  }
  EXPECT_TRUE(same(adjusted[0], original[0]));  // the identity

  // One wait without limit, then a 10 ms wait after every adjusted frame;
  // the frame with a hidden marker is shown once and gets no wait.
  EXPECT_EQ(host.waits, (std::vector<int>{0, 10, 10, 10, 10, 10}));
  EXPECT_EQ(host.camera_reads, 6);
  const std::vector<std::string> full = {"projector_marker", "projector_marker", "binary_marker",
                                         "projector_adjust"};
  std::vector<std::string> expected_windows;
  for (int i = 0; i < 6; ++i)
    if (i == 3)
      expected_windows.push_back("projector_marker");
    else
      expected_windows.insert(expected_windows.end(), full.begin(), full.end());
  EXPECT_EQ(host.shown_windows(), expected_windows);
  EXPECT_TRUE(same(host.shown[2].second, host.frames[0]));  // binary_marker: unmarked
  EXPECT_EQ(static_cast<int>(host.presented.size()), 0);
}

TEST(MarkerRun, KeysAtThePrompts) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int start;  // the frame whose prompt got 'a'; -1: never
  } cases[] = {
      {"other keys, Escape included, advance one frame", {'x', 27, 'a'}, 2},
      {"only a lower-case a starts; the low 8 bits count", {'A', 0x100 | 'a'}, 1},
      {"no 'a': every frame is a prompt", {'b', 'c'}, -1},
  };
  for (const Case& c : cases) {
    ScriptedHost host;
    host.frames = make_frames({-1, 0, -1, -1, -1, -1});  // frame 1 misses m1
    host.prompt_keys = c.keys;
    EXPECT_EQ(host.run(RunKind::kMarker), RunEnd::kEndOfInput) << c.name;
    EXPECT_EQ(host.console(), expected_console(host.frames, c.start, 5, true)) << c.name;
    // Before the start the frames with four markers are still dotted and
    // recorded; the reference and the adjusting begin where 'a' came.
    EXPECT_EQ(host.files["original.avi"].frames.size(), 5u) << c.name;
    const size_t adjusted = c.start < 0 ? 0 : (c.start <= 1 ? 4 : 6 - c.start);
    EXPECT_EQ(host.files["adjusted.avi"].frames.size(), adjusted) << c.name;
    const int prompts = c.start < 0 ? 6 : c.start + 1;
    EXPECT_EQ(std::count(host.waits.begin(), host.waits.end(), 0), prompts) << c.name;
    if (c.start < 0) {
      EXPECT_EQ(host.images.count("init.jpg"), 0u) << c.name;
    } else {
      ASSERT_EQ(host.images.count("init.jpg"), 1u) << c.name;
      EXPECT_TRUE(same(host.images["init.jpg"], host.frames[c.start])) << c.name;
    }
  }
}

TEST(MarkerRun, ReferenceFrameWithAMissingMarker) {
  ScriptedHost host;
  host.frames = make_frames({2, -1, -1, -1, -1, -1});
  host.prompt_keys = {'a'};
  EXPECT_EQ(host.run(RunKind::kMarker), RunEnd::kEndOfInput);
  EXPECT_EQ(host.console(), expected_console(host.frames, 0, 5, true));
  ASSERT_EQ(host.images.count("init.jpg"), 1u);
  EXPECT_TRUE(same(host.images["init.jpg"], host.frames[0]));
  // The first frame is skipped; the others are adjusted against a reference
  // that keeps (0,0) for the missing marker.
  EXPECT_EQ(host.files["original.avi"].frames.size(), 5u);
  EXPECT_EQ(host.files["adjusted.avi"].frames.size(), 5u);
}

TEST(MarkerRun, EscapeInTheAdjustWaitEndsWithoutEndLine) {
  ScriptedHost host;
  host.frames = make_frames({-1, -1, -1, -1, -1, -1});
  host.prompt_keys = {'a'};
  host.keys = {{1, 27 | 0x100}};
  EXPECT_EQ(host.run(RunKind::kMarker), RunEnd::kEscape);
  EXPECT_EQ(host.console(), expected_console(host.frames, 0, 1, false));
  for (const char* name : {"original.avi", "adjusted.avi"}) {
    EXPECT_EQ(host.files[name].frames.size(), 2u) << name;
    EXPECT_TRUE(host.files[name].released) << name;
  }
  EXPECT_EQ(host.camera_reads, 2);
}

TEST(MarkerRun, StopAtAPromptEndsTheRun) {
  ScriptedHost host;
  host.frames = make_frames({-1, -1, -1, -1, -1, -1});
  host.prompt_keys = {'x'};
  host.stop_at_prompt = 1;
  EXPECT_EQ(host.run(RunKind::kMarker), RunEnd::kEscape);
  EXPECT_EQ(host.console(), expected_console(host.frames, -1, 0, false) + kPrompt);
  EXPECT_EQ(host.waits, (std::vector<int>{0, 0}));
  for (const char* name : {"original.avi", "adjusted.avi"}) EXPECT_TRUE(host.files[name].released);
  EXPECT_EQ(host.files["original.avi"].frames.size(), 1u);
  EXPECT_EQ(host.images.count("init.jpg"), 0u);
}

TEST(MarkerRun, FileWithoutFramesOrMarkersCreatesNoFile) {
  ScriptedHost empty;  // no frame, no frame size
  EXPECT_EQ(empty.run(RunKind::kMarker), RunEnd::kUnreadable);
  EXPECT_EQ(empty.console(), "end..\n");
  EXPECT_TRUE(empty.writers_created.empty());

  // The files are made with the first frame to write: a video without
  // markers leaves the files of an earlier run as they were.
  ScriptedHost unmarked;
  unmarked.frames = make_frames({0, 1, 2, 3, 0, 1});
  unmarked.prompt_keys = {'a'};
  EXPECT_EQ(unmarked.run(RunKind::kMarker), RunEnd::kEndOfInput);
  EXPECT_TRUE(unmarked.writers_created.empty());
}

TEST(MarkerRun, WriterThatCannotBeCreatedIsSaid) {
  ScriptedHost host;
  host.frames = make_frames({-1, -1, -1, -1, -1, -1});
  host.prompt_keys = {'a'};
  host.writers_open = false;
  EXPECT_EQ(host.run(RunKind::kMarker), RunEnd::kEndOfInput);
  // Said when the first frame to write is there: after the first frame's
  // search.
  const std::string first_frame = expected_console(host.frames, 0, 0, false);
  const std::string in_folder =
      " in " + std::filesystem::current_path().string() + ": the writer could not open it\n";
  EXPECT_EQ(host.console(),
            first_frame + "cannot create video file: original.avi" + in_folder +
                "cannot create video file: adjusted.avi" + in_folder +
                expected_console(host.frames, 0, 5, true).substr(first_frame.size()));
}

}  // namespace
