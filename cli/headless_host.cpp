#include "cli/headless_host.h"

#include <atomic>
#include <filesystem>
#include <iostream>
#include <opencv2/imgcodecs.hpp>

#include "cli/console_stream.h"
#include "cli/progress_source.h"
#include "io/queue_depths.h"
#include "io/read_ahead_source.h"
#include "io/threaded_writer.h"
#include "io/video_source.h"
#include "io/video_writer.h"
#include "session/run_loop.h"

namespace {
std::atomic<int> stop_signal_number{0};
}

void HeadlessHost::request_stop(int signal) {
  int none = 0;
  stop_signal_number.compare_exchange_strong(none, signal);  // the first one counts
}
bool HeadlessHost::stop_requested() { return stop_signal_number != 0; }
int HeadlessHost::stop_signal() { return stop_signal_number; }

std::unique_ptr<FrameSource> HeadlessHost::wrap_source(std::unique_ptr<FrameSource> source) {
  if (!source->is_opened()) return source;
  if (options_.overlap_io) {
    const size_t depth = read_ahead_depth(source->frame_size());
    source = std::make_unique<ReadAheadSource>(std::move(source), depth);
  }
  // Outside the read-ahead, so the line counts the frames the run has taken.
  if (options_.progress) source = std::make_unique<ProgressSource>(std::move(source));
  return source;
}

std::unique_ptr<FrameSource> HeadlessHost::open_video_file(const std::string& path) {
  return wrap_source(open_video_file_source(path));
}

std::unique_ptr<FrameSource> HeadlessHost::open_camera() {
  return wrap_source(open_camera_source(options_.camera));
}

std::unique_ptr<FrameWriter> HeadlessHost::create_writer(const WriterSettings& settings) {
  auto writer = create_video_writer(options_.output_dir, settings);
  if (!options_.overlap_io) return writer;
  // Deeper queues only hold memory once the encoder is the slowest stage.
  return std::make_unique<ThreadedWriter>(std::move(writer), encoder_queue_depth(settings.size));
}

std::string HeadlessHost::output_path(const std::string& name) const {
  if (options_.output_dir.empty()) return name;
  return (std::filesystem::path(options_.output_dir) / name).string();
}

bool HeadlessHost::save_image(const std::string& name, const cv::Mat& image) {
  return cv::imwrite(output_path(name), image);
}

RunCommand HeadlessHost::answer(KeyWait wait) {
  if (stop_requested()) return RunCommand::kStop;
  return wait == KeyWait::kPrompt ? RunCommand::kStartAdjusting : RunCommand::kNone;
}

RunEnd HeadlessHost::run(RunKind kind) {
  SessionOptions session_options;
  session_options.marker_needs_camera = false;
  RunSession session(kind, *this, session_options);
  const RunEnd end = run_to_end(session, [this](KeyWait wait) { return answer(wait); });
  outputs_incomplete_ = session.outputs_incomplete();
  return end;
}

std::ostream& HeadlessHost::out() { return console_stream(); }
std::ostream& HeadlessHost::err() { return std::cerr; }
