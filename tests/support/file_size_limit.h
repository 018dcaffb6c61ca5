// A file size limit for this process (ulimit -f), with SIGXFSZ ignored as
// tavrin-cli ignores it, so that writes past it fail with EFBIG: a disk that
// fills up mid-run. Both are put back as they were at the end.
#pragma once

#include <sys/resource.h>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool set() const { return set_; }

 private:
  rlimit saved_{};
  void (*saved_handler_)(int) = nullptr;
  bool set_ = false;
};
