/*
 * Draws the correction made and the correction left as two lines over time, in one chart each for
 * x, y and angle. draw_motion_plot first maps frame indices to times, then chart_of builds each
 * chart from the same rows, and the page writes the stacked charts to both files.
 */
#include "report/motion_plot.h"

#include <cmath>
#include <functional>
#include <unordered_map>

#include "report/chart_page.h"

namespace {

struct Quantity {
  const char* title;
  const char* unit;
  std::function<double(const Correction&)> value;
};

// Drops points that are not finite, as ChartLine requires; a frame whose remaining shake could not
// be measured holds NaN and so leaves no point.
void take(QVector<QPointF>& to, double t, double v) {
  if (std::isfinite(v) && std::isfinite(t)) to.append(QPointF(t, v));
}

QtCharts::QChart* chart_of(const Quantity& q, const std::vector<MotionRow>& rows,
                           const std::vector<LeftShake>& left,
                           const std::unordered_map<int, double>& time_of) {
  ChartLine done{"correction (shake removed)", {}, QColor(31, 119, 180)};
  ChartLine still{"left (correction still needed)", {}, QColor(214, 39, 40)};
  for (const MotionRow& row : rows) take(done.points, row.time_s, q.value(row.correction));
  for (const LeftShake& l : left) {
    // The time of an entry comes from the row with its index; without such a row it is not drawn.
    const auto t = time_of.find(l.index);
    if (t != time_of.end()) take(still.points, t->second, q.value(l.left));
  }
  return line_chart(q.title, q.unit, {done, still});
}

}  // namespace

bool draw_motion_plot(const std::vector<MotionRow>& rows, const std::vector<LeftShake>& left,
                      const std::string& png_path, const std::string& svg_path,
                      std::string* error) {
  const Quantity quantities[] = {
      {"x", "px", [](const Correction& c) { return c.dx; }},
      {"y", "px", [](const Correction& c) { return c.dy; }},
      {"angle", "degrees", [](const Correction& c) { return c.angle_deg; }},
  };
  std::unordered_map<int, double> time_of;
  for (const MotionRow& row : rows) time_of[row.index] = row.time_s;

  ChartPage page;
  for (const Quantity& q : quantities) page.add(chart_of(q, rows, left, time_of));
  return page.write(png_path, svg_path, "Tavrin motion", error);
}
