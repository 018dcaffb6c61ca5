#include "io/salvage_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Moves `from` to `to` unless `to` is there: 0, or the errno that said why
// not (EEXIST when a file has the name).
int move_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without that kind of rename: a hard link takes the name
  // only where it is free, just as atomically.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

std::string salvage_name(const std::string& path) {
  std::error_code error;
  fs::path target = path;
  // A link is followed, as the file it names is the one replaced.
  if (fs::is_symlink(target, error)) {
    const fs::path linked = fs::canonical(target, error);
    if (!error) target = linked;
  }
  const fs::file_status status = fs::status(target, error);
  if (fs::exists(status) && !fs::is_regular_file(status)) return {};
  return (target.parent_path() / target.stem()).string() + ".failed" + target.extension().string();
}

std::string move_to_free_name(const std::string& from, const std::string& wanted) {
  const fs::path path = wanted;
  const std::string stem = (path.parent_path() / path.stem()).string();
  const std::string extension = path.extension().string();
  for (int n = 1; n <= 9999; ++n) {
    const std::string name = n == 1 ? wanted : stem + "-" + std::to_string(n) + extension;
    const int why = move_without_replacing(from, name);
    if (why == 0) return name;
    if (why != EEXIST) return {};
  }
  return {};
}
