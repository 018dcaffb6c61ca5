/*
 * Video file and camera both serve the host's one frame list, whatever path is asked for.
 */
#include "tests/stabilize/memory_host.h"

std::unique_ptr<FrameSource> MemoryHost::open_video_file(const std::string&) {
  return std::make_unique<MemorySource>(frames, source_opens);
}

std::unique_ptr<FrameSource> MemoryHost::open_camera() {
  // False after a failed open, even if an earlier one succeeded.
  camera_opened = source_opens;
  return std::make_unique<MemorySource>(frames, source_opens);
}

std::unique_ptr<FrameWriter> MemoryHost::create_writer(const WriterSettings& settings) {
  return record_video(files, writers_created, settings, writers_open);
}
