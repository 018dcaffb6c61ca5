#include "report/motion_plot.h"

#include <QBuffer>
#include <QByteArray>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "report/whole_file.h"

using namespace QtCharts;

namespace {

constexpr int kWidth = 1200, kChartHeight = 330;

struct Quantity {
  const char* title;
  const char* unit;
  std::function<double(const Correction&)> value;
};

// A line series of (time, value) points.
QLineSeries* series_of(const QString& name, const QVector<QPointF>& points, const QColor& colour) {
  auto* series = new QLineSeries;
  series->setName(name);
  series->replace(points);
  QPen pen(colour);
  pen.setWidthF(1.5);
  series->setPen(pen);
  return series;
}

// Axis limits around the values (with a margin of `margin` of their
// range), at round numbers, never an empty range.
void fit(QValueAxis* axis, double lo, double hi, double margin) {
  if (!(lo <= hi)) lo = hi = 0;
  const double pad = hi > lo ? margin * (hi - lo) : 1e-3;
  axis->setRange(lo - pad, hi + pad);
  axis->applyNiceNumbers();
}

QChart* chart_of(const Quantity& q, const std::vector<MotionRow>& rows,
                 const std::vector<LeftShake>& left,
                 const std::unordered_map<int, double>& time_of) {
  QVector<QPointF> done, still;
  double lo = INFINITY, hi = -INFINITY, t_lo = INFINITY, t_hi = -INFINITY;
  auto take = [&](QVector<QPointF>& to, double t, double v) {
    if (!std::isfinite(v) || !std::isfinite(t)) return;
    to.append(QPointF(t, v));
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    t_lo = std::min(t_lo, t);
    t_hi = std::max(t_hi, t);
  };
  for (const MotionRow& row : rows) take(done, row.time_s, q.value(row.correction));
  for (const LeftShake& l : left) {
    const auto t = time_of.find(l.index);
    if (t != time_of.end()) take(still, t->second, q.value(l.left));
  }

  auto* chart = new QChart;
  chart->setTitle(QString("%1 (%2)").arg(q.title, q.unit));
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->addSeries(series_of("correction (shake removed)", done, QColor(31, 119, 180)));
  chart->addSeries(series_of("left (correction still needed)", still, QColor(214, 39, 40)));
  auto* time_axis = new QValueAxis;
  time_axis->setTitleText("time (s)");
  fit(time_axis, t_lo, t_hi, 0);
  auto* value_axis = new QValueAxis;
  value_axis->setTitleText(q.unit);
  fit(value_axis, lo, hi, 0.05);
  chart->addAxis(time_axis, Qt::AlignBottom);
  chart->addAxis(value_axis, Qt::AlignLeft);
  for (QAbstractSeries* s : chart->series()) {
    s->attachAxis(time_axis);
    s->attachAxis(value_axis);
  }
  chart->legend()->setAlignment(Qt::AlignTop);
  return chart;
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

  QGraphicsScene scene;  // owns the charts
  int top = 0;
  for (const Quantity& q : quantities) {
    QChart* chart = chart_of(q, rows, left, time_of);
    scene.addItem(chart);
    chart->setGeometry(0, top, kWidth, kChartHeight);
    top += kChartHeight;
  }
  const QRectF area(0, 0, kWidth, top);
  scene.setSceneRect(area);

  // Each file is drawn into memory and written whole, so that a write that
  // fails is seen (Qt's image and SVG writers do not check their flush).
  QImage image(kWidth, top, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, area, area);
  }
  QByteArray png;
  QBuffer png_buffer(&png);
  png_buffer.open(QIODevice::WriteOnly);
  if (!image.save(&png_buffer, "PNG") || !write_whole_file(png_path, png.toStdString())) {
    if (error) *error = "cannot write " + png_path;
    return false;
  }

  QByteArray drawing;
  QBuffer svg_buffer(&drawing);
  svg_buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&svg_buffer);
  svg.setSize(QSize(kWidth, top));
  svg.setViewBox(area);
  svg.setTitle("Tavrin motion");
  QPainter painter;
  bool drawn = painter.begin(&svg);
  if (drawn) {
    painter.fillRect(area, Qt::white);
    scene.render(&painter, area, area);
    drawn = painter.end();
  }
  if (!drawn || !write_whole_file(svg_path, drawing.toStdString())) {
    if (error) *error = "cannot write " + svg_path;
    return false;
  }
  return true;
}
