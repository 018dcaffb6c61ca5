// The main dialog and the About box offscreen: the templates as built, the
// window menu and its About item, minimised painting, grabCut and STOP, and
// the runs started from the buttons through the dialog host.
#include "app/tavrin_dlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include "app/about_dlg.h"
#include "app/console_setup.h"
#include "display/draw_frame.h"
#include "platform/console.h"
#include "platform/dialog_units.h"
#include "platform/image_window_keys.h"
#include "platform/picture_area.h"
#include "platform/resources.h"
#include "platform/win_app.h"
#include "tests/app/app_support.h"
#include "tests/support/temp_dir.h"
#include "tools/clip_writer.h"
#include "tools/image_compare.h"
#include "tools/shaken_scene.h"

namespace fs = std::filesystem;

namespace {

QApplication& app() { return test_application(); }

// Gives the first shown top-level window with this object name, or null. Hidden windows are passed
// over, so a dialog that has closed but not yet been deleted is not found again. The polling
// timers below use it to reach dialogs.
QWidget* visible_top_level(const QString& object_name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == object_name && w->isVisible()) return w;
  return nullptr;
}

// Waits for output to travel through the console into its window. The whole text has to match, so
// a partial arrival just leads to another round. The 200 rounds sleep 5 ms each and spend up to
// about 10 ms on events, so giving up takes roughly one to three seconds.
bool process_console_until(const QString& text) {
  for (int i = 0; i < 200; ++i) {
    flush_console();
    if (console_window()->toPlainText() == text) return true;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return false;
}

// The press goes to the native window at the widget's centre, so Qt picks the receiving widget
// itself, as with a real mouse. The window must already have been created, or there is no handle
// to click.
void click(QWidget* w) {
  QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    w->mapTo(w->window(), w->rect().center()));
}

// Clicks a run button and lets the event loop step the run to its end.
void click_and_run(CTavrinDlg& dlg, QWidget* button) {
  click(button);
  QElapsedTimer clock;
  clock.start();
  // The two-minute limit turns a run that never ends into a failed expectation instead of a stuck
  // test. If the run is over by the time the click returns, as it may be after a cancelled file
  // dialog, the loop is skipped.
  while (dlg.run_in_progress() && clock.elapsed() < 120000)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(dlg.run_in_progress());
}

// The main dialog created (not run) with an application object around it.
class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    // Set before any dialog is created, so that the About box, which is given no parent, can be
    // owned by this window.
    the_app.m_pMainWnd = &dlg;
    // A fatal failure in SetUp keeps the test body from running, so the tests can use dlg.widget()
    // without checking it.
    ASSERT_TRUE(dlg.Create());
    // OnInitDialog opened the console; the test's own output goes back to
    // standard output.
    EXPECT_NE(console_window(), nullptr);
    FreeConsole();
  }
  // The dialog is a member and is destroyed after this, so the application object must not be left
  // pointing at it.
  void TearDown() override { the_app.m_pMainWnd = nullptr; }
  QPushButton* button(int index) {
    return qobject_cast<QPushButton*>(dlg.widget()->findChildren<QPushButton*>().value(index));
  }
  QApplication& application = app();  // before the dialog loads its icon
  // Declared before the dialog and so destroyed after it: the application object is there for the
  // dialog's whole life.
  CWinApp the_app;
  CTavrinDlg dlg;
};

