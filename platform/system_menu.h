// CMenu: the window's menu (the system menu). It lists the standard window
// commands and whatever the program appends; it opens on a right click in
// the dialog and on Alt+Space. Choosing an item sends WM_SYSCOMMAND with the
// item's id to the window.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <functional>

#include "platform/win_types.h"

class CMenu {
 public:
  // `send` delivers the id of a chosen item; `style` (WS_MINIMIZEBOX,
  // WS_MAXIMIZEBOX, WS_THICKFRAME) says which standard commands apply.
  CMenu(std::function<void(UINT)> send, unsigned style);
  ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // MF_SEPARATOR, or MF_STRING with an id and a text (UTF-8, '&' marks the
  // access key). Items are added at the end.
  BOOL AppendMenu(UINT flags, UINT id = 0, const char* text = nullptr);

  // Puts back the standard commands only.
  void reset();
  // Greys out what does not apply to a window in this state.
  void update_for(const QWidget& window);

  QMenu* menu() const { return menu_; }

 private:
  QPointer<QMenu> menu_;
  QPointer<QAction> console_action_;
  std::function<void(UINT)> send_;
  unsigned style_;
};
