// What a run session needs from its surroundings, by role: its input, its
// output, where its files go, its image windows and its messages. The
// dialog, tavrin-cli and the tests each provide every role themselves
// (session/host/whole_host.h); a pass of a run of two passes has an input and an
// output of its own and the real host's other parts (session/host/pass_host.h).
// A run never knows which it has. Key waits are not here: the host owns its
// loop and answers them itself.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "io/frame_source.h"
#include "io/frame_writer.h"

// The file a run reads, or its camera.
class RunInput {
 public:
  virtual ~RunInput() = default;

  // The open-file dialog for a video, with a title that says what the file
  // is for; nothing when the user cancels.
  virtual std::optional<std::string> choose_video_file(const std::string& title) = 0;
  virtual std::unique_ptr<FrameSource> open_video_file(const std::string& path) = 0;
  // The camera (camera 0 unless the host was told otherwise).
  virtual std::unique_ptr<FrameSource> open_camera() = 0;
  // The video file the camera reads when a file stands in for it; none for
  // a real camera (an index or a device path).
  virtual std::optional<std::string> camera_file() const { return std::nullopt; }
  // Whether the stop that ended a camera run was its normal end (the
  // dialog's STOP and Escape, tavrin-cli's Ctrl-C), after which its files
  // take their names; a stop by another signal ended it early.
  virtual bool stop_is_camera_end() const { return true; }
};

// What a run puts out: the frames of its two files, its images and the
// picture it draws. The measuring pass of a run of two passes has none.
class RunOutput {
 public:
  virtual ~RunOutput() = default;

  virtual std::unique_ptr<FrameWriter> create_writer(const WriterSettings& settings) = 0;
  virtual bool save_image(const std::string& name, const cv::Mat& image) = 0;
  // Draws a compensated frame into the dialog's picture area. The frame is
  // the run's own and changes after the call: a host keeps a copy, if any.
  virtual void present(const cv::Mat& frame) = 0;
  // What present() will be given for a picture, made ready ahead: a step
  // taken ahead calls this on its own thread with the picture it made, and
  // present() then gets what this returned. The default keeps the picture
  // as it is.
  virtual cv::Mat prepare_picture(const cv::Mat& picture) { return picture; }
};

// Where a run's files go, how the console names them, and what they cannot
// hold: known before a file is made, in every pass of a run.
class RunPlaces {
 public:
  virtual ~RunPlaces() = default;

  // Why the files create_writer() makes could not hold frames of these
  // settings, known from the settings alone (a frame larger than their
  // codec codes), in a few words; empty when nothing is known to stand in
  // the way.
  virtual std::string why_files_cannot_hold(const WriterSettings& settings) const {
    (void)settings;
    return {};
  }
  // Where an output file of this name goes, and how the console names it.
  virtual std::string output_path(const std::string& name) const { return name; }
  virtual std::string output_label(const std::string& name) const { return name; }
  // The files the host itself writes for a run, beside the run's own
  // (tavrin-cli's report; where a failed -o run keeps what it wrote), as
  // paths that also name them on the console; they must no more be an
  // input than the run's own files.
  virtual std::vector<std::string> extra_outputs() const { return {}; }
};

// Image windows, kept open after the run and reused by name.
class RunView {
 public:
  virtual ~RunView() = default;

  virtual void create_window(const std::string& name) = 0;
  virtual void show_image(const std::string& window, const cv::Mat& image) = 0;
  // False for a host without image windows: a run then skips making the
  // images only they would show.
  virtual bool shows_images() const { return true; }
};

// What a run says.
class RunMessages {
 public:
  virtual ~RunMessages() = default;

  // Console lines go to out(); the camera message goes to err().
  virtual std::ostream& out() = 0;
  virtual std::ostream& err() = 0;
  // A message that ends the run before it began (no camera), said once
  // more where the user sees it without the console: the dialog shows it
  // in a message box. The line itself has gone to the console already.
  virtual void alert(const std::string& message) { (void)message; }
  // A run of two passes starts each of them (1 and 2 of 2; the first
  // measures, the second writes); pass 0 once the last has ended. A host may
  // say so beside its progress.
  virtual void pass_started(int pass, int passes, bool analysing) {
    (void)pass, (void)passes, (void)analysing;
  }
};

class RunHost {
 public:
  virtual ~RunHost() = default;

  virtual RunInput& input() = 0;
  virtual RunOutput& output() = 0;
  virtual RunPlaces& places() = 0;
  virtual RunView& view() = 0;
  virtual RunMessages& messages() = 0;
};
