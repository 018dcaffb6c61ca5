// Keys typed in OpenCV's image windows, read the Windows way: the typed
// character with its case kept ('C' is 67, 'c' is 99), Escape as 27, and
// bare modifier presses ignored. OpenCV's own key reading loses the case and
// reports Shift as a key; this filter sees every key event of the
// application and keeps those aimed at an image window, in order.
#pragma once

#include <QObject>
#include <deque>

class QKeyEvent;

class ImageWindowKeys : public QObject {
 public:
  // The one filter, installed on the application at first use.
  static ImageWindowKeys& instance();

  // The oldest key not yet taken; -1 when there is none.
  int take();
  void clear() { keys_.clear(); }

  // The character code a key press stands for; -1 for bare modifiers and
  // keys that type nothing.
  static int key_code(const QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ImageWindowKeys() = default;
  std::deque<int> keys_;
};

// True when the widget is, or is inside, one of OpenCV's image windows.
bool is_image_window(const QObject* object);
