// PictureArea: the picture control. It owns a backing image the size of the
// widget (black until something is drawn) that device contexts paint into,
// and shows it whenever the widget paints.
#pragma once

#include <QImage>
#include <QWidget>

class PictureArea : public QWidget {
  Q_OBJECT

 public:
  explicit PictureArea(QWidget* parent = nullptr);

  // The backing image (QImage::Format_RGB32), resized to the widget first
  // when the widget's size changed (the new image is black).
  QImage& surface();

  // Shows the backing image now, synchronously.
  void show_now();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};
