/*
 * Writes frames to a pair of video files that are opened together at the first write and closed
 * once; after the release further writes are ignored.
 */
#include "session/run_outputs.h"

void RunOutputs::write(int file, const cv::Mat& frame, bool kept, double time) {
  if (released_) return;
  // The first frame, whichever file it is for, sets the size of both.
  if (!writers_[0]) {
    for (int i = 0; i < 2; ++i) {
      writers_[i] = host_.create_writer({kNames[i], fourcc_, 20.0, frame.size(), true});
      if (!writers_[i]->is_opened()) {
        host_.out() << "cannot create video file: " << host_.output_label(kNames[i]) << std::endl;
        not_created_ = true;
      }
    }
  }
  if (kept)
    writers_[file]->write_kept(frame, time);
  else
    writers_[file]->write_at(frame, time);
}

void RunOutputs::release(bool input_ended) {
  if (released_) return;
  // Set before closing, so the first call settles how the files end.
  released_ = true;
  for (auto& writer : writers_) {
    if (!writer) continue;
    if (input_ended)
      writer->release();
    else
      writer->release_unfinished();
  }
}

std::string RunOutputs::failure() const {
  for (int i = 0; i < 2; ++i)
    if (writers_[i] && writers_[i]->failed())
      return host_.output_label(kNames[i]) + ": " + writers_[i]->error();
  return {};
}
