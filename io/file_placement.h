// Where a file that is written beside its name goes: it is written as
// out.partial-PID.mp4 (beside it, so that the rename stays on the same disk,
// with its extension, so that players and muxers know it) and takes the
// name only once complete and on the disk; a file that did not finish is
// kept as out.failed.mp4, or the first free name after it
// (io/salvage_file.h), so that an earlier file of the name stays as it was.
// A link is followed: the file it names is replaced and the link stays. A
// name that is no regular file (a device) is written in place.
#pragma once

#include <string>

// Why a complete file did not take its name.
enum class PlaceFailure { kNone, kNotOnDisk, kNotRenamed };

struct FilePlacement {
  std::string final;        // where it goes once complete
  std::string writing;      // the file written: the partial one, or `final`
  std::string failed_name;  // where it goes when not; empty: written in place

  // The names for a file to be written at `path`.
  static FilePlacement beside(const std::string& path);
  bool in_place() const { return writing == final; }

  // Once the file written is closed: a complete one is flushed to the disk
  // and takes the name; one that is not, or that could not take it, goes to
  // a free name beside it. Where the file is when it did not take its name
  // (empty when it did, or when written in place); `failure` says why a
  // complete file could not take it, with errno set.
  std::string place(bool complete, PlaceFailure* failure) const;
  // Removes the file written, one not worth keeping (a header that could
  // not be written), unless it is written in place.
  void discard() const;
};
