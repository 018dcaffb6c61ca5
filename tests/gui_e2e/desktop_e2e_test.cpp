// The dialog program on a 1600x1000 desktop, with a window manager (openbox)
// and without: the console beside the dialog and brought to the front by new
// text, standard error in the console, the console shown again from the
// window menu, the dialog within the screen at 96 to 192 dpi, new image
// windows placed on screen and old ones left where they are, and an Escape
// held while the About box closes ending nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/gui_e2e/gui_support.h"
#include "tests/gui_e2e/x_session.h"
#include "tools/clip_writer.h"
#include "tools/shaken_scene.h"

namespace fs = std::filesystem;

namespace {

const cv::Rect kScreen(0, 0, 1600, 1000);
const std::string kNoCamera = "Could not initialize capturing...\n";

XOptions desktop(bool window_manager, int dpi = 0) { return {"1600x1000x24", dpi, window_manager}; }

std::string with_wm(bool wm) { return wm ? "with a window manager" : "without a window manager"; }

bool overlap(const cv::Rect& a, const cv::Rect& b) { return (a & b).area() > 0; }
bool on_screen(const cv::Rect& r) { return r.area() > 0 && (r & kScreen) == r; }

// The command that moves the pointer to a point of the screen and clicks
// there.
std::string click_command(const XSession& x, cv::Point at, int button = 1) {
  const bool there = x.pointer() == at;
  return std::string("xdotool mousemove ") + (there ? "" : "--sync ") + std::to_string(at.x) + " " +
         std::to_string(at.y) + " click " + std::to_string(button);
}

void click_at(const XSession& x, cv::Point at, int button = 1) {
  x.run(click_command(x, at, button));
}

std::string write_short_clip(const TempDir& dir, cv::Size size, int frames) {
  ShakeOptions options;
  options.size = size;
  options.frames = frames;
  options.seed = 3;
  const std::string path = dir / "clip.avi";
  return write_clip(ShakenScene(options), path, lossless_fourcc(), 20) ? path : "";
}

// The share of a rectangle's pixels that are bright (grey or white), as a
// scroll bar or another window's face is and the console's black is not.
double bright_share(const cv::Mat& screen, const cv::Rect& r) {
  const cv::Rect inside = r & cv::Rect(0, 0, screen.cols, screen.rows);
  if (inside.area() == 0) return 0;
  int bright = 0;
  for (int y = inside.y; y < inside.br().y; ++y)
    for (int x = inside.x; x < inside.br().x; ++x) bright += screen.at<cv::Vec3b>(y, x)[1] > 120;
  return double(bright) / inside.area();
}

class Desktop : public ::testing::TestWithParam<bool> {};

// The console and the dialog side by side; a line on standard error brings
// the console in front of the dialog even after it was moved under it.
TEST_P(Desktop, ConsoleBesideTheDialogAndInFrontWhenARunWritesToIt) {
  const bool wm = GetParam();
  XSession x(desktop(wm));
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  Tavrin tavrin(x, dir.path(), {{"TAVRIN_CAMERA", dir / "no-camera.avi"}});
  const std::string dialog = x.find_window("^Tavrin$");
  const std::string console = x.find_window("^Tavrin console$");
  ASSERT_FALSE(dialog.empty());
  ASSERT_FALSE(console.empty());
  const std::vector<cv::Rect> frames = settled_frames(x, {dialog, console});
  ASSERT_EQ(frames.size(), 2u);
  x.screenshot(shot_path("console_beside_" + std::to_string(wm) + ".png"));
  EXPECT_TRUE(on_screen(frames[0])) << frames[0] << " " << with_wm(wm);
  EXPECT_TRUE(on_screen(frames[1])) << frames[1] << " " << with_wm(wm);
  EXPECT_FALSE(overlap(frames[0], frames[1])) << frames[0] << frames[1] << " " << with_wm(wm);

  // The user puts the console under the dialog's lower edge.
  const cv::Rect d = x.window_rect(dialog);
  x.move_window(console, d.x + 20, d.y + d.height - 60);
  x.run("xdotool windowraise " + dialog);
  const cv::Rect c = x.window_rect(console);
  // A point of the dialog's grey band below the picture, inside the console.
  const cv::Point p(std::max(d.x + 10, c.x + 10), d.y + d.height - 15);
  ASSERT_TRUE(c.contains(p) && d.contains(p)) << c << d;
  const auto grey_at_p = [&] {
    const cv::Mat screen = x.screenshot();
    return !screen.empty() && screen.at<cv::Vec3b>(p)[1] > 150;
  };
  ASSERT_TRUE(eventually(grey_at_p)) << "the dialog did not come over the console";

  // "OpenCamera" without a camera: the line on standard error reaches the
  // console, which comes to the front (its black over the dialog's grey).
  click_at(x, cv::Point(d.x, d.y) + centre(control_rect(IDD_TAVRIN_DIALOG, kOpenCamera)));
  ASSERT_TRUE(wait_for_file_text(dir.path() / ".tavrin.err", kNoCamera, kStateTimeoutS));
  const bool in_front = eventually([&] { return !grey_at_p(); });
  x.screenshot(shot_path("console_in_front_" + std::to_string(wm) + ".png"));
  EXPECT_TRUE(in_front) << with_wm(wm);
  EXPECT_TRUE(wait_for_console(x, console, kNoCamera, kStateTimeoutS));
  EXPECT_TRUE(tavrin.running());
}

// New image windows go on screen clear of the dialog and the console; a
// window left from the run before, moved by the user, stays where it is.
TEST_P(Desktop, NewImageWindowsOnScreenBesideTheDialogOldOnesKeepTheirPlace) {
  const bool wm = GetParam();
  XSession x(desktop(wm));
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  const std::string clip = write_short_clip(dir, {640, 480}, 12);
  ASSERT_FALSE(clip.empty());
  Tavrin tavrin(x, dir.path(), {{"TAVRIN_CAMERA", clip}});
  const std::string dialog = x.find_window("^Tavrin$");
  const std::string console = x.find_window("^Tavrin console$");
  ASSERT_FALSE(dialog.empty());
  ASSERT_FALSE(console.empty());
  ASSERT_EQ(settled_frames(x, {dialog, console}).size(), 2u);

  const cv::Point open_camera =
      x.window_rect(dialog).tl() + centre(control_rect(IDD_TAVRIN_DIALOG, kOpenCamera));
  click_at(x, open_camera);
  const std::string original = x.find_window("^original$");
  ASSERT_FALSE(original.empty());
  ASSERT_EQ(wait_for_closed_outputs(dir, kStateTimeoutS), 12);
  const std::vector<cv::Rect> frames = settled_frames(x, {dialog, console, original});
  ASSERT_EQ(frames.size(), 3u);
  x.screenshot(shot_path("image_window_" + std::to_string(wm) + ".png"));
  EXPECT_TRUE(on_screen(frames[2])) << frames[2] << " " << with_wm(wm);
  EXPECT_FALSE(overlap(frames[2], frames[0])) << frames[2] << frames[0] << " " << with_wm(wm);
  EXPECT_FALSE(overlap(frames[2], frames[1])) << frames[2] << frames[1] << " " << with_wm(wm);
  // Beside the dialog: right of it, where there is room for it.
  EXPECT_GE(frames[2].x, frames[0].x + frames[0].width);

  // The user moves it; the next run uses it where it is.
  x.move_window(original, 1100, 600);
  const std::vector<cv::Rect> moved = settled_frames(x, {original});
  ASSERT_EQ(moved.size(), 1u);
  fs::remove(dir / "original.avi");
  fs::remove(dir / "adjusted.avi");
  click_at(x, open_camera);
  ASSERT_EQ(wait_for_closed_outputs(dir, kStateTimeoutS), 12);
  EXPECT_EQ(settled_frames(x, {original}), moved) << with_wm(wm);
  EXPECT_TRUE(tavrin.running());
}

// Another program's window over the console, with the focus: the lines of
// a run arriving leave it in front.
TEST_P(Desktop, AConsoleLineLeavesAnotherApplicationInFront) {
  const bool wm = GetParam();
  XSession x(desktop(wm));
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  const std::string clip = write_short_clip(dir, {640, 480}, 150);
  ASSERT_FALSE(clip.empty());
  Tavrin tavrin(x, dir.path(), {{"TAVRIN_CAMERA", clip}});
  const std::string dialog = x.find_window("^Tavrin$");
  const std::string console = x.find_window("^Tavrin console$");
  ASSERT_FALSE(dialog.empty());
  ASSERT_FALSE(console.empty());
  ASSERT_EQ(settled_frames(x, {dialog, console}).size(), 2u);
  click_at(x, x.window_rect(dialog).tl() + centre(control_rect(IDD_TAVRIN_DIALOG, kOpenCamera)));
  ASSERT_FALSE(x.find_window("^original$").empty());

  const cv::Rect c = x.window_rect(console);
  x.run("xmessage -geometry 300x120+" + std::to_string(c.x + 20) + "+" + std::to_string(c.y + 20) +
        " 'another program' >/dev/null 2>&1 &");
  const std::string other = x.find_window("^xmessage$");
  ASSERT_FALSE(other.empty());
  x.run(wm ? "xdotool windowactivate --sync " + other
           : "xdotool windowraise " + other + " windowfocus --sync " + other);
  const std::vector<cv::Rect> settled = settled_frames(x, {other});
  ASSERT_EQ(settled.size(), 1u);
  const cv::Rect covered = settled[0] & c;
  ASSERT_GT(covered.area(), 0);
  ASSERT_EQ(wait_for_closed_outputs(dir, kStateTimeoutS), 150);
  sleep_s(2.0);  // the closing line has reached the console
  const cv::Mat screen = x.screenshot(shot_path("other_in_front_" + std::to_string(wm) + ".png"));
  EXPECT_GT(bright_share(screen, covered), 0.5) << "the console came over " << covered;
  EXPECT_TRUE(tavrin.running());
}

// Cancelling "OpenVideo" leaves no image window behind.
TEST_P(Desktop, CancellingOpenVideoOpensNoWindow) {
  const bool wm = GetParam();
  XSession x(desktop(wm));
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  Tavrin tavrin(x, dir.path());
  const std::string dialog = x.find_window("^Tavrin$");
  ASSERT_FALSE(dialog.empty());
  ASSERT_EQ(settled_frames(x, {dialog}).size(), 1u);
  click_at(x, x.window_rect(dialog).tl() + centre(control_rect(IDD_TAVRIN_DIALOG, kOpenVideo)));
  const std::string file_dialog = x.find_window("^Open a video to stabilize$");
  ASSERT_FALSE(file_dialog.empty());
  x.run("xdotool windowfocus --sync " + file_dialog + " key Escape");
  ASSERT_TRUE(x.window_gone("^Open a video to stabilize$"));
  EXPECT_TRUE(x.find_window("^original$", 3).empty());
  x.screenshot(shot_path("open_video_cancelled_" + std::to_string(wm) + ".png"));
  EXPECT_TRUE(tavrin.running());
}

// An Escape pressed in the About box that stays down (its release never
// comes, as when the sender lost the window it was aimed at) repeats; the
// repeats close the window menu opened next, but end neither the About box
// after it nor the dialog. Twice in a row.
TEST_P(Desktop, EscapeHeldAfterTheAboutBoxThenARightClickLeavesTheProgramRunning) {
  const bool wm = GetParam();
  XSession x(desktop(wm));
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  Tavrin tavrin(x, dir.path());
  const std::string dialog = x.find_window("^Tavrin$");
  ASSERT_FALSE(dialog.empty());
  ASSERT_FALSE(x.find_window("^Tavrin console$").empty());
  const cv::Point inside = x.window_rect(dialog).tl() + cv::Point(40, 40);
  struct ReleaseEscape {
    const XSession& x;
    ~ReleaseEscape() { x.run("xdotool keyup Escape"); }
  } release{x};

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", " + with_wm(wm));
    click_at(x, inside + cv::Point(round, round), 3);
    ASSERT_FALSE(window_menu(x, dialog).empty()) << "no window menu";
    x.run("xdotool key a");
    const std::string about = x.find_window("^关于 Tavrin$");
    ASSERT_FALSE(about.empty());
    x.run("xdotool windowfocus --sync " + about + " keydown Escape");
    ASSERT_TRUE(x.window_gone("^关于 Tavrin$"));
    // The right click opens the menu; the repeats of the held Escape close
    // it at once (so it is watched for, not looked for) and then reach the
    // dialog.
    ASSERT_FALSE(
        window_shown_by(x, "tavrin", click_command(x, inside + cv::Point(10 + round, 10), 3))
            .empty())
        << "no window menu";
    EXPECT_TRUE(window_menu_gone(x, dialog)) << "the repeats did not arrive";
    sleep_s(1.0);  // a second of repeats aimed at the dialog
    x.run("xdotool keyup Escape");
    EXPECT_TRUE(tavrin.running());
    EXPECT_FALSE(x.find_window("^Tavrin$", 5).empty());
  }
  click_at(x, x.window_rect(dialog).tl() + centre(control_rect(IDD_TAVRIN_DIALOG, kStop)));
  EXPECT_EQ(tavrin.wait(kStateTimeoutS), 0);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, Desktop, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Openbox" : "NoWm"; });

