// What tells one state of a file from another: its device and inode (the
// same file, not another put in its place under the name), its size and its
// last change (the same contents). A run that reads its input twice checks
// that the second reading is of the file the first one read.
#pragma once

#include <optional>
#include <string>

struct FileIdentity {
  unsigned long long device = 0, inode = 0;
  long long size = 0;
  long long modified_ns = 0;

  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified_ns == other.modified_ns;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The file's identity, links followed; none when it cannot be found.
std::optional<FileIdentity> identity_of(const std::string& path);
