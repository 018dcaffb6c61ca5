// The real "tavrin" on a virtual display, driven by real clicks and keys:
// the window menu and the About box, OpenVideo on a shaky clip to its end,
// Escape in "original", the keys of a run, STOP in the middle of a run, and
// the signals that ask the program to end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "res/resource.h"
#include "tests/gui_e2e/gui_support.h"
#include "tests/gui_e2e/x_session.h"
#include "tools/clip_writer.h"
#include "tools/image_compare.h"
#include "tools/shaken_scene.h"
#include "tools/squares_clip.h"

namespace fs = std::filesystem;

namespace {

// Starts a run of OpenVideo on `clip`: the click, the path typed into the
// file dialog, and "original" moved out of the dialog's way.
std::string start_open_video(const XSession& x, const std::string& dialog,
                             const std::string& clip) {
  x.click(dialog, centre(control_rect(IDD_TAVRIN_DIALOG, kOpenVideo)));
  // "original" opens once the file is chosen and its first frame read.
  if (!choose_in_file_dialog(x, clip)) return "";
  const std::string original = x.find_window("^original$");
  if (!original.empty()) x.move_window(original, 1000, 0);
  return original;
}

// The count of frames read that the dialog's title shows during a run; -1
// when it shows none.
long frames_in_title(const XSession& x, const std::string& dialog) {
  const std::string title = x.run("xdotool getwindowname " + dialog);
  const std::string mark = " - frame ";
  const size_t at = title.rfind(mark);
  if (at == std::string::npos) return -1;
  return std::strtol(title.c_str() + at + mark.size(), nullptr, 10);
}

// Waits until the run has read `frames` more than when it was called: the
// keys sent before then have been taken (one a frame, in order) and their
// frames made, however slow the machine.
bool wait_for_frames_past(const XSession& x, const std::string& dialog, long frames) {
  const long from = frames_in_title(x, dialog);
  return from >= 0 && eventually([&] { return frames_in_title(x, dialog) >= from + frames; });
}

// Starts OpenVideo on `clip` and waits until the run is well under way (a
// few dozen frames in "original.avi"). Returns "original", or "" when the run
// did not get there.
std::string start_run_under_way(const XSession& x, const std::string& dialog,
                                const std::string& clip, const TempDir& dir) {
  const std::string original = start_open_video(x, dialog, clip);
  if (original.empty() || !wait_for_file_size(dir / "original.avi", 300000, kStateTimeoutS))
    return "";
  return original;
}

std::string write_shaky_clip(const TempDir& dir, int frames) {
  ShakeOptions options;
  options.size = {320, 240};
  options.frames = frames;
  options.seed = 5;
  const std::string path = dir / "shaky.avi";
  EXPECT_TRUE(write_clip(ShakenScene(options), path, lossless_fourcc(), 20));
  return path;
}

double mean_abs_difference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  const cv::Scalar m = cv::mean(diff);
  return (m[0] + m[1] + m[2]) / 3;
}

