#include "platform/image_window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "platform/image_window_keys.h"
#include "platform/window_placement.h"

namespace {

constexpr char kPlaced[] = "tavrin_placed";

// The frame of a window not yet framed is taken to be like the frames the
// window manager gave the others.
const QWidget* framed_window(const QWidget* except) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != except && w->isVisible() && w->frameGeometry() != w->geometry()) return w;
  return nullptr;
}

bool has_own_frame(const QWidget& w) { return w.frameGeometry() != w.geometry(); }

// The frames of the visible windows that are not image windows: the
// dialogs and the console, or the dialogs alone.
std::vector<QRect> frames_of_windows(const QWidget* except, bool with_console) {
  std::vector<QRect> frames;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == except || !w->isVisible() || w->isMinimized() || is_image_window(w)) continue;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop) continue;
    if (!with_console && w->objectName() == QLatin1String("tavrin_console")) continue;
    frames.push_back(w->frameGeometry());
  }
  return frames;
}

// Where a window of this frame goes: in the free area, made smaller down to
// a quarter where it must; when nothing is free, clear of the dialogs and
// the console, then of the dialogs alone (over other image windows); the
// dialogs' buttons stay uncovered wherever that is possible at all.
QRect image_window_place(const QWidget& window, const QSize& frame) {
  constexpr double kMinScale = 0.25;
  const QRect area = available_area(&window);
  for (const std::vector<QRect>& taken :
       {visible_window_frames(&window), frames_of_windows(&window, true),
        frames_of_windows(&window, false)})
    if (const std::optional<QRect> r = find_free_window_place(frame, area, taken, kMinScale))
      return *r;
  return find_window_place(frame, area, frames_of_windows(&window, false), kMinScale);
}

// Places the window where image_window_place puts its frame; returns that
// frame.
QRect place(QWidget& window) {
  const QMargins margins = frame_margins(window, framed_window(&window));
  const QSize frame =
      window.size() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
  const QRect place = image_window_place(window, frame);
  if (has_own_frame(window)) {
    set_frame_geometry(window, place, margins);
  } else {
    // Not framed yet: the position given is the client's.
    window.resize((place - margins).size());
    window.move(place.topLeft() + QPoint(margins.left(), margins.top()));
  }
  return place;
}

// A new window's first seconds. The window manager may frame it late (a busy
// one takes seconds) and without moving its client, so that no Move event
// comes, or leave its frame partly off the screen. So the window is looked
// at every 100 ms: placed once more when its frame has come, and again
// (three times at most) whenever its frame is partly off the screen, also
// after it stood where it was placed (a window that grows once its first
// image is laid out, late on a busy machine). A window moved elsewhere on
// the screen stays there. The watch ends after a minute: without a window
// manager no frame ever comes.
void watch_until_placed(QWidget& window, QRect placed) {
  constexpr int kPollMs = 100, kPolls = 600, kCorrections = 3;
  auto* poll = new QTimer(&window);
  poll->setInterval(kPollMs);
  QObject::connect(poll, &QTimer::timeout, &window,
                   [&window, poll, placed, polls = 0, corrections = 0, framed = false]() mutable {
                     const auto stop = [poll] { poll->deleteLater(); };
                     if (++polls > kPolls || !window.isVisible()) return stop();
                     if (!has_own_frame(window)) return;
                     if (!framed) {
                       framed = true;
                       placed = place(window);  // once more, with its own frame
                     } else if (available_area(&window).contains(window.frameGeometry())) {
                       // Moved on the screen, by the user or the window manager: it
                       // stays there.
                       if (window.frameGeometry() != placed) stop();
                     } else if (++corrections > kCorrections) {
                       stop();
                     } else {
                       placed = place(window);
                     }
                   });
  poll->start();
}

class ImageWindowPlacement : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || !is_image_window(window) || window->property(kPlaced).toBool())
      return false;
    window->setProperty(kPlaced, true);
    watch_until_placed(*window, place(*window));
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
