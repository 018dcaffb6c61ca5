// CDialogEx: a dialog built from a template (dialog units, controls in
// template order), with a message map, a window menu and DoModal. Escape
// sends IDCANCEL; Enter presses the focused button, as Space does.
//
// DoModal shows the dialog and runs a local event loop until the dialog
// ends. It is modal to its owner window only, never to the application,
// so OpenCV's image windows keep their keys while a dialog runs. A dialog
// asked to end (EndDialog, DestroyWindow) while one of its handlers is
// still running, for instance a whole video run, ends when that handler
// returns; end_requested() tells the handler so in the meantime.
#pragma once

#include <QDialog>
#include <memory>
#include <utility>
#include <vector>

#include "platform/cwnd.h"
#include "platform/dialog_template.h"
#include "platform/message_map.h"
#include "platform/system_menu.h"
#include "platform/win_types.h"

class QEventLoop;

class CDialogEx : public CWnd {
 public:
  explicit CDialogEx(UINT template_id, CWnd* parent = nullptr);
  ~CDialogEx() override;

  // IDOK, IDCANCEL or what EndDialog was given; -1 when the dialog could
  // not be created or its window was destroyed.
  virtual int DoModal();
  // Creates the window and its controls and calls OnInitDialog, without
  // running the loop (DoModal does both). FALSE without a template.
  BOOL Create();

  void EndDialog(int result);
  // Destroys the window (at once, or when the running handler returns).
  BOOL DestroyWindow();
  bool end_requested() const { return end_requested_; }
  bool in_handler() const { return handler_depth_ > 0; }

  // The first control with the id, in template order; null when none.
  CWnd* GetDlgItem(int id) const override;
  // Every control with the id, in template order.
  std::vector<CWnd*> GetDlgItems(int id) const;
  // The window menu; with revert TRUE it goes back to the standard
  // commands and the result is null.
  CMenu* GetSystemMenu(BOOL revert);
  BOOL IsIconic() const;
  void SetIcon(HICON icon, BOOL big_icon);
  // Opens the window menu at a screen position.
  void show_system_menu(const QPoint& global_position);

  // Routes a message through the message maps, then default processing.
  LRESULT SendMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0);

  static const MessageMap messageMap;
  virtual const MessageMap* GetMessageMap() const { return &messageMap; }

 protected:
  virtual BOOL OnInitDialog();
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // Default processing of the window menu's commands: restore, minimise,
  // maximise, and close (which sends IDCANCEL).
  void OnSysCommand(UINT id, LPARAM lparam);
  // Default painting: the dialog's background, which Qt fills itself.
  void OnPaint() {}

 private:
  LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  void create_controls(QWidget* dialog, const DialogTemplate& dialog_template);
  void destroy_now();

  UINT template_id_;
  CWnd* parent_;
  std::vector<std::pair<int, std::unique_ptr<CWnd>>> items_;  // id, control; template order
  std::unique_ptr<CMenu> system_menu_;
  QEventLoop* loop_ = nullptr;
  int result_ = -1;
  bool end_requested_ = false;
  bool destroy_requested_ = false;
  int handler_depth_ = 0;
};
