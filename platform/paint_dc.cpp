/*
 * Draws a window's icon and background through a QPainter that lives as long as the context, so
 * painting ends when the context is destroyed.
 */
#include "platform/paint_dc.h"

#include <QIcon>
#include <QWidget>

#include "platform/cwnd.h"

CPaintDC::CPaintDC(CWnd* window) {
  widget_ = window ? window->widget() : nullptr;
  // A widget takes one painter at a time: while another is active painter_ stays null and the
  // drawing calls do nothing.
  if (widget_ && widget_->paintingActive() == false) painter_ = std::make_unique<QPainter>(widget_);
}

CPaintDC::~CPaintDC() = default;

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon) {
  if (!painter_ || !painter_->isActive() || !icon) return FALSE;
  const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  icon->paint(painter_.get(), QRect(x, y, cx, cy));
  return TRUE;
}

void CPaintDC::erase_background() {
  if (!painter_ || !painter_->isActive()) return;
  painter_->fillRect(widget_->rect(), widget_->palette().window());
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON: return 32;
    default: return 0;
  }
}
