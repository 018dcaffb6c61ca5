// DrawFrameToPicture: look-up, device context, scaling, draw, release.
#include "display/draw_frame.h"

#include "display/area_scale.h"
#include "display/bitmap_header.h"
#include "display/cvv_image.h"
#include "platform/cwnd.h"
#include "platform/device_context.h"

namespace {

constexpr int kMaxSide = 10000;  // as the image holder: larger frames are refused

// Gives the device context back to its window on every way out.
class DcLease {
 public:
  DcLease(CWnd* window) : window_(window), dc_(window->GetDC()) {}
  ~DcLease() {
    if (dc_ != nullptr) window_->ReleaseDC(dc_);
  }
  DcLease(const DcLease&) = delete;
  DcLease& operator=(const DcLease&) = delete;
  CDC* dc() const { return dc_; }

 private:
  CWnd* window_;
  CDC* dc_;
};

// A frame that the halftone stretch would shrink on both sides: an area
// average of it at the target's size is what that stretch shows.
bool shrinks_into(const cv::Mat& frame, cv::Size target) {
  const int channels = frame.channels();
  return frame.dims == 2 && frame.depth() == CV_8U &&
         (channels == 1 || channels == 3 || channels == 4) && frame.cols < kMaxSide &&
         frame.rows < kMaxSide && target.width > 0 && target.height > 0 &&
         frame.cols > target.width && frame.rows >= target.height;
}

CWnd* picture_area(CWnd* dialog) {
  if (dialog == nullptr || !dialog->IsWindow()) return nullptr;
  CWnd* picture = dialog->GetDlgItem(kPictureAreaId);
  return picture != nullptr && picture->IsWindow() ? picture : nullptr;
}

}  // namespace

cv::Size PictureAreaSize(CWnd* dialog) {
  CWnd* picture = picture_area(dialog);
  if (picture == nullptr) return {};
  RECT rect{};
  picture->GetClientRect(&rect);
  return make_positive_rect(rect).size();
}

cv::Mat ShrinkForPicture(const cv::Mat& frame, cv::Size area, cv::Mat& scaled) {
  if (!shrinks_into(frame, area)) return frame;
  area_scale(frame, scaled, area);
  return scaled;
}

void DrawFrameToPicture(CWnd* dialog, const cv::Mat& frame, int origin) {
  CWnd* picture = picture_area(dialog);
  if (picture == nullptr) return;
  DcLease lease(picture);
  if (lease.dc() == nullptr) return;
  RECT rect{};
  picture->GetClientRect(&rect);

  const cv::Size target = make_positive_rect(rect).size();
  if (shrinks_into(frame, target)) {
    // Scaled once, at the frame's own channels, into the area's size; the
    // holder keeps its buffer while the area keeps its size.
    static cv::Mat scaled;
    static CvvImage held;
    held.CopyFrom(ShrinkForPicture(frame, target, scaled), -1, origin);
    held.DrawIntoRect(lease.dc()->GetSafeHdc(), &rect);
    return;
  }
  // The frame is copied as it is: grey stays grey, colour keeps its channels.
  CvvImage image;
  image.CopyFrom(frame, -1, origin);
  image.DrawIntoRect(lease.dc()->GetSafeHdc(), &rect);
}
