// tavrin-icons DIR: writes icon 128 as DIR/hicolor/NxN/apps/tavrin.png at
// 16, 24, 32, 48 and 256 pixels, for the desktop entry.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "res/app_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavrin-icons DIR\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  for (int size : kAppIconSizes) {
    const QString dir =
        QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
    if (!QDir().mkpath(dir) || !draw_app_icon(size).save(dir + QStringLiteral("/tavrin.png")))
      return 1;
  }
  return 0;
}
