// A few threads that share the bands of one picture with the thread that
// asks: run() hands out the bands one at a time and returns once every band
// is done. The threads are started once and wait between pictures, so a run
// of any length starts them once. Where the process may start fewer threads
// than asked (a limit on them), it works with those that started, down to
// the calling thread alone.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class SliceWorkers {
 public:
  // `helpers` threads beside the one that calls run().
  explicit SliceWorkers(int helpers);
  ~SliceWorkers();
  SliceWorkers(const SliceWorkers&) = delete;
  SliceWorkers& operator=(const SliceWorkers&) = delete;

  // Calls band(i) once for every i in [0, bands); band must not throw.
  void run(int bands, const std::function<void(int)>& band);
  // The threads that share the work, the caller's included.
  int threads() const { return static_cast<int>(helpers_.size()) + 1; }

 private:
  void help();
  // Takes bands of the current picture until none is left.
  void take_bands(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  const std::function<void(int)>* band_ = nullptr;
  int bands_ = 0;
  int next_ = 0;
  int unfinished_ = 0;
  unsigned long picture_ = 0;  // counts the pictures, so a helper takes each once
  bool stopping_ = false;
  std::vector<std::thread> helpers_;
};
