// What stands in the way of a file a run reads or writes, in a few words
// (errno's text where the system has one), for the console line that says
// the run cannot use it. Only looks: nothing is opened for writing or made.
#pragma once

#include <string>
#include <vector>

// Why no video can be read from the path: "No such file or directory", "it
// is a folder", "the file is empty", "Permission denied", or "not a video"
// when the file is there, readable and not empty.
std::string why_unreadable(const std::string& path);

// Why a file cannot be made at the path (a folder of its name, a missing or
// unwritable folder), in errno's text; empty when nothing is in the way.
std::string why_not_creatable(const std::string& path);

// Why a folder cannot be made at the path, or its files written in it (a
// file in the way, a folder without write permission, a read-only disk),
// in errno's text; empty when nothing is in the way. `files` are the paths
// of the files that go into it.
std::string why_no_folder(const std::string& path, const std::vector<std::string>& files);
