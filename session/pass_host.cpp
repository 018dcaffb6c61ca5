#include "session/pass_host.h"

#include "io/null_writer.h"

std::optional<std::string> PassHost::choose_video_file(const std::string& title) {
  if (analysis_) return analysis_->chosen_;
  chosen_ = host_.choose_video_file(title);
  return chosen_;
}

std::unique_ptr<FrameWriter> PassHost::create_writer(const WriterSettings& settings) {
  if (analysing_) return std::make_unique<NullWriter>();
  return host_.create_writer(settings);
}

std::unique_ptr<FrameSource> PassHost::open_video_file(const std::string& path) {
  std::unique_ptr<FrameSource> source = host_.open_video_file(path);
  if (!window_ || !source) return source;
  window_->attach(std::move(source));
  return FrameWindow::windowed_source(window_);
}
