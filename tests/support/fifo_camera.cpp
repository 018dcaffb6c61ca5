#include "tests/support/fifo_camera.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <opencv2/imgproc.hpp>

FifoCamera::FifoCamera(const std::string& path, cv::Size size, int rate,
                       std::function<cv::Mat(int)> frame)
    : path_(path), size_(size), rate_(rate), frame_(std::move(frame)) {
  if (mkfifo(path_.c_str(), 0600) != 0) {
    finished_ = true;
    return;
  }
  thread_ = std::thread([this] { give_frames(); });
}

FifoCamera::~FifoCamera() {
  end();
  abandoned_ = true;
  if (thread_.joinable()) thread_.join();
}

void FifoCamera::end() { ended_ = true; }

bool FifoCamera::cut_off(double timeout_s) const {
  // The thread finds the reader gone at its next write, a frame later at
  // most.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (!cut_off_ && !finished_ && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return cut_off_;
}

void FifoCamera::give_frames() {
  // A write to a pipe whose reader has gone fails with EPIPE in this thread
  // instead of ending the test program.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

  // Not blocking, so that a reader that never comes cannot hold the test:
  // the open fails (ENXIO) until one has the pipe open.
  int fd = -1;
  while (!abandoned_ && fd < 0) {
    fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (fd < 0) {
    finished_ = true;
    return;
  }

  const std::string header = "YUV4MPEG2 W" + std::to_string(size_.width) + " H" +
                             std::to_string(size_.height) + " F" + std::to_string(rate_) +
                             ":1 Ip A1:1 C420jpeg\n";
  bool reading = write_all(fd, header);
  const auto period = std::chrono::microseconds(1000000 / rate_);
  auto next = std::chrono::steady_clock::now();
  // A frame is given whole: the end comes between two.
  for (int i = 0; reading && !ended_; ++i) {
    cv::Mat yuv;
    cv::cvtColor(frame_(i), yuv, cv::COLOR_BGR2YUV_I420);
    const std::string bytes =
        "FRAME\n" + std::string(reinterpret_cast<const char*>(yuv.data), yuv.total());
    reading = write_all(fd, bytes);
    // The next frame comes when a camera would give it, or at once when the
    // reader is behind.
    next += period;
    std::this_thread::sleep_until(next);
    if (std::chrono::steady_clock::now() > next) next = std::chrono::steady_clock::now();
  }
  close(fd);
  finished_ = true;
}

bool FifoCamera::write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    if (abandoned_) return false;
    pollfd out{fd, POLLOUT, 0};
    if (poll(&out, 1, 100) <= 0) continue;
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote > 0) {
      done += static_cast<size_t>(wrote);
    } else if (wrote < 0 && errno == EPIPE) {
      cut_off_ = true;
      return false;
    }
  }
  return true;
}
