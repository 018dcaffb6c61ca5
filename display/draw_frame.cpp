// DrawFrameToPicture: look-up, device context, temporary holder, draw, release.
#include "display/draw_frame.h"

#include "display/cvv_image.h"
#include "platform/cwnd.h"
#include "platform/device_context.h"

namespace {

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

}  // namespace

void DrawFrameToPicture(CWnd* dialog, const cv::Mat& frame, int origin) {
  if (dialog == nullptr || !dialog->IsWindow()) return;
  CWnd* picture = dialog->GetDlgItem(kPictureAreaId);
  if (picture == nullptr || !picture->IsWindow()) return;
  DcLease lease(picture);
  if (lease.dc() == nullptr) return;
  RECT rect{};
  picture->GetClientRect(&rect);

  // The frame is copied as it is: grey stays grey, colour keeps its channels.
  CvvImage image;
  image.CopyFrom(frame, -1, origin);
  image.DrawIntoRect(lease.dc()->GetSafeHdc(), &rect);
}
