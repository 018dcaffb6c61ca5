// A report file written whole: the bytes made in memory first, then written,
// flushed and closed with every step checked, so a file cut short (a full
// disk, a limit on file sizes) is a failure and never a success.
#pragma once

#include <string>

// False when the file could not be written completely.
bool write_whole_file(const std::string& path, const std::string& bytes);
