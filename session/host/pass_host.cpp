#include "session/host/pass_host.h"

#include <stdexcept>

#include "io/read_ahead_source.h"
#include "session/host/pass_notices.h"

std::optional<std::string> PassHost::choose_video_file(const std::string& title) {
  if (analysis_) return analysis_->chosen_;
  chosen_ = host_.input().choose_video_file(title);
  return chosen_;
}

bool PassHost::reads_what_analysis_read(const std::string& path) const {
  return !analysis_ || !analysis_->chosen_ || path != *analysis_->chosen_ ||
         identity_of(path) == analysis_->read_;
}

void PassHost::open_ahead(size_t frames) {
  if (!analysis_ || !analysis_->chosen_) return;
  // A file changed meanwhile is not read ahead: its open says so.
  if (!reads_what_analysis_read(*analysis_->chosen_)) return;
  ahead_path_ = *analysis_->chosen_;
  auto source =
      std::make_unique<ReadAheadSource>(host_.input().open_video_file(ahead_path_), frames);
  source->start();
  ahead_ = std::move(source);
}

std::unique_ptr<FrameSource> PassHost::open_video_file(const std::string& path) {
  // Taken before the file is opened: a file replaced in between is then
  // found changed, never taken for the one read.
  if (analysing_) read_ = identity_of(path);
  // What was opened ahead was found unchanged then, and is read on.
  const bool ahead = ahead_ && path == ahead_path_;
  if (!analysing_ && !ahead && !reads_what_analysis_read(path))
    throw std::runtime_error(path +
                             " is not the file the first pass read: it was replaced or "
                             "changed since, so the path planned is not its path");
  std::unique_ptr<FrameSource> source =
      ahead ? std::move(ahead_) : host_.input().open_video_file(path);
  if (!source) return source;
  if (window_) {
    window_->attach(std::move(source));
    source = FrameWindow::windowed_source(window_);
  }
  // The render pass does not say again what the analysis pass said.
  const PassNotices::Said said = analysing_ || !analysis_ ? said_ : analysis_->said_;
  return std::make_unique<PassNotices>(std::move(source), said, analysing_);
}
