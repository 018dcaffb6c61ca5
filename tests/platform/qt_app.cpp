/*
 * Creates the shared QApplication on first use, and runs its events until a condition holds or the
 * time is up, testing the condition before each round.
 */
#include "tests/platform/qt_app.h"

#include <QElapsedTimer>
#include <QThread>
#include <clocale>

QApplication& test_app() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    // The QApplication constructor adopts the user's locale, where the decimal point may be a
    // comma, so this must come after it.
    std::setlocale(LC_NUMERIC, "C");
    return a;
  }();
  return *app;
}

bool process_until(const std::function<bool()>& condition, int timeout_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeout_ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}
