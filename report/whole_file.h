// A report file written whole: the bytes made in memory first, then written
// beside the file's name and moved there once flushed and closed with every
// step checked (file_beside.h), so a file cut short (a full disk, a limit on
// file sizes) is a failure and never a success.
#pragma once

#include <string>

// False, with errno's text in *reason when given, when the file could not
// be written completely.
bool write_whole_file(const std::string& path, const std::string& bytes,
                      std::string* reason = nullptr);
