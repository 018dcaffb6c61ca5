/*
 * Makes a uniquely named directory and removes its tree on destruction, ignoring any error.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tavrin-test-XXXXXX").string();
  path_ = mkdtemp(pattern.data());
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}