TEST(DialogE2E, WindowMenuAboutBoxAndAFileRunToItsEnd) {
  XSession x;
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  const std::string clip = write_shaky_clip(dir, 40);
  Tavrin tavrin(x, dir.path());
  const Started s = wait_for_dialog(x);
  ASSERT_FALSE(s.dialog.empty());
  ASSERT_FALSE(s.console.empty());
  const cv::Point origin = x.window_position(s.dialog);
  const cv::Rect picture = control_rect(IDD_TAVRIN_DIALOG, kPicture) + origin;

  // At start the picture area is black and the buttons are drawn.
  cv::Mat screen = x.screenshot(shot_path("dialog.png"));
  ASSERT_FALSE(screen.empty());
  EXPECT_EQ(cv::countNonZero(screen(picture).reshape(1)), 0);
  for (int b : {kOpenCamera, kStop, kOpenVideo, kGrabCut, kMarkerDeshake})
    EXPECT_GT(cv::countNonZero(screen(control_rect(IDD_TAVRIN_DIALOG, b) + origin).reshape(1)), 0);

  // The window menu opens on a right click; its last item, "关于 Tavrin(&A)...",
  // opens the About box; its OK button closes it.
  x.click(s.dialog, {40, 40}, 3);
  ASSERT_FALSE(window_menu(x, s.dialog).empty()) << "no window menu";
  x.screenshot(shot_path("window_menu.png"));
  x.run("xdotool key a");
  const std::string about = x.find_window("^关于 Tavrin$");
  ASSERT_FALSE(about.empty()) << "no About box";
  x.screenshot(shot_path("about.png"));
  x.click(about, centre(control_rect(IDD_ABOUTBOX, 2)));
  EXPECT_TRUE(x.window_gone("^关于 Tavrin$"));

  // OpenVideo on the clip, to its end.
  ASSERT_FALSE(start_open_video(x, s.dialog, clip).empty());
  ASSERT_EQ(wait_for_closed_outputs(dir, kStateTimeoutS), 40);

  // The picture area shows the last compensated frame, stretched into it
  // (once the dialog has painted it).
  const auto adjusted = read_all_frames(dir / "adjusted.avi");
  ASSERT_EQ(adjusted.size(), 40u);
  cv::Mat expected;
  cv::resize(adjusted.back(), expected, picture.size(), 0, 0, cv::INTER_AREA);
  const auto shows_last_frame = [&] {
    screen = x.screenshot(shot_path("after_run.png"));
    return !screen.empty() && mean_abs_difference(screen(picture), expected) < 6.0;
  };
  EXPECT_TRUE(eventually(shows_last_frame)) << "the last adjusted frame is not in the picture";

  // The console showed the run's lines: the same as tavrin-cli prints for
  // the same clip.
  const std::string cli_out =
      x.run("cd '" + dir.path().string() + "' && mkdir -p cli && '" + build_path("cli/tavrin-cli") +
            "' stabilize '" + clip + "' --output-dir cli");
  ASSERT_FALSE(cli_out.empty());
  EXPECT_TRUE(wait_for_console(x, s.console, closing_line(dir.path()), kStateTimeoutS));
  EXPECT_EQ(console_text(x, s.console), cli_out + closing_line(dir.path()));

  // Escape in the dialog ends the program.
  x.key(s.dialog, "Escape");
  EXPECT_EQ(tavrin.wait(kStateTimeoutS), 0);
}

TEST(DialogE2E, EscapeInOriginalEndsTheRunWithCompleteFiles) {
  XSession x;
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  const int total = 400;
  const std::string clip = write_shaky_clip(dir, total);
  Tavrin tavrin(x, dir.path());
  const Started s = wait_for_dialog(x);
  ASSERT_FALSE(s.dialog.empty());
  const std::string original = start_run_under_way(x, s.dialog, clip, dir);
  ASSERT_FALSE(original.empty());
  x.key(original, "Escape");

  const int n = wait_for_closed_outputs(dir, kStateTimeoutS);
  ASSERT_GT(n, 1);
  EXPECT_LT(n, total);
  // The files hold the clip's first n frames (as read and compensated).
  const auto written = read_all_frames(dir / "original.avi");
  const auto input = read_all_frames(clip);
  for (int i = 0; i < n; i += 10) EXPECT_GT(psnr(written[i], input[i]), 25) << "frame " << i;
  // The program goes on; Escape in the dialog ends it.
  EXPECT_TRUE(tavrin.running());
  EXPECT_FALSE(x.find_window("^Tavrin$", 1).empty());
  x.key(s.dialog, "Escape");
  EXPECT_EQ(tavrin.wait(kStateTimeoutS), 0);
}

// The file run takes each step during the wait before it and takes it again
// when a key came there: 'n' then 'c' in "original" must still give just the
// two black frames of night mode (the frame whose features were dropped and
// the detection frame after it), every other frame as it was read.
TEST(DialogE2E, NightModeAndDroppedFeaturesInAFileRun) {
  XSession x;
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  SquaresClip clip = squares_in_quadrants({320, 240}, 2);
  clip.frames = 1200;
  const std::string path = dir / "squares.avi";
  ASSERT_TRUE(write_frames(path, lossless_fourcc(), 20, clip.size, clip.frames,
                           [&](int i) { return clip.frame(i); }));
  Tavrin tavrin(x, dir.path());
  const Started s = wait_for_dialog(x);
  ASSERT_FALSE(s.dialog.empty());
  const std::string original = start_open_video(x, s.dialog, path);
  ASSERT_FALSE(original.empty());
  // Under way: the dialog's title counts the frames read.
  ASSERT_FALSE(x.find_window(" - frame [1-9][0-9][0-9] of 1200$", kStateTimeoutS).empty());
  // Escape waits for the detection frame after the dropped features.
  x.key(original, "n c");
  ASSERT_TRUE(wait_for_frames_past(x, s.dialog, 20));
  x.key(original, "Escape");

  const int n = wait_for_closed_outputs(dir, kStateTimeoutS);
  ASSERT_GT(n, 5);
  EXPECT_LT(n, clip.frames) << "the run went to the end of the clip";
  const auto written = read_all_frames(dir / "original.avi");
  const auto adjusted = read_all_frames(dir / "adjusted.avi");
  ASSERT_EQ(written.size(), static_cast<size_t>(n));
  ASSERT_EQ(adjusted.size(), static_cast<size_t>(n));
  std::vector<int> black_frames;
  for (int i = 0; i < n; ++i) {
    if (black(adjusted[i]))
      black_frames.push_back(i);
    else
      EXPECT_GT(psnr(adjusted[i], written[i]), 30) << "adjusted.avi frame " << i;
  }
  ASSERT_EQ(black_frames.size(), 2u);
  EXPECT_EQ(black_frames[1], black_frames[0] + 1);
  EXPECT_TRUE(wait_for_console(x, s.console, closing_line(dir.path()), kStateTimeoutS));
  EXPECT_EQ(console_text(x, s.console), closing_line(dir.path()));
  x.key(s.dialog, "Escape");
  EXPECT_EQ(tavrin.wait(kStateTimeoutS), 0);
}

