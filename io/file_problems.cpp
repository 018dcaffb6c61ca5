/*
 * Each function tests its obstacles in order and returns the first one met, so a later check can
 * rely on what the earlier ones ruled out. The answers describe the moment of the call: a later
 * open can still fail.
 */
#include "io/file_problems.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

std::string why_unreadable(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return std::strerror(ENOENT);
  if (fs::is_directory(status)) return "it is a folder";
  if (access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  if (fs::is_regular_file(status) && fs::file_size(path, error) == 0 && !error)
    return "the file is empty";
  return "not a video";
}

std::string why_not_creatable(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return error.message();
  if (fs::is_directory(absolute, error)) return std::strerror(EISDIR);
  const fs::path folder = absolute.parent_path();
  const fs::file_status status = fs::status(folder, error);
  if (!fs::exists(status)) return std::strerror(ENOENT);
  if (!fs::is_directory(status)) return std::strerror(ENOTDIR);
  // An existing file must be writable; a new one needs a writable folder.
  const bool exists = fs::exists(absolute, error);
  if (access(exists ? absolute.c_str() : folder.c_str(), W_OK) != 0) return std::strerror(errno);
  return {};
}

std::string why_no_folder(const std::string& path, const std::vector<std::string>& files) {
  std::error_code error;
  // Resolves ".." by name alone, so that a path such as new/../out does not depend on a folder
  // "new" being there.
  const fs::path folder = fs::absolute(path, error).lexically_normal();
  if (error) return error.message();
  // The folders that are missing are made inside the nearest one there.
  fs::path there = folder;
  // With only /a there, /a/b/c climbs to /a/b and then to /a. The root has no relative path, which
  // ends the climb there.
  while (!fs::exists(fs::status(there, error)) && there.has_relative_path())
    there = there.parent_path();
  if (!fs::is_directory(there, error)) return std::strerror(ENOTDIR);
  if (access(there.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  // Only a folder that is there already can hold something in the way of its files; one still to
  // be made is empty.
  if (there == folder)
    for (const std::string& file : files) {
      const std::string why = why_not_creatable(file);
      if (!why.empty()) return why;
    }
  return {};
}
