#include "platform/image_window_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <cstring>

bool is_image_window(const QObject* object) {
  const auto* widget = qobject_cast<const QWidget*>(object);
  if (!widget) return false;
  // highgui's window class is not exported; its meta-object name is stable.
  return std::strcmp(widget->window()->metaObject()->className(), "CvWindow") == 0;
}

ImageWindowKeys& ImageWindowKeys::instance() {
  static ImageWindowKeys* keys = [] {
    auto* k = new ImageWindowKeys;
    k->setParent(qApp);
    qApp->installEventFilter(k);
    return k;
  }();
  return *keys;
}

int ImageWindowKeys::take() {
  if (keys_.empty()) return -1;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

int ImageWindowKeys::key_code(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return -1;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    default: break;
  }
  const QString text = event.text();
  if (text.isEmpty()) return -1;
  return static_cast<int>(text.toUcs4().value(0, 0));
}

bool ImageWindowKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !is_image_window(watched)) return false;
  // A key event not taken travels up to the parents; count it only at its
  // first receiver: the application's focus widget when it is in this
  // window, else the window itself (it gets keys while not active, as when
  // the window system gives it the focus directly).
  QWidget* window = static_cast<QWidget*>(watched)->window();
  QWidget* first = QApplication::focusWidget();
  if (!first || first->window() != window) first = window;
  if (watched != first) return false;
  const int code = key_code(*static_cast<const QKeyEvent*>(event));
  if (code > 0) keys_.push_back(code);
  return false;  // highgui still sees the key, so its wait ends at once
}
