/*
 * Wraps a QMenu whose items carry command ids: choosing one passes its id to send_, except the
 * console item, which calls show_console directly. reset also drops appended items, so the program
 * appends after it. update_for sets the states only when called, so it has to run before the menu
 * is shown.
 */
#include "platform/system_menu.h"

#include <QAction>
#include <QPlainTextEdit>

#include "platform/console.h"

CMenu::CMenu(std::function<void(UINT)> send, unsigned style)
    : menu_(new QMenu), send_(std::move(send)), style_(style) {
  menu_->setObjectName(QStringLiteral("tavrin_window_menu"));
  reset();
}

// menu_ is null if the menu was deleted elsewhere; deleting null does nothing.
CMenu::~CMenu() { delete menu_.data(); }

BOOL CMenu::AppendMenu(UINT flags, UINT id, const char* text) {
  if (!menu_) return FALSE;
  if (flags & MF_SEPARATOR) {
    menu_->addSeparator();
    return TRUE;
  }
  QAction* action = menu_->addAction(QString::fromUtf8(text ? text : ""));
  action->setData(id);
  action->setEnabled((flags & MF_GRAYED) == 0);
  // The menu owns the action and the destructor deletes the menu, so the captured this is not used
  // after the CMenu is gone.
  QObject::connect(action, &QAction::triggered, [this, id] { send_(id); });
  return TRUE;
}

void CMenu::reset() {
  menu_->clear();
  AppendMenu(MF_STRING, SC_RESTORE, "&Restore");
  AppendMenu(MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenu(MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  // Brings back a console the user closed; shown only while it is closed.
  console_action_ = menu_->addAction(QStringLiteral("&Show console"));
  console_action_->setVisible(false);
  QObject::connect(console_action_, &QAction::triggered, [] { show_console(); });
  AppendMenu(MF_SEPARATOR);
  AppendMenu(MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
}

void CMenu::update_for(const QWidget& window) {
  if (console_action_) {
    const QWidget* console = console_window();
    console_action_->setVisible(console && !console->isVisible());
  }
  const bool maximized = window.isMaximized(), minimized = window.isMinimized();
  for (QAction* action : menu_->actions()) {
    // Separators and the console item have no data and read as 0, so they fall to default.
    switch (action->data().toUInt()) {
      case SC_RESTORE: action->setEnabled(maximized || minimized); break;
      case SC_MINIMIZE: action->setEnabled(!minimized && (style_ & WS_MINIMIZEBOX)); break;
      case SC_MAXIMIZE: action->setEnabled(!maximized && (style_ & WS_MAXIMIZEBOX)); break;
      default: break;
    }
  }
}