TEST_F(MainDialogTest, ControlsStandWhereTheTemplatePutsThemWithWholeLabels) {
  const DialogTemplate* t = find_dialog_template(IDD_TAVRIN_DIALOG);
  ASSERT_NE(t, nullptr);
  // Expected positions are worked out from the dialog's actual font, because dialog units scale
  // with it. Fixed pixel numbers would hold for one font only.
  const QSize base = dialog_base_units(dlg.widget()->font());
  EXPECT_EQ(dlg.widget()->windowTitle(), QStringLiteral("Tavrin"));
  EXPECT_EQ(dlg.widget()->size(), dialog_rect_to_pixels(QRect(0, 0, 551, 281), base).size());

  const QStringList labels = {"OpenCamera", "STOP", "OpenVideo", "grabCut", "Marker deshake"};
  const std::vector<int> ids = {1000, 1002, 1003, 1004, 1005};
  EXPECT_NE(qobject_cast<PictureArea*>(dlg.GetDlgItem(IDC_PICTURE)->widget()), nullptr);
  for (size_t i = 0; i < ids.size(); ++i) {
    CWnd* item = dlg.GetDlgItems(ids[i]).back();
    auto* b = qobject_cast<QPushButton*>(item->widget());
    ASSERT_NE(b, nullptr) << ids[i];
    EXPECT_EQ(b->text(), labels[int(i)]);
    EXPECT_FALSE(b->isDefault());
    // Entry 0 of the template is skipped, so id 1000 at i = 0 is checked against controls[1]. The
    // ids and labels above must therefore stay in the template's order.
    const DialogControl& c = t->controls[i + 1];
    EXPECT_EQ(b->geometry(), dialog_rect_to_pixels(QRect(c.x, c.y, c.cx, c.cy), base));
    // The label fits inside the button's frame.
    EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()) + 2, b->width()) << c.text;
  }
  // The dialog keeps its size: no resizing border, no maximize box, and
  // the window menu's maximize does nothing.
  const QSize size = dlg.widget()->size();
  EXPECT_EQ(dlg.widget()->minimumSize(), size);
  EXPECT_EQ(dlg.widget()->maximumSize(), size);
  EXPECT_FALSE(dlg.widget()->windowFlags() & Qt::WindowMaximizeButtonHint);
  dlg.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
  QApplication::processEvents();
  EXPECT_FALSE(dlg.widget()->isMaximized());
  EXPECT_EQ(dlg.widget()->size(), size);
}

TEST_F(MainDialogTest, AboutBoxShowsItsTemplate) {
  CAboutDlg about;
  ASSERT_TRUE(about.Create());
  QWidget* w = about.widget();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("关于 Tavrin"));
  EXPECT_EQ(w->parentWidget(), dlg.widget());  // owned by the main window
  const auto labels = w->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 2);
  EXPECT_FALSE(labels[0]->pixmap(Qt::ReturnByValue).isNull());  // icon 128
  EXPECT_EQ(labels[1]->text(), QStringLiteral("Tavrin，1.0 版"));
  EXPECT_LE(QFontMetrics(labels[1]->font()).horizontalAdvance(labels[1]->text()),
            labels[1]->width());
  auto* ok = qobject_cast<QPushButton*>(about.GetDlgItem(IDOK)->widget());
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("确定"));
  EXPECT_TRUE(ok->isDefault());
  click(ok);
  // The box was made with Create, not run modally, so there is no return value to look at; the
  // request to end is what shows that the button worked.
  EXPECT_TRUE(about.end_requested());
}

TEST_F(MainDialogTest, WindowMenuItemsFrom16To31OpenTheAboutBox) {
  const QList<QAction*> actions = dlg.GetSystemMenu(FALSE)->menu()->actions();
  ASSERT_GE(actions.size(), 2);
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  EXPECT_EQ(actions.back()->text(), QStringLiteral("关于 Tavrin(&A)..."));

  // 16 and 31 are the ends of the range, 17 lies inside it, 32 is the first id past it and
  // SC_MAXIMIZE + 16 lies far above it. Only the first three may open the box.
  for (UINT id : {16u, 17u, 31u, 32u, SC_MAXIMIZE + 16}) {
    bool opened = false;
    QTimer poll;
    // SendMessage does not return while the box is up, so the box has to be closed from a timer
    // that fires in its own event loop. That is also why `opened` can be read straight after the
    // call.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (QWidget* about = visible_top_level("tavrin_dialog_100")) {
        opened = true;
        click(about->findChild<QPushButton*>());
      }
    });
    poll.start(20);
    dlg.SendMessage(WM_SYSCOMMAND, id);
    EXPECT_EQ(opened, id >= 16 && id <= 31) << id;
    // Each id starts from a window in its normal state, even if the one before it maximized the
    // dialog.
    if (dlg.widget()->isMaximized()) dlg.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  }
  EXPECT_FALSE(dlg.end_requested());
}

