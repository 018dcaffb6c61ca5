/*
 * Draws a run's motion as a page of charts: x, y and angle, each with the correction made and what
 * is left, then the wobble if the series has any. The series are turned into points, the points
 * into charts, and the page writes both files and reports failures through `errors`.
 */
#include "report/motion_plot.h"

#include "report/chart_page.h"

namespace {

QVector<QPointF> points_of(const ThinnedSeries& series) {
  const std::vector<std::vector<cv::Point2d>> lines = series.lines();
  // Only the first line of the series is drawn; a series without lines gives an empty one.
  return lines.empty() ? QVector<QPointF>() : chart_points(lines.front());
}

}  // namespace

bool draw_motion_plot(const MotionSeries& series, const std::string& png_path,
                      const std::string& svg_path, std::vector<std::string>* errors) {
  const struct {
    const char* title;
    const char* unit;
  } quantities[] = {{"x", "px"}, {"y", "px"}, {"angle", "degrees"}};
  ChartPage page;
  for (int q = 0; q < 3; ++q) {
    const ChartLine done{"correction (shake removed)", points_of(series.correction[q]),
                         QColor(31, 119, 180)};
    const ChartLine still{"left (correction still needed)", points_of(series.left[q]),
                          QColor(214, 39, 40)};
    page.add(line_chart(quantities[q].title, quantities[q].unit, {done, still}));
  }
  if (series.any_wobble)
    page.add(line_chart(
        "rolling-shutter wobble", "px",
        {{"wobble taken out (rows put back)", points_of(series.wobble), QColor(44, 160, 44)}}));
  return page.write(png_path, svg_path, "Tavrin motion", errors);
}