// Both files of a run stopped part of the way through `total` frames hold
// the same frames, each file's header counting all of them.
void expect_complete_files_of_a_stopped_run(const TempDir& dir, int total) {
  const VideoState original = video_state(dir / "original.avi");
  const VideoState adjusted = video_state(dir / "adjusted.avi");
  EXPECT_GT(original.frames_read, 1);
  EXPECT_LT(original.frames_read, total);
  EXPECT_EQ(adjusted.frames_read, original.frames_read);
  EXPECT_EQ(original.frames_in_header, original.frames_read);
  EXPECT_EQ(adjusted.frames_in_header, adjusted.frames_read);
}

TEST(DialogE2E, StopDuringARunClosesTheFilesAndEndsTheProgram) {
  XSession x;
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  const int total = 400;
  const std::string clip = write_shaky_clip(dir, total);
  Tavrin tavrin(x, dir.path());
  const Started s = wait_for_dialog(x);
  ASSERT_FALSE(s.dialog.empty());
  ASSERT_FALSE(start_run_under_way(x, s.dialog, clip, dir).empty());
  x.click(s.dialog, centre(control_rect(IDD_TAVRIN_DIALOG, kStop)));

  EXPECT_EQ(tavrin.wait(kStateTimeoutS), 0);
  expect_complete_files_of_a_stopped_run(dir, total);
}

// SIGTERM (the session ends), SIGHUP and SIGINT end the program as STOP
// does: a run under way closes both files complete, an open file dialog is
// cancelled, and the exit status says which signal it was.
TEST(DialogE2E, AnEndSignalEndsTheProgramAndKeepsTheFiles) {
  struct Case {
    int signal;
    const char* moment;  // "idle", "file dialog" or "run"
  };
  for (const Case& c : {Case{SIGTERM, "run"}, Case{SIGHUP, "file dialog"}, Case{SIGINT, "idle"}}) {
    SCOPED_TRACE(c.moment);
    XSession x;
    ASSERT_TRUE(x.ready()) << "no virtual display";
    TempDir dir;
    const int total = 400;
    const std::string clip = write_shaky_clip(dir, total);
    Tavrin tavrin(x, dir.path());
    const Started s = wait_for_dialog(x);
    ASSERT_FALSE(s.dialog.empty());
    const std::string moment = c.moment;
    if (moment == "run") {
      ASSERT_FALSE(start_run_under_way(x, s.dialog, clip, dir).empty());
    } else if (moment == "file dialog") {
      x.click(s.dialog, centre(control_rect(IDD_TAVRIN_DIALOG, kOpenVideo)));
      ASSERT_FALSE(x.find_window("^Open a video to stabilize$").empty());
    }
    tavrin.send(c.signal);

    EXPECT_EQ(tavrin.wait(kStateTimeoutS), 128 + c.signal);
    EXPECT_FALSE(tavrin.killed());
    if (moment != "run") {
      EXPECT_FALSE(fs::exists(dir / "original.avi"));
      continue;
    }
    expect_complete_files_of_a_stopped_run(dir, total);
  }
}