TEST_F(MainDialogTest, MinimisedPaintingCentresTheIcon) {
  // The positions fit a 32-pixel icon placed at (width - 32 + 1) / 2 in integer division: 37 gives
  // 6 / 2 = 3, 30 gives -1 / 2 = 0 and 64 gives 33 / 2 = 16.
  struct Case {
    int client_width, icon_x;
  } cases[] = {{37, 3}, {30, 0}, {64, 16}};
  for (const Case& c : cases) {
    QWidget* w = dlg.widget();
    // The dialog's minimum equals its fixed size, so unless it is lowered first the resize below
    // would stop at the full width.
    w->setMinimumSize(0, 0);
    w->resize(c.client_width, 40);
    w->showMinimized();
    ASSERT_TRUE(dlg.IsIconic());
    // grab() paints the widget into a picture of its own, so it works although nothing of a
    // minimised window is on screen.
    const QImage shot = w->grab(QRect(0, 0, c.client_width, 40)).toImage();
    // The icon's tile is dark blue; find its first column on the middle row.
    int first = -1;
    for (int x = 0; x < shot.width() && first < 0; ++x)
      if (qBlue(shot.pixel(x, 20)) > 80 && qRed(shot.pixel(x, 20)) < 60) first = x;
    EXPECT_NEAR(first, c.icon_x, 1) << c.client_width;
    w->showNormal();
  }
  // Handles are compared, not pictures, so this relies on LoadIcon giving the same handle each
  // time for one id.
  EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(LoadIcon(IDR_MAINFRAME)));
}

TEST_F(MainDialogTest, GrabCutDoesNothingAndStopDestroysTheDialog) {
  click(dlg.GetDlgItem(IDC_GRABCUT)->widget());
  EXPECT_TRUE(dlg.IsWindow());
  EXPECT_FALSE(dlg.end_requested());
  click(dlg.GetDlgItem(IDC_STOP)->widget());
  EXPECT_TRUE(dlg.end_requested());
  // Qt carries out a deferred deletion only when its event is delivered. Delivering it here lets
  // the next line see the window gone without running an event loop.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(dlg.IsWindow());
}

TEST(OpenConsole, PrintfAndCoutReachTheConsoleUnbufferedAndInOrder) {
  app();
  open_console();
  // There is no newline here, so a line-buffered stdout would hold the letter back, and the wait
  // for "ab" would fail or see the letters in the wrong order.
  std::printf("a");
  std::cout << "b";
  const bool at_once = process_console_until("ab");
  std::printf("c\n");
  std::cout << "d" << std::endl;
  const bool in_order = process_console_until("abc\nd\n");
  // Standard error reaches the console too.
  std::fprintf(stderr, "Could not initialize capturing...\n");
  // The console window keeps its earlier text, so each expected string repeats everything written
  // so far.
  const bool with_stderr = process_console_until("abc\nd\nCould not initialize capturing...\n");
  FreeConsole();
  // The results were kept in variables so that they are reported after the console is gone.
  // Standard output also goes back to line buffering here, or later tests would inherit the
  // unbuffered stream.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  EXPECT_TRUE(at_once);
  EXPECT_TRUE(in_order);
  EXPECT_TRUE(with_stderr);
}

