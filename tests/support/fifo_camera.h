// A camera stand-in on a named pipe: frames in the YUV4MPEG2 format, given
// one after another at the camera's rate from a thread, for as long as the
// reader reads and the test has not ended it. Unlike a file it never runs
// out while a test is still typing its keys, however slow the machine.
#pragma once

#include <atomic>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <thread>

class FifoCamera {
 public:
  // The pipe is made at `path`; frame(i) gives frame i (BGR, of `size`,
  // whose sides are even).
  FifoCamera(const std::string& path, cv::Size size, int rate, std::function<cv::Mat(int)> frame);
  ~FifoCamera();
  FifoCamera(const FifoCamera&) = delete;
  FifoCamera& operator=(const FifoCamera&) = delete;

  const std::string& path() const { return path_; }
  // The reader closed the pipe while frames were still coming (its run
  // ended before its input did); waits up to timeout_s for that.
  bool cut_off(double timeout_s = 120) const;
  // Ends the input: the reader sees the end after the frames given so far.
  void end();

 private:
  void give_frames();
  // Writes all of `bytes`; false once the reader has gone, or the test is
  // over.
  bool write_all(int fd, const std::string& bytes);

  std::string path_;
  cv::Size size_;
  int rate_;
  std::function<cv::Mat(int)> frame_;
  std::atomic<bool> ended_{false};
  std::atomic<bool> abandoned_{false};  // the test is over, mid-frame or not
  std::atomic<bool> cut_off_{false};
  std::atomic<bool> finished_{false};  // no frame is given any more
  std::thread thread_;
};
