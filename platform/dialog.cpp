#include "platform/dialog.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <cstdlib>
#include <map>

#include "platform/console.h"
#include "platform/dialog_scale.h"
#include "platform/dialog_units.h"
#include "platform/paint_dc.h"
#include "platform/picture_area.h"
#include "platform/resources.h"
#include "platform/win_app.h"

namespace {

// The time of the last release of Escape, Return and Enter anywhere in the
// program. A held key repeats as a release and a press with the same time;
// Qt flags such a press as a repeat only when both had arrived together, so
// the time is what tells it from a new press.
class KeyReleases : public QObject {
 public:
  static KeyReleases& instance() {
    static KeyReleases* releases = [] {
      auto* r = new KeyReleases;
      r->setParent(qApp);
      qApp->installEventFilter(r);
      return r;
    }();
    return *releases;
  }
  bool is_repeat(const QKeyEvent& press) const {
    if (press.isAutoRepeat()) return true;
    const auto last = last_.find(press.key());
    return last != last_.end() && last->second == press.timestamp();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape || is_enter(*key)) last_[key->key()] = key->timestamp();
    }
    return false;
  }

 private:
  static bool is_enter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
  }
  std::map<int, unsigned long> last_;  // key, time of its last release
};

// Return, or Enter on the keypad, without a modifier.
bool is_plain_enter(const QKeyEvent& key) {
  if (key.key() == Qt::Key_Return) return key.modifiers() == Qt::NoModifier;
  return key.key() == Qt::Key_Enter && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The dialog's window: hands what happens to it to its CDialogEx as
// messages.
class TemplateDialog : public QDialog {
 public:
  TemplateDialog(CDialogEx& owner, QWidget* parent, Qt::WindowFlags flags)
      : QDialog(parent, flags), owner_(owner) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Only a fresh press of Escape ends a dialog, never the repeats of a
    // held one: an Escape held down while the About box closes would go on
    // to end the main dialog too.
    if (event->key() == Qt::Key_Escape && KeyReleases::instance().is_repeat(*event)) return;
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      owner_.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
      return;
    }
    // Enter presses the button that has the focus, as Space does; a held
    // Enter presses it once, and its repeats press nothing after it.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget());
        button && is_plain_enter(*event)) {
      if (!KeyReleases::instance().is_repeat(*event) && button->isEnabled()) button->click();
      return;
    }
    QDialog::keyPressEvent(event);  // Enter elsewhere clicks the default button, if any
  }
  void closeEvent(QCloseEvent* event) override {
    event->ignore();  // the close box is a window-menu command here
    owner_.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    owner_.show_system_menu(event->globalPos());
  }
  void paintEvent(QPaintEvent*) override { owner_.SendMessage(WM_PAINT); }

 private:
  CDialogEx& owner_;
};

