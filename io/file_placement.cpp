#include "io/file_placement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

FilePlacement FilePlacement::beside(const std::string& path) {
  std::error_code error;
  fs::path target = fs::absolute(path, error);
  if (fs::is_symlink(target, error)) {
    const fs::path linked = fs::canonical(target, error);
    if (!error) target = linked;
  }
  FilePlacement placement;
  placement.final = placement.writing = target.string();
  placement.failed_name = salvage_name(placement.final);
  if (!placement.failed_name.empty())
    placement.writing = (target.parent_path() / target.stem()).string() + ".partial-" +
                        std::to_string(::getpid()) + target.extension().string();
  return placement;
}

std::string FilePlacement::place(bool complete, PlaceFailure* failure) const {
  *failure = PlaceFailure::kNone;
  if (in_place()) return {};
  // On the disk before it takes the name: a crash after the rename must not
  // leave the name on a file the disk never got.
  if (complete && !sync_to_disk(writing, O_RDONLY)) {
    *failure = PlaceFailure::kNotOnDisk;
    complete = false;
  }
  if (complete && std::rename(writing.c_str(), final.c_str()) != 0) {
    *failure = PlaceFailure::kNotRenamed;
    complete = false;
  }
  if (complete) {
    sync_to_disk(fs::path(final).parent_path().string(), O_RDONLY | O_DIRECTORY);
    return {};
  }
  // Never over a file that is there: the first free name is taken.
  const int reason = errno;
  std::string kept = move_to_free_name(writing, failed_name);
  errno = reason;
  return kept.empty() ? writing : kept;
}

void FilePlacement::discard() const {
  std::error_code error;
  if (!in_place()) fs::remove(writing, error);
}