// A temporary working directory for a run's output files.
class InTempDir {
 public:
  // The runs write original.avi and adjusted.avi into the current directory, which belongs to the
  // whole process. The old one is remembered before the change so that the destructor can go back
  // to it.
  InTempDir() : old_(fs::current_path()) { fs::current_path(dir_.path()); }
  ~InTempDir() { fs::current_path(old_); }
  std::string operator/(const std::string& name) const { return dir_ / name; }

 private:
  fs::path old_;
  TempDir dir_;  // removed after the working directory is restored
};

// Answers every file dialog that opens: with `path`, or cancelled.
class FileDialogAnswer {
 public:
  // Must exist before the button is clicked, because the dialog blocks until someone answers it.
  // The timer's function holds `this`, so the object has to stay where it is while the timer runs.
  explicit FileDialogAnswer(std::string path) : path_(std::move(path)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* fd = qobject_cast<QFileDialog*>(visible_top_level("tavrin_file_dialog"));
      if (!fd) return;
      // Counts timer ticks that find a visible dialog. Since each answer closes the dialog at
      // once, that equals the number of dialogs opened.
      ++opened;
      name_filters = fd->nameFilters();
      if (path_.empty()) {
        fd->reject();
      } else {
        // As a user does: the path typed into the name field, then Open.
        auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(path_));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(fd, "accept");
      }
    });
    poll_.start(20);
  }
  int opened = 0;
  QStringList name_filters;

 private:
  std::string path_;
  QTimer poll_;
};

TEST_F(MainDialogTest, OpenVideoRunsTheFileRunIntoThePictureArea) {
  InTempDir dir;
  ShakeOptions options;
  options.size = {320, 240};
  options.frames = 30;
  ASSERT_TRUE(write_clip(ShakenScene(options), dir / "clip.avi", lossless_fourcc(), 20));
  FileDialogAnswer answer(dir / "clip.avi");

  // During the run the run buttons are disabled, and a second click, even
  // one that reaches the handler, starts nothing.
  int checks = 0, enabled_during_run = 0;
  QTimer during;
  QObject::connect(&during, &QTimer::timeout, [&] {
    // Ticks before and after the run would find the buttons enabled and spoil the count. `checks`
    // records that some ticks did fall within the run; without it, zero enabled buttons would
    // prove nothing.
    if (!dlg.run_in_progress()) return;
    ++checks;
    for (int id : {IDC_OPEN_CAMERA, IDC_OPEN_VIDEO, IDC_GRABCUT, IDC_MARKER_DESHAKE})
      if (dlg.GetDlgItems(id).back()->widget()->isEnabled()) ++enabled_during_run;
    EXPECT_TRUE(dlg.GetDlgItem(IDC_STOP)->widget()->isEnabled());
    // The message goes straight to the dialog, past the disabled button. Had it started a second
    // run, another file dialog would have opened and answer.opened would exceed 1.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OPEN_VIDEO, BN_CLICKED));
  });
  during.start(15);
  click_and_run(dlg, dlg.GetDlgItem(IDC_OPEN_VIDEO)->widget());
  during.stop();

  EXPECT_EQ(answer.opened, 1);
  ASSERT_EQ(answer.name_filters.size(), 3);
  EXPECT_TRUE(answer.name_filters[0].startsWith("Video files (*.mts *.MTS *.m2ts"));
  EXPECT_EQ(answer.name_filters.mid(1), (QStringList{"MTS Files (*.MTS *.mts)", "All Files (*)"}));
  EXPECT_GT(checks, 0);
  EXPECT_EQ(enabled_during_run, 0);
  EXPECT_TRUE(dlg.GetDlgItem(IDC_OPEN_VIDEO + 0)->widget()->isEnabled());
  const auto adjusted = read_all_frames(dir / "adjusted.avi");
  EXPECT_EQ(adjusted.size(), 30u);
  EXPECT_EQ(read_all_frames(dir / "original.avi").size(), 30u);

  // The picture area holds the last compensated frame, stretched.
  auto* area = qobject_cast<PictureArea*>(dlg.GetDlgItem(IDC_PICTURE)->widget());
  const QImage surface = area->surface().convertToFormat(QImage::Format_RGB888);
  // The matrix uses the QImage's memory without copying, so `surface` has to outlive it. The row
  // length is passed along because QImage pads its rows to a multiple of 4 bytes.
  const cv::Mat shown(surface.height(), surface.width(), CV_8UC3,
                      const_cast<uchar*>(surface.constBits()),
                      static_cast<size_t>(surface.bytesPerLine()));
  cv::Mat shown_bgr, expected;
  cv::cvtColor(shown, shown_bgr, cv::COLOR_RGB2BGR);
  cv::resize(adjusted.back(), expected, shown_bgr.size(), 0, 0, cv::INTER_AREA);
  // A PSNR limit, not equality, leaves room for rounding in the scaling and for any loss in the
  // written file.
  EXPECT_GT(psnr(shown_bgr, expected), 25);
}

