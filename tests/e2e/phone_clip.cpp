/*
 * Turns a generated scene into an MP4 by writing it as a lossless AVI and having ffmpeg retime and
 * encode it with a tone, then measures files through ffprobe and ffmpeg. Every command goes
 * through one helper that returns standard output and drops the exit status, so a failure shows as
 * empty text, an empty list or a missing file. Paths are placed between single quotes in the
 * commands and therefore must not contain one.
 */
#include "tests/e2e/phone_clip.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "tools/clip_writer.h"

namespace {

// The frame rate a string such as "30000/1001" names.
double rate_value(const std::string& rate) {
  // "30000/1001" gives about 29.97, and a rate without a slash, such as "25", is taken as it is.
  // Text that is not a number makes std::stod throw.
  const size_t slash = rate.find('/');
  if (slash == std::string::npos) return std::stod(rate);
  return std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
}

// setpts for durations that repeat: whole rounds of the pattern, then the
// durations of the round so far. Commas are escaped for the filter graph.
std::string setpts_for(const std::vector<int>& durations) {
  int round = 0;
  for (int d : durations) round += d;
  const std::string k = std::to_string(durations.size());
  std::string expression = "floor(N/" + k + ")*" + std::to_string(round);
  // For durations 20, 10, 30 the round is 60. Frame 4 has one whole round behind it and is at
  // place 1, so its time is 60 + 20 = 80 ticks. The last duration's own term never applies, as the
  // place is at most 2; it counts through the round.
  for (size_t j = 0; j < durations.size(); ++j)
    expression +=
        "+" + std::to_string(durations[j]) + "*gt(mod(N\\," + k + ")\\," + std::to_string(j) + ")";
  return expression;
}

// Takes one time from each line and skips frames or packets whose time is unknown. A probe that
// prints nothing gives an empty list.
std::vector<double> times_of(const std::string& probe) {
  std::istringstream lines(shell(probe));
  std::vector<double> times;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line != "N/A") times.push_back(std::stod(line));
  return times;
}

}  // namespace

std::string shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // This waits for the command to end, so the files it writes are finished when the caller goes
    // on.
    pclose(pipe);
  }
  return out;
}

ClipTiming constant_rate(const std::string& rate) { return {rate, {}, 0}; }

// The empty rate is what makes phone_clip take the frame durations.
ClipTiming variable_rate(const std::vector<int>& durations, int tick_rate) {
  return {"", durations, tick_rate};
}

std::string phone_clip(const TempDir& dir, const ShakenScene& scene, const ClipTiming& timing) {
  const std::string lossless = dir / "scene.avi";  // frames without time stamps of their own
  // The 20 here does not reach the result, since both kinds of timing below replace it.
  if (!write_clip(scene, lossless, lossless_fourcc(), 20)) return {};
  std::string name = timing.rate.empty() ? "vfr" : timing.rate;
  // A slash would name a subdirectory: "30000/1001" becomes phone-30000-1001.mp4. Variable clips
  // all share phone-vfr.mp4, so a second one in the same directory replaces the first.
  std::replace(name.begin(), name.end(), '/', '-');
  const std::string path = dir / ("phone-" + name + ".mp4");

  // A constant rate is the input's; a variable one is set frame by frame,
  // on a time base fine enough to hold it.
  std::string input_rate, output_timing;
  double seconds = 0;
  if (!timing.rate.empty()) {
    input_rate = "-r " + timing.rate + " ";
    // For example, 40 frames at 30000/1001 last 1.334667 seconds.
    seconds = scene.frames() / rate_value(timing.rate);
  } else {
    const std::string base = "1/" + std::to_string(timing.tick_rate);
    output_timing = "-vf 'settb=" + base + ",setpts=" + setpts_for(timing.durations) +
                    "' -enc_time_base " + base + " ";
    // The durations repeat as in the filter expression: 20, 10, 30 over four frames add up to 80
    // ticks, or 0.1333 seconds at 600 ticks a second.
    for (int i = 0; i < scene.frames(); ++i)
      seconds += timing.durations[i % timing.durations.size()];
    seconds /= timing.tick_rate;
  }
  // The tone lasts as long as the video, so the audio runs through the clip.
  shell("ffmpeg -v error -y " + input_rate + "-i '" + lossless +
        "' -f lavfi -i sine=frequency=440:duration=" + cv::format("%.6f", seconds) +
        " -map 0:v -map 1:a " + output_timing +
        "-c:v libx264 -crf 4 -pix_fmt yuv444p -fps_mode passthrough -c:a aac "
        "-output_ts_offset 1.5 '" +
        path + "'");
  std::filesystem::remove(lossless);
  // The exit status is not at hand, so the file's existence decides between its path and the empty
  // string.
  return std::filesystem::exists(path) ? path : std::string();
}

std::vector<double> frame_times(const std::string& path) {
  return times_of(
      "ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 '" + path +
      "'");
}

std::vector<double> audio_packet_times(const std::string& path) {
  return times_of(
      "ffprobe -v error -select_streams a:0 -show_entries packet=pts_time -of csv=p=0 '" + path +
      "'");
}

double stream_tick(const std::string& path, const std::string& stream) {
  const std::string base = shell("ffprobe -v error -select_streams " + stream +
                                 " -show_entries stream=time_base -of csv=p=0 '" + path + "'");
  const size_t slash = base.find('/');
  if (slash == std::string::npos) return 0;
  return std::stod(base.substr(0, slash)) / std::stod(base.substr(slash + 1));
}

// The packets are copied, not decoded, so the sum changes with the encoded bytes. The text is
// ffmpeg's whole output line, fit for comparing with another such result.
std::string audio_md5(const std::string& path) {
  return shell("ffmpeg -v error -i '" + path + "' -map 0:a -c copy -f md5 -");
}

std::vector<cv::Mat> decoded_frames(const std::string& path, const TempDir& dir) {
  const std::string stem = std::filesystem::path(path).stem().string();
  // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate.
  shell("ffmpeg -v error -i '" + path + "' -map 0:v -fps_mode passthrough '" +
        dir / (stem + "-%03d.png") + "'");
  std::vector<cv::Mat> frames;
  // ffmpeg numbers the images from 1, and the first missing number marks the end.
  for (int i = 1;; ++i) {
    const std::string frame = dir / (stem + cv::format("-%03d.png", i));
    if (!std::filesystem::exists(frame)) break;
    frames.push_back(cv::imread(frame));
    // Removed at once, so that a later call for a file with the same stem and fewer frames does
    // not pick up leftovers.
    std::filesystem::remove(frame);
  }
  return frames;
}
