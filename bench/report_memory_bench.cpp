// report_memory_bench: the peak memory of a --follow run's motion report
// (rows with paths, two shots, every frame written) gathered and written for
// a short clip and for a long one, each in a process of its own, and the
// size of the plots' SVGs: the memory and the plots stay the same however
// long the clip.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "report/motion_report.h"

namespace {

void write_report(const std::string& dir, int frames) {
  RunReport report(dir);
  const cv::Mat frame(48, 64, CV_8UC3, cv::Scalar(90, 120, 150));
  for (int i = 0; i < frames; ++i) {
    MotionRow row;
    row.index = i;
    row.time_s = i / 25.0;
    row.correction = {3 * std::sin(i * 0.3), 2 * std::cos(i * 0.2), 0.1 * std::sin(i * 0.05), 1};
    row.event = i == 0 || i == frames / 2 ? FrameEvent::kReference : FrameEvent::kWarped;
    row.path = PathPoint{{i * 0.4 + row.correction.dx, 0, 0, 1}, {i * 0.4, 0, 0, 1}};
    report.add(row);
    report.add_written(frame, frame, 0, row.event == FrameEvent::kReference);
  }
  report.set_crop_ratio(0.9);
  std::exit(write_motion_report(report).empty() ? 0 : 1);
}

}  // namespace

int main() {
  const std::string base = std::filesystem::temp_directory_path() /
                           ("report-memory-bench-" + std::to_string(::getpid()));
  for (const int frames : {2000, 50000}) {
    const std::string dir = base + "/" + std::to_string(frames);
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) write_report(dir, frames);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "report_memory_bench: the report of %d frames failed\n", frames);
      return 1;
    }
    std::printf("motion report of %d frames: peak %.1f MB, motion.svg %.0f KB, path.svg %.0f KB\n",
                frames, usage.ru_maxrss / 1024.0,
                std::filesystem::file_size(dir + "/motion.svg") / 1024.0,
                std::filesystem::file_size(dir + "/path.svg") / 1024.0);
  }
  std::filesystem::remove_all(base);
  return 0;
}
