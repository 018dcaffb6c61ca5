// Whether two paths name one file: the same path, a symbolic link to it or
// a hard link (the same device and inode). False when either does not exist.
#pragma once

#include <string>

bool is_same_file(const std::string& a, const std::string& b);
