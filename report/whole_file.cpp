/*
 * Runs write, flush and close one after the other and joins their results at the end, so the file
 * is closed even after a failed write.
 */
#include "report/whole_file.h"

#include <cstdio>

bool write_whole_file(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  return written && flushed && closed;
}
