// Clips as phones and cameras give them, made from a generated scene with
// FFmpeg's command line (H.264 with AAC in MP4, a first time stamp that is
// not 0), and what ffprobe says of a file's streams: the fixtures and probes
// of the tests of -o's timing, audio and picture.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/shaken_scene.h"

// What standard output a shell command printed.
std::string shell(const std::string& command);

// How a phone clip's frames are spaced: a constant rate ("30000/1001"), or,
// with an empty rate, the given frame durations in turn, in ticks of
// 1/tick_rate seconds (a variable frame rate).
struct ClipTiming {
  std::string rate;
  std::vector<int> durations;
  int tick_rate = 600;
};
ClipTiming constant_rate(const std::string& rate);
ClipTiming variable_rate(const std::vector<int>& durations, int tick_rate);

// The scene with a sine tone as long as the video, H.264 (crf 4, 4:4:4) and
// AAC in MP4, its video starting at 1.5 s. Empty when FFmpeg failed.
std::string phone_clip(const TempDir& dir, const ShakenScene& scene, const ClipTiming& timing);

// The presentation times of a file's video frames, in seconds, in order.
std::vector<double> frame_times(const std::string& path);
// The presentation time of each packet of a file's first audio stream, in
// seconds, in file order.
std::vector<double> audio_packet_times(const std::string& path);
// The seconds of one tick of a stream's time base ("v:0", "a:0"); 0 when
// the file has no such stream.
double stream_tick(const std::string& path, const std::string& stream);
// The MD5 of a file's audio packets' bytes.
std::string audio_md5(const std::string& path);

// Every video frame of the file, decoded one for one as the file holds
// them (a player's reader may repeat frames to fill the time before the
// first), written as PNG into dir and read back.
std::vector<cv::Mat> decoded_frames(const std::string& path, const TempDir& dir);
