// The report's plots: charts of lines over time in the one style (titled
// with their unit, axes at round numbers around the values, the legend on
// top), stacked on a page 1200 px wide and written as a PNG and an SVG.
#pragma once

#include <QColor>
#include <QGraphicsScene>
#include <QPointF>
#include <QString>
#include <QVector>
#include <QtCharts/QChart>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

struct ChartLine {
  QString name;             // in the legend; lines of one name after the first are left out of it
  QVector<QPointF> points;  // (time in s, value), finite
  QColor colour;
};

// The points of a plot's line as a chart draws them.
QVector<QPointF> chart_points(const std::vector<cv::Point2d>& points);

// A chart titled "title (unit)" of the lines, with the time axis fitted to
// them and the value axis a little beyond them.
QtCharts::QChart* line_chart(const QString& title, const QString& unit,
                             const std::vector<ChartLine>& lines);

class ChartPage {
 public:
  // Places the chart below the ones before it; the page owns it.
  void add(QtCharts::QChart* chart);
  // Needs a QApplication. Writes both files; false, with a line for each
  // file that cannot be written ("cannot write PATH: REASON") added to
  // *errors, when one cannot.
  bool write(const std::string& png_path, const std::string& svg_path, const QString& title,
             std::vector<std::string>* errors);

 private:
  QGraphicsScene scene_;
  int height_ = 0;
};
