#include "report/file_beside.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/file_placement.h"

namespace {

// Written to the file in pieces of about this size.
constexpr size_t kPiece = 1 << 16;

}  // namespace

FileBeside::FileBeside(const std::string& path) {
  // Named as the -o file's partial file is, so that both kinds of partial
  // file look alike and follow links alike.
  const FilePlacement placement = FilePlacement::beside(path);
  final_ = placement.final;
  writing_ = placement.writing;
  fd_ = ::open(writing_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) fail(errno);
}

FileBeside::~FileBeside() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && writing_ != final_) std::remove(writing_.c_str());
}

bool FileBeside::fail(int error) {
  if (reason_.empty()) reason_ = std::strerror(error);
  return false;
}

bool FileBeside::write(const char* data, size_t size) {
  if (!reason_.empty()) return false;
  buffer_.append(data, size);
  return buffer_.size() < kPiece || flush();
}

bool FileBeside::flush() {
  for (size_t at = 0; at < buffer_.size();) {
    const ssize_t wrote = ::write(fd_, buffer_.data() + at, buffer_.size() - at);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return fail(errno);
    at += static_cast<size_t>(wrote);
  }
  buffer_.clear();
  return true;
}

bool FileBeside::commit() {
  if (!reason_.empty() || !flush()) return false;
  const bool in_place = writing_ == final_;
  // On the disk before it takes the name, so that a crash after the rename
  // leaves no name on a file the disk never got.
  if (!in_place && ::fsync(fd_) != 0) return fail(errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return fail(errno);
  if (!in_place && std::rename(writing_.c_str(), final_.c_str()) != 0) return fail(errno);
  committed_ = true;
  return true;
}
