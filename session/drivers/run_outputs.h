// The two files of a run, "original.avi" and "adjusted.avi", set up the same
// way for every run: both created, "original.avi" first, when the first frame
// to write exists, sized by it, at 20 frames per second with the run's codec.
// A file that cannot be created is said on the console ("cannot create video
// file: NAME in FOLDER: REASON") and its frames are dropped; the run goes on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "io/frame_writer.h"
#include "session/host/run_host.h"

class RunOutputs {
 public:
  RunOutputs(RunHost& host, int fourcc) : host_(host), fourcc_(fourcc) {}
  ~RunOutputs() { release(false); }

  // Why the files could not hold frames of `size`, known before they are
  // made (a frame larger than their codec codes), as the end of a console
  // line: "larger than original.avi and adjusted.avi can hold: ..."; empty
  // when nothing is known to stand in the way.
  std::string why_cannot_hold(cv::Size size) const;

  // kept: the frame's pixels never change again, so it need not be copied.
  // time: the frame's time stamp in seconds from the first frame; negative
  // when not known.
  void write_original(const cv::Mat& frame, bool kept, double time) { write(0, frame, kept, time); }
  void write_adjusted(const cv::Mat& frame, double time) { write(1, frame, false, time); }

  // Closes both files, "original.avi" first, so that they are playable;
  // input_ended: the run went to its input's end (a file's last frame, a
  // camera's stop), else the writers are told it ended early.
  void release(bool input_ended);

  // A file that failed while being written or closed: its name, its folder
  // and the reason ("adjusted.avi in /videos: No space left on device");
  // empty while both are fine (a file never created is not one).
  std::string failure() const;
  bool made() const { return writers_[0] != nullptr; }
  // True when "adjusted.avi" drops the frames written to it (it could not be
  // made, or has failed).
  bool adjusted_dropped() const {
    return writers_[1] && (!writers_[1]->is_opened() || writers_[1]->failed());
  }
  // True when a file could not be created or failed.
  bool incomplete() const { return not_created_ || !failure().empty(); }
  // The lines that said a file could not be created.
  const std::vector<std::string>& not_created_lines() const { return not_created_lines_; }

  static constexpr const char* kNames[2] = {"original.avi", "adjusted.avi"};

 private:
  void write(int file, const cv::Mat& frame, bool kept, double time);
  WriterSettings settings(int file, cv::Size size) const {
    return {kNames[file], fourcc_, 20.0, size, true};
  }

  RunHost& host_;
  const int fourcc_;
  std::unique_ptr<FrameWriter> writers_[2];
  bool not_created_ = false;
  std::vector<std::string> not_created_lines_;
  bool released_ = false;
};
