/*
 * Draws lines of (time, value) points as charts, stacks the charts down a page and writes that
 * page as a PNG and an SVG. A caller converts its points, has a chart made of its lines and adds
 * the chart to the page, whose height grows by a fixed amount each time. Writing comes last, since
 * the size of both pictures is the height reached by then. Both are rendered from the one scene,
 * so they show the same charts.
 */
#include "report/chart_page.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <cmath>
#include <set>

#include "report/whole_file.h"

using namespace QtCharts;

namespace {

constexpr int kWidth = 1200, kChartHeight = 330;

// The series has no parent here; the chart it is added to takes ownership of it.
QLineSeries* series_of(const ChartLine& line) {
  auto* series = new QLineSeries;
  series->setName(line.name);
  series->replace(line.points);
  QPen pen(line.colour);
  pen.setWidthF(1.5);
  series->setPen(pen);
  return series;
}

// Axis limits around the values (with a margin of `margin` of their
// range), at round numbers, never an empty range.
void fit(QValueAxis* axis, double lo, double hi, double margin) {
  // Without points the limits arrive as lo = +infinity and hi = -infinity; the negated test
  // catches that, and NaN too, and centres the axis on 0.
  if (!(lo <= hi)) lo = hi = 0;
  // Values from 0 to 10 with a margin of 0.05 give a pad of 0.5, so -0.5 to 10.5 before rounding;
  // a single value of 5 gives 4.999 to 5.001.
  const double pad = hi > lo ? margin * (hi - lo) : 1e-3;
  axis->setRange(lo - pad, hi + pad);
  axis->applyNiceNumbers();
}

}  // namespace

QVector<QPointF> chart_points(const std::vector<cv::Point2d>& points) {
  QVector<QPointF> chart;
  chart.reserve(static_cast<int>(points.size()));
  for (const cv::Point2d& p : points) chart.append(QPointF(p.x, p.y));
  return chart;
}

QChart* line_chart(const QString& title, const QString& unit, const std::vector<ChartLine>& lines) {
  double lo = INFINITY, hi = -INFINITY, t_lo = INFINITY, t_hi = -INFINITY;
  for (const ChartLine& line : lines)
    for (const QPointF& p : line.points) {
      lo = std::min(lo, p.y());
      hi = std::max(hi, p.y());
      t_lo = std::min(t_lo, p.x());
      t_hi = std::max(t_hi, p.x());
    }

  auto* chart = new QChart;
  chart->setTitle(QString("%1 (%2)").arg(title, unit));
  chart->setAnimationOptions(QChart::NoAnimation);
  std::set<QString> named;
  for (const ChartLine& line : lines) {
    QLineSeries* series = series_of(line);
    chart->addSeries(series);
    // insert() reports false for a name already seen. The legend has markers for a series only
    // once the chart holds it, so this follows addSeries().
    if (!named.insert(line.name).second)
      for (QLegendMarker* marker : chart->legend()->markers(series)) marker->setVisible(false);
  }
  auto* time_axis = new QValueAxis;
  time_axis->setTitleText("time (s)");
  fit(time_axis, t_lo, t_hi, 0);
  auto* value_axis = new QValueAxis;
  value_axis->setTitleText(unit);
  fit(value_axis, lo, hi, 0.05);
  chart->addAxis(time_axis, Qt::AlignBottom);
  chart->addAxis(value_axis, Qt::AlignLeft);
  // The axes must belong to the chart before a series can be attached to them; without the
  // attachment the lines would not follow the axis ranges.
  for (QAbstractSeries* s : chart->series()) {
    s->attachAxis(time_axis);
    s->attachAxis(value_axis);
  }
  chart->legend()->setAlignment(Qt::AlignTop);
  return chart;
}

void ChartPage::add(QChart* chart) {
  scene_.addItem(chart);
  chart->setGeometry(0, height_, kWidth, kChartHeight);
  height_ += kChartHeight;
}

bool ChartPage::write(const std::string& png_path, const std::string& svg_path,
                      const QString& title, std::vector<std::string>* errors) {
  const QRectF area(0, 0, kWidth, height_);
  scene_.setSceneRect(area);
  std::string reason;
  auto failed = [&](const std::string& path) {
    errors->push_back("cannot write " + path + (reason.empty() ? "" : ": " + reason));
    return false;
  };

  // Each file is drawn into memory and written whole, so that a write that
  // fails is seen (Qt's image and SVG writers do not check their flush).
  // Each is tried whatever became of the other.
  bool written = true;
  QImage image(kWidth, height_, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene_.render(&painter, area, area);
  }
  QByteArray png;
  QBuffer png_buffer(&png);
  png_buffer.open(QIODevice::WriteOnly);
  if (!image.save(&png_buffer, "PNG") || !write_whole_file(png_path, png.toStdString(), &reason))
    written = failed(png_path);
  // Lets go of the pixels and the encoded PNG before the SVG is built up in memory.
  image = QImage();
  png.clear();

  // Otherwise the reason of a failed PNG would be reported for the SVG as well.
  reason.clear();
  QByteArray drawing;
  QBuffer svg_buffer(&drawing);
  svg_buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&svg_buffer);
  svg.setSize(QSize(kWidth, height_));
  svg.setViewBox(area);
  svg.setTitle(title);
  QPainter painter;
  bool drawn = painter.begin(&svg);
  if (drawn) {
    painter.fillRect(area, Qt::white);
    scene_.render(&painter, area, area);
    // The generator completes the document when painting ends, so `drawing` is read only after
    // this.
    drawn = painter.end();
  }
  if (!drawn || !write_whole_file(svg_path, drawing.toStdString(), &reason))
    written = failed(svg_path);
  return written;
}