Qt::WindowFlags window_flags(const DialogTemplate& t, bool owned) {
  Qt::WindowFlags flags = owned ? Qt::Dialog : Qt::Window;
  flags |= Qt::CustomizeWindowHint;
  if (t.style & WS_CAPTION) flags |= Qt::WindowTitleHint;
  if (t.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (t.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (t.style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

}  // namespace

const MessageMap CDialogEx::messageMap{nullptr,
                                       {
                                           ON_COMMAND(IDOK, &CDialogEx::OnOK),
                                           ON_COMMAND(IDCANCEL, &CDialogEx::OnCancel),
                                       }};

CDialogEx::CDialogEx(UINT template_id, CWnd* parent) : template_id_(template_id), parent_(parent) {}

CDialogEx::~CDialogEx() { destroy_now(); }

BOOL CDialogEx::Create() {
  const DialogTemplate* t = find_dialog_template(static_cast<int>(template_id_));
  if (!t || IsWindow()) return FALSE;
  CWnd* owner = parent_ ? parent_ : AfxGetMainWnd();
  if (owner == this || (owner && !owner->IsWindow())) owner = nullptr;
  QWidget* owner_widget = owner ? owner->widget() : nullptr;

  KeyReleases::instance();  // in place before the first key
  auto* dialog = new TemplateDialog(*this, owner_widget, window_flags(*t, owner_widget != nullptr));
  dialog->setObjectName(QStringLiteral("tavrin_dialog_%1").arg(t->id));
  dialog->setWindowTitle(QString::fromStdString(t->caption));
  dialog->setSizeGripEnabled(false);
  if (owner_widget) dialog->setWindowModality(Qt::WindowModal);
  QScreen* screen = QGuiApplication::primaryScreen();
  QFont font = dialog_font(t->font_face, t->font_points);
  if (owner_widget && program_scale() > 0) {
    // An owned dialog takes the program's scale.
    font = fitted_dialog_font(*t, program_scale(), QRect());
  } else if (screen) {
    // The main dialog leaves room below it for the console, at the same
    // scale, and sets the program's scale.
    const auto console_room = [](double scale) {
      return console_frame_size(scale).height() + kConsoleFrameHeight;
    };
    font = fitted_dialog_font(*t, font_scale_for_dpi(screen->logicalDotsPerInch()),
                              screen->availableGeometry(), QSize(16, 40), console_room);
    if (!owner_widget) set_program_scale(dialog_font_scale(*t, font));
  }
  dialog->setFont(font);
  const QSize base = dialog_base_units(font);
  const QRect frame = dialog_rect_to_pixels(QRect(t->x, t->y, t->cx, t->cy), base);
  if (t->style & WS_THICKFRAME)
    dialog->resize(frame.size());
  else
    dialog->setFixedSize(frame.size());
  // Without an owner the position is in the screen's available area; an
  // owned dialog is placed over its owner.
  if (!owner_widget)
    dialog->move(frame.topLeft() + (screen ? screen->availableGeometry().topLeft() : QPoint()));
  Attach(dialog);
  create_controls(dialog, *t);

  if (t->style & WS_SYSMENU) {
    system_menu_ =
        std::make_unique<CMenu>([this](UINT id) { SendMessage(WM_SYSCOMMAND, id); }, t->style);
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), dialog);
    QObject::connect(shortcut, &QShortcut::activated,
                     [this, dialog] { show_system_menu(dialog->mapToGlobal(QPoint(0, 0))); });
  }

  result_ = -1;
  end_requested_ = destroy_requested_ = false;
  if (OnInitDialog()) {
    // The first control with a tab stop takes the keyboard focus.
    for (size_t i = 0; i < t->controls.size() && i < items_.size(); ++i) {
      if ((t->controls[i].style & WS_TABSTOP) && items_[i].second->widget()) {
        items_[i].second->widget()->setFocus(Qt::OtherFocusReason);
        break;
      }
    }
  }
  if (IsWindow() && !end_requested_) dialog->show();
  return TRUE;
}

void CDialogEx::create_controls(QWidget* dialog, const DialogTemplate& t) {
  const QSize base = dialog_base_units(dialog->font());
  items_.clear();
  for (const DialogControl& c : t.controls) {
    const QRect rect = dialog_rect_to_pixels(QRect(c.x, c.y, c.cx, c.cy), base);
    const QString text = QString::fromStdString(c.text);
    QWidget* widget = nullptr;
    switch (c.kind) {
      case ControlKind::kBlackRect: widget = new PictureArea(dialog); break;
      case ControlKind::kPushButton: {
        auto* button = new QPushButton(text, dialog);
        button->setAutoDefault(false);
        button->setDefault((c.style & 0xF) == BS_DEFPUSHBUTTON);
        const int id = c.id;
        QObject::connect(button, &QPushButton::clicked,
                         [this, id] { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED)); });
        widget = button;
        break;
      }
      case ControlKind::kStaticText: {
        auto* label = new QLabel(text, dialog);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
      }
      case ControlKind::kStaticIcon: {
        auto* label = new QLabel(dialog);
        const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
        if (HICON icon = LoadIcon(std::atoi(c.text.c_str())))
          label->setPixmap(icon->pixmap(cx, cy));
        label->resize(cx, cy);  // an icon control takes the icon's size
        widget = label;
        break;
      }
    }
    widget->setObjectName(QStringLiteral("control_%1").arg(c.id));
    if (c.kind == ControlKind::kStaticIcon)
      widget->move(rect.topLeft());
    else
      widget->setGeometry(rect);
    widget->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
    items_.push_back({c.id, std::make_unique<CWnd>(widget)});
  }
}

