#include "io/thread_budget.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <fstream>
#include <opencv2/core/utility.hpp>
#include <string>

namespace {

constexpr int kIoThreads = 3;  // the reader and two encoders
// Threads the libraries start on their own (Qt's drawing, FFmpeg's helpers).
constexpr int kLibraryThreads = 2;
// The decoder and the encoders of the two files.
constexpr int kCodecs = 3;

std::atomic<int> codec_share{0};
std::atomic<bool> io_affordable{true};

// The value after "Name:" in a /proc status file; -1 when there is none.
long status_field(const std::filesystem::path& status, const std::string& name) {
  std::ifstream in(status);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  return -1;
}

// Every thread of the processes of this real user: what RLIMIT_NPROC counts.
long threads_of_user() {
  const long uid = static_cast<long>(getuid());
  long threads = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::filesystem::path status = entry.path() / "status";
    if (status_field(status, "Uid") != uid) continue;
    threads += std::max(0L, status_field(status, "Threads"));
  }
  return threads;
}

// Threads whose stacks fit in half the address space left; the other half
// is kept for frames.
long threads_in_address_space(rlim_t limit) {
  const long used_kb = status_field("/proc/self/status", "VmSize");
  if (used_kb < 0) return LONG_MAX;
  const double left = static_cast<double>(limit) - used_kb * 1024.0;
  rlimit stack{};
  double stack_bytes = 8.0 * 1024 * 1024;
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur > 0)
    stack_bytes = static_cast<double>(stack.rlim_cur);
  return left <= 0 ? 0 : static_cast<long>(left / 2 / stack_bytes);
}

}  // namespace

ThreadLimits current_thread_limits() {
  ThreadLimits limits;
  limits.cores = std::max(1, cv::getNumberOfCPUs());
  long startable = LONG_MAX;
  rlimit limit{};
  // The superuser's threads are not held to RLIMIT_NPROC.
  if (getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && geteuid() != 0)
    startable = std::max(0L, static_cast<long>(limit.rlim_cur) - threads_of_user());
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    // Each thread's own malloc arena would reserve 64 MB of the address
    // space: under a limit the threads share two.
    mallopt(M_ARENA_MAX, 2);
    startable = std::min(startable, threads_in_address_space(limit.rlim_cur));
  }
  if (startable != LONG_MAX)
    limits.startable = static_cast<int>(std::min<long>(startable, INT_MAX));
  return limits;
}

ThreadShares share_threads(const ThreadLimits& limits) {
  ThreadShares shares;
  const int pool = std::max(1, limits.cores - kIoThreads);
  shares.opencv = pool;
  if (limits.startable < 0) return shares;
  int left = limits.startable - kLibraryThreads;
  // The overlap is worth its threads only with a few left for the rest.
  shares.overlap_io = left >= 2 * kIoThreads;
  if (shares.overlap_io) left -= kIoThreads;
  // A codec of n threads may start n + 1 (FFmpeg's frame threads beside a
  // helper); OpenCV's pool of n starts n - 1 workers.
  shares.codec = std::clamp(left / 8, 1, limits.cores);
  const int rest = left - kCodecs * (shares.codec + 1);
  shares.opencv = std::clamp(rest / 2 + 1, 1, pool);
  return shares;
}

void apply_thread_budget() {
  const ThreadShares shares = share_threads(current_thread_limits());
  cv::setNumThreads(shares.opencv);
  codec_share = shares.codec;
  io_affordable = shares.overlap_io;
}

int codec_threads() { return codec_share; }
int scaler_threads() { return codec_share == 0 ? 0 : std::max(1, codec_share / 2); }
int conversion_bands() {
  constexpr int kMostBands = 4;
  return codec_share == 0 ? std::clamp(cv::getNumberOfCPUs(), 1, kMostBands) : scaler_threads();
}
bool io_threads_affordable() { return io_affordable; }
