// Where the -o file of a run that did not finish is kept: beside it, as
// out.failed.mp4, or out.failed-2.mp4 (-3, ...) where a file of that name is
// there already, so that nothing the user has is ever replaced by it.
#pragma once

#include <string>

// The first name a salvage of the file at `path` takes (out.failed.mp4 for
// out.mp4), beside the file a link names when `path` is a link; empty when
// `path` names something that is written in place (a device, a folder).
std::string salvage_name(const std::string& path);

// Moves the file `from` to `wanted`, or to wanted's stem with -2, -3, ...
// after it where a file of that name is there, never replacing one: the
// name is taken in the same step as the move, so a file made meanwhile is
// not replaced either. The name it took; empty when it could take none
// (`from` is then where it was).
std::string move_to_free_name(const std::string& from, const std::string& wanted);
