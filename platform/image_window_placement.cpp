#include "platform/image_window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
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

// The window manager may frame a window without moving its client (then no
// Move event comes), and a busy one may take seconds. Until the frame has
// come the window is looked at every 100 ms, for a minute at most (without a
// window manager no frame ever comes), and placed once more with its frame.
void place_again_when_framed(QWidget& window) {
  constexpr int kPollMs = 100, kPolls = 600;
  auto* poll = new QTimer(&window);
  poll->setInterval(kPollMs);
  QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, polls = 0]() mutable {
    if (!window.property(kFramePending).toBool() || ++polls > kPolls) {
      poll->deleteLater();
    } else if (has_own_frame(window)) {
      window.setProperty(kFramePending, false);
      place(window);
      poll->deleteLater();
    }
  });
  poll->start();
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
      if (window->property(kFramePending).toBool()) place_again_when_framed(*window);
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
