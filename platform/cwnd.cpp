// CWnd: widget handle, client rectangle and device contexts.
#include "platform/cwnd.h"

#include <algorithm>

#include "platform/device_context.h"
#include "platform/picture_area.h"

// Works through one guarded pointer that Qt clears when the widget is destroyed, so a query after
// that finds null. Contexts stay in dcs_ until ReleaseDC erases them or the CWnd itself goes.
CWnd::CWnd(QWidget* widget) : widget_(widget) {}

CWnd::~CWnd() = default;

QWidget* CWnd::widget() const { return widget_.data(); }

void CWnd::Attach(QWidget* widget) { widget_ = widget; }

// The widget is not deleted here, and contexts already handed out stay in dcs_ with their own
// pointer to the area.
QWidget* CWnd::Detach() {
  QWidget* w = widget_.data();
  widget_.clear();
  return w;
}

bool CWnd::IsWindow() const { return !widget_.isNull(); }

CWnd* CWnd::GetDlgItem(int) const { return nullptr; }

CDC* CWnd::GetDC() {
  auto* area = qobject_cast<PictureArea*>(widget_.data());
  if (area == nullptr) return nullptr;
  dcs_.push_back(std::make_unique<CDC>(area));
  return dcs_.back().get();
}

int CWnd::ReleaseDC(CDC* dc) {
  auto it = std::find_if(dcs_.begin(), dcs_.end(), [dc](const auto& p) { return p.get() == dc; });
  if (dc == nullptr || it == dcs_.end()) return 0;
  dcs_.erase(it);
  return 1;
}

void CWnd::GetClientRect(RECT* rect) const {
  if (rect == nullptr) return;
  *rect = RECT{};
  if (QWidget* w = widget_.data()) {
    rect->right = w->width();
    rect->bottom = w->height();
  }
}
