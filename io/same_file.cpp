/*
 * Compares two paths first by the file they reach on disk and, failing that, by their normalised
 * absolute spelling.
 */
#include "io/same_file.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

fs::path normalised(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return fs::path(path).lexically_normal();
  // weakly_canonical resolves the part that exists and tidies the rest, so missing outputs work.
  fs::path resolved = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

}  // namespace

bool is_same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

bool is_same_path(const std::string& a, const std::string& b) {
  return is_same_file(a, b) || normalised(a) == normalised(b);
}
