// presenter_bench: the picture presenter's cost per frame. Draws frames into
// a shown picture area of 580 x 416 (the main dialog's) through
// DrawFrameToPicture on Qt's offscreen platform (unless QT_QPA_PLATFORM says
// otherwise) and prints the mean milliseconds per frame for each stretch mode.
#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <opencv2/core.hpp>

#include "display/draw_frame.h"
#include "platform/cwnd.h"
#include "platform/picture_area.h"

namespace {

// A window whose child 1000 is a picture area of the given size.
class BenchDialog : public CWnd {
 public:
  explicit BenchDialog(cv::Size area_size) : CWnd(new QWidget) {
    auto* area = new PictureArea(widget());
    area->setGeometry(0, 0, area_size.width, area_size.height);
    picture_ = std::make_unique<CWnd>(area);
    widget()->resize(area_size.width, area_size.height);
    widget()->show();
  }
  ~BenchDialog() override { delete widget(); }
  CWnd* GetDlgItem(int id) const override {
    return id == kPictureAreaId ? picture_.get() : nullptr;
  }

 private:
  std::unique_ptr<CWnd> picture_;
};

void measure(const char* mode, cv::Size frame_size, cv::Size area_size) {
  BenchDialog dialog(area_size);
  QApplication::processEvents();  // let the window be exposed, as in the program
  cv::Mat frame(frame_size, CV_8UC3);
  cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(256));
  for (int i = 0; i < 20; ++i) DrawFrameToPicture(&dialog, frame);
  constexpr int kFrames = 300;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) DrawFrameToPicture(&dialog, frame);
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  std::printf("presenter %s %dx%d -> %dx%d: %.2f ms/frame\n", mode, frame_size.width,
              frame_size.height, area_size.width, area_size.height, spent.count() / kFrames);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  const cv::Size area(580, 416);
  measure("HALFTONE", {1920, 1080}, area);
  measure("COLORONCOLOR", {480, 270}, area);
  measure("COLORONCOLOR", {1920, 1080}, {1920, 1088});
  measure("1:1", area, area);
  return 0;
}
