// Whether two paths name one file: the same path, a symbolic link to it or
// a hard link (the same device and inode). False when either does not exist.
#pragma once

#include <string>

bool is_same_file(const std::string& a, const std::string& b);

// The same, or, for files that may not exist yet, the same path once both
// are made absolute and normalised (links in their existing folders
// followed): two outputs that would land in one file.
bool is_same_path(const std::string& a, const std::string& b);
