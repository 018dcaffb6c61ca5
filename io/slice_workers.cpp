/*
 * Splits one picture's bands among waiting threads and the caller, with one mutex guarding the
 * shared counters. run() publishes the picture and raises picture_, which wakes the helpers;
 * everyone then claims bands through take_bands(), which lets go of the mutex only while a band
 * runs.
 */
#include "io/slice_workers.h"

#include <system_error>

SliceWorkers::SliceWorkers(int helpers) {
  for (int i = 0; i < helpers; ++i) {
    try {
      helpers_.emplace_back(&SliceWorkers::help, this);
    } catch (const std::system_error&) {
      break;  // no more may start: the ones that did share the work
    }
  }
}

SliceWorkers::~SliceWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void SliceWorkers::run(int bands, const std::function<void(int)>& band) {
  if (bands <= 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  band_ = &band;
  bands_ = bands;
  next_ = 0;
  unfinished_ = bands;
  ++picture_;
  if (!helpers_.empty()) wake_.notify_all();
  take_bands(lock);
  // Helpers may still be inside claimed bands here. One that wakes later finds next_ equal to
  // bands_ and never reads the null band_.
  finished_.wait(lock, [this] { return unfinished_ == 0; });
  band_ = nullptr;
}

void SliceWorkers::take_bands(std::unique_lock<std::mutex>& lock) {
  while (next_ < bands_) {
    const int i = next_++;
    const std::function<void(int)>& band = *band_;
    lock.unlock();
    band(i);
    lock.lock();
    if (--unfinished_ == 0) finished_.notify_all();
  }
}

void SliceWorkers::help() {
  unsigned long seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || picture_ != seen; });
    if (stopping_) return;
    seen = picture_;
    take_bands(lock);
  }
}
