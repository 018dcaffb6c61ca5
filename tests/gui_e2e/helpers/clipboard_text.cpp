// Prints the text of the X clipboard: the e2e tests read what the console
// window shows by selecting all of it, copying it, and reading it here.
#include <QApplication>
#include <QClipboard>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QByteArray text = QApplication::clipboard()->text().toUtf8();
  std::fwrite(text.data(), 1, static_cast<size_t>(text.size()), stdout);
  return 0;
}
