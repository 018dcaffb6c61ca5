// PictureArea: backing image and painting.
#include "platform/picture_area.h"

#include <QPaintEvent>
#include <QPainter>

PictureArea::PictureArea(QWidget* parent) : QWidget(parent) {
  // Painting covers the whole widget from the backing image.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage& PictureArea::surface() {
  if (image_.size() != size()) {
    image_ = QImage(size(), QImage::Format_RGB32);
    image_.fill(Qt::black);
  }
  return image_;
}

void PictureArea::show_now() { repaint(); }

void PictureArea::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QImage& image = surface();
  painter.drawImage(event->rect(), image, event->rect());
}