TEST_F(MainDialogTest, CancelledFileDialogOpensNoWindow) {
  InTempDir dir;
  FileDialogAnswer cancel("");
  // The count below takes in every image window of the process, so those left by earlier tests
  // have to go first.
  cv::destroyAllWindows();
  click_and_run(dlg, dlg.GetDlgItem(IDC_OPEN_VIDEO)->widget());
  EXPECT_EQ(cancel.opened, 1);
  EXPECT_FALSE(fs::exists(dir / "original.avi"));
  EXPECT_FALSE(fs::exists(dir / "adjusted.avi"));
  const auto image_windows = [] {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      count += w->isVisible() && is_image_window(w);
    return count;
  };
  EXPECT_EQ(image_windows(), 0);
  // The marker run's button opens the same dialog.
  click_and_run(dlg, dlg.GetDlgItems(IDC_MARKER_DESHAKE).back()->widget());
  EXPECT_EQ(cancel.opened, 2);
  EXPECT_EQ(image_windows(), 0);
  EXPECT_TRUE(dlg.GetDlgItems(IDC_OPEN_VIDEO).back()->widget()->isEnabled());
}

TEST_F(MainDialogTest, EscapeDuringARunEndsItCleanlyAndThenTheDialog) {
  InTempDir dir;
  ShakeOptions options;
  options.size = {320, 240};
  options.frames = 300;
  ASSERT_TRUE(write_clip(ShakenScene(options), dir / "clip.avi", lossless_fourcc(), 20));
  FileDialogAnswer answer(dir / "clip.avi");
  // Escape once the run is some frames in, as its title tells.
  QTimer escape;
  QObject::connect(&escape, &QTimer::timeout, [&] {
    const QString title = dlg.widget()->windowTitle();
    // In "Tavrin - frame 7 of 300" the third word from the end is the frame number, 7. Anything
    // below 5, or a title without progress yet, waits for the next tick.
    if (!dlg.run_in_progress() || !title.contains(" - frame ") ||
        title.section(' ', -3, -3).toInt() < 5)
      return;
    // Stopped before the key is sent, so that Escape is pressed only once.
    escape.stop();
    QTest::keyClick(dlg.widget()->windowHandle(), Qt::Key_Escape);
  });
  escape.start(10);
  click_and_run(dlg, dlg.GetDlgItem(IDC_OPEN_VIDEO)->widget());
  EXPECT_TRUE(dlg.end_requested());
  const size_t n = read_all_frames(dir / "original.avi").size();
  EXPECT_GT(n, 1u);
  EXPECT_LT(n, 300u);
  // Both files must be readable after the early end and hold the same number of frames: a frame
  // written to one is written to the other.
  EXPECT_EQ(read_all_frames(dir / "adjusted.avi").size(), n);
}

}  // namespace