// A file that holds no video, chosen for OpenVideo and for Marker deshake
// (whose camera a clip stands in for): each run's console line as it was,
// and a message box over the dialog that says why; no window, no file, and
// the dialog goes on.
TEST(DialogE2E, AFileThatHoldsNoVideoSaysWhyInAMessageBox) {
  XSession x;
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  const std::string notes = dir / "notes.txt";
  std::ofstream(notes) << "not a video\n";
  const std::string camera = dir / "camera.avi";
  ASSERT_TRUE(write_frames(camera, lossless_fourcc(), 20, {64, 48}, 3,
                           [](int) { return cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(90)); }));
  Tavrin tavrin(x, dir.path(), {{"TAVRIN_CAMERA", camera}});
  const Started s = wait_for_dialog(x);
  ASSERT_FALSE(s.dialog.empty());
  ASSERT_FALSE(s.console.empty());

  const std::string open_video = "cannot open video file: " + notes + "\n";
  struct Case {
    MainControl button;
    std::string console;
  };
  for (const Case& c :
       {Case{kOpenVideo, open_video}, Case{kMarkerDeshake, open_video + "end..\n"}}) {
    SCOPED_TRACE(c.button);
    x.click(s.dialog, centre(control_rect(IDD_TAVRIN_DIALOG, c.button)));
    ASSERT_TRUE(choose_in_file_dialog(x, notes));
    const std::string box = x.find_window("^Tavrin - cannot open the video$");
    ASSERT_FALSE(box.empty()) << "no message box";
    EXPECT_TRUE((x.window_rect(box) & x.window_rect(s.dialog)).area() > 0);
    x.screenshot(
        shot_path(c.button == kOpenVideo ? "no_video_box.png" : "no_video_marker_box.png"));
    EXPECT_TRUE(wait_for_console(x, s.console, c.console, kStateTimeoutS));
    EXPECT_EQ(console_text(x, s.console), c.console);
    // Its OK closes it.
    x.key(box, "Return");
    EXPECT_TRUE(x.window_gone("^Tavrin - cannot open the video$"));
  }
  for (const char* name : {"^original$", "^binary_marker$", "^projector_marker$"})
    EXPECT_TRUE(x.find_window(name, 1).empty()) << name;
  for (const char* name : {"original.avi", "adjusted.avi", "init.jpg"})
    EXPECT_FALSE(fs::exists(dir / name)) << name;

  x.click(s.dialog, centre(control_rect(IDD_TAVRIN_DIALOG, kStop)));
  EXPECT_EQ(tavrin.wait(kStateTimeoutS), 0);
  EXPECT_EQ(tavrin.out(), "");  // the console had the lines
  EXPECT_EQ(tavrin.err(), "");
}

// Enter presses the button that has the focus, as Space does: Tab moves
// the focus from "OpenCamera" to "STOP" and "OpenVideo", and Enter there
// opens the file dialog; Escape cancels that without ending the program.
// An Enter held down in the About box closes it and then presses nothing
// in the dialog. Enter on "STOP" ends the program.
TEST(DialogE2E, EnterPressesTheFocusedButtonOnceAndEscapeStillCancels) {
  XSession x;
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  Tavrin tavrin(x, dir.path());
  const Started s = wait_for_dialog(x);
  ASSERT_FALSE(s.dialog.empty());
  struct ReleaseReturn {
    const XSession& x;
    ~ReleaseReturn() { x.run("xdotool keyup Return"); }
  } release{x};

  x.key(s.dialog, "Tab Tab Return");
  const std::string file_dialog = x.find_window("^Open a video to stabilize$");
  ASSERT_FALSE(file_dialog.empty()) << "Enter on OpenVideo opened no file dialog";
  x.key(file_dialog, "Escape");
  ASSERT_TRUE(x.window_gone("^Open a video to stabilize$"));
  EXPECT_TRUE(tavrin.running());

  // The About box from the window menu; Enter held down there.
  x.click(s.dialog, {40, 40}, 3);
  ASSERT_FALSE(window_menu(x, s.dialog).empty()) << "no window menu";
  x.run("xdotool key a");
  const std::string about = x.find_window("^关于 Tavrin$");
  ASSERT_FALSE(about.empty()) << "no About box";
  x.run("xdotool windowfocus --sync " + about + " keydown Return");
  ASSERT_TRUE(x.window_gone("^关于 Tavrin$"));
  sleep_s(1.0);  // a second of repeats aimed at the dialog's focused button
  x.run("xdotool keyup Return");
  EXPECT_TRUE(x.find_window("^Open a video to stabilize$", 2).empty()) << "a repeat pressed it";
  EXPECT_TRUE(tavrin.running());

  x.key(s.dialog, "shift+Tab Return");
  EXPECT_EQ(tavrin.wait(kStateTimeoutS), 0);
  EXPECT_EQ(tavrin.out(), "");
  EXPECT_EQ(tavrin.err(), "");
}

}  // namespace
