#include "platform/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>

namespace {

int wake_fds[2] = {-1, -1};
std::atomic<int> first_signal{0};
std::function<void(int)> handler;

// Only what is safe in a signal handler: the number goes down a pipe, which
// the GUI thread watches.
void on_end_signal(int signal) {
  int none = 0;
  first_signal.compare_exchange_strong(none, signal);
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = write(wake_fds[1], &byte, 1);
}

}  // namespace

void watch_end_signals(std::function<void(int signal)> on_signal) {
  // The pipe lasts for the process; the watch for each application object.
  if (wake_fds[0] < 0 && pipe2(wake_fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  handler = std::move(on_signal);
  auto* notifier =
      new QSocketNotifier(wake_fds[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    unsigned char byte = 0;
    while (read(wake_fds[0], &byte, 1) == 1)
      if (handler) handler(byte);
  });
  struct sigaction action {};
  action.sa_handler = on_end_signal;
  sigemptyset(&action.sa_mask);
  // The handler goes after one signal: a program that does not end when
  // asked can still be ended by asking again.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}

int end_signal_received() { return first_signal.load(); }
