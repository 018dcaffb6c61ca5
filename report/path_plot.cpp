#include "report/path_plot.h"

#include "report/chart_page.h"

namespace {

// One line of the given name and colour per shot.
std::vector<ChartLine> lines_of(const ThinnedSeries& series, const char* name, QColor colour) {
  std::vector<ChartLine> lines;
  for (const std::vector<cv::Point2d>& points : series.lines())
    lines.push_back({name, chart_points(points), colour});
  return lines;
}

}  // namespace

bool draw_path_plot(const PathSeries& series, const std::string& png_path,
                    const std::string& svg_path, std::vector<std::string>* errors) {
  const struct {
    const char* title;
    const char* unit;
  } quantities[] = {{"x", "px"}, {"y", "px"}, {"angle", "degrees"}, {"scale", "ratio"}};
  ChartPage page;
  for (int q = 0; q < kPlotQuantities; ++q) {
    // One pair of lines per shot, so that no line joins the end of a shot
    // to the start of the next; the planned lines over the measured ones.
    std::vector<ChartLine> lines =
        lines_of(series.measured[q], "measured (the camera as shot)", QColor(31, 119, 180));
    for (ChartLine& line :
         lines_of(series.planned[q], "planned (the view the crop follows)", QColor(255, 127, 14)))
      lines.push_back(std::move(line));
    page.add(line_chart(quantities[q].title, quantities[q].unit, lines));
  }
  return page.write(png_path, svg_path, "Tavrin path", errors);
}
