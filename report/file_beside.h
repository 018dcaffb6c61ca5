// A report file written beside its name and moved there once complete, so
// that a write cut short (a full disk, a limit on file sizes) never leaves
// part of a file under the name: the name keeps its earlier file, if any,
// and the partial one is removed. A name that is a link writes the file it
// links to; one that is not a regular file (a device) is written in place.
#pragma once

#include <cstddef>
#include <string>

class FileBeside {
 public:
  // Opens the partial file beside `path` ("motion.partial-PID.csv").
  explicit FileBeside(const std::string& path);
  // Removes the partial file unless it was put in place.
  ~FileBeside();
  FileBeside(const FileBeside&) = delete;
  FileBeside& operator=(const FileBeside&) = delete;

  // False from the first failure on.
  bool write(const char* data, size_t size);
  bool write(const std::string& text) { return write(text.data(), text.size()); }
  // Writes what is left, puts the file on the disk and then under its name;
  // false when any of it failed.
  bool commit();
  // What failed, in errno's text ("File too large"); empty while nothing
  // has.
  const std::string& reason() const { return reason_; }

 private:
  bool fail(int error);
  bool flush();

  std::string final_, writing_;
  int fd_ = -1;
  std::string buffer_;
  std::string reason_;
  bool committed_ = false;
};
