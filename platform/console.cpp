#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <QPlainTextEdit>
#include <QTextCodec>
#include <QTextDecoder>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Console {
  QPlainTextEdit* window = nullptr;  // lives until the reader is joined
  int saved_stdout = -1;             // descriptor 1 as it was
  int read_end = -1;
  bool echo = false;
  std::thread reader;
  std::mutex mutex;
  QString pending;                  // received, not yet shown
  std::atomic<bool> posted{false};  // an append is queued on the UI thread
};

Console* console = nullptr;

void write_all(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= n;
  }
}

void read_pipe(Console* c) {
  std::unique_ptr<QTextDecoder> decoder(QTextCodec::codecForName("UTF-8")->makeDecoder());
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(c->read_end, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // every write end closed
    if (c->echo) write_all(c->saved_stdout, buffer, n);
    {
      std::lock_guard<std::mutex> lock(c->mutex);
      c->pending += decoder->toUnicode(buffer, static_cast<int>(n));
    }
    if (!c->posted.exchange(true) && c->window)
      QMetaObject::invokeMethod(
          c->window, [] { flush_console(); }, Qt::QueuedConnection);
  }
}

}  // namespace

bool AllocConsole() {
  if (console) return true;
  int fds[2];
  if (::pipe(fds) != 0) return false;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);

  auto* c = new Console;
  c->read_end = fds[0];
  c->saved_stdout = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  c->echo = c->saved_stdout >= 0 && ::isatty(c->saved_stdout);

  auto* window = new QPlainTextEdit;
  window->setObjectName(QStringLiteral("tavrin_console"));
  window->setWindowTitle(QStringLiteral("Tavrin console"));
  window->setReadOnly(true);
  window->setMaximumBlockCount(10000);
  window->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(13);
  window->setFont(font);
  window->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: #c0c0c0; }"));
  window->resize(660, 330);
  window->show();
  c->window = window;

  std::fflush(stdout);
  ::dup2(fds[1], 1);
  ::close(fds[1]);
  console = c;
  c->reader = std::thread(read_pipe, c);
  return true;
}

void flush_console() {
  if (!console) return;
  console->posted = false;
  QString text;
  {
    std::lock_guard<std::mutex> lock(console->mutex);
    text.swap(console->pending);
  }
  if (text.isEmpty()) return;
  QPlainTextEdit* window = console->window;
  window->moveCursor(QTextCursor::End);
  window->insertPlainText(text);
  window->moveCursor(QTextCursor::End);
}

QPlainTextEdit* console_window() { return console ? console->window : nullptr; }

void FreeConsole() {
  if (!console) return;
  std::fflush(stdout);
  // Putting the old descriptor back closes the pipe's last write end, so
  // the reader sees the end of the stream once it has drained the pipe.
  if (console->saved_stdout >= 0) {
    ::dup2(console->saved_stdout, 1);
    ::close(console->saved_stdout);
  } else {
    ::close(1);
  }
  console->reader.join();
  ::close(console->read_end);
  flush_console();
  delete console->window;
  delete console;
  console = nullptr;
}
