#include "io/placed_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "io/salvage_file.h"

namespace fs = std::filesystem;

namespace {

// Flushes a file or a folder to the disk; errno tells why not.
bool sync_to_disk(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  const int reason = errno;
  ::close(fd);
  errno = reason;
  return synced;
}

}  // namespace

PlacedWriter::PlacedWriter(const std::string& path, const MakeWriter& make) {
  std::error_code error;
  fs::path target = fs::absolute(path, error);
  // A link is followed: the file it names is replaced and the link stays.
  if (fs::is_symlink(target, error)) {
    const fs::path linked = fs::canonical(target, error);
    if (!error) target = linked;
  }
  final_ = writing_ = target.string();
  failed_name_ = salvage_name(final_);
  // Beside it, so that the rename stays on the same disk, and with its
  // extension, so that players know it.
  if (!failed_name_.empty())
    writing_ = (target.parent_path() / target.stem()).string() + ".partial-" +
               std::to_string(::getpid()) + target.extension().string();
  inner_ = make(writing_);
}

void PlacedWriter::finish(bool complete) {
  if (finished_) return;
  finished_ = true;
  const bool made = inner_->is_opened();
  if (complete)
    inner_->release();
  else
    inner_->release_unfinished();
  if (!made || writing_ == final_) return;
  complete = complete && !inner_->failed();
  // On the disk before it takes the name: a crash after the rename must not
  // leave the name on a file the disk never got.
  if (complete && !sync_to_disk(writing_, O_RDONLY)) {
    error_ = std::strerror(errno);
    complete = false;
  }
  if (complete && std::rename(writing_.c_str(), final_.c_str()) != 0) {
    error_ = std::string("cannot replace the file: ") + std::strerror(errno);
    complete = false;
  }
  if (complete) {
    sync_to_disk(fs::path(final_).parent_path().string(), O_RDONLY | O_DIRECTORY);
    return;
  }
  // Never over a file that is there: the first free name is taken.
  kept_as_ = move_to_free_name(writing_, failed_name_);
  if (kept_as_.empty()) kept_as_ = writing_;
}
