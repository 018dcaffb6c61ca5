/*
 * Paints the icon at a requested size, with its measures taken as shares of that size, and bundles
 * the listed sizes into one QIcon. Later shapes cover earlier ones, so the order matters: tile,
 * brackets, then the lens from its ring inwards.
 */
#include "res/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QImage draw_app_icon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;

  // Tile.
  QPainterPath tile;
  // Inset by half a pixel on each side: at size 16 the tile runs from 0.5 to 15.5, with a corner
  // radius of 2.88.
  tile.addRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.18, s * 0.18);
  p.fillPath(tile, QColor(24, 52, 96));

  // The steadying frame: four corner brackets.
  const qreal m = s * 0.14, len = s * 0.22, w = qMax<qreal>(1.0, s * 0.07);
  QPen bracket(QColor(120, 220, 140), w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  p.setPen(bracket);
  const qreal a = m, b = s - m;
  p.drawPolyline(QPolygonF({QPointF(a, a + len), QPointF(a, a), QPointF(a + len, a)}));
  p.drawPolyline(QPolygonF({QPointF(b - len, a), QPointF(b, a), QPointF(b, a + len)}));
  p.drawPolyline(QPolygonF({QPointF(a, b - len), QPointF(a, b), QPointF(a + len, b)}));
  p.drawPolyline(QPolygonF({QPointF(b - len, b), QPointF(b, b), QPointF(b, b - len)}));

  // The lens: a light ring around a dark glass with a highlight.
  const QPointF c(s / 2, s / 2);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(235, 240, 248));
  p.drawEllipse(c, s * 0.25, s * 0.25);
  p.setBrush(QColor(16, 24, 40));
  p.drawEllipse(c, s * 0.17, s * 0.17);
  // At 16 pixels the highlight would have a radius of 0.56, less than a pixel, so the glass stays
  // plain there.
  if (size >= 24) {
    p.setBrush(QColor(90, 150, 230));
    p.drawEllipse(c, s * 0.09, s * 0.09);
    p.setBrush(QColor(255, 255, 255, 210));
    p.drawEllipse(c + QPointF(-s * 0.06, -s * 0.06), s * 0.035, s * 0.035);
  }
  return image;
}

QIcon make_app_icon() {
  QIcon icon;
  for (int size : kAppIconSizes) icon.addPixmap(QPixmap::fromImage(draw_app_icon(size)));
  return icon;
}
