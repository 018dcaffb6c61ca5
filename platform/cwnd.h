// CWnd: a thin handle over a QWidget, the base of every window of the program.
// It reads as gone (IsWindow() false, widget() null) once its widget is
// destroyed. A device context is available for windows that are a
// PictureArea; the window owns the contexts it hands out until ReleaseDC.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/gdi_types.h"

class CWnd {
 public:
  explicit CWnd(QWidget* widget = nullptr);
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The widget, or null when there is none or it has been destroyed.
  QWidget* widget() const;
  // Binds the handle to a widget (replacing any earlier one).
  void Attach(QWidget* widget);
  // Unbinds the handle and returns the widget it held.
  QWidget* Detach();

  bool IsWindow() const;

  // The first child control with this id; a plain window has none.
  virtual CWnd* GetDlgItem(int id) const;

  // A device context for drawing into the client area, or null when the
  // window is gone or cannot be drawn into (only a PictureArea can).
  CDC* GetDC();
  // Gives back a context from GetDC of this window: 1 when released, 0 when
  // it was not one of this window's contexts.
  int ReleaseDC(CDC* dc);

  // The client rectangle: left = top = 0, right and bottom = width and
  // height in pixels; all zero when the window is gone.
  void GetClientRect(RECT* rect) const;

 private:
  QPointer<QWidget> widget_;
  std::vector<std::unique_ptr<CDC>> dcs_;
};
