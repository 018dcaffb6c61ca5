// Prints what a program copies to the X clipboard: the e2e tests read what
// the console window shows by selecting all of it and copying it.
//   clipboard-text TIMEOUT_S COMMAND
// The helper first owns the clipboard itself, then runs COMMAND (the keys
// that make the console copy), and reads the clipboard once another program
// has taken it over. So what it prints was copied after COMMAND, never an
// earlier copy still held, and never read before the copy was made (a busy
// program handles the keys late). Nothing printed and status 1 when no copy
// came within the time.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: clipboard-text TIMEOUT_S COMMAND\n");
    return 2;
  }
  const qint64 timeout_ms = static_cast<qint64>(std::atof(argv[1]) * 1000);
  const char* command = argv[2];
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->setText(QStringLiteral("clipboard-text: nothing copied yet"));
  if (!clipboard->ownsClipboard()) return 1;
  if (std::system(command) != 0) return 1;

  QElapsedTimer waited;
  waited.start();
  QByteArray text;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The copy has come once the clipboard is another's; the owner may be
    // slow to answer, so an empty answer is asked again.
    if (!clipboard->ownsClipboard()) text = clipboard->text().toUtf8();
    if (!text.isEmpty()) app.exit(0);
    if (waited.elapsed() > timeout_ms) app.exit(1);
  });
  poll.start(20);
  const int status = app.exec();
  std::fwrite(text.data(), 1, static_cast<size_t>(text.size()), stdout);
  return status;
}
