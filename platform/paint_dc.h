// CPaintDC: the painting device context of a window, valid while the
// window handles WM_PAINT. It draws icons and erases the background; the
// picture area's drawing goes through CDC (device_context.h) instead.
#pragma once

#include <QPainter>
#include <memory>

#include "platform/win_types.h"

class CWnd;

constexpr UINT WM_ICONERASEBKGND = 0x0027;

class CPaintDC {
 public:
  // A context over a window that is painting now; paints nothing otherwise.
  explicit CPaintDC(CWnd* window);
  ~CPaintDC();
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;

  // The handle form the framework passes in messages (WM_ICONERASEBKGND).
  WPARAM GetSafeHdc() const { return reinterpret_cast<WPARAM>(this); }
  static CPaintDC* FromHandle(WPARAM hdc) { return reinterpret_cast<CPaintDC*>(hdc); }

  // Draws the icon at its standard size (SM_CXICON x SM_CYICON).
  BOOL DrawIcon(int x, int y, HICON icon);
  // Fills the whole window with its background colour.
  void erase_background();

 private:
  QWidget* widget_ = nullptr;
  std::unique_ptr<QPainter> painter_;
};

// SM_CXICON, SM_CYICON: 32 pixels; 0 for anything else.
int GetSystemMetrics(int index);
