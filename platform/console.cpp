#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTextCodec>
#include <QTextDecoder>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/dialog_scale.h"
#include "platform/window_placement.h"

namespace {

// One descriptor led through a pipe into the console.
struct Route {
  int fd = -1;     // 1 or 2
  int saved = -1;  // the descriptor as it was
  int read_end = -1;
  bool echo = false;  // write what passes to `saved` as well
  std::thread reader;
};

class Placer;

struct Console {
  QPlainTextEdit* window = nullptr;  // lives until the readers are joined
  Route out, err;
  std::mutex mutex;
  QString pending;                  // received, not yet shown
  std::atomic<bool> posted{false};  // an append is queued on the UI thread
  Placer* placer = nullptr;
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

void read_pipe(Console* c, Route* route) {
  std::unique_ptr<QTextDecoder> decoder(QTextCodec::codecForName("UTF-8")->makeDecoder());
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(route->read_end, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // every write end closed
    if (route->echo) write_all(route->saved, buffer, n);
    {
      std::lock_guard<std::mutex> lock(c->mutex);
      c->pending += decoder->toUnicode(buffer, static_cast<int>(n));
    }
    if (!c->posted.exchange(true) && c->window)
      QMetaObject::invokeMethod(
          c->window, [] { flush_console(); }, Qt::QueuedConnection);
  }
}

// Leads descriptor `fd` into a new pipe read by its own thread. `echo`
// decides, from the saved descriptor, whether what passes is echoed.
bool open_route(Console* c, Route& route, int fd, bool (*echo)(int saved)) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  route.fd = fd;
  route.read_end = fds[0];
  route.saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  route.echo = route.saved >= 0 && echo(route.saved);
  ::dup2(fds[1], fd);
  ::close(fds[1]);
  route.reader = std::thread(read_pipe, c, &route);
  return true;
}

void close_route(Route& route) {
  if (route.fd < 0) return;
  // Putting the old descriptor back closes the pipe's last write end, so
  // the reader sees the end of the stream once it has drained the pipe.
  if (route.saved >= 0) {
    ::dup2(route.saved, route.fd);
    ::close(route.saved);
  } else {
    ::close(route.fd);
  }
  route.reader.join();
  ::close(route.read_end);
  route.fd = -1;
}

// Places the console clear of the main window when that window shows, and
// again while its window manager moves or frames it: every move before the
// frame has come (however late a busy window manager gives it), and those
// of the moments after it. Later moves are the user's and leave the console
// be. Without a window manager no frame comes, and the console follows the
// window's moves, which are then the program's own.
class Placer : public QObject {
 public:
  Placer(QWidget* main_window, QWidget* console_window)
      : QObject(console_window), main_(main_window), console_(console_window) {
    main_window->installEventFilter(this);
    if (main_window->isVisible()) place();
  }

  void place() {
    if (!main_ || !console_ || !main_->isVisible()) return;
    if (!framed_.isValid() && main_->frameGeometry() != main_->geometry()) framed_.start();
    const QMargins margins = frame_margins(*console_, main_);
    const QSize wanted = console_->sizeHint() +
                         QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QRect place =
        find_window_place(wanted, available_area(main_), visible_window_frames(console_), 0.3);
    set_frame_geometry(*console_, place, margins);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == main_) {
      switch (event->type()) {
        case QEvent::Show:
          framed_.invalidate();
          place();
          break;
        case QEvent::Move:
        case QEvent::Resize:
          if (!framed_.isValid() || framed_.elapsed() < kSettleMs) place();
          break;
        default: break;
      }
    }
    return false;
  }

 private:
  // The window manager's own moves of a window come together with its
  // frame; the user's come later.
  static constexpr int kSettleMs = 1500;
  QPointer<QWidget> main_, console_;
  QElapsedTimer framed_;  // since the window manager framed the main window
};