// The user closes the console (only a window manager gives it a close box);
// the window menu shows it again.
TEST(DesktopWithWm, ClosedConsoleComesBackFromTheWindowMenu) {
  XSession x(desktop(true));
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  Tavrin tavrin(x, dir.path());
  const std::string dialog = x.find_window("^Tavrin$");
  const std::string console = x.find_window("^Tavrin console$");
  ASSERT_FALSE(dialog.empty());
  ASSERT_FALSE(console.empty());
  // The window manager's close, as its close box gives it (not its alt+F4,
  // which a window manager still starting has not bound yet).
  x.run("wmctrl -i -c " + console);
  ASSERT_TRUE(x.window_gone("^Tavrin console$"));
  EXPECT_TRUE(tavrin.running());

  click_at(x, x.window_rect(dialog).tl() + cv::Point(40, 40), 3);
  ASSERT_FALSE(window_menu(x, dialog).empty()) << "no window menu";
  x.screenshot(shot_path("menu_show_console.png"));
  x.run("xdotool key s");
  EXPECT_FALSE(x.find_window("^Tavrin console$").empty());
  EXPECT_TRUE(tavrin.running());
}

// At 96, 144 and 192 dpi, with a window manager and without: the dialog
// fits the screen with its template's proportions and grows with the
// resolution; the console beside it shows 80 columns by 12 lines of its
// font without a horizontal scroll bar; the window menu grows with the
// dialog (one scale for both); the image window of a run opens clear of
// the dialog.
TEST(DesktopDpi, OneScaleAConsoleOf80By12AndImageWindowsClearOfTheDialog) {
  struct Case {
    int dpi;
    bool wm;
  };
  const Case cases[] = {{96, false}, {96, true},   {144, false},
                        {144, true}, {192, false}, {192, true}};
  const double proportions = 964.0 / 492.0;  // the template at 96 dpi
  std::vector<int> widths;
  double menu_share_at_96 = 0;
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.dpi) + "_" + std::to_string(c.wm);
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi, " + with_wm(c.wm));
    XSession x(desktop(c.wm, c.dpi));
    ASSERT_TRUE(x.ready()) << "no virtual display";
    TempDir dir;
    const std::string clip = write_short_clip(dir, {640, 480}, 12);
    ASSERT_FALSE(clip.empty());
    Tavrin tavrin(x, dir.path(), {{"TAVRIN_CAMERA", clip}});
    const std::string dialog = x.find_window("^Tavrin$");
    const std::string console = x.find_window("^Tavrin console$");
    ASSERT_FALSE(dialog.empty());
    ASSERT_FALSE(console.empty());
    const std::vector<cv::Rect> frames = settled_frames(x, {dialog, console});
    ASSERT_EQ(frames.size(), 2u);
    const cv::Mat screen = x.screenshot(shot_path("dpi_" + name + ".png"));
    const cv::Rect client = x.window_rect(dialog);
    EXPECT_TRUE(on_screen(frames[0])) << frames[0];
    EXPECT_TRUE(on_screen(frames[1])) << frames[1];
    EXPECT_FALSE(overlap(frames[0], frames[1])) << frames[0] << frames[1];
    EXPECT_NEAR(double(client.width) / client.height, proportions, proportions * 0.03) << client;
    if (!c.wm) widths.push_back(client.width);

    // The console's font is 13 pixels at 96 dpi, scaled as the dialog is;
    // DejaVu Sans Mono advances 0.6 of that a column, and takes 1.16 a line.
    const double scale = client.width / 964.0;
    const cv::Rect text = x.window_rect(console);
    EXPECT_GE(text.width, 80 * 0.58 * 13 * scale) << text;
    EXPECT_GE(text.height, 12 * 1.1 * 13 * scale) << text;
    // Long lines wrap: no scroll bar along the console's lower edge.
    const cv::Rect lower_edge(text.x + 4, text.br().y - 14, text.width - 40, 10);
    EXPECT_LT(bright_share(screen, lower_edge), 0.05) << "a horizontal scroll bar";

    // A run's image window: on screen, over no part of the dialog.
    // The template's place of the button (at 96 dpi), at the dialog's scale.
    const cv::Point button = centre(control_rect(IDD_TAVRIN_DIALOG, kOpenCamera));
    click_at(x, client.tl() + cv::Point(int(button.x * scale), int(button.y * scale)));
    const std::string original = x.find_window("^original$");
    ASSERT_FALSE(original.empty());
    ASSERT_EQ(wait_for_closed_outputs(dir, kStateTimeoutS), 12);
    const std::vector<cv::Rect> with_image = settled_frames(x, {dialog, original});
    ASSERT_EQ(with_image.size(), 2u);
    x.screenshot(shot_path("image_window_dpi_" + name + ".png"));
    EXPECT_TRUE(on_screen(with_image[1])) << with_image[1];
    EXPECT_FALSE(overlap(with_image[1], with_image[0])) << with_image[1] << with_image[0];
    EXPECT_TRUE(tavrin.running());
    // The window menu's height against the dialog's stays as at 96 dpi
    // (last: the menu stays open).
    click_at(x, client.tl() + cv::Point(40, 40), 3);
    const std::string menu = window_menu(x, dialog);
    ASSERT_FALSE(menu.empty()) << "no window menu";
    x.screenshot(shot_path("menu_" + name + ".png"));
    const double menu_share = double(x.window_rect(menu).height) / client.height;
    if (c.dpi == 96 && !c.wm) menu_share_at_96 = menu_share;
    EXPECT_NEAR(menu_share, menu_share_at_96, menu_share_at_96 * 0.15);
  }
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_EQ(widths[0], 964);
  EXPECT_GE(widths[1], widths[0] * 1.2);
  EXPECT_GE(widths[2], widths[1]);
}

// The dialog keeps its size: the window manager offers neither resizing
// nor maximizing, and refuses both when asked.
TEST(DesktopWithWm, TheDialogCannotBeResizedOrMaximized) {
  XSession x(desktop(true, 144));
  ASSERT_TRUE(x.ready()) << "no virtual display";
  TempDir dir;
  Tavrin tavrin(x, dir.path());
  const std::string dialog = x.find_window("^Tavrin$");
  ASSERT_FALSE(dialog.empty());
  const std::vector<cv::Rect> before = settled_frames(x, {dialog});
  ASSERT_EQ(before.size(), 1u);
  const std::string actions = x.run("xprop -id " + dialog + " _NET_WM_ALLOWED_ACTIONS");
  EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
  EXPECT_EQ(actions.find("RESIZE"), std::string::npos) << actions;
  x.run("wmctrl -i -r " + dialog + " -b add,maximized_vert,maximized_horz");
  x.run("xdotool windowsize " + dialog + " 1500 900");
  sleep_s(1.0);
  EXPECT_EQ(settled_frames(x, {dialog}), before);
  x.screenshot(shot_path("dialog_fixed.png"));
  EXPECT_TRUE(tavrin.running());
}

}  // namespace