int CDialogEx::DoModal() {
  if (!Create()) return -1;
  QEventLoop loop;
  loop_ = &loop;
  if (!end_requested_) loop.exec();
  loop_ = nullptr;
  destroy_now();
  return result_;
}

BOOL CDialogEx::OnInitDialog() { return TRUE; }

void CDialogEx::EndDialog(int result) {
  if (end_requested_) return;
  result_ = result;
  end_requested_ = true;
  if (QWidget* w = widget()) w->hide();
  if (loop_) loop_->quit();  // the loop ends once the running handler has returned
}

BOOL CDialogEx::DestroyWindow() {
  if (!IsWindow()) return FALSE;
  if (!end_requested_) result_ = -1;
  end_requested_ = destroy_requested_ = true;
  widget()->hide();
  if (loop_)
    loop_->quit();
  else if (!in_handler())
    destroy_now();
  return TRUE;
}

void CDialogEx::destroy_now() {
  system_menu_.reset();
  items_.clear();
  delete Detach();
}

CWnd* CDialogEx::GetDlgItem(int id) const {
  for (const auto& [item_id, item] : items_)
    if (item_id == id && item->IsWindow()) return item.get();
  return nullptr;
}

std::vector<CWnd*> CDialogEx::GetDlgItems(int id) const {
  std::vector<CWnd*> found;
  for (const auto& [item_id, item] : items_)
    if (item_id == id && item->IsWindow()) found.push_back(item.get());
  return found;
}

CMenu* CDialogEx::GetSystemMenu(BOOL revert) {
  if (!system_menu_) return nullptr;
  if (revert) {
    system_menu_->reset();
    return nullptr;
  }
  return system_menu_.get();
}

BOOL CDialogEx::IsIconic() const {
  const QWidget* w = widget();
  return w && w->isMinimized() ? TRUE : FALSE;
}

void CDialogEx::SetIcon(HICON icon, BOOL) {
  // One window icon here serves as big and small icon; Qt picks the size.
  if (QWidget* w = widget(); w && icon) w->setWindowIcon(*icon);
}

void CDialogEx::show_system_menu(const QPoint& global_position) {
  if (!system_menu_ || !system_menu_->menu() || !IsWindow()) return;
  system_menu_->update_for(*widget());
  system_menu_->menu()->popup(global_position);
}

LRESULT CDialogEx::SendMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  const MessageMapEntry* entry = find_message_entry(GetMessageMap(), message, wparam);
  ++handler_depth_;
  const LRESULT result =
      entry ? entry->handler(*this, wparam, lparam) : DefWindowProc(message, wparam, lparam);
  --handler_depth_;
  // Destroyed from a handler outside DoModal: the widget goes once the
  // event that called the handler (a button's click) is done with it.
  if (handler_depth_ == 0 && destroy_requested_ && !loop_ && IsWindow()) {
    system_menu_.reset();
    items_.clear();
    Detach()->deleteLater();
  }
  return result;
}

LRESULT CDialogEx::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SYSCOMMAND: OnSysCommand(static_cast<UINT>(wparam), lparam); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_ICONERASEBKGND:
      if (CPaintDC* dc = CPaintDC::FromHandle(wparam)) dc->erase_background();
      return 1;
    default: return 0;
  }
}

void CDialogEx::OnSysCommand(UINT id, LPARAM) {
  QWidget* w = widget();
  if (!w) return;
  switch (id & 0xFFF0) {
    case SC_MINIMIZE: w->showMinimized(); break;
    case SC_MAXIMIZE: {
      // Only a template with a maximize box may be maximized.
      const DialogTemplate* t = find_dialog_template(static_cast<int>(template_id_));
      if (t && (t->style & WS_MAXIMIZEBOX)) w->showMaximized();
      break;
    }
    case SC_RESTORE: w->showNormal(); break;
    case SC_CLOSE: SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED)); break;
    default: break;
  }
}
