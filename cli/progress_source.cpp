/*
 * Passes reads through to the wrapped source, counts the frames that succeed and redraws one
 * status line on standard error as they go by.
 */
#include "cli/progress_source.h"

#include <cstdio>

#include "cli/console_stream.h"

namespace {
std::string progress_label;
}

void set_progress_label(const std::string& label) { progress_label = label; }

ProgressSource::ProgressSource(std::unique_ptr<FrameSource> inner)
    : inner_(std::move(inner)),
      total_(inner_->frame_count()),
      start_(std::chrono::steady_clock::now()),
      last_print_(start_) {}

ProgressSource::~ProgressSource() { clear_progress_line(); }

bool ProgressSource::read(cv::Mat& frame) {
  const bool got = inner_->read(frame);
  if (got) ++read_;
  const auto now = std::chrono::steady_clock::now();
  // A needed redraw overrides the 250 ms spacing, which otherwise keeps fast reads from printing
  // once a frame.
  if (now - last_print_ > std::chrono::milliseconds(250) || progress_needs_redraw()) {
    last_print_ = now;
    print();
  }
  return got;
}

void ProgressSource::print() {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double fps = seconds > 0 ? read_ / seconds : 0;
  if (total_ > 0) {
    // 100 of 400 frames in 5 s give 20 fps and 15 s left; a count past the total gives 0, not a
    // negative time.
    const double left = fps > 0 && total_ > read_ ? (total_ - read_) / fps : 0;
    std::fprintf(stderr, "\r%sframe %ld of %ld, %.1f fps, %.0f s left   ", progress_label.c_str(),
                 read_, total_, fps, left);
  } else {
    std::fprintf(stderr, "\r%sframe %ld, %.1f fps   ", progress_label.c_str(), read_, fps);
  }
  note_progress_drawn();
  std::fflush(stderr);
}
