#include "platform/image_window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "platform/image_window_keys.h"
#include "platform/window_placement.h"

namespace {

constexpr char kPlaced[] = "tavrin_placed";

class ImageWindowPlacement : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || !is_image_window(window) || window->property(kPlaced).toBool())
      return false;
    window->setProperty(kPlaced, true);
    // The frame of a window not yet framed is taken to be like the frames
    // the window manager gave the others.
    const QWidget* framed = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != window && w->isVisible() && w->frameGeometry() != w->geometry()) framed = w;
    const QMargins margins = frame_margins(*window, framed);
    const QSize frame =
        window->size() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QRect place =
        find_window_place(frame, available_area(window), visible_window_frames(window), 0.5);
    set_frame_geometry(*window, place, margins);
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
