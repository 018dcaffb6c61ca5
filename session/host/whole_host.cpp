/*
 * Puts the host's file, camera and writer behind threaded wrappers when overlaps() allows it.
 * Opened sources pass through as_taken() last, wrapped or not.
 */
#include "session/host/whole_host.h"

#include "io/queue_depths.h"
#include "io/read_ahead_source.h"
#include "io/thread_budget.h"
#include "io/threaded_writer.h"

// Asked anew for each source and writer, so under kWithinBudget the answers within one run can
// differ.
bool WholeHost::overlaps() const {
  switch (io_overlap()) {
    case IoOverlap::kAlways: return true;
    case IoOverlap::kWithinBudget: return io_threads_affordable();
    case IoOverlap::kNever: return false;
  }
  return false;
}

std::unique_ptr<FrameSource> WholeHost::overlapped(std::unique_ptr<FrameSource> source) {
  // A null or unopened source goes back untouched, so no read-ahead is built on it.
  if (!source || !source->is_opened()) return source;
  if (overlaps()) {
    const size_t depth = read_ahead_depth(source->frame_size());
    source = std::make_unique<ReadAheadSource>(std::move(source), depth);
  }
  return as_taken(std::move(source));
}

std::unique_ptr<FrameSource> WholeHost::open_video_file(const std::string& path) {
  return overlapped(file_source(path));
}

std::unique_ptr<FrameSource> WholeHost::open_camera() { return overlapped(camera_source()); }

std::unique_ptr<FrameWriter> WholeHost::create_writer(const WriterSettings& settings) {
  std::unique_ptr<FrameWriter> writer = file_writer(settings);
  if (!overlaps()) return writer;
  // Deeper queues only hold memory once the encoder is the slowest stage.
  return std::make_unique<ThreadedWriter>(std::move(writer), encoder_queue_depth(settings.size));
}
