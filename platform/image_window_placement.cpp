#include "platform/image_window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "platform/image_window_keys.h"
#include "platform/window_placement.h"

namespace {

constexpr char kPlaced[] = "tavrin_placed";
constexpr char kFramePending[] = "tavrin_frame_pending";

// The frame of a window not yet framed is taken to be like the frames the
// window manager gave the others.
const QWidget* framed_window(const QWidget* except) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != except && w->isVisible() && w->frameGeometry() != w->geometry()) return w;
  return nullptr;
}

bool has_own_frame(const QWidget& w) { return w.frameGeometry() != w.geometry(); }

void place(QWidget& window) {
  const QMargins margins = frame_margins(window, framed_window(&window));
  const QSize frame =
      window.size() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
  const QRect place =
      find_window_place(frame, available_area(&window), visible_window_frames(&window), 0.5);
  if (has_own_frame(window)) {
    set_frame_geometry(window, place, margins);
  } else {
    // Not framed yet: the position given is the client's.
    window.resize((place - margins).size());
    window.move(place.topLeft() + QPoint(margins.left(), margins.top()));
  }
}

class ImageWindowPlacement : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Move) || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || !is_image_window(window)) return false;
    if (type == QEvent::Show && !window->property(kPlaced).toBool()) {
      window->setProperty(kPlaced, true);
      window->setProperty(kFramePending, !has_own_frame(*window));
      place(*window);
    } else if (type == QEvent::Move && window->property(kFramePending).toBool() &&
               has_own_frame(*window)) {
      // The window manager has framed it: once more with the real frame.
      window->setProperty(kFramePending, false);
      place(*window);
    }
    return false;
  }
};

}  // namespace

void place_new_image_windows() {
  static ImageWindowPlacement* placement = [] {
    auto* p = new ImageWindowPlacement;
    p->setParent(qApp);
    qApp->installEventFilter(p);
    return p;
  }();
  (void)placement;
}
