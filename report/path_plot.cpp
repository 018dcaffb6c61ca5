/*
 * Turns the rows of a run into four line charts, one for each component of the correction, and
 * writes them as one page. Each Quantity pairs a title and a unit with the function that picks its
 * number out of a Correction. chart_of applies that function to the measured and the planned path
 * of the rows, and draw_path_plot adds the charts in the order of its table.
 */
#include "report/path_plot.h"

#include <cmath>
#include <functional>

#include "report/chart_page.h"

namespace {

struct Quantity {
  const char* title;
  const char* unit;
  std::function<double(const Correction&)> value;
};

QtCharts::QChart* chart_of(const Quantity& q, const std::vector<MotionRow>& rows) {
  // One pair of lines per shot, so that no line joins the end of a shot to
  // the start of the next.
  std::vector<ChartLine> measured, planned;
  for (const MotionRow& row : rows) {
    if (!row.path) continue;
    // The first row with a path opens a pair of lines whatever its event, so back() below has a
    // line to append to.
    if (measured.empty() || row.event == FrameEvent::kReference) {
      measured.push_back({"measured (the camera as shot)", {}, QColor(31, 119, 180)});
      planned.push_back({"planned (the view the crop follows)", {}, QColor(255, 127, 14)});
    }
    const double t = row.time_s, m = q.value(row.path->measured), p = q.value(row.path->planned);
    // A value that is not finite drops its own point and no more: a NaN in the plan leaves the
    // measured point in place.
    if (std::isfinite(t) && std::isfinite(m)) measured.back().points.append(QPointF(t, m));
    if (std::isfinite(t) && std::isfinite(p)) planned.back().points.append(QPointF(t, p));
  }
  // The planned lines over the measured ones.
  std::vector<ChartLine> lines = measured;
  lines.insert(lines.end(), planned.begin(), planned.end());
  return line_chart(q.title, q.unit, lines);
}

}  // namespace

bool draw_path_plot(const std::vector<MotionRow>& rows, const std::string& png_path,
                    const std::string& svg_path, std::string* error) {
  const Quantity quantities[] = {
      {"x", "px", [](const Correction& c) { return c.dx; }},
      {"y", "px", [](const Correction& c) { return c.dy; }},
      {"angle", "degrees", [](const Correction& c) { return c.angle_deg; }},
      {"scale", "ratio", [](const Correction& c) { return c.scale; }},
  };
  ChartPage page;
  for (const Quantity& q : quantities) page.add(chart_of(q, rows));
  return page.write(png_path, svg_path, "Tavrin path", error);
}
