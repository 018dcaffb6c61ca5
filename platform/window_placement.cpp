/*
 * Chooses a frame rectangle by trying a short list of corners against the frames already on
 * screen, first for a spot that overlaps nothing, then for the least covered one. Nothing is
 * remembered between calls: a caller collects the area, the taken frames and the margins,
 * searches, and applies the result with set_frame_geometry. Sizes and positions in the search are
 * those of frames, not of client areas.
 */
#include "platform/window_placement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// Where taken frames overlap one another the shared part counts more than once, but the sum is
// zero only when none is touched.
long long overlap_area(const QRect& a, const std::vector<QRect>& taken) {
  long long sum = 0;
  for (const QRect& t : taken) {
    const QRect i = a.intersected(t);
    if (!i.isEmpty()) sum += static_cast<long long>(i.width()) * i.height();
  }
  return sum;
}

// The corners a window may take: the area's corner and the right and lower
// edges of every window already there, in each combination.
std::vector<QPoint> candidate_corners(const QRect& area, const std::vector<QRect>& taken) {
  std::vector<int> xs{area.left()}, ys{area.top()};
  for (const QRect& t : taken) {
    // QRect::right() is left + width - 1, so a frame at x 0 and 400 wide has right() 399 and the
    // next free column is 400.
    xs.push_back(t.right() + 1);
    ys.push_back(t.bottom() + 1);
    xs.push_back(t.left());
    ys.push_back(t.top());
  }
  // The order of the corners is the order of preference: with y in the outer loop, the topmost
  // come first and, among these, the leftmost.
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  std::vector<QPoint> corners;
  for (int y : ys)
    for (int x : xs)
      if (area.contains(x, y)) corners.emplace_back(x, y);
  return corners;
}

}  // namespace

std::optional<QRect> find_free_window_place(const QSize& frame, const QRect& area,
                                            const std::vector<QRect>& taken, double min_scale) {
  const std::vector<QPoint> corners = candidate_corners(area, taken);
  // Every corner is tried at one size before the next smaller one, so a larger window lower down
  // beats a smaller one at the top. The 1e-9 keeps rounding in the repeated subtraction from
  // losing the last step: with min_scale 0.25 the sizes run 1.0, 0.95, down to 0.25.
  for (double scale = 1.0; scale >= min_scale - 1e-9; scale -= 0.05) {
    const QSize size(static_cast<int>(std::lround(frame.width() * scale)),
                     static_cast<int>(std::lround(frame.height() * scale)));
    for (const QPoint& corner : corners) {
      const QRect r(corner, size);
      if (area.contains(r) && overlap_area(r, taken) == 0) return r;
    }
  }
  return std::nullopt;
}

QRect find_window_place(const QSize& frame, const QRect& area, const std::vector<QRect>& taken,
                        double min_scale) {
  if (const std::optional<QRect> free = find_free_window_place(frame, area, taken, min_scale))
    return *free;
  const std::vector<QPoint> corners = candidate_corners(area, taken);
  // Nowhere free: the least covered place, fully inside the area.
  const QSize size = frame.boundedTo(area.size());
  QRect best;
  long long best_overlap = -1;
  for (const QPoint& corner : corners) {
    QRect r(corner, size);
    // Pulls a window that would stick out back inside: in an area 0 to 1919, a width of 800 at x
    // 1500 moves to x 1120. As size is at most the area's, the left edge stays inside too.
    r.moveRight(std::min(r.right(), area.right()));
    r.moveBottom(std::min(r.bottom(), area.bottom()));
    const long long o = overlap_area(r, taken);
    // Strictly less, so among equally covered places the earliest corner wins.
    if (best_overlap < 0 || o < best_overlap) {
      best = r;
      best_overlap = o;
    }
  }
  // The area's own corner is a candidate unless the area is empty, so this fallback serves an
  // empty area, such as available_area gives without a screen.
  return best_overlap < 0 ? QRect(area.topLeft(), size) : best;
}

QMargins frame_margins(const QWidget& window, const QWidget* framed_like) {
  for (const QWidget* w : {&window, framed_like}) {
    if (!w || !w->isVisible()) continue;
    const QRect outer = w->frameGeometry(), inner = w->geometry();
    const QMargins m(inner.left() - outer.left(), inner.top() - outer.top(),
                     outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // Null margins mean not framed yet, so the next window is asked.
    if (!m.isNull()) return m;
  }
  return {};
}

std::vector<QRect> visible_window_frames(const QWidget* except) {
  std::vector<QRect> frames;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == except || !w->isVisible() || w->isMinimized()) continue;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop) continue;
    frames.push_back(w->frameGeometry());
  }
  return frames;
}

QRect available_area(const QWidget* window) {
  QScreen* screen =
      window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

void set_frame_geometry(QWidget& window, const QRect& frame, const QMargins& margins) {
  // resize takes the client size while move takes the frame's corner, so the margins come off the
  // size only.
  window.resize((frame - margins).size());
  window.move(frame.topLeft());
}
