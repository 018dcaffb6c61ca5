#include "io/thread_budget.h"

#include <algorithm>
#include <opencv2/core/utility.hpp>

void apply_thread_budget() {
  constexpr int kIoThreads = 3;  // the reader and two encoders
  cv::setNumThreads(std::max(1, cv::getNumberOfCPUs() - kIoThreads));
}
