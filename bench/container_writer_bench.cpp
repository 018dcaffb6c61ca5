// container_writer_bench [CLIP]: the cost of an `-o out.mp4` output. Reads
// every frame of a 1920x1080 clip (decoded ahead, as tavrin-cli does) and
// writes it through ContainerWriter at its time stamp (H.264, crf 18,
// preset medium, libx264's own threads), against
// `ffmpeg -i CLIP -c:v libx264 -crf 18 -preset medium out.mp4` on the same
// clip. Without CLIP it makes a shaken 1920x1080 clip of 300 frames (PIM1, as
// bench/run's). Prints the best wall time of three runs of each, taken in
// turn, and their ratio (the target: at most 1.1).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "io/container_writer.h"
#include "io/read_ahead_source.h"
#include "io/video_source.h"
#include "tools/shaken_scene.h"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Frames written, or -1 when the clip cannot be read or the file written.
long write_through_container(const std::string& clip, const std::string& out) {
  ReadAheadSource source(open_video_file_source(clip));
  if (!source.is_opened()) return -1;
  ContainerOptions options;
  options.source = clip;
  ContainerWriter writer(out, {"", 0, source.frame_rate(), source.frame_size(), true}, options);
  if (!writer.is_opened()) {
    std::fprintf(stderr, "container_writer_bench: %s\n", writer.error().c_str());
    return -1;
  }
  cv::Mat frame;
  long frames = 0;
  while (source.read(frame)) {
    writer.write_at(frame, source.timestamp());
    ++frames;
  }
  writer.release();
  if (writer.failed()) std::fprintf(stderr, "container_writer_bench: %s\n", writer.error().c_str());
  return writer.failed() ? -1 : frames;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = fs::temp_directory_path() /
                        ("tavrin-container-bench-" + std::to_string(static_cast<long>(getpid())));
  fs::create_directories(work);
  std::string clip = argc > 1 ? argv[1] : "";
  if (clip.empty()) {
    clip = (work / "shaky-1920x1080.avi").string();
    ShakeOptions shake;
    shake.size = {1920, 1080};
    shake.frames = 300;
    if (!write_clip(ShakenScene(shake), clip, fourcc('P', 'I', 'M', '1'), 20.0)) {
      std::fprintf(stderr, "container_writer_bench: cannot make %s\n", clip.c_str());
      return 1;
    }
  }
  const std::string ours_out = (work / "ours.mp4").string();
  const std::string ffmpeg_out = (work / "ffmpeg.mp4").string();
  const std::string ffmpeg = "ffmpeg -nostdin -v error -y -i '" + clip +
                             "' -c:v libx264 -crf 18 -preset medium '" + ffmpeg_out + "'";

  double ours = 1e9, theirs = 1e9;
  long frames = 0;
  for (int round = 0; round < 3; ++round) {
    auto start = std::chrono::steady_clock::now();
    frames = write_through_container(clip, ours_out);
    ours = std::min(ours, seconds_since(start));
    start = std::chrono::steady_clock::now();
    const int status = std::system(ffmpeg.c_str());
    theirs = std::min(theirs, seconds_since(start));
    if (frames <= 0 || status != 0) {
      std::fprintf(stderr, "container_writer_bench: a run failed\n");
      fs::remove_all(work);
      return 1;
    }
  }
  std::printf(
      "container writer 1920x1080, %ld frames, h264 crf 18 medium: ours %.2f s (%.1f fps), "
      "ffmpeg %.2f s (%.1f fps): %.2fx\n",
      frames, ours, frames / ours, theirs, frames / theirs, ours / theirs);
  fs::remove_all(work);
  return 0;
}
