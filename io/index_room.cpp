#include "io/index_room.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

namespace {

// Allocated a step ahead of what is needed, so that it takes one call in a
// megabyte of data.
constexpr int64_t kStep = 1 << 20;

}  // namespace

void IndexRoom::open(const std::string& path) {
  close();
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  allocates_ = true;
  reserved_ = 0;
  rlimit limit{};
  limit_ = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
               ? static_cast<int64_t>(limit.rlim_cur)
               : INT64_MAX;
}

int IndexRoom::make(int64_t end) {
  if (fd_ < 0) return 0;
  if (end > limit_) return AVERROR(EFBIG);
  if (!allocates_ || end <= reserved_) return 0;
  int full = 0;
  for (const int64_t wanted : {std::min(end + kStep, limit_), end}) {
    int got;
    do {
      got = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, reserved_, wanted - reserved_);
    } while (got != 0 && errno == EINTR);
    if (got == 0) {
      reserved_ = wanted;
      return 0;
    }
    if (errno != ENOSPC && errno != EDQUOT) {
      // Not here (ext2, a network file system): its writes tell.
      allocates_ = false;
      return 0;
    }
    full = errno;
  }
  return AVERROR(full);
}

void IndexRoom::close() {
  if (fd_ < 0) return;
  struct stat status {};
  if (reserved_ > 0 && ::fstat(fd_, &status) == 0 && status.st_size < reserved_) {
    // Punched out (tmpfs), and cut by a truncation to the same size (ext4).
    ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, status.st_size,
                reserved_ - status.st_size);
    if (::ftruncate(fd_, status.st_size) != 0) {
      // The blocks stay allocated: the file is whole all the same.
    }
  }
  ::close(fd_);
  fd_ = -1;
}