// The client size that shows 80 columns by 12 lines of the font, with the
// text edit's frame and margins and its vertical scroll bar.
QSize text_area_size(const QFont& font) {
  constexpr int kColumns = 80, kLines = 12, kFrameAndMargins = 2 * 2 + 8;
  // Fractional metrics: under a scale factor the glyphs are laid out wider
  // than the rounded logical advance.
  const QFontMetricsF m(font);
  const int scroll_bar = qApp ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
  return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(QLatin1Char('x')) * kColumns)) +
                   scroll_bar + kFrameAndMargins,
               static_cast<int>(std::ceil(m.lineSpacing() * kLines)) + kFrameAndMargins);
}

// The console's own window: as large as 80 columns by 12 lines of its font.
class ConsoleWindow : public QPlainTextEdit {
 public:
  QSize sizeHint() const override { return text_area_size(font()); }
};

// Qt's own messages (a BadWindow from the X server, a missing plugin) are
// not the program's: they go to where standard error led before the console
// took it.
std::atomic<int> qt_message_fd{-1};

void qt_message_to_old_stderr(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
  const int fd = qt_message_fd.load();
  if (fd < 0) return;
  const QByteArray line = (qFormatLogMessage(type, context, message) + QLatin1Char('\n')).toUtf8();
  write_all(fd, line.constData(), line.size());
}

// Platforms without stacking warn on standard error at every raise, which
// would come back here as new text.
bool can_raise() {
  static const bool can = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                          QGuiApplication::platformName() != QLatin1String("minimal");
  return can;
}

}  // namespace

bool AllocConsole() {
  if (console) return true;
  auto* c = new Console;
  auto* window = new ConsoleWindow;
  window->setObjectName(QStringLiteral("tavrin_console"));
  window->setWindowTitle(QStringLiteral("Tavrin console"));
  window->setReadOnly(true);
  window->setMaximumBlockCount(10000);
  // Long lines wrap, at a word where there is one: nothing to scroll sideways.
  window->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  window->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  window->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  window->setFont(console_font(program_or_screen_scale()));
  window->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: #c0c0c0; }"));
  window->resize(window->sizeHint());
  c->window = window;

  std::fflush(stdout);
  if (!open_route(c, c->out, 1, [](int saved) { return ::isatty(saved) != 0; })) {
    delete window;
    delete c;
    return false;
  }
  console = c;
  window->show();
  return true;
}

bool route_stderr_to_console() {
  if (!console) return false;
  if (console->err.fd >= 0) return true;
  std::fflush(stderr);
  if (!open_route(console, console->err, 2, [](int) { return true; })) return false;
  qt_message_fd = console->err.saved;
  qInstallMessageHandler(qt_message_to_old_stderr);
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
  // New text comes to the front while the user is in the program, without
  // taking the keys from the window the user types in; never over another
  // application's window. A console the user closed stays closed.
  if (QGuiApplication::applicationState() == Qt::ApplicationActive) bring_console_forward();
}

void bring_console_forward() {
  if (!console) return;
  QPlainTextEdit* window = console->window;
  if (window->isVisible() && !window->isMinimized() && can_raise()) window->raise();
}

QFont console_font(double scale) {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(13 * scale))));  // 13 at 96 dpi
  return font;
}

QSize console_frame_size(double scale) { return text_area_size(console_font(scale)); }

QPlainTextEdit* console_window() { return console ? console->window : nullptr; }

void show_console() {
  if (!console) return;
  QPlainTextEdit* window = console->window;
  if (window->isMinimized())
    window->showNormal();
  else
    window->show();
  if (can_raise()) window->raise();
}

void place_console_beside(QWidget* window) {
  if (!console || !window || console->placer) return;
  console->placer = new Placer(window, console->window);
}

void FreeConsole() {
  if (!console) return;
  std::fflush(stdout);
  std::fflush(stderr);
  qInstallMessageHandler(nullptr);
  qt_message_fd = -1;
  close_route(console->err);
  close_route(console->out);
  flush_console();
  delete console->window;  // and the placer with it
  delete console;
  console = nullptr;
}
