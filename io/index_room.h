// Room for the end of a file being written: an MP4's, MOV's or AVI's index,
// which the muxer writes last and without which the file does not play. The room
// is kept ahead of the data, on the disk (the file's blocks allocated past
// its end, its size unchanged) and under the process's limit on file sizes
// (ulimit -f), so a disk that fills or the limit ends the writing before a
// write fails: the index then still fits, and what was written plays. A
// file system that cannot allocate ahead (ext2) gets the limit's room only.
#pragma once

#include <cstdint>
#include <string>

class IndexRoom {
 public:
  IndexRoom() = default;
  ~IndexRoom() { close(); }
  IndexRoom(const IndexRoom&) = delete;
  IndexRoom& operator=(const IndexRoom&) = delete;

  // On the file just created at `path`; nothing for a name that is no
  // regular file (a device).
  void open(const std::string& path);
  // Room up to `end` bytes, the data to come and the index after it: 0, or
  // the reason there is none (FFmpeg's AVERROR(ENOSPC), AVERROR(EFBIG)).
  int make(int64_t end);
  // Once the file is closed: the blocks past its end are given back.
  void close();

 private:
  int fd_ = -1;
  bool allocates_ = true;  // the file system allocates ahead
  int64_t reserved_ = 0;   // allocated up to here
  int64_t limit_ = INT64_MAX;
};