namespace {

// A run that fails ends there: the dialog stays up and a new run can start.
TEST_F(MainDialogTest, AFailedRunLeavesTheDialogUsable) {
  InTempDir dir;
  // 24 pixels is one short of the smallest size the run accepts.
  ASSERT_TRUE(write_frames(dir / "tiny.avi", lossless_fourcc(), 20, {24, 24}, 5, [](int i) {
    return cv::Mat(24, 24, CV_8UC3, cv::Scalar::all(30 * i));
  }));
  FileDialogAnswer answer(dir / "tiny.avi");
  // Capturing works because SetUp has released the console, so the run's messages go to standard
  // output. The whole text is compared, so the run may print nothing else.
  testing::internal::CaptureStdout();
  click_and_run(dlg, dlg.GetDlgItem(IDC_OPEN_VIDEO)->widget());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "the frame is too small to track: 24x24 (at least 25x25 is needed)\n");
  EXPECT_TRUE(dlg.IsWindow());
  EXPECT_FALSE(dlg.end_requested());
  for (int id : {IDC_OPEN_CAMERA, IDC_OPEN_VIDEO, IDC_GRABCUT, IDC_MARKER_DESHAKE})
    EXPECT_TRUE(dlg.GetDlgItems(id).back()->widget()->isEnabled()) << id;
  // The size is refused before any output file is created.
  EXPECT_FALSE(fs::exists(dir / "original.avi"));
}

}  // namespace

namespace {

// While a run goes the title says how far it has got; after it, the title is
// the dialog's own again and the console says where the files are.
TEST_F(MainDialogTest, TheTitleShowsTheRunsProgress) {
  InTempDir dir;
  ShakeOptions options;
  options.size = {320, 240};
  options.frames = 30;
  ASSERT_TRUE(write_clip(ShakenScene(options), dir / "clip.avi", lossless_fourcc(), 20));
  FileDialogAnswer answer(dir / "clip.avi");
  const QString own = dlg.widget()->windowTitle();
  QStringList titles;
  QTimer during;
  QObject::connect(&during, &QTimer::timeout, [&] {
    if (dlg.run_in_progress()) titles << dlg.widget()->windowTitle();
  });
  during.start(5);
  testing::internal::CaptureStdout();
  click_and_run(dlg, dlg.GetDlgItem(IDC_OPEN_VIDEO)->widget());
  const std::string console = testing::internal::GetCapturedStdout();
  during.stop();
  ASSERT_FALSE(titles.isEmpty());
  const QRegularExpression progress("^" + QRegularExpression::escape(own) + " - frame \\d+ of 30$");
  // One matching title is enough, since a tick may also fall in the run before its first frame is
  // counted.
  EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [&](const QString& t) {
    return progress.match(t).hasMatch();
  })) << titles.join("|").toStdString();
  EXPECT_EQ(dlg.widget()->windowTitle(), own);
  const std::string closing =
      "original.avi and adjusted.avi are in " + fs::current_path().string() + "\n";
  // The run may print other lines first, so only the end is compared. This check keeps the
  // subtraction below from wrapping around on a shorter text.
  ASSERT_GE(console.size(), closing.size());
  EXPECT_EQ(console.substr(console.size() - closing.size()), closing);
}

}  // namespace

namespace {

// Frames larger than MPEG-1 codes stop the run before one is read: one line,
// no file, no frame tracked, and the dialog ready for the next run.
TEST_F(MainDialogTest, FramesLargerThanTheFilesHoldStopTheRunAtOnce) {
  InTempDir dir;
  ShakeOptions options;
  options.size = {4100, 32};
  options.frames = 10;
  ASSERT_TRUE(write_clip(ShakenScene(options), dir / "wide.avi", lossless_fourcc(), 20));
  FileDialogAnswer answer(dir / "wide.avi");
  testing::internal::CaptureStdout();
  click_and_run(dlg, dlg.GetDlgItem(IDC_OPEN_VIDEO)->widget());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "the frames of " + (dir / "wide.avi") +
                " are 4100x32, larger than original.avi and adjusted.avi can hold: MPEG-1 holds "
                "at most 4095x4095, so the run does not start\n");
  EXPECT_TRUE(dlg.IsWindow());
  for (int id : {IDC_OPEN_CAMERA, IDC_OPEN_VIDEO, IDC_GRABCUT, IDC_MARKER_DESHAKE})
    EXPECT_TRUE(dlg.GetDlgItems(id).back()->widget()->isEnabled()) << id;
  EXPECT_FALSE(fs::exists(dir / "original.avi"));
  EXPECT_FALSE(fs::exists(dir / "adjusted.avi"));
}

}  // namespace

