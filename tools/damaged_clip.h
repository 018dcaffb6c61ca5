// Fixture clips that are not ordinary: made from an ordinary clip (from
// make-clip or write_frames) with the ffmpeg command and by editing bytes.
// Damaged (bytes overwritten inside the file), truncated (cut short),
// rotated (an MP4 whose track carries a turn, as a phone writes it) and
// size-changing (two clips of different sizes in one stream).
#pragma once

#include <string>
#include <vector>

// Runs the ffmpeg command with these arguments (after "-nostdin -v error
// -y"), its output dropped; true when it exits with 0.
bool run_ffmpeg(const std::vector<std::string>& arguments);

// Encodes IN to OUT with the given codec arguments (say {"-c:v", "libx264"});
// the container follows from OUT's extension.
bool transcode(const std::string& in, const std::string& out,
               const std::vector<std::string>& codec_arguments);

// Overwrites `count` bytes of the file with noise from `at` (a fraction of
// its length) on; the file keeps its length.
bool overwrite_bytes(const std::string& path, double at, size_t count, unsigned seed = 1);

// Cuts the file down to `fraction` of its length.
bool truncate_file(const std::string& path, double fraction);

// Gives the video track of an MP4 the matrix of a clockwise turn by 90, 180
// or 270 degrees, the way a phone marks an upright picture recorded turned:
// players show the pictures turned by that much.
bool set_mp4_rotation(const std::string& path, int clockwise_degrees);

// Joins the clips (each one stream of the same codec, e.g. H.264 in MPEG-TS)
// into OUT without re-encoding, time stamps running on; the sizes may differ.
bool join_clips(const std::vector<std::string>& parts, const std::string& out);
