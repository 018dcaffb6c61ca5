/*
 * Switches file choice, opening and writing according to the pass, and leaves the rest to the real
 * host.
 */
#include "session/pass_host.h"

#include "io/null_writer.h"
#include "io/read_ahead_source.h"

std::optional<std::string> PassHost::choose_video_file(const std::string& title) {
  if (analysis_) return analysis_->chosen_;
  chosen_ = host_.choose_video_file(title);
  return chosen_;
}

std::unique_ptr<FrameWriter> PassHost::create_writer(const WriterSettings& settings) {
  if (analysing_) return std::make_unique<NullWriter>();
  return host_.create_writer(settings);
}

void PassHost::open_ahead(size_t frames) {
  // Does nothing unless the analysis pass has already chosen a file.
  if (!analysis_ || !analysis_->chosen_) return;
  ahead_path_ = *analysis_->chosen_;
  auto source = std::make_unique<ReadAheadSource>(host_.open_video_file(ahead_path_), frames);
  source->start();
  ahead_ = std::move(source);
}

std::unique_ptr<FrameSource> PassHost::open_video_file(const std::string& path) {
  // The move empties ahead_, so a second open of the same path goes to the host.
  std::unique_ptr<FrameSource> source =
      ahead_ && path == ahead_path_ ? std::move(ahead_) : host_.open_video_file(path);
  // A null source is returned as it is and never attached to the window.
  if (!window_ || !source) return source;
  window_->attach(std::move(source));
  return FrameWindow::windowed_source(window_);
}