namespace {

// A file that holds no video ends the run with the console's line as it
// was, and a message box over the dialog says why, in tavrin-cli's words.
// The marker run reads its camera from a clip here, so the file is what
// stops it.
TEST_F(MainDialogTest, AFileThatHoldsNoVideoSaysWhyInAMessageBox) {
  InTempDir dir;
  ASSERT_TRUE(write_frames(dir / "camera.avi", lossless_fourcc(), 20, {64, 48}, 3,
                           [](int) { return cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(90)); }));
  struct CameraClip {
    explicit CameraClip(const std::string& path) { setenv("TAVRIN_CAMERA", path.c_str(), 1); }
    ~CameraClip() { unsetenv("TAVRIN_CAMERA"); }
  } camera(dir / "camera.avi");
  std::ofstream(dir / "notes.txt") << "hello\n";
  std::ofstream(dir / "empty.avi").close();
  struct Case {
    int button;
    const char* file;
    std::string console;
    const char* why;
  };
  const std::vector<Case> cases = {
      {IDC_OPEN_VIDEO, "notes.txt", "cannot open video file: " + dir / "notes.txt" + "\n",
       "not a video"},
      {IDC_OPEN_VIDEO, "empty.avi", "cannot open video file: " + dir / "empty.avi" + "\n",
       "the file is empty"},
      {IDC_MARKER_DESHAKE, "notes.txt", "end..\n", "not a video"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.button));
    FileDialogAnswer answer(dir / c.file);
    testing::internal::CaptureStdout();
    click_and_run(dlg, dlg.GetDlgItems(c.button).back()->widget());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
    auto* box = qobject_cast<QMessageBox*>(visible_top_level("tavrin_alert"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle().toStdString(), "Tavrin - cannot open the video");
    EXPECT_EQ(box->text().toStdString(), "cannot open video file: " + dir / c.file);
    EXPECT_EQ(box->informativeText().toStdString(), c.why);
    // Over the dialog, which stays usable.
    EXPECT_EQ(box->parentWidget(), dlg.widget());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_TRUE(dlg.GetDlgItem(IDC_OPEN_VIDEO)->widget()->isEnabled());
    box->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(fs::exists(dir / "original.avi"));
  }
}

}  // namespace

namespace {

// Enter on the focused "OpenVideo" starts its run; once the run is over
// the focus is back on that button (the run disabled it meanwhile), so a
// second Enter starts the run again rather than pressing STOP.
TEST_F(MainDialogTest, EnterStartsTheFocusedRunAndTheFocusComesBackToItsButton) {
  InTempDir dir;
  FileDialogAnswer cancel("");
  QWidget* open_video = dlg.GetDlgItem(IDC_OPEN_VIDEO)->widget();
  open_video->setFocus(Qt::TabFocusReason);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // As the window system gives a key: to the dialog's focus widget, each
    // press at a time of its own.
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier);
      key.setTimestamp(1000 * run);
      QApplication::sendEvent(dlg.widget()->focusWidget(), &key);
    }
    QElapsedTimer clock;
    clock.start();
    while ((dlg.run_in_progress() || cancel.opened < run) && clock.elapsed() < 60000)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(cancel.opened, run);
    EXPECT_EQ(dlg.widget()->focusWidget(), open_video);
  }
  EXPECT_FALSE(dlg.end_requested());
}

}  // namespace
